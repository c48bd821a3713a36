// The RM-880 driver's vendor requests and value codings: the BCD driver date, the firmware word,
// the regulatory region, the threshold limits and the "TxRate" parameter codes.
#pragma once

#include <string>

#include "platform/win_types.h"

inline constexpr DWORD OID_RM880_DRIVER_DATE = 0xFF10B901;
inline constexpr DWORD OID_RM880_FIRMWARE = 0xFF10B902;
inline constexpr DWORD OID_RM880_REGION = 0xFF10B903;
inline constexpr DWORD OID_RM880_LINK_QUALITY = 0xFF10B904;
inline constexpr DWORD OID_RM880_RADIO = 0xFF10B905;
inline constexpr DWORD OID_RM880_RX_BYTES = 0xFF10B906;
inline constexpr DWORD OID_RM880_TX_BYTES = 0xFF10B907;
inline constexpr DWORD OID_RM880_PREAMBLE = 0xFF10B908;
inline constexpr DWORD OID_RM880_TX_RATE = 0xFF10B909;

inline constexpr int kRM880MinFragment = 256;
inline constexpr int kRM880MaxThreshold = 2432;

// Fragmentation threshold clamped to 256-2432 and rounded down to a multiple of 16.
constexpr DWORD RM880Fragment(int threshold) {
    const int clamped = threshold < kRM880MinFragment    ? kRM880MinFragment
                        : threshold > kRM880MaxThreshold ? kRM880MaxThreshold
                                                         : threshold;
    return static_cast<DWORD>(clamped / 16 * 16);
}
// RTS threshold capped at 2432 (a negative one counts as 0).
constexpr DWORD RM880RTS(int threshold) {
    return static_cast<DWORD>(threshold < 0                    ? 0
                              : threshold > kRM880MaxThreshold ? kRM880MaxThreshold
                                                               : threshold);
}
static_assert(RM880Fragment(100) == 256 && RM880Fragment(1000) == 992 &&
              RM880Fragment(3000) == 2432);
static_assert(RM880RTS(3000) == 2432);

// "TxRate": 2 -> 1, 4 -> 2, 11 -> 4, 22 -> 8, anything else -> 15; and back 1 -> 2, 2 -> 4,
// 4 -> 11, 8 -> 22, anything else -> 0.
DWORD RM880RateParamOfRate(BYTE rate);
BYTE RM880RateOfParam(DWORD param);

// The regulatory domain code of a region (1-6); FALSE for an unknown region.
BOOL RM880DomainOfRegion(DWORD region, WORD& domain);

// The driver date word (year in bits 0-15, day in 16-23, month in 24-31, all BCD) as "%b %d %Y";
// FALSE when the digits do not make a date.
BOOL RM880DriverDateText(DWORD bcd, std::string& text);
// "%d.%d.%d.%d" of the firmware word, most significant byte first.
std::string RM880FirmwareText(DWORD word);
