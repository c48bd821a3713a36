#include "platform/case_fold.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/registry_api.h"

namespace {

TEST(CaseFold, PairsOnlyAsciiLetters) {
    struct Case {
        std::string a;
        std::string b;
        bool same;
    };
    const Case cases[] = {
        {"WZCSVC", "wzcsvc", true},
        {"Software\\Lu-Mo", "SOFTWARE\\lu-mo", true},
        {"", "", true},
        {"@[`{", "@[`{", true},
        // The neighbours of the letters are not letters: '@' is not '`', '[' is not '{'.
        {"@", "`", false},
        {"[", "{", false},
        {"abc", "abcd", false},
        // Bytes of other character sets stand for themselves: Latin-1 capital and small A
        // umlaut, and the two bytes of UTF-8 "Ä" against those of "ä".
        {"\xC4", "\xE4", false},
        {"\xC3\x84", "\xC3\xA4", false},
        {"caf\xC3\xA9", "CAF\xC3\xA9", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EqualsFolded(c.a, c.b), c.same) << c.a << " ~ " << c.b;
        EXPECT_EQ(FoldCase(c.a) == FoldCase(c.b), c.same) << c.a << " ~ " << c.b;
    }
    EXPECT_EQ(UpperCase("ka-410 \xE4x"), "KA-410 \xE4X");
    EXPECT_TRUE(StartsWithFolded("PCI\\VEN_1234&DEV_0001", "pci\\ven_1234"));
    EXPECT_FALSE(StartsWithFolded("PCI", "pci\\ven"));
}

// The kit folds exactly as the registry matches names: for every pair of a sample of bytes, a
// value stored under one name is found under the other exactly when the two names fold alike.
TEST(CaseFold, AgreesWithTheRegistry) {
    UseMemoryHives();
    HKEY key = HKEY_NULL;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Fold", KEY_ALL_ACCESS, &key, nullptr),
              ERROR_SUCCESS);
    std::vector<std::string> names;
    for (int byte = 0x20; byte <= 0xFF; ++byte) {
        if (byte != '\\' && (byte < 0x7F || byte % 7 == 0 || byte == 0xC4 || byte == 0xE4))
            names.push_back(std::string("v") + static_cast<char>(byte));
    }
    for (const std::string& stored : names) {
        // One value at a time, so a lookup can only find the one stored.
        const BYTE data[] = {1};
        ASSERT_EQ(RegSetValueExA(key, stored.c_str(), REG_BINARY, data, 1), ERROR_SUCCESS);
        for (const std::string& asked : names) {
            DWORD size = 0;
            const bool found =
                RegQueryValueExA(key, asked.c_str(), nullptr, nullptr, &size) == ERROR_SUCCESS;
            EXPECT_EQ(found, EqualsFolded(stored, asked))
                << static_cast<int>(static_cast<unsigned char>(stored[1])) << " asked as "
                << static_cast<int>(static_cast<unsigned char>(asked[1]));
        }
        ASSERT_EQ(RegDeleteValueA(key, stored.c_str()), ERROR_SUCCESS);
    }
    RegCloseKey(key);
    CloseHives();
}

}  // namespace
