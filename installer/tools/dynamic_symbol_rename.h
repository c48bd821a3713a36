// Renames one exported symbol of a linked 64-bit little-endian ELF shared object in place, to a
// name of the same length, and rebuilds the System V symbol hash table so the dynamic linker finds
// it under the new name. Linkers read "name@text" in an object file as a symbol version, so an
// export whose name holds "@" (the decorated names of the standard calling convention) is linked
// under a stand-in name and renamed here. The image must use the System V hash table only
// (--hash-style=sysv). Every read is bounds-checked; a malformed image is refused unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

bool RenameDynamicSymbol(std::vector<std::uint8_t>& image, std::string_view from,
                         std::string_view to, std::string* error);

// The System V ELF hash of a symbol name.
std::uint32_t ElfHash(std::string_view name);
