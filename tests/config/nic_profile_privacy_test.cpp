/*
 * Checks CNICProfilePrivacy, which keeps WEP keys at indices 0 to 4 as NDIS_802_11_WEP records,
 * along with each key's ASCII or hex form, a transmit-key index and an authentication mode. A
 * passphrase mode fills the keys from GenerateKeys, and any later SetKey ends that mode but keeps
 * the generated keys. Equality and Copy are checked, as is the registry form that Save writes and
 * Load reads back, with DefaultKeyID acting as the marker that makes Load read anything at all.
 */
#include "config/nic_profile_privacy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/registry.h"
#include "platform/registry_api.h"

namespace {

// The ASCII flag is returned only when the caller asks for it.
std::string KeyText(const CNICProfilePrivacy& privacy, int index, BOOL* ascii = nullptr) {
    std::string text;
    BOOL isAscii = FALSE;
    privacy.GetKeyString(index, &isAscii, text);
    if (ascii != nullptr) {
        *ascii = isAscii;
    }
    return text;
}

}  // namespace

TEST(WEPKeys, SetKeyAcceptsOnlyValidSizes) {
    struct Case {
        int index;
        BOOL ascii;
        std::string text;
        BOOL ok;
        ULONG keyLength;
    };
    // ASCII text gives one byte per character and hex gives one byte per two digits. Only 5, 13,
    // 16 or 29 bytes are accepted: 26 hex digits give 13, while 9 digits, 12 characters or 30
    // characters are refused. Indices 5 and -1 are refused too.
    const Case cases[] = {
        {2, TRUE, "abcdefghijklm", TRUE, 13},        // 104 bits as ASCII
        {2, TRUE, "abcdefghijkl", FALSE, 0},         // 96 bits
        {1, FALSE, std::string(26, 'a'), TRUE, 13},  // 104 bits as hex
        {4, FALSE, std::string(58, 'F'), TRUE, 29},  // 232 bits
        {0, FALSE, "0123456789", TRUE, 5},          {3, TRUE, "0123456789abcdef", TRUE, 16},
        {3, FALSE, std::string(32, '1'), TRUE, 16}, {0, TRUE, std::string(29, 'z'), TRUE, 29},
        {0, FALSE, "012345678", FALSE, 0},          {0, TRUE, std::string(30, 'z'), FALSE, 0},
        {5, FALSE, "0123456789", FALSE, 0},         {-1, FALSE, "0123456789", FALSE, 0},
    };
    for (const Case& c : cases) {
        CNICProfilePrivacy privacy;
        EXPECT_EQ(privacy.SetKey(c.index, c.ascii, c.text), c.ok) << c.index << " " << c.text;
        if (c.ok) {
            EXPECT_TRUE(privacy.IsKeyDefined(c.index));
            EXPECT_EQ(privacy.GetKeyRecord(c.index).Key.KeyLength, c.keyLength);
            EXPECT_EQ(privacy.GetKeyRecord(c.index).ASCII, c.ascii);
        } else {
            // A refused SetKey leaves no key defined at all.
            EXPECT_FALSE(privacy.HasKey());
        }
    }
}

TEST(WEPKeys, KeyTextsComeBackInTheirForm) {
    CNICProfilePrivacy privacy;
    ASSERT_TRUE(privacy.SetKey(0, FALSE, "0a1b2c3d4e"));
    ASSERT_TRUE(privacy.SetKey(1, TRUE, "Hello"));
    BOOL ascii = TRUE;
    // Hex text comes back in upper case and ASCII text comes back as entered; KeyMaterial holds
    // the bytes themselves.
    EXPECT_EQ(KeyText(privacy, 0, &ascii), "0A1B2C3D4E");
    EXPECT_FALSE(ascii);
    EXPECT_EQ(KeyText(privacy, 1, &ascii), "Hello");
    EXPECT_TRUE(ascii);
    const BYTE expected[] = {0x0A, 0x1B, 0x2C, 0x3D, 0x4E};
    EXPECT_EQ(std::memcmp(privacy.GetKeyRecord(0).Key.KeyMaterial, expected, 5), 0);

    std::string text = "stale";
    // For an undefined key the call returns FALSE and clears the output text.
    EXPECT_FALSE(privacy.GetKeyString(2, &ascii, text));
    EXPECT_EQ(text, "");
    // An empty text undefines the key again.
    EXPECT_TRUE(privacy.SetKey(1, TRUE, ""));
    EXPECT_FALSE(privacy.IsKeyDefined(1));
}

TEST(WEPKeys, GetKeyHandsOutTheNdisRecord) {
    CNICProfilePrivacy privacy;
    NDIS_802_11_WEP* record = nullptr;
    ULONG length = 0;
    EXPECT_FALSE(privacy.GetKey(0, &record, &length));
    ASSERT_TRUE(privacy.SetKey(3, FALSE, "1122334455"));
    ASSERT_TRUE(privacy.GetKey(3, &record, &length));
    // Length and KeyLength come from the stored record. KeyIndex on the transmit key (0 by
    // default, even while undefined) has bit 31 set.
    EXPECT_EQ(length, 48u);
    EXPECT_EQ(record->Length, 48u);
    EXPECT_EQ(record->KeyIndex, 3u);
    EXPECT_EQ(record->KeyLength, 5u);
    EXPECT_EQ(record->KeyMaterial[4], 0x55);
    EXPECT_EQ(privacy.GetKeyRecord(0).Key.KeyIndex, 0x80000000u);
}

// The transmit index can move only to a defined key; moving it clears bit 31 on key 0 and sets it
// on key 3.
TEST(WEPKeys, DefaultKeyIndexOnlyOnDefinedKeys) {
    CNICProfilePrivacy privacy;
    ASSERT_TRUE(privacy.SetKey(0, FALSE, "1122334455"));
    EXPECT_FALSE(privacy.SetDefaultKeyIndex(3));
    EXPECT_EQ(privacy.GetDefaultKeyIndex(), 0);
    ASSERT_TRUE(privacy.SetKey(3, FALSE, "1122334455"));
    EXPECT_TRUE(privacy.SetDefaultKeyIndex(3));
    EXPECT_EQ(privacy.GetDefaultKeyIndex(), 3);
    EXPECT_EQ(privacy.GetKeyRecord(0).Key.KeyIndex, 0u);
    EXPECT_EQ(privacy.GetKeyRecord(3).Key.KeyIndex, 0x80000003u);
    EXPECT_FALSE(privacy.SetDefaultKeyIndex(5));
}

// 3 and -1 are refused. The stored mode 1 reads back as 0 until a key exists.
TEST(WEPKeys, AuthenticationModeCountsOnlyWithAKey) {
    CNICProfilePrivacy privacy;
    EXPECT_EQ(privacy.GetAuthenticationMode(), 0);
    EXPECT_FALSE(privacy.SetAuthenticationMode(3));
    EXPECT_FALSE(privacy.SetAuthenticationMode(-1));
    EXPECT_TRUE(privacy.SetAuthenticationMode(1));
    EXPECT_EQ(privacy.GetAuthenticationMode(), 0);
    ASSERT_TRUE(privacy.SetKey(0, TRUE, "abcde"));
    EXPECT_EQ(privacy.GetAuthenticationMode(), 1);
}

// Expected keys computed with Python: the 40-bit seed fold and generator written out directly, and
// hashlib.md5(bytes(p[j % len(p)] for j in range(64))).hexdigest()[:26] for 104 bits.
TEST(PassPhrase, GeneratorKnownAnswers) {
    struct Case {
        std::string passPhrase;
        std::string keys40;
        std::string key104;
    };
    const Case cases[] = {
        {"netpanel", "1003C84F249AC743B7D190DE483B3A69489658BE", "6B689D533E175FE91953FFEB11"},
        {"secret passphrase", "01A52F8DBC6075C4C84FEAFE44F116807BA2ECAA",
         "3AFB28CC511BD7A1F817FCB6AE"},
        {"a", "63CACE42D9F201F42A09D275059AF9B4721C60FD", "014842D480B571495A4A036379"},
    };
    for (const Case& c : cases) {
        // At 40 bits the result is 40 hex digits, four 10-digit keys, and at 104 bits it is 26
        // digits. An empty phrase or an unsupported size gives an empty string.
        EXPECT_EQ(GenerateKeys(c.passPhrase, 40), c.keys40) << c.passPhrase;
        EXPECT_EQ(GenerateKeys(c.passPhrase, 104), c.key104) << c.passPhrase;
    }
    EXPECT_EQ(GenerateKeys("", 40), "");
    EXPECT_EQ(GenerateKeys("netpanel", 128), "");
}

TEST(PassPhrase, FortyBitKeysAreTheFourGeneratedKeysAndKeyFourRepeatsKeyZero) {
    CNICProfilePrivacy privacy;
    // Keys 0 to 3 are consecutive 10-digit slices of the generated text.
    ASSERT_TRUE(privacy.SetPassPhrase("netpanel", 40));
    EXPECT_EQ(KeyText(privacy, 0), "1003C84F24");
    EXPECT_EQ(KeyText(privacy, 1), "9AC743B7D1");
    EXPECT_EQ(KeyText(privacy, 2), "90DE483B3A");
    EXPECT_EQ(KeyText(privacy, 3), "69489658BE");
    EXPECT_EQ(KeyText(privacy, 4), KeyText(privacy, 0));
    std::string text;
    int bits = 0;
    EXPECT_TRUE(privacy.GetPassPhrase(text, &bits));
    EXPECT_EQ(text, "netpanel");
    EXPECT_EQ(bits, 40);
}

TEST(PassPhrase, HundredFourBitKeysAreAllTheDigest) {
    CNICProfilePrivacy privacy;
    // Every index gets the same 104-bit digest.
    ASSERT_TRUE(privacy.SetPassPhrase("netpanel", 104));
    for (int i = 0; i < kWEPKeyCount; ++i) {
        EXPECT_EQ(KeyText(privacy, i), "6B689D533E175FE91953FFEB11") << i;
    }
}

TEST(PassPhrase, UnusablePassPhrasesLeaveNoKeys) {
    // A phrase that generates nothing still returns TRUE, but it wipes the keys that were set
    // earlier and leaves no phrase for GetPassPhrase, which then clears its outputs. A size of 64
    // is refused outright.
    for (auto [text, bits] : {std::pair<const char*, int>{"", 40}, {"anything", 128}}) {
        CNICProfilePrivacy privacy;
        ASSERT_TRUE(privacy.SetKey(1, FALSE, "1122334455"));
        EXPECT_TRUE(privacy.SetPassPhrase(text, bits));
        EXPECT_FALSE(privacy.HasKey()) << text;
        for (int i = 0; i < kWEPKeyCount; ++i) {
            EXPECT_FALSE(privacy.IsKeyDefined(i));
        }
        std::string phrase = "x";
        int phraseBits = 1;
        EXPECT_FALSE(privacy.GetPassPhrase(phrase, &phraseBits));
        EXPECT_EQ(phrase, "");
        EXPECT_EQ(phraseBits, 0);
    }
    CNICProfilePrivacy privacy;
    EXPECT_FALSE(privacy.SetPassPhrase("netpanel", 64));
}

TEST(PassPhrase, SetKeyEndsPassPhraseMode) {
    CNICProfilePrivacy privacy;
    ASSERT_TRUE(privacy.SetPassPhrase("netpanel", 40));
    // SetKey ends passphrase mode, so the phrase is no longer reported.
    ASSERT_TRUE(privacy.SetKey(2, TRUE, "abcde"));
    std::string text;
    int bits = 0;
    EXPECT_FALSE(privacy.GetPassPhrase(text, &bits));
    // The generated keys stay as plain keys.
    EXPECT_EQ(KeyText(privacy, 0), "1003C84F24");
}

TEST(WEPPart, EqualityIgnoresAsciiFlagAndPassPhraseButNotTheTransmitKey) {
    CNICProfilePrivacy a;
    CNICProfilePrivacy b;
    // ASCII "ABCDE" and hex 4142434445 give the same five bytes, so the form does not count. The
    // transmit index and the authentication mode do count.
    ASSERT_TRUE(a.SetKey(0, TRUE, "ABCDE"));
    ASSERT_TRUE(b.SetKey(0, FALSE, "4142434445"));
    EXPECT_TRUE(a == b);
    ASSERT_TRUE(a.SetKey(1, FALSE, "4142434445"));
    ASSERT_TRUE(b.SetKey(1, FALSE, "4142434445"));
    ASSERT_TRUE(b.SetDefaultKeyIndex(1));
    EXPECT_TRUE(a != b);
    ASSERT_TRUE(a.SetDefaultKeyIndex(1));
    EXPECT_TRUE(a == b);
    ASSERT_TRUE(a.SetAuthenticationMode(0));
    EXPECT_TRUE(a != b);

    CNICProfilePrivacy copy;
    // Copy keeps the ASCII form, and copying onto itself changes nothing.
    copy.Copy(a);
    EXPECT_TRUE(copy == a);
    EXPECT_EQ(KeyText(copy, 0), "ABCDE");
    copy.Copy(copy);
    EXPECT_TRUE(copy == a);
}

class WEPPartStore : public ::testing::Test {
  protected:
    void SetUp() override { UseMemoryHives(); }
    static constexpr char kPath[] = "\\Software\\Test\\Profiles\\0000";

    // Open creates the key if it is missing, for writing values directly.
    CRegistry& Open() {
        m_registry.SetRootKey(HKEY_CURRENT_USER);
        m_registry.OpenKey(kPath, TRUE);
        return m_registry;
    }
    CRegistry m_registry;
};

// With no key defined, Save succeeds without creating the key.
TEST_F(WEPPartStore, NoKeyWritesNothingAndLoadsNothing) {
    CNICProfilePrivacy privacy;
    ASSERT_TRUE(privacy.SetAuthenticationMode(0));
    EXPECT_TRUE(privacy.Save(kPath));
    CRegistry registry;
    registry.SetRootKey(HKEY_CURRENT_USER);
    EXPECT_FALSE(registry.KeyExists(kPath));

    // Key0 is written here without a DefaultKeyID value.
    CRegistry& stored = Open();
    stored.SetString("Key0", "1122334455");
    stored.SetDWORD("Key0Type", 0);
    CNICProfilePrivacy loaded;
    ASSERT_TRUE(loaded.SetKey(2, TRUE, "abcde"));
    const CNICProfilePrivacy before = loaded;
    EXPECT_TRUE(loaded.Load(kPath));  // no "DefaultKeyID": nothing is read
    EXPECT_TRUE(loaded == before);
    EXPECT_FALSE(loaded.IsKeyDefined(0));
}

// Each defined key is stored as Key<n> in GetKeyString's form, with Key<n>Type 1 for ASCII and 0
// for hex. Undefined keys and the passphrase values are absent.
TEST_F(WEPPartStore, KeysRoundTrip) {
    CNICProfilePrivacy privacy;
    ASSERT_TRUE(privacy.SetKey(0, FALSE, "0a1b2c3d4e"));
    ASSERT_TRUE(privacy.SetKey(2, TRUE, "abcdefghijklm"));
    ASSERT_TRUE(privacy.SetDefaultKeyIndex(2));
    ASSERT_TRUE(privacy.SetAuthenticationMode(1));
    ASSERT_TRUE(privacy.Save(kPath));

    CRegistry& stored = Open();
    EXPECT_EQ(stored.GetDWORD("DefaultKeyID"), 2u);
    EXPECT_EQ(stored.GetDWORD("AuthenticationMode"), 1u);
    EXPECT_EQ(stored.GetString("Key0"), "0A1B2C3D4E");
    EXPECT_EQ(stored.GetDWORD("Key0Type"), 0u);
    EXPECT_EQ(stored.GetString("Key2"), "abcdefghijklm");
    EXPECT_EQ(stored.GetDWORD("Key2Type"), 1u);
    EXPECT_FALSE(stored.ValueExists("Key1"));
    EXPECT_FALSE(stored.ValueExists("PassPhrass"));

    CNICProfilePrivacy loaded;
    ASSERT_TRUE(loaded.Load(kPath));
    EXPECT_TRUE(loaded == privacy);
    BOOL ascii = FALSE;
    EXPECT_EQ(KeyText(loaded, 2, &ascii), "abcdefghijklm");
    EXPECT_TRUE(ascii);
}

// Passphrase mode stores the phrase and its size in place of keys, and Load regenerates the keys
// from them.
TEST_F(WEPPartStore, PassPhraseModeStoresThePhraseAndRegenerates) {
    CNICProfilePrivacy privacy;
    ASSERT_TRUE(privacy.SetPassPhrase("netpanel", 104));
    ASSERT_TRUE(privacy.Save(kPath));
    CRegistry& stored = Open();
    EXPECT_EQ(stored.GetString("PassPhrass"), "netpanel");
    EXPECT_EQ(stored.GetDWORD("PassPhrassKeyBitSize"), 104u);
    EXPECT_FALSE(stored.ValueExists("Key0"));

    CNICProfilePrivacy loaded;
    ASSERT_TRUE(loaded.Load(kPath));
    EXPECT_TRUE(loaded == privacy);
    std::string text;
    int bits = 0;
    EXPECT_TRUE(loaded.GetPassPhrase(text, &bits));
    EXPECT_EQ(bits, 104);
}

// The keys generated before SetKey are saved as plain keys, and the passphrase values are left
// out.
TEST_F(WEPPartStore, SetKeyAfterPassPhraseSavesKeys) {
    CNICProfilePrivacy privacy;
    ASSERT_TRUE(privacy.SetPassPhrase("netpanel", 40));
    ASSERT_TRUE(privacy.SetKey(4, FALSE, "FFFFFFFFFF"));
    ASSERT_TRUE(privacy.Save(kPath));
    CRegistry& stored = Open();
    EXPECT_FALSE(stored.ValueExists("PassPhrass"));
    EXPECT_FALSE(stored.ValueExists("PassPhrassKeyBitSize"));
    EXPECT_EQ(stored.GetString("Key1"), "9AC743B7D1");
    EXPECT_EQ(stored.GetString("Key4"), "FFFFFFFFFF");
}

// Load drops a key whose text has an unaccepted size and a key with no type value, while the
// stored mode 7 loads unchanged even though SetAuthenticationMode refuses 3. Load of a missing key
// returns FALSE.
TEST_F(WEPPartStore, LoadSkipsBadKeysAndTakesTheStoredMode) {
    CRegistry& stored = Open();
    stored.SetDWORD("DefaultKeyID", 3);
    stored.SetDWORD("AuthenticationMode", 7);
    stored.SetString("Key1", "1122334455");
    stored.SetDWORD("Key1Type", 0);
    stored.SetString("Key2", "too short");  // 72 bits as ASCII
    stored.SetDWORD("Key2Type", 1);
    stored.SetString("Key3", "1122334455");  // no "Key3Type"
    CNICProfilePrivacy loaded;
    ASSERT_TRUE(loaded.Load(kPath));
    EXPECT_TRUE(loaded.IsKeyDefined(1));
    EXPECT_FALSE(loaded.IsKeyDefined(2));
    EXPECT_FALSE(loaded.IsKeyDefined(3));
    EXPECT_EQ(loaded.GetDefaultKeyIndex(), 0);  // key 3 undefined: the mark stays
    EXPECT_EQ(loaded.GetAuthenticationMode(), 7);

    CNICProfilePrivacy missing;
    EXPECT_FALSE(missing.Load("\\Software\\Test\\Nowhere"));
}
