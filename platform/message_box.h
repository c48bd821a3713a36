// Message boxes of code below any user interface (the installer library's one warning). The
// default service writes the box to standard error as "<caption>: <text>"; a program with a user
// interface or a test installs its own.
#pragma once

#include <functional>
#include <string>

#include "platform/win_types.h"

inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_ICONEXCLAMATION = 0x30;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr int IDOK = 1;

using MessageBoxHandler =
    std::function<int(HWND owner, const std::string& text, const std::string& caption, UINT type)>;

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);
// An empty handler restores the default.
void SetMessageBoxHandler(MessageBoxHandler handler);
