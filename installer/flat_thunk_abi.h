// The binary contract between the installer library's 32-bit side of the flat thunk and its 16-bit
// companion: the connection records both sides export (the 32-bit side as "thk_ThunkData32", the
// companion as "thk_ThunkData16"), the 16:16 pointers the companion receives, and its entries.
#pragma once

#include <cstdint>

// A 16:16 pointer: selector in the high word, offset in the low word.
using SegPtr = std::uint32_t;
// Turns a 16:16 pointer handed to the companion back into a flat one (null for 0 or an unmapped
// selector).
using MapSLFunction = void* (*)(SegPtr pointer);
// One thunked entry: the caller's 16-bit value unchanged, its pointers mapped to 16:16.
using ThunkEntry16 = std::int16_t (*)(std::uint16_t value, const SegPtr* pointers,
                                      std::uint32_t count, MapSLFunction mapSL);

// Both sides carry the same signature; a connection is refused when they differ.
inline constexpr char kThunkSignature[8] = "NCTHK01";
inline constexpr std::uint32_t kThunkEntryCount = 4;

// The thunk entries, as the companion numbers them.
enum ThunkEntry : std::uint32_t {
    kThunkRemoveComponent = 0,
    kThunkInstallComponent = 1,
    kThunkRemoveDevice = 2,
    kThunkInstallDevice = 3,
};

struct ThunkData32 {
    char signature[8];
    std::uint32_t entryCount;
    std::uint32_t connected;  // set while the 16-bit side is connected
};

struct ThunkData16 {
    char signature[8];
    std::uint32_t entryCount;
    ThunkEntry16 entries[kThunkEntryCount];
};
