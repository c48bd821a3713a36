// FlatThunk: the 32-bit side of the flat-thunk connection to the 16-bit companion NCINST. The
// kernel's thunk services are resolved by name, the companion is named after this library's own
// file (the two characters before the extension become "16") and connected through
// ThunkConnect32; a call maps each pointer to a 16:16 pointer for the call, unmaps it afterwards
// and returns the companion's 16-bit result sign-extended.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include "installer/flat_thunk_abi.h"
#include "platform/module_library.h"
#include "platform/win_types.h"

inline constexpr LONG ERROR_INVALID_DLL = 1154;
inline constexpr LONG ERROR_DLL_NOT_FOUND = 1157;

// The kernel's flat-thunk entry points this library resolves when it attaches, in order.
inline constexpr std::size_t kKernelThunkNameCount = 7 + 15 + 2 + 9 + 9 + 1;
const std::array<std::string_view, kKernelThunkNameCount>& KernelThunkNames();
// Whether the kernel exports a thunk service of that name.
bool KernelHasThunkEntry(std::string_view name);

// The companion's file name for this library's file: the two characters before the extension
// replaced by "16" ("libNCINST32.so" -> "libNCINST16.so"; "NCINST32.DLL" when path is empty).
std::string CompanionModuleName(const std::filesystem::path& modulePath);

class FlatThunk {
  public:
    // Resolves the kernel's entries and connects to the companion beside modulePath. FALSE when an
    // entry or the companion is missing or the companion's connection record does not match.
    BOOL Connect(ThunkData32* data, const std::filesystem::path& modulePath);
    void Disconnect();
    bool IsConnected() const { return data16_ != nullptr; }
    // Why the last Connect failed: ERROR_DLL_NOT_FOUND (no companion) or ERROR_INVALID_DLL.
    LONG ConnectError() const { return connectError_; }

    // Calls a thunk entry (QT_Thunk). ERROR_DLL_NOT_FOUND when not connected.
    LONG Call(ThunkEntry entry, std::uint16_t value, std::initializer_list<void*> pointers);

  private:
    ModuleLibrary companion_;
    const ThunkData16* data16_ = nullptr;
    ThunkData32* data32_ = nullptr;
    LONG connectError_ = ERROR_DLL_NOT_FOUND;
};

// The selector table behind SMapLS/SUnMapLS: flat pointers lent to 16-bit code.
SegPtr SMapLS(void* pointer);
void SUnMapLS(SegPtr pointer);
void* MapSL(SegPtr pointer);
