// The KA-410 driver parameters: what a profile writes into the driver key and what it reads back.
#include <gtest/gtest.h>

#include <string>

#include "adapter/process_state_scope.h"
#include "config/registry.h"
#include "models/driver_parameters.h"
#include "models/ka410/ka410_card_key.h"
#include "models/ka410/ka410_driver_params.h"
#include "platform/os_version.h"
#include "platform/registry_api.h"

namespace {

constexpr const char* kDriverKey =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\0007";
constexpr const char* kCardId = "0f8fad5b-d9cb-469f-a165-70867728950e";

class KA410DriverParamsTest : public ::testing::Test {
  protected:
    // Every test starts on XP, where all values except those the NT4 test checks come out as
    // REG_SZ text; NT4WritesDWORDValues switches platforms and gets REG_DWORD numbers instead.
    void SetUp() override { SetOS("xp"); }

    // Sets the simulated platform version and then resets the OS family cache, so the writers
    // called next see the version just set rather than a family looked up earlier.
    static void SetOS(const char* name) {
        SetMachinePlatformVersion(*PlatformVersionFromName(name));
        ResetOSFamilyCache();
    }

    // Builds a context whose isValidChannel accepts exactly the listed channels, by default 1, 6
    // and 11. The list is captured by value, so the returned context stays usable after this call
    // ends.
    KA410ParamContext Context(std::vector<BYTE> channels = {1, 6, 11}) {
        KA410ParamContext context;
        context.isValidChannel = [channels](BYTE c) {
            return std::find(channels.begin(), channels.end(), c) != channels.end() ? TRUE : FALSE;
        };
        context.strCardId = kCardId;
        return context;
    }

    // Writes both the default writes and the parameter writes for the profile into kDriverKey
    // through WriteDriverParameters and returns its result. RefusedWriteChangesNothing shows that
    // a FALSE result leaves the earlier values in place.
    BOOL Save(const CNICProfile& profile, const KA410ParamContext& context) {
        return WriteDriverParameters(kDriverKey, KA410DriverDefaultWrites(profile, context),
                                     KA410DriverParamWrites(profile, context));
    }

    // The raw value: type and text (REG_SZ) or number (REG_DWORD); type 0 when missing.
    struct Raw {
        // Stays 0 both when the key cannot be opened and when the value is absent, so tests check
        // type 0 for "not written".
        int type = 0;
        std::string text;
        DWORD number = 0;
    };
    // Opens the key read-only and reads the value's type first, then fetches it as a DWORD only
    // for kRegDword and as a string for every other type. A missing key or value returns the
    // zeroed Raw.
    Raw Value(const std::string& name, const std::string& key = kDriverKey) {
        CRegistry registry;
        Raw raw;
        if (!registry.OpenKeyReadOnly("\\" + key))
            return raw;
        RegistryValueInfo info;
        if (!registry.GetValueInfo(name, info))
            return raw;
        raw.type = info.type;
        if (info.type == kRegDword)
            raw.number = registry.GetDWORD(name);
        else
            raw.text = registry.GetString(name);
        return raw;
    }

    // Reads kDriverKey into a profile constructed with 6, the same argument every profile in these
    // tests gets. Anything the key lacks keeps the constructor's default, which
    // ReadBackMapsValuesAndLeavesMissingOnesAtDefaults relies on.
    CNICProfile Load() {
        CNICProfile profile(6);
        CRegistry registry;
        EXPECT_TRUE(registry.OpenKeyReadOnly(std::string("\\") + kDriverKey));
        ReadKA410DriverParams(registry, profile);
        return profile;
    }

    // Ad-hoc profile on the given channel; type is the start ad-hoc network type bit that
    // AdHocBandCode maps to the AdHocBand value, for example 0x04 to 3 and 0x08 to 1.
    static CNICProfile AdHoc(BYTE channel, int type) {
        CNICProfile profile(6);
        profile.m_nNetworkMode = kNetworkModeAdHoc;
        profile.m_ucChannel = channel;
        profile.m_nStartAdhocNetworkType = type;
        return profile;
    }

    // Fresh hives; the platform version and every other setting put back after the test.
    ProcessStateScope state_{PlatformStateScope::Hives::kFreshMemory};
};

}  // namespace

// The desired types 0x06 become NetBand "12", that is 0x0C, through DesiredToNetBand. The 10 hex
// digits of the key give keyLength1 "5" bytes, and the slot that is not set has length "0".
TEST_F(KA410DriverParamsTest, InfrastructureProfileWritesDecimalText) {
    CNICProfile profile(6);
    profile.m_strProfileName = "Office";
    profile.m_strSSID = "corp";
    profile.m_nNetworkTypesDesired = 0x06;
    profile.m_nPowerMode = 2;
    profile.m_ucPreamble = 1;
    profile.m_bUsePrivacy = TRUE;
    ASSERT_TRUE(profile.SetKey(1, FALSE, "123456789A"));
    ASSERT_TRUE(profile.SetDefaultKeyIndex(1));
    ASSERT_TRUE(Save(profile, Context()));

    struct {
        const char* name;
        const char* text;
    } const expected[] = {
        {"ConfigurationName", "Office"},
        {"ssid", "corp"},
        {"bssType", "1"},
        {"NetBand", "12"},
        {"AdHocBand", "0"},
        {"sleepMode", "2"},
        {"FragThreshold", "2346"},
        {"RTSThreshold", "2346"},
        {"shortPreamble", "1"},
        {"tpc", "0"},
        {"privacyInvoked", "1"},
        {"key0", ""},
        {"key1", "D8FCFA4712E360C5"},
        {"uniqKey", ""},
        {"keyLength0", "0"},
        {"keyLength1", "5"},
        {"defaultKey", "1"},
        {"wpaEnabled", "0"},
        {"authType", "0"},
        {"EncryptionAlg", "1"},
    };
    for (const auto& e : expected) {
        const Raw raw = Value(e.name);
        EXPECT_EQ(raw.type, kRegString) << e.name;
        EXPECT_EQ(raw.text, e.text) << e.name;
    }
    EXPECT_EQ(Value("OutDoorEnable").type, 0);  // -1 is not written
    EXPECT_EQ(Value("QoS").type, 0);
}

// On NT4 numeric values such as bssType and OutDoorEnable are written as REG_DWORD while ssid
// stays a string, and Load reads the DWORD form back.
TEST_F(KA410DriverParamsTest, NT4WritesDWORDValues) {
    SetOS("nt4");
    CNICProfile profile(6);
    profile.m_strSSID = "corp";
    profile.m_nOutDoorEnable = 1;
    ASSERT_TRUE(Save(profile, Context()));
    EXPECT_EQ(Value("bssType").type, kRegDword);
    EXPECT_EQ(Value("bssType").number, 1u);
    EXPECT_EQ(Value("OutDoorEnable").number, 1u);
    EXPECT_EQ(Value("ssid").type, kRegString);
    // Read back the same way.
    EXPECT_EQ(Load().m_nOutDoorEnable, 1);
}

// Channel 14 with type 0x04 is written as 2484 (MHz) with AdHocBand 3, and bssType "2" marks ad
// hoc. The frequency is written only if the context accepts the channel.
TEST_F(KA410DriverParamsTest, AdHocChannelFollowsTheChannelList) {
    ASSERT_TRUE(Save(AdHoc(14, 0x04), Context({1, 6, 11, 14})));
    EXPECT_EQ(Value("AdHocChannel").text, "2484");
    EXPECT_EQ(Value("AdHocBand").text, "3");
    EXPECT_EQ(Value("bssType").text, "2");

    // The same profile with 14 missing from the channel list writes AdHocChannel "0" instead of a
    // frequency.
    ASSERT_TRUE(Save(AdHoc(14, 0x04), Context({1, 6, 11})));
    EXPECT_EQ(Value("AdHocChannel").text, "0");

    // Channel 36 with type 0x08 gives 5180 and AdHocBand 1.
    ASSERT_TRUE(Save(AdHoc(36, 0x08), Context({1, 36})));
    EXPECT_EQ(Value("AdHocChannel").text, "5180");
    EXPECT_EQ(Value("AdHocBand").text, "1");
}

// An ad-hoc save first writes AdHocChannel and OutDoorEnable. A later infrastructure save with the
// default outdoor setting removes both values rather than leaving the old ones in the key.
TEST_F(KA410DriverParamsTest, InfrastructureDeletesAdHocChannelAndOutdoorMinusOneDeletes) {
    CNICProfile adhoc = AdHoc(6, 0x02);
    adhoc.m_nOutDoorEnable = 0;
    ASSERT_TRUE(Save(adhoc, Context()));
    ASSERT_EQ(Value("AdHocChannel").text, "2437");
    ASSERT_EQ(Value("OutDoorEnable").text, "0");

    CNICProfile infra(6);
    ASSERT_TRUE(Save(infra, Context()));
    EXPECT_EQ(Value("AdHocChannel").type, 0);
    EXPECT_EQ(Value("OutDoorEnable").type, 0);
}

// Each power is stored as a level that reads back as that level's fixed power. For example 10
// falls in the 9 to 17 band, giving tpc "3", which reads back as 12, and 3 gives level 4, which
// reads back as 6.
TEST_F(KA410DriverParamsTest, TpcBothWays) {
    struct {
        int txPower;
        const char* tpc;
        int readBack;
    } const cases[] = {{100, "0", 100}, {10, "3", 12}, {50, "1", 50}, {3, "4", 6}};
    for (const auto& c : cases) {
        CNICProfile profile(6);
        profile.m_ucTXPower = static_cast<UCHAR>(c.txPower);
        ASSERT_TRUE(Save(profile, Context()));
        EXPECT_EQ(Value("tpc").text, c.tpc);
        EXPECT_EQ(Load().m_ucTXPower, c.readBack);
    }
}

// Only the tpc default subkey is created under Ndi\Params, so the default writes fill that one and
// create no sleepMode key.
TEST_F(KA410DriverParamsTest, DefaultsGoOnlyWhereTheirKeyExists) {
    CRegistry registry;
    ASSERT_TRUE(registry.CreateKey(std::string("\\") + kDriverKey + "\\Ndi\\Params\\tpc"));
    CNICProfile profile(6);
    profile.m_ucTXPower = 20;
    profile.m_ucPreamble = 0;
    ASSERT_TRUE(Save(profile, Context()));
    // The empty name reads the subkey's default value. A power of 20 falls in the 18 to 35 band,
    // so it is level 2.
    EXPECT_EQ(Value("", std::string(kDriverKey) + "\\Ndi\\Params\\tpc").text, "2");
    EXPECT_FALSE(registry.KeyExists(std::string("\\") + kDriverKey + "\\Ndi\\Params\\sleepMode"));
    EXPECT_EQ(Value("shortPreamble").text, "0");

    // A preamble of 3 or more writes nothing for it.
    profile.m_ucPreamble = 3;
    // Preamble 3 writes no shortPreamble, so the "0" from the save before is still there.
    ASSERT_TRUE(Save(profile, Context()));
    EXPECT_EQ(Value("shortPreamble").text, "0");
}

// PSK writes authType "5" and TLS writes "4". privacyInvoked is "1" here although m_bUsePrivacy
// was never set.
TEST_F(KA410DriverParamsTest, WPAProfileWritesAuthAndCipher) {
    CNICProfile profile(6);
    profile.SetWPAEnabled(TRUE);
    ASSERT_TRUE(profile.SetKeyMethod(kKeyMethodPSK));
    ASSERT_TRUE(Save(profile, Context()));
    EXPECT_EQ(Value("wpaEnabled").text, "1");
    EXPECT_EQ(Value("authType").text, "5");
    EXPECT_EQ(Value("privacyInvoked").text, "1");
    ASSERT_TRUE(profile.SetKeyMethod(kKeyMethodTLS));
    ASSERT_TRUE(Save(profile, Context()));
    EXPECT_EQ(Value("authType").text, "4");
}

// "EncryptionAlg" uses the cipher coding of the configuration record, so the driver restarted from
// its key runs the profile's cipher.
TEST_F(KA410DriverParamsTest, WPAEncryptionAlgFollowsTheProfileCipher) {
    struct {
        int encryption;
        const char* expected;
    } const cases[] = {{6, "3"}, {4, "5"}, {0, "1"}, {5, "3"}};
    // Each encryption status is set on a fresh WPA profile so no earlier case carries over.
    // Statuses 6 and 5 both map to "3".
    for (const auto& c : cases) {
        CNICProfile profile(6);
        profile.SetWPAEnabled(TRUE);
        ASSERT_TRUE(profile.SetEncryptionStatus(c.encryption));
        ASSERT_TRUE(Save(profile, Context()));
        EXPECT_EQ(Value("EncryptionAlg").text, c.expected) << c.encryption;
    }
}

// With bAnySSID set, ssid is written as an empty REG_SZ whatever the profile's SSID text is.
TEST_F(KA410DriverParamsTest, AnySSIDIsWrittenEmpty) {
    CNICProfile profile(6);
    profile.m_strSSID = "ANY";
    KA410ParamContext context = Context();
    context.bAnySSID = TRUE;
    ASSERT_TRUE(Save(profile, context));
    EXPECT_EQ(Value("ssid").type, kRegString);
    EXPECT_EQ(Value("ssid").text, "");
}

// The values are written by hand, so this checks the reader alone, independent of the writers.
TEST_F(KA410DriverParamsTest, ReadBackMapsValuesAndLeavesMissingOnesAtDefaults) {
    CRegistry registry;
    ASSERT_TRUE(registry.OpenKey(std::string("\\") + kDriverKey, TRUE));
    registry.SetNumbersAsStrings(TRUE);
    registry.SetString("ssid", "home");
    registry.SetDWORD("bssType", 2);
    registry.SetDWORD("NetBand", 0x09);
    registry.SetDWORD("AdHocBand", 1);
    registry.SetDWORD("AdHocChannel", 5200);
    registry.SetDWORD("sleepMode", 5);
    registry.SetDWORD("privacyInvoked", 1);
    registry.Close();

    const CNICProfile defaults(6);
    const CNICProfile loaded = Load();
    EXPECT_EQ(loaded.m_strSSID, "home");
    EXPECT_EQ(loaded.m_nNetworkMode, kNetworkModeAdHoc);
    // NetBand 0x09 is bits 0x01 and 0x08, which map to desired 0x08 and 0x04, giving 0x0C.
    EXPECT_EQ(loaded.m_nNetworkTypesDesired, 0x0C);
    EXPECT_EQ(loaded.m_nStartAdhocNetworkType, 0x08);
    // AdHocBand 1 selects type 0x08 (5 GHz), and 5200 MHz in that band is channel 40.
    EXPECT_EQ(loaded.m_ucChannel, 40);
    // sleepMode 5 matches no power mode and reads as 0.
    EXPECT_EQ(loaded.m_nPowerMode, 0);
    EXPECT_TRUE(loaded.m_bUsePrivacy);
    // Not in the key: left at the profile's defaults (the preamble starts at 2).
    EXPECT_EQ(loaded.m_strProfileName, defaults.m_strProfileName);
    EXPECT_EQ(loaded.m_nFragmentThreshold, defaults.m_nFragmentThreshold);
    EXPECT_EQ(loaded.m_nRTSThreshold, defaults.m_nRTSThreshold);
    EXPECT_EQ(loaded.m_ucTXPower, defaults.m_ucTXPower);
    EXPECT_EQ(loaded.m_nOutDoorEnable, defaults.m_nOutDoorEnable);
    EXPECT_EQ(loaded.m_ucPreamble, 2);
}

// Only a stored "0" reads as preamble 0. Any other text, or no value at all, gives 2.
TEST_F(KA410DriverParamsTest, ShortPreambleRead) {
    struct {
        const char* stored;  // nullptr: absent
        int preamble;
    } const cases[] = {{"0", 0}, {"1", 2}, {"7", 2}, {nullptr, 2}};
    for (const auto& c : cases) {
        CRegistry registry;
        ASSERT_TRUE(registry.OpenKey(std::string("\\") + kDriverKey, TRUE));
        // Each case deletes the previous case's value first, so the absent case really finds none.
        registry.DeleteValue("shortPreamble");
        if (c.stored != nullptr)
            registry.SetString("shortPreamble", c.stored);
        registry.Close();
        EXPECT_EQ(Load().m_ucPreamble, c.preamble) << (c.stored ? c.stored : "absent");
    }
}

// bssType "1" makes the profile infrastructure, and the stored ad-hoc band and channel are then
// not applied: type stays 0 and the channel stays at 1.
TEST_F(KA410DriverParamsTest, InfrastructureIgnoresAdHocValuesOnRead) {
    CRegistry registry;
    ASSERT_TRUE(registry.OpenKey(std::string("\\") + kDriverKey, TRUE));
    registry.SetString("bssType", "1");
    registry.SetString("AdHocBand", "3");
    registry.SetString("AdHocChannel", "2484");
    registry.Close();
    const CNICProfile loaded = Load();
    EXPECT_EQ(loaded.m_nNetworkMode, kNetworkModeInfrastructure);
    EXPECT_EQ(loaded.m_nStartAdhocNetworkType, 0);
    EXPECT_EQ(loaded.m_ucChannel, 1);
}

TEST_F(KA410DriverParamsTest, RefusedWriteChangesNothing) {
    CNICProfile profile(6);
    profile.m_strSSID = "first";
    ASSERT_TRUE(Save(profile, Context()));
    // With the machine hive read-only, the save must fail and ssid must keep the value from the
    // first save.
    SetHiveReadOnly(HKEY_LOCAL_MACHINE, TRUE);
    profile.m_strSSID = "second";
    EXPECT_FALSE(Save(profile, Context()));
    SetHiveReadOnly(HKEY_LOCAL_MACHINE, FALSE);
    EXPECT_EQ(Value("ssid").text, "first");
}
