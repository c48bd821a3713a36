// The NT 4 exports of the installer library: install and remove a network component through the
// NT network setup library "NETCFG.DLL", loaded for the call and freed afterwards.
#pragma once

#include "platform/net_cfg_com.h"
#include "platform/win_types.h"

// The setup library's entry points.
using NetSetupComponentInstallFunction = DWORD (*)(HWND owner, LPCWSTR infOption, LPCWSTR infName,
                                                   LPCWSTR installPath, LPCWSTR symbols,
                                                   DWORD flags, DWORD* returnCode);
using NetSetupComponentRemoveFunction = DWORD (*)(HWND owner, LPCWSTR infOption, DWORD flags,
                                                  DWORD* returnCode);
using NetSetupReviewBindingsFunction = DWORD (*)(HWND owner, DWORD flags);

inline constexpr DWORD kNetSetupFlags = 3;
inline constexpr DWORD kNetSetupReturnPreset = 2989;
// Longest text the setup calls take, terminator included.
inline constexpr std::size_t kNetSetupMaxChars = 260;

LONG InstallComponentNT(HWND owner, const char* infFile, const char* infOption);
LONG RemoveComponentNT(HWND owner, const char* infOption);
