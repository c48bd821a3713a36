// Fixed ids of the program's resources: dialogs, controls, icons, menu commands and window
// messages. Every control carries its id (object name "id<N>" and the property "dialogId"), so
// tests and tools find a control by the id the dialog templates give it.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

// Dialogs.
inline constexpr int IDD_CONFIG = 101;
inline constexpr int IDD_SITE_SURVEY = 102;
inline constexpr int IDD_ABOUT = 103;
inline constexpr int IDD_ADVANCED = 106;

// Icons.
inline constexpr int IDI_APP = 128;
inline constexpr int IDI_GOOD = 131;
inline constexpr int IDI_FAIR = 133;
inline constexpr int IDI_POOR = 134;
inline constexpr int IDI_NOT_CONNECTED = 135;

// Menu 128 and its commands.
inline constexpr int IDR_TRAY_MENU = 128;
inline constexpr UINT ID_FILE_NEW = 0xE100;
inline constexpr UINT ID_APP_EXIT = 0xE141;
inline constexpr UINT ID_HELP_FINDER = 0xE143;

// Window messages between the tray icon and the sheet.
inline constexpr UINT WM_TRAY_NOTIFY = 0x7365;

// Mouse and keyboard messages the tray callback carries as its second parameter.
inline constexpr UINT WM_MOUSEMOVE = 0x200;
inline constexpr UINT WM_LBUTTONDOWN = 0x201;
inline constexpr UINT WM_LBUTTONUP = 0x202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x203;
inline constexpr UINT WM_RBUTTONDOWN = 0x204;
inline constexpr UINT WM_RBUTTONUP = 0x205;
inline constexpr UINT WM_MBUTTONDOWN = 0x207;
inline constexpr UINT WM_CONTEXTMENU = 0x7B;
inline constexpr UINT NIN_SELECT = 0x400;
inline constexpr UINT NIN_KEYSELECT = 0x401;

// System commands.
inline constexpr UINT SC_SIZE = 0xF000;
inline constexpr UINT SC_MAXIMIZE = 0xF030;
inline constexpr UINT SC_CLOSE = 0xF060;

// The tray icon's cycle timer.
inline constexpr std::uintptr_t kTrayCycleTimerId = 0x72726F46;
