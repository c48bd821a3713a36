/*
 * Converts bytes to hex digit text and back, and checks or parses hex text. Every reader goes
 * through HexDigitValue, so all the parsers accept the same digits in either case. The writers
 * choose the letter case through HexDigitChar.
 */
#include "platform/hex_text.h"

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

char HexDigitChar(unsigned value, HexCase letters) {
    // Only the low four bits index the 16-character table, so any value stays in range: 0x1F gives
    // 'F' or 'f'.
    return (letters == HexCase::kUpper ? "0123456789ABCDEF" : "0123456789abcdef")[value & 0x0F];
}

std::string HexText(std::span<const std::uint8_t> bytes, HexCase letters) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        // The high nibble comes first: byte 0x3C gives "3C". The next call relies on HexDigitChar
        // to mask away the high nibble.
        text.push_back(HexDigitChar(byte >> 4, letters));
        text.push_back(HexDigitChar(byte, letters));
    }
    return text;
}

std::string HexText(std::string_view bytes, HexCase letters) {
    // Views the same characters as unsigned bytes without copying them, so '\xff' prints as "FF".
    return HexText(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                   letters);
}

bool IsHexText(std::string_view text) {
    for (char c : text) {
        if (HexDigitValue(c) < 0)
            return false;
    }
    return true;
}

bool ParseHexBytes(std::string_view text, std::vector<std::uint8_t>* out) {
    // An odd count cannot split into pairs, so "ABC" is refused before any byte is built.
    if (text.size() % 2 != 0)
        return false;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = HexDigitValue(text[i]);
        const int low = HexDigitValue(text[i + 1]);
        // Bytes are built in a local vector, so a failure such as "0G" leaves out untouched.
        if (high < 0 || low < 0)
            return false;
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    *out = std::move(bytes);
    return true;
}

bool ParseHexNumber(std::string_view text, std::uint32_t* out) {
    // Eight digits fill 32 bits exactly, so the shift below drops nothing: "FFFFFFFF" gives
    // 4294967295, and nine digits are refused here.
    if (text.empty() || text.size() > 8)
        return false;
    std::uint32_t value = 0;
    for (char c : text) {
        const int digit = HexDigitValue(c);
        if (digit < 0)
            return false;
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    *out = value;
    return true;
}
