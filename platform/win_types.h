// Fixed-width type names used throughout the core, with the meanings the rest of the code relies on
// (BOOL is a 32-bit 0/1, DWORD and ULONG are 32-bit unsigned, HKEY names a registry key).
#pragma once

#include <cstdint>

using BOOL = std::int32_t;
using BYTE = std::uint8_t;
using UCHAR = std::uint8_t;
using WORD = std::uint16_t;
using USHORT = std::uint16_t;
using DWORD = std::uint32_t;
using ULONG = std::uint32_t;
using UINT = std::uint32_t;
using LONG = std::int32_t;
using ULONGLONG = std::uint64_t;
using LONGLONG = std::int64_t;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// Generic handle: an opaque integer. INVALID_HANDLE_VALUE (-1) marks "closed" where that matters.
using HANDLE = std::intptr_t;
inline constexpr HANDLE INVALID_HANDLE_VALUE = -1;

// A registry key: either one of the predefined roots or a key opened through the hive store.
enum class HKEY : std::uint32_t {};
inline constexpr HKEY HKEY_NULL = HKEY{0};
inline constexpr HKEY HKEY_CURRENT_USER = HKEY{0x80000001u};
inline constexpr HKEY HKEY_LOCAL_MACHINE = HKEY{0x80000002u};

// Window messages.
using HWND = std::uint32_t;  // 0 is "no window"; handles are never reused within a process
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr DWORD INFINITE = 0xFFFFFFFFu;
