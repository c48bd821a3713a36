/*
 * Checks the hex and random-text helpers. Hex digits convert both ways, strings are turned between
 * bytes and hex text in place, hex text is validated, and random text is drawn from whatever
 * source a ScopedRandomSource installs for its scope.
 */
#include "config/text_helpers.h"

#include <gtest/gtest.h>

#include <set>

#include "config/random_source.h"

TEST(TextHelpers, HexDigitAndValue) {
    EXPECT_EQ(HexDigit(0), '0');
    EXPECT_EQ(HexDigit(10), 'A');
    EXPECT_EQ(HexDigit(0x1F), 'F');  // only the low four bits count
    EXPECT_EQ(HexValue('7'), 7);
    EXPECT_EQ(HexValue('a'), 10);
    EXPECT_EQ(HexValue('F'), 15);
    // A character that is not a hex digit, NUL included, reads as 0 rather than failing.
    EXPECT_EQ(HexValue('g'), 0);
    EXPECT_EQ(HexValue('\0'), 0);
}

TEST(TextHelpers, BytesToHexAndBack) {
    // The length is given so the leading NUL byte is kept; built from the bare literal, the string
    // would stop at it.
    std::string text("\x00\x7f\xa5\xff", 4);
    BytesToHex(text);
    EXPECT_EQ(text, "007FA5FF");
    HexToBytes(text);
    EXPECT_EQ(text, std::string("\x00\x7f\xa5\xff", 4));
}

TEST(TextHelpers, HexToBytesDropsOddDigitAndTakesNonDigitsAsZero) {
    std::string text = "aBc";
    HexToBytes(text);
    // The pairs are read regardless of case: "aB" gives 0xAB and the lone trailing 'c' is dropped.
    EXPECT_EQ(text, "\xab");
    text = "zz1g";
    HexToBytes(text);
    // "zz" gives 0x00 and "1g" gives 0x10, since each non-digit counts as zero.
    EXPECT_EQ(text, std::string("\x00\x10", 2));
    text = "";
    HexToBytes(text);
    EXPECT_EQ(text, "");
}

TEST(TextHelpers, IsHexText) {
    EXPECT_TRUE(IsHexText(""));
    EXPECT_TRUE(IsHexText("0123456789abcdefABCDEF"));
    EXPECT_FALSE(IsHexText("12G4"));
    EXPECT_FALSE(IsHexText("12 4"));
    // The embedded NUL is within the length and is rejected, so the check covers the whole length
    // and does not stop at the first NUL.
    EXPECT_FALSE(IsHexText(std::string("12\0", 3)));
}

TEST(TextHelpers, RandomTextDrawsFromTheInstalledSource) {
    // The source counts up from 0, so the character at index i shows how the value i was mapped.
    ScopedRandomSource source([n = 0]() mutable { return n++; });
    // 0..56 map to 'A'..'y', then 57 wraps to 'A' again.
    const std::string text = RandomText(59);
    ASSERT_EQ(text.size(), 59u);
    EXPECT_EQ(text[0], 'A');
    EXPECT_EQ(text[56], 'y');
    EXPECT_EQ(text[57], 'A');
    EXPECT_EQ(RandomText(0), "");
    EXPECT_EQ(RandomText(-3), "");
}

TEST(TextHelpers, RandomTextIsRepeatableWithASeededSource) {
    std::string first;
    std::string second;
    {
        // The braces end each source's scope, so the second one starts from the same seed.
        ScopedRandomSource source(LinearRandom(42));
        first = RandomText(32);
    }
    {
        ScopedRandomSource source(LinearRandom(42));
        second = RandomText(32);
    }
    EXPECT_EQ(first, second);
    for (char c : first) {
        EXPECT_GE(c, 'A');
        EXPECT_LE(c, 'y');
    }
    // More than five distinct characters shows the text follows the source and is not one repeated
    // character.
    EXPECT_GT(std::set<char>(first.begin(), first.end()).size(), 5u);
}

TEST(RandomSource, StrayValuesAreFoldedIntoRange) {
    // Every draw is -1, which is outside the range; RandomNumber must still return a value between
    // 0 and kRandomMax.
    ScopedRandomSource source([] { return -1; });
    const int value = RandomNumber();
    EXPECT_GE(value, 0);
    EXPECT_LE(value, kRandomMax);
}
