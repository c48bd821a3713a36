// Enciphering of WEP keys with the KA-410 card identifier, and the identifier itself.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "config/random_source.h"
#include "models/ka410/ka410_card_key.h"

namespace {
// Written in the 36-character UUID text form.
constexpr const char* kCardId = "0f8fad5b-d9cb-469f-a165-70867728950e";
}

// The cipher output is the key length rounded up to whole 8-byte blocks: 5 bytes give 8 (16 hex
// digits), 13 give 16 (32 digits). The hex digits are upper case.
TEST(KA410CardKey, EnciphersWithTheWholeIdentifierInLittleEndianWords) {
    // Reference values computed with the library cipher keyed by all 36 characters.
    struct {
        std::vector<BYTE> key;
        const char* hex;
    } const cases[] = {
        {{0x12, 0x34, 0x56, 0x78, 0x9A}, "D8FCFA4712E360C5"},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, "81CABED6F517ABF626D591E5FFE57E5E"},
        {{'A', 'B', 'C', 'D', 'E'}, "E1C282A47DAE90C1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncipherKA410KeyHex(c.key, kCardId), c.hex);
        EXPECT_EQ(EncipherKA410Key(c.key, kCardId).size(), (c.key.size() + 7) / 8 * 8);
    }
}

// An empty key or an empty identifier gives empty output rather than an error.
TEST(KA410CardKey, EmptyKeyOrIdentifierGivesNothing) {
    const std::vector<BYTE> key = {1, 2, 3, 4, 5};
    EXPECT_TRUE(EncipherKA410Key({}, kCardId).empty());
    EXPECT_TRUE(EncipherKA410Key(key, "").empty());
    EXPECT_EQ(EncipherKA410KeyHex(key, ""), "");
    // Another identifier gives another cipher text.
    EXPECT_NE(EncipherKA410KeyHex(key, kCardId),
              EncipherKA410KeyHex(key, "1f8fad5b-d9cb-469f-a165-70867728950e"));
}

// The fixed seed makes the 50 identifiers repeatable; all of them must differ.
TEST(KA410CardKey, GeneratedIdentifiersAreValidUUIDTexts) {
    ScopedRandomSource source(LinearRandom(7));
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string id = GenerateKA410CardId();
        ASSERT_EQ(id.size(), 36u);
        EXPECT_TRUE(IsValidKA410CardId(id));
        for (int dash : {8, 13, 18, 23})
            EXPECT_EQ(id[dash], '-') << id;
        // Position 14 is the UUID version digit 4, and position 19 the variant digit from 8 to b.
        EXPECT_EQ(id[14], '4') << id;
        EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 50u);
}

TEST(KA410CardKey, ValidIdentifiers) {
    EXPECT_TRUE(IsValidKA410CardId(kCardId));
    EXPECT_FALSE(IsValidKA410CardId(""));
    EXPECT_FALSE(IsValidKA410CardId(std::string(kCardId) + "0"));  // 37 no longer fits the record
    // 35 characters are refused, as is a space at position 3, where a hex digit belongs.
    EXPECT_FALSE(IsValidKA410CardId(std::string(kCardId).substr(1)));
    std::string withSpace = kCardId;
    withSpace[3] = ' ';
    EXPECT_FALSE(IsValidKA410CardId(withSpace));
}
