/*
 * Implements the RM-880 value codings. One table gives a two-way lookup between transmit rates and
 * TxRate codes, a second table maps a region to its domain, and the driver date and firmware words
 * are turned into text. The date is checked by reading the hex-printed digits back as decimal, so
 * a word with any nibble above 9 is refused.
 */
#include "models/rm880/rm880_values.h"

#include <cstdio>
#include <cstdlib>

namespace {

struct RatePair {
    BYTE rate;
    DWORD param;
};
// One table serves both directions, so a listed rate and its code always map back to each other.
constexpr RatePair kRates[] = {{2, 1}, {4, 2}, {11, 4}, {22, 8}};
constexpr DWORD kRateParamAuto = 15;

constexpr WORD kRegionDomains[] = {0x10, 0x30, 0x32, 0x31, 0x40, 0x42};

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The decimal value of a run of decimal digits; -1 when any character is not one.
int Digits(const char* text, int count) {
    int value = 0;
    for (int i = 0; i < count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

DWORD RM880RateParamOfRate(BYTE rate) {
    for (const RatePair& pair : kRates) {
        if (pair.rate == rate)
            return pair.param;
    }
    return kRateParamAuto;
}

BYTE RM880RateOfParam(DWORD param) {
    for (const RatePair& pair : kRates) {
        if (pair.param == param)
            return pair.rate;
    }
    return 0;
}

BOOL RM880DomainOfRegion(DWORD region, WORD& domain) {
    // Region is 1-based: region 1 gives the first entry, and 0 or any region past the table is
    // refused.
    if (region < 1 || region > std::size(kRegionDomains))
        return FALSE;
    domain = kRegionDomains[region - 1];
    return TRUE;
}

BOOL RM880DriverDateText(DWORD bcd, std::string& text) {
    // The word printed as hex digits reads as the date's decimal digits: yyyymmdd.
    char digits[16];
    // Example: 0x07152004 prints "2004", then month 0x07 and day 0x15, giving "20040715", which
    // becomes "Jul 15 2004".
    std::snprintf(digits, sizeof digits, "%04X%02X%02X", bcd & 0xFFFF, (bcd >> 24) & 0xFF,
                  (bcd >> 16) & 0xFF);
    // Digits returns -1 for a hex letter, as in the year of 0x200A, and that fails the check
    // below; day is only checked against 1-31, not against the month.
    const int year = Digits(digits, 4);
    const int month = Digits(digits + 4, 2);
    const int day = Digits(digits + 6, 2);
    // A month outside 1-12 has no name: the date cannot be shown.
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31)
        return FALSE;
    char formatted[32];
    std::snprintf(formatted, sizeof formatted, "%s %02d %d", kMonths[month - 1], day, year);
    text = formatted;
    return TRUE;
}

std::string RM880FirmwareText(DWORD word) {
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", static_cast<int>(word >> 24 & 0xFF),
                  static_cast<int>(word >> 16 & 0xFF), static_cast<int>(word >> 8 & 0xFF),
                  static_cast<int>(word & 0xFF));
    return text;
}
