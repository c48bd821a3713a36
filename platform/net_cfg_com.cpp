/*
 * Converts between GUID structs and their braced 38-character text form, and between byte strings
 * and 16-bit wide strings, passing seven-bit ASCII through unchanged and reading wide input only
 * up to its first zero unit.
 */
#include "platform/net_cfg_com.h"

#include <cstdio>

// The 40-byte buffer holds the 38 characters plus the terminator; Data1 to Data3 print most
// significant digit first, then the eight Data4 bytes in order.
std::string GuidToText(const GUID& guid) {
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  guid.Data1, guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2],
                  guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

// Digit pairs fill bytes[0..15] in text order, and the dashes at offsets 9, 14, 19 and 24 are
// skipped. For example, text starting {12345678- puts 0x12, 0x34, 0x56, 0x78 in bytes[0..3],
// giving Data1 0x12345678.
BOOL GuidFromText(std::string_view text, GUID* guid) {
    // {8-4-4-4-12}
    if (text.size() != 38 || text.front() != '{' || text.back() != '}')
        return FALSE;
    std::uint8_t bytes[16];
    std::size_t at = 1;
    for (std::uint8_t& byte : bytes) {
        if (at == 9 || at == 14 || at == 19 || at == 24) {
            if (text[at] != '-')
                return FALSE;
            ++at;
        }
        int value = 0;
        for (int digit = 0; digit < 2; ++digit, ++at) {
            const char c = text[at];
            int nibble = -1;
            if (c >= '0' && c <= '9')
                nibble = c - '0';
            else if (c >= 'a' && c <= 'f')
                nibble = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                nibble = c - 'A' + 10;
            if (nibble < 0)
                return FALSE;
            value = value << 4 | nibble;
        }
        byte = static_cast<std::uint8_t>(value);
    }
    if (at != 37)
        return FALSE;
    guid->Data1 =
        static_cast<std::uint32_t>(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
    guid->Data2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
    guid->Data3 = static_cast<std::uint16_t>(bytes[6] << 8 | bytes[7]);
    for (int i = 0; i < 8; ++i)
        guid->Data4[i] = bytes[8 + i];
    return TRUE;
}

std::u16string WideFromNarrow(std::string_view text) {
    std::u16string wide;
    wide.reserve(text.size());
    for (const char c : text)
        wide.push_back(static_cast<unsigned char>(c) < 0x80 ? static_cast<char16_t>(c) : u'?');
    return wide;
}

std::string NarrowFromWide(const WCHAR* text) {
    std::string narrow;
    if (text == nullptr)
        return narrow;
    for (; *text != 0; ++text)
        narrow.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
    return narrow;
}
