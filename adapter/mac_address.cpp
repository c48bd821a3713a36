/*
 * Renders six-byte MAC addresses as colon-separated uppercase hex and classifies them by the group
 * bit of the first byte.
 */
#include "adapter/mac_address.h"

#include <algorithm>
#include <cstdio>

void FormatMAC(const BYTE* a, std::string& out) {
    // 17 characters plus the terminator fill the buffer exactly.
    char text[18];
    std::snprintf(text, sizeof(text), "%02X:%02X:%02X:%02X:%02X:%02X", a[0], a[1], a[2], a[3], a[4],
                  a[5]);
    out = text;
}

std::string FormatMAC(const BYTE* address) {
    std::string out;
    FormatMAC(address, out);
    return out;
}

int GetMACClass(const BYTE* a) {
    if (std::all_of(a, a + 6, [](BYTE b) { return b == 0; }))
        return kMACZero;
    // Zero is tested first because an all-zero address also has the group bit clear. For example,
    // 03:00:00:00:00:01 has the bit set and is multicast.
    if ((a[0] & 0x01) == 0)
        return kMACUnicast;
    if (std::all_of(a, a + 6, [](BYTE b) { return b == 0xFF; }))
        return kMACBroadcast;
    return kMACMulticast;
}
