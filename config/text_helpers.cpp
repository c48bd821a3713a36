#include "config/text_helpers.h"

#include "config/random_source.h"

char HexDigit(int value) {
    return "0123456789ABCDEF"[value & 0x0F];
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return 0;
}

void BytesToHex(std::string& text) {
    std::string hex;
    hex.reserve(text.size() * 2);
    for (unsigned char byte : text) {
        hex.push_back(HexDigit(byte >> 4));
        hex.push_back(HexDigit(byte));
    }
    text = std::move(hex);
}

void HexToBytes(std::string& text) {
    const size_t count = text.size() / 2;
    for (size_t i = 0; i < count; ++i) {
        text[i] = static_cast<char>(HexValue(text[2 * i]) << 4 | HexValue(text[2 * i + 1]));
    }
    text.resize(count);
}

BOOL IsHexText(std::string_view text) {
    for (char c : text) {
        const bool digit =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!digit) {
            return FALSE;
        }
    }
    return TRUE;
}

std::string RandomText(int length) {
    std::string text;
    for (int i = 0; i < length; ++i) {
        text.push_back(static_cast<char>(RandomNumber() % 57 + 65));
    }
    return text;
}
