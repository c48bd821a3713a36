// The adapter object's notification: one window message, sent synchronously to the window that
// listens (the adapter list's window), with a fixed first parameter and an event code as second.
// Bit n of an adapter object's pending mask stands for code kNICEventFirst + n.
#pragma once

#include "platform/win_types.h"

inline constexpr UINT WM_NIC_NOTIFY = 0x494E;
inline constexpr WPARAM kNICNotifyParam = 0x4343;

enum NICEvent : DWORD {
    kNICEventFirst = 0x676E6168,
    kNICEventStatic = 0x676E6168,        // static properties read after the adapter became active
    kNICEventDynamic = 0x676E6169,       // dynamic status changed
    kNICEventThroughput = 0x676E616A,    // throughput sample added
    kNICEventBSSList = 0x676E616B,       // scan list updated
    kNICEventWZCControl = 0x676E616C,    // wireless zero configuration control state changed
    kNICEventProfileMarks = 0x676E616D,  // status marks of the stored profiles changed
    kNICEventIPSetting = 0x676E616E,     // IP settings changed
    kNICEventAdapterList = 0x676E616F,   // adapter list changed
};

// The pending-mask bit of an event code: (code - 8) mod 32, which is n for kNICEventFirst + n.
constexpr DWORD NICEventBit(DWORD code) {
    return 1u << ((code - 8u) % 32u);
}
static_assert(NICEventBit(kNICEventStatic) == 1u);
static_assert(NICEventBit(kNICEventIPSetting) == 1u << 6);
