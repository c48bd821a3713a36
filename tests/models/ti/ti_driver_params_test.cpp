// The TI-family driver parameters: what a PT-510 or serial profile writes into the driver key, the
// key-parameter block with its random filler, and what is read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/random_source.h"
#include "config/registry.h"
#include "config/text_helpers.h"
#include "models/driver_parameters.h"
#include "models/ti/ti_driver_params.h"
#include "platform/os_version.h"
#include "platform/registry_api.h"

namespace {

// Every test below writes and reads this one driver key in the memory hives; the helpers add the
// leading backslash.
constexpr const char* kDriverKey =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\0003";

// A random source that plays back a list of numbers, then repeats the last one.
class Playback {
  public:
    explicit Playback(std::vector<int> values) : values_(std::move(values)) {}
    int operator()() {
        // The index is clamped to the last entry, so callers may draw more numbers than the list
        // holds and the final number stands for every later draw.
        const int value = values_[std::min(next_, values_.size() - 1)];
        ++next_;
        return value;
    }

  private:
    std::vector<int> values_;
    std::size_t next_ = 0;
};

class TIDriverParamsTest : public ::testing::Test {
  protected:
    // Each test starts as XP, and TearDown sets XP again so a test that switches to NT4 does not
    // carry that into the next one.
    void SetUp() override {
        UseMemoryHives();
        SetOS("xp");
    }
    void TearDown() override { SetOS("xp"); }

    // The name must be one PlatformVersionFromName knows, since its result is dereferenced; the OS
    // family cache is cleared after each switch so the next lookup sees the new version.
    static void SetOS(const char* name) {
        SetMachinePlatformVersion(*PlatformVersionFromName(name));
        ResetOSFamilyCache();
    }

    // Both lists are built from the same profile with an empty second argument and written in one
    // call, defaults first, then parameters.
    static BOOL SavePT510(const CNICProfile& p) {
        return WriteDriverParameters(kDriverKey, PT510DriverDefaultWrites(p, {}),
                                     PT510DriverParamWrites(p, {}));
    }
    static BOOL SaveSerial(const CNICProfile& p) {
        return WriteDriverParameters(kDriverKey, RMSerialDriverDefaultWrites(p, {}),
                                     RMSerialDriverParamWrites(p, {}));
    }

    // Returns "<missing>" when the key cannot be opened or the value is absent, which keeps a
    // deleted value apart from an empty string; an empty name reads the key's unnamed value.
    static std::string Text(const std::string& name, const std::string& key = kDriverKey) {
        CRegistry registry;
        if (!registry.OpenKeyReadOnly("\\" + key) || !registry.ValueExists(name))
            return "<missing>";
        return registry.GetString(name);
    }

    // Writes every value as a string, even numeric ones, so the reading tests also cover numbers
    // kept as text.
    static void Put(const std::string& name, const std::string& text) {
        CRegistry registry;
        ASSERT_TRUE(registry.OpenKey(std::string("\\") + kDriverKey, TRUE));
        ASSERT_TRUE(registry.SetString(name, text));
    }

    // A missing driver key only fails an EXPECT here, and the read still runs on the profile as
    // constructed.
    static CNICProfile ReadPT510() {
        CNICProfile p(5);
        CRegistry registry;
        EXPECT_TRUE(registry.OpenKeyReadOnly(std::string("\\") + kDriverKey));
        ReadPT510DriverParams(registry, p);
        return p;
    }
    static CNICProfile ReadSerial() {
        CNICProfile p(2);
        CRegistry registry;
        EXPECT_TRUE(registry.OpenKeyReadOnly(std::string("\\") + kDriverKey));
        ReadRMSerialDriverParams(registry, p);
        return p;
    }

    // WEP on with only key index 2 set, as ten hex digits for a 40-bit key, which is also the
    // transmit key; only the authentication mode varies.
    static CNICProfile KeyTwoProfile(int auth) {
        CNICProfile p(5);
        p.m_strSSID = "Lab";
        p.m_bUsePrivacy = TRUE;
        EXPECT_TRUE(p.SetKey(2, FALSE, "0A1B2C3D4E"));
        EXPECT_TRUE(p.SetDefaultKeyIndex(2));
        EXPECT_TRUE(p.SetAuthenticationMode(auth));
        return p;
    }
};

// Only key 2 present: the other quarters get random filler ('A' + 0..56) that is not all hex, and
// reading back keeps key 2 alone.
TEST_F(TIDriverParamsTest, OnlyKeyTwoGetsRandomFillerAndReadsBackAlone) {
    // 'Z' 'g' 'y' 'A' ... : 25, 38, 56, 0 repeated.
    ScopedRandomSource random([n = 0]() mutable {
        // Cycles through the four numbers with n mod 4, so the draws repeat every four characters.
        return std::vector<int>{25, 38, 56, 0}[n++ % 4];
    });
    ASSERT_TRUE(SavePT510(KeyTwoProfile(1)));
    const std::string keys = Text("DefaultKeys");
    ASSERT_EQ(keys.size(), 40u);
    EXPECT_EQ(keys.substr(20, 10), "0A1B2C3D4E");
    // The first quarter is the first ten draws: Z, g, y, A, then again from Z.
    EXPECT_EQ(keys.substr(0, 10), "ZgyAZgyAZg");
    // Each filler character is 'A' plus a number from 0 to 56, so it falls in 'A' to 'y', and no
    // filler quarter may be all hex.
    for (int quarter : {0, 1, 3}) {
        const std::string filler = keys.substr(quarter * 10, 10);
        EXPECT_FALSE(IsHexText(filler)) << filler;
        for (char c : filler)
            EXPECT_TRUE(c >= 'A' && c <= 'y') << filler;
    }
    // "WepReq" 2 goes with the 40-bit block, "DefaultKeyId" counts from one so index 2 is "3", and
    // "IsAlpha" is 0 because the key was given as hex.
    EXPECT_EQ(Text("WepReq"), "2");
    EXPECT_EQ(Text("DefaultKeyId"), "3");
    EXPECT_EQ(Text("IsAlpha"), "0");
    EXPECT_EQ(Text("AuthentAlg"), "1");  // shared
    // No passphrase was set, so none is written.
    EXPECT_EQ(Text("PASSPHRASE"), "<missing>");

    const CNICProfile back = ReadPT510();
    EXPECT_TRUE(back.m_bUsePrivacy);
    EXPECT_TRUE(back.IsKeyDefined(2));
    for (int i : {0, 1, 3})
        EXPECT_FALSE(back.IsKeyDefined(i)) << i;
    EXPECT_EQ(back.GetDefaultKeyIndex(), 2);
    EXPECT_EQ(back.GetAuthenticationMode(), 1);
    BOOL ascii = TRUE;
    std::string text;
    ASSERT_TRUE(back.GetKeyString(2, &ascii, text));
    EXPECT_EQ(text, "0A1B2C3D4E");
}

// Filler that happens to be all hex digits would come back as a key nobody set: it is drawn again.
TEST_F(TIDriverParamsTest, AllHexFillerIsDrawnAgain) {
    // Ten zeros give "AAAAAAAAAA", which is all hex and has to be redrawn; the thirty 40s that
    // follow give 'i' for the redrawn quarter 0 and for quarters 1 and 3.
    std::vector<int> numbers(10, 0);        // "AAAAAAAAAA": hex digits only
    numbers.insert(numbers.end(), 30, 40);  // 'i'
    ScopedRandomSource random{Playback(numbers)};
    ASSERT_TRUE(SavePT510(KeyTwoProfile(0)));
    const std::string keys = Text("DefaultKeys");
    ASSERT_EQ(keys.size(), 40u);
    EXPECT_EQ(keys.substr(0, 10), std::string(10, 'i'));
    // Because the all-'A' draw was replaced, quarter 0 cannot come back as a key.
    EXPECT_FALSE(ReadPT510().IsKeyDefined(0));

    // A source stuck on hex digits still leaves a non-hex filler.
    ScopedRandomSource stuck([] { return 1; });  // 'B'
    ASSERT_TRUE(SavePT510(KeyTwoProfile(0)));
    // Every draw here yields 'B', so the check asks only that quarter 0 is not all hex, not for
    // any particular characters.
    EXPECT_FALSE(IsHexText(Text("DefaultKeys").substr(0, 10)));
}

// The driver keeps one key size: a key of another size than the transmit key's is left out rather
// than making "DefaultKeys" unreadable as a whole.
TEST_F(TIDriverParamsTest, KeysOfAnotherSizeThanTheTransmitKeyAreLeftOut) {
    // Every draw is 40, so each filler quarter is "iiiiiiiiii".
    ScopedRandomSource random([] { return 40; });
    CNICProfile p(5);
    p.m_bUsePrivacy = TRUE;
    ASSERT_TRUE(p.SetKey(0, FALSE, "0102030405"));
    ASSERT_TRUE(p.SetKey(2, FALSE, "0102030405060708090A0B0C0D"));
    ASSERT_TRUE(p.SetDefaultKeyIndex(0));
    ASSERT_TRUE(SavePT510(p));
    const std::string keys = Text("DefaultKeys");
    ASSERT_EQ(keys.size(), 40u);
    // Transmit key 0 is 40-bit, so the 26-digit key 2 is replaced by filler at characters 20 to 29
    // and reads back as undefined.
    EXPECT_EQ(keys.substr(0, 10), "0102030405");
    EXPECT_EQ(keys.substr(20, 10), std::string(10, 'i'));
    EXPECT_EQ(Text("WepReq"), "2");
    const CNICProfile back = ReadPT510();
    EXPECT_TRUE(back.IsKeyDefined(0));
    EXPECT_FALSE(back.IsKeyDefined(2));
    EXPECT_EQ(back.GetDefaultKeyIndex(), 0);

    // Transmit key 2: its 104-bit size wins.
    ASSERT_TRUE(p.SetDefaultKeyIndex(2));
    ASSERT_TRUE(SaveSerial(p));
    // With the 104-bit transmit key the block is four quarters of 26 hex digits, 104 characters,
    // with "WepReq" 6; now the 40-bit key 0 is the one left out.
    EXPECT_EQ(Text("DefaultKeys").size(), 104u);
    EXPECT_EQ(Text("WepReq"), "6");
    EXPECT_TRUE(ReadSerial().IsKeyDefined(2));
    EXPECT_FALSE(ReadSerial().IsKeyDefined(0));
}

// Each step breaks one rule and the read gives no key: 39 characters are not four quarters,
// "WepReq" 3 is neither of the written codes 2 and 6, and key number 5 is past 4.
TEST_F(TIDriverParamsTest, InconsistentKeysEndReading) {
    Put("WepReq", "2");
    Put("DefaultKeyId", "1");
    Put("DefaultKeys", std::string(39, 'A'));
    EXPECT_FALSE(ReadPT510().m_bUsePrivacy);
    EXPECT_FALSE(ReadPT510().HasKey());
    Put("DefaultKeys", std::string(40, 'A'));
    Put("WepReq", "3");
    EXPECT_FALSE(ReadPT510().HasKey());
    Put("WepReq", "2");
    Put("DefaultKeyId", "5");
    EXPECT_FALSE(ReadPT510().HasKey());
    // Once consistent, the forty 'A's are all hex, so every quarter becomes a key, and key number
    // 4 is index 3.
    Put("DefaultKeyId", "4");
    const CNICProfile p = ReadPT510();
    EXPECT_TRUE(p.m_bUsePrivacy);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(p.IsKeyDefined(i));
    EXPECT_EQ(p.GetDefaultKeyIndex(), 3);
    EXPECT_EQ(p.GetAuthenticationMode(), 2);  // no "AuthentAlg": automatic
}

TEST_F(TIDriverParamsTest, CharacterKeysTravelAsHexWithIsAlpha) {
    CNICProfile p(5);
    p.m_bUsePrivacy = TRUE;
    // Thirteen characters make a 104-bit key; it travels as their character codes in hex, 'a' =
    // 0x61 through 'm' = 0x6D, giving 26 digits.
    ASSERT_TRUE(p.SetKey(0, TRUE, "abcdefghijklm"));
    ASSERT_TRUE(p.SetDefaultKeyIndex(0));
    ASSERT_TRUE(p.SetAuthenticationMode(2));
    ScopedRandomSource random([] { return 40; });
    ASSERT_TRUE(SavePT510(p));
    const std::string keys = Text("DefaultKeys");
    ASSERT_EQ(keys.size(), 104u);
    EXPECT_EQ(keys.substr(0, 26), "6162636465666768696A6B6C6D");
    EXPECT_EQ(Text("WepReq"), "6");
    // "IsAlpha" is 1 for a key given as characters, and the read returns the key as text again.
    EXPECT_EQ(Text("IsAlpha"), "1");
    EXPECT_EQ(Text("AuthentAlg"), "<missing>");  // automatic is not written for the PT-510
    const CNICProfile back = ReadPT510();
    BOOL ascii = FALSE;
    std::string text;
    ASSERT_TRUE(back.GetKeyString(0, &ascii, text));
    EXPECT_TRUE(ascii);
    EXPECT_EQ(text, "abcdefghijklm");
}

// The phrase is stored as written, and all 40 characters of the key block are hex, so no quarter
// holds filler.
TEST_F(TIDriverParamsTest, PassphraseIsWrittenAndRegeneratesTheKeys) {
    CNICProfile p(5);
    p.m_bUsePrivacy = TRUE;
    ASSERT_TRUE(p.SetPassPhrase("secret words", 40));
    ASSERT_TRUE(p.SetDefaultKeyIndex(1));
    ASSERT_TRUE(SavePT510(p));
    EXPECT_EQ(Text("PASSPHRASE"), "secret words");
    EXPECT_EQ(Text("DefaultKeys").size(), 40u);
    EXPECT_TRUE(IsHexText(Text("DefaultKeys")));
    const CNICProfile back = ReadPT510();
    std::string phrase;
    int bits = 0;
    ASSERT_TRUE(back.GetPassPhrase(phrase, &bits));
    EXPECT_EQ(phrase, "secret words");
    // The read gives back the phrase and its 40-bit size as well as the transmit key.
    EXPECT_EQ(bits, 40);
    EXPECT_EQ(back.GetDefaultKeyIndex(), 1);

    // A profile without WEP deletes every key parameter.
    CNICProfile open(5);
    ASSERT_TRUE(SavePT510(open));
    // Each of these values must be gone after saving the profile without WEP.
    for (const char* name : {"WepReq", "DefaultKeyId", "PASSPHRASE", "DefaultKeys", "EsarHpsSap"})
        EXPECT_EQ(Text(name), "<missing>") << name;
}

// Channel 14 is written as 2484000 kHz in "DSFreq" with "Band" 1, an empty SSID as "ANY", ad hoc
// as "NetworkType" 0, power mode 2 as "PSMode" 3 and preamble 1 as "LongPreamble" 0.
TEST_F(TIDriverParamsTest, PT510ParametersBothWays) {
    CNICProfile p(5);
    p.m_strProfileName = "Home";
    p.m_strSSID = "";
    p.m_nNetworkMode = kNetworkModeAdHoc;
    p.m_ucChannel = 14;
    p.m_ucTXRate = 0;
    p.m_nPowerMode = 2;
    p.m_nFragmentThreshold = 1024;
    p.m_nRTSThreshold = 512;
    p.m_ucPreamble = 1;
    p.m_nNitroTime = -1;
    ASSERT_TRUE(SavePT510(p));
    EXPECT_EQ(Text("ProfileName"), "Home");
    EXPECT_EQ(Text("SSID"), "ANY");
    EXPECT_EQ(Text("NetworkType"), "0");
    EXPECT_EQ(Text("DSFreq"), "2484000");
    EXPECT_EQ(Text("Band"), "1");
    EXPECT_EQ(Text("DataRate"), "0");
    EXPECT_EQ(Text("PSMode"), "3");
    EXPECT_EQ(Text("LongPreamble"), "0");
    EXPECT_EQ(Text("NitroMode"), "0");
    // A Nitro time of -1 writes "NitroMode" 0 and keeps -1 in "NitroTime".
    EXPECT_EQ(Text("NitroTime"), "-1");
    EXPECT_EQ(Text("ConfigProfile"), "<missing>");

    // "ConfigProfile" is never written, so it is put in by hand; a stored 3 reads back as
    // m_nStartAdhocNetworkType 0x04.
    Put("ConfigProfile", "3");
    const CNICProfile back = ReadPT510();
    EXPECT_EQ(back.m_strProfileName, "Home");
    // The "ANY" written for the empty SSID is not turned back into an empty string by the read.
    EXPECT_EQ(back.m_strSSID, "ANY");
    EXPECT_EQ(back.m_nNetworkMode, kNetworkModeAdHoc);
    EXPECT_EQ(back.m_ucChannel, 14);
    EXPECT_EQ(back.m_nPowerMode, 2);
    EXPECT_EQ(back.m_nFragmentThreshold, 1024);
    EXPECT_EQ(back.m_nRTSThreshold, 512);
    EXPECT_EQ(back.m_ucPreamble, 1);
    EXPECT_EQ(back.m_nNitroTime, -1);
    EXPECT_EQ(back.m_nStartAdhocNetworkType, 0x04);

    // An empty profile name is deleted; a missing "LongPreamble" reads as the short preamble.
    p.m_strProfileName.clear();
    p.m_ucPreamble = 0;
    ASSERT_TRUE(SavePT510(p));
    EXPECT_EQ(Text("ProfileName"), "<missing>");
    // Preamble 0 is written as "LongPreamble" 1, the reverse of preamble 1.
    EXPECT_EQ(Text("LongPreamble"), "1");
    EXPECT_EQ(ReadPT510().m_ucPreamble, 0);
    CRegistry registry;
    ASSERT_TRUE(registry.OpenKey(std::string("\\") + kDriverKey, TRUE));
    ASSERT_TRUE(registry.DeleteValue("LongPreamble"));
    EXPECT_EQ(ReadPT510().m_ucPreamble, 1);
}

// Only NitroMode, NitroTime and SSID get parameter keys before the save, opened with TRUE so that
// they exist.
TEST_F(TIDriverParamsTest, DefaultsGoToTheParameterKeysThatExist) {
    CRegistry registry;
    const std::string params = std::string("\\") + kDriverKey + "\\Ndi\\Params\\";
    for (const char* name : {"NitroMode", "NitroTime", "SSID"})
        ASSERT_TRUE(registry.OpenKey(params + name, TRUE));
    CNICProfile p(5);
    p.m_strSSID = "Lab";
    p.m_nNitroTime = -1;
    ASSERT_TRUE(SavePT510(p));
    const std::string key = std::string(kDriverKey) + "\\Ndi\\Params\\";
    EXPECT_EQ(Text("", key + "NitroMode"), "0");
    // Nitro time -1 leaves an empty unnamed value under NitroTime next to NitroMode 0; a time of
    // 30 below gives "1" and "30".
    EXPECT_EQ(Text("", key + "NitroTime"), "");
    EXPECT_EQ(Text("", key + "SSID"), "Lab");
    // PSMode had no parameter key, so none is created for it.
    EXPECT_EQ(Text("", key + "PSMode"), "<missing>");
    p.m_nNitroTime = 30;
    ASSERT_TRUE(SavePT510(p));
    EXPECT_EQ(Text("", key + "NitroMode"), "1");
    EXPECT_EQ(Text("", key + "NitroTime"), "30");
}

// A rate put in the profile and the "TxRate" text the serial write is expected to store for it.
struct SerialRate {
    UCHAR written;
    const char* text;
};

TEST_F(TIDriverParamsTest, SerialCodings) {
    const SerialRate rates[] = {{0, "15"}, {2, "1"}, {4, "2"}, {11, "4"}, {22, "8"}, {108, "15"}};
    CNICProfile p(2);
    p.m_strSSID = "Lab";
    p.m_ucChannel = 6;
    p.m_ucPreamble = 2;
    for (const SerialRate& rate : rates) {
        p.m_ucTXRate = rate.written;
        ASSERT_TRUE(SaveSerial(p));
        EXPECT_EQ(Text("TxRate"), rate.text) << int{rate.written};
        // Rate 108 has no code of its own: it shares 15 with rate 0, so it reads back as 0.
        EXPECT_EQ(ReadSerial().m_ucTXRate, rate.written == 108 ? 0 : rate.written);
    }
    EXPECT_EQ(Text("DSChannel"), "6");
    // Preamble 2 is written as "PreambleMode" 3 and read back as 2.
    EXPECT_EQ(Text("PreambleMode"), "3");
    EXPECT_EQ(ReadSerial().m_ucPreamble, 2);
    // The serial model writes none of the PT-510's frequency, band, rate, preamble or Nitro
    // values.
    for (const char* unused : {"DSFreq", "Band", "DataRate", "LongPreamble", "NitroMode"})
        EXPECT_EQ(Text(unused), "<missing>") << unused;

    Put("DSChannel", "20");
    // A stored channel of 20 reads as 0, while 14 is accepted.
    EXPECT_EQ(ReadSerial().m_ucChannel, 0);
    Put("DSChannel", "14");
    EXPECT_EQ(ReadSerial().m_ucChannel, 14);
    CRegistry registry;
    ASSERT_TRUE(registry.OpenKey(std::string("\\") + kDriverKey, TRUE));
    ASSERT_TRUE(registry.DeleteValue("PreambleMode"));
    // A missing "PreambleMode" reads as preamble 0.
    EXPECT_EQ(ReadSerial().m_ucPreamble, 0);
}

TEST_F(TIDriverParamsTest, SerialAuthentAlgCoding) {
    ScopedRandomSource random([] { return 40; });
    // Authentication modes 0, 1 and 2 are written as 1, 2 and 65535, and each reads back as its
    // mode.
    const std::pair<int, const char*> modes[] = {{0, "1"}, {1, "2"}, {2, "65535"}};
    for (const auto& [mode, text] : modes) {
        CNICProfile p = KeyTwoProfile(mode);
        ASSERT_TRUE(SaveSerial(p));
        EXPECT_EQ(Text("AuthentAlg"), text) << mode;
        EXPECT_EQ(ReadSerial().GetAuthenticationMode(), mode);
    }
}

TEST_F(TIDriverParamsTest, NT4WritesNumbersAsDWORDs) {
    // Under NT4 the numeric values are written as DWORDs while strings such as the SSID stay
    // strings, and the read still gets channel 11.
    SetOS("nt4");
    CNICProfile p(2);
    p.m_ucChannel = 11;
    ASSERT_TRUE(SaveSerial(p));
    CRegistry registry;
    ASSERT_TRUE(registry.OpenKeyReadOnly(std::string("\\") + kDriverKey));
    RegistryValueInfo info;
    ASSERT_TRUE(registry.GetValueInfo("DSChannel", info));
    EXPECT_EQ(info.type, kRegDword);
    ASSERT_TRUE(registry.GetValueInfo("SSID", info));
    EXPECT_EQ(info.type, kRegString);
    EXPECT_EQ(ReadSerial().m_ucChannel, 11);
}

}  // namespace
