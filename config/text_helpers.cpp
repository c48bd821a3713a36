/*
 * Lenient hex conversion in place and random letter texts, built on top of the platform hex
 * helpers.
 */
#include "config/text_helpers.h"

#include "config/random_source.h"

char HexDigit(int value) {
    return HexDigitChar(static_cast<unsigned>(value));
}

int HexValue(char c) {
    const int value = HexDigitValue(c);
    return value < 0 ? 0 : value;
}

void BytesToHex(std::string& text) {
    text = HexText(std::string_view(text));
}

void HexToBytes(std::string& text) {
    const size_t count = text.size() / 2;
    for (size_t i = 0; i < count; ++i) {
        // Byte i may overwrite position i because its two digits sit at 2i and 2i+1, never before
        // i; the unused tail is cut off afterwards.
        text[i] = static_cast<char>(HexValue(text[2 * i]) << 4 | HexValue(text[2 * i + 1]));
    }
    text.resize(count);
}

std::string RandomText(int length) {
    std::string text;
    for (int i = 0; i < length; ++i) {
        text.push_back(static_cast<char>(RandomNumber() % 57 + 65));
    }
    return text;
}
