/*
 * Checks the hex helpers. HexDigitValue and IsHexText are tested against every char value, and
 * HexText against writing two digits per byte in either case. ParseHexBytes and ParseHexNumber
 * must accept only bare digits and leave their output untouched when they refuse.
 */
#include "platform/hex_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

TEST(HexText, DigitsReadOnlyTheSixteenDigitsOfEitherCase) {
    // All 256 char values are tried, so bytes above 0x7F reached through a signed char are covered
    // too.
    for (int c = 0; c < 256; ++c) {
        const char ch = static_cast<char>(c);
        int expected = -1;
        if (c >= '0' && c <= '9')
            expected = c - '0';
        else if (c >= 'a' && c <= 'f')
            expected = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            expected = c - 'A' + 10;
        EXPECT_EQ(HexDigitValue(ch), expected) << c;
        EXPECT_EQ(IsHexText(std::string(1, ch)), expected >= 0) << c;
    }
    // Empty text holds no non-digit, so it counts as hex.
    EXPECT_TRUE(IsHexText(""));
    EXPECT_EQ(HexDigitChar(0x1A), 'A');  // only the low four bits count
    EXPECT_EQ(HexDigitChar(0x1A, HexCase::kLower), 'a');
}

TEST(HexText, BytesWrittenInEitherCaseReadBack) {
    std::vector<std::uint8_t> all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<std::uint8_t>(b));
    for (HexCase letters : {HexCase::kUpper, HexCase::kLower}) {
        const std::string text = HexText(all, letters);
        // Two digits per byte: 256 × 2 = 512.
        ASSERT_EQ(text.size(), 512u);
        std::vector<std::uint8_t> back;
        ASSERT_TRUE(ParseHexBytes(text, &back));
        EXPECT_EQ(back, all);
    }
    EXPECT_EQ(HexText(std::string("\x00\x7F\xA5", 3)), "007FA5");
    EXPECT_EQ(HexText(std::string("\x00\x7F\xA5", 3), HexCase::kLower), "007fa5");
}

TEST(HexText, ParseHexBytesRefusesAnythingButPairsOfDigits) {
    struct Case {
        const char* text;
        bool ok;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"", true, {}},    {"0aFf", true, {0x0A, 0xFF}}, {"abc", false, {}},  // odd length
        {"0g", false, {}},                                                    // not a digit
        {" 5", false, {}},                       // a library number parser would skip the blank
        {"+5", false, {}},                       // or take a sign
        {"-1", false, {}}, {"0x12", false, {}},  // no prefix
    };
    for (const Case& c : cases) {
        // The 0xEE sentinel shows that a refused parse leaves out alone. A successful parse
        // replaces it outright, so "" leaves it empty.
        std::vector<std::uint8_t> out = {0xEE};
        EXPECT_EQ(ParseHexBytes(c.text, &out), c.ok) << c.text;
        EXPECT_EQ(out, c.ok ? c.bytes : std::vector<std::uint8_t>{0xEE}) << c.text;
    }
}

TEST(HexText, ParseHexNumberTakesOneToEightDigits) {
    struct Case {
        const char* text;
        bool ok;
        std::uint32_t value;
    };
    const Case cases[] = {
        {"0", true, 0},          {"ffffffff", true, 0xFFFFFFFF},
        {"0000000A", true, 10},  {"", false, 0},
        {"100000000", false, 0}, {"12 ", false, 0},
        {"-1", false, 0},        {"0x1", false, 0},
    };
    for (const Case& c : cases) {
        // Nine digits would overflow 32 bits, hence "100000000" fails, and the 77 sentinel must
        // survive every refusal.
        std::uint32_t value = 77;
        EXPECT_EQ(ParseHexNumber(c.text, &value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 77u) << c.text;
    }
}

}  // namespace
