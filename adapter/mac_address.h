// MAC address text and address class.
#pragma once

#include <string>

#include "platform/win_types.h"

enum MACClass : int {
    kMACZero = 0,
    kMACUnicast = 1,
    kMACMulticast = 2,
    kMACBroadcast = 3,
};

// "%02X:%02X:%02X:%02X:%02X:%02X" of the six bytes.
void FormatMAC(const BYTE* address, std::string& out);
std::string FormatMAC(const BYTE* address);
// 0 all zero, 1 unicast (group bit clear), 3 broadcast, 2 any other group address.
int GetMACClass(const BYTE* address);
