// RM-880 value codings and driver parameters: the BCD driver date, firmware word, regions,
// threshold limits, "TxRate" codes, and WEP keys kept as binary values under the "KeyInfo" mask.
#include <gtest/gtest.h>

#include <string>

#include "config/registry.h"
#include "models/rm880/rm880_driver_params.h"
#include "models/rm880/rm880_values.h"
#include "platform/registry_api.h"

namespace {

// The date word is read as BCD month, day and year from high to low: 0x04152004 is month 04, day
// 15, year 2004.
TEST(RM880Values, DriverDateFromBCD) {
    std::string text;
    ASSERT_TRUE(RM880DriverDateText(0x04152004, text));
    EXPECT_EQ(text, "Apr 15 2004");
    ASSERT_TRUE(RM880DriverDateText(0x12312003, text));
    EXPECT_EQ(text, "Dec 31 2003");
    // Setting text beforehand lets the last check show that no failing call touches the output.
    text = "kept";
    EXPECT_FALSE(RM880DriverDateText(0x13012004, text));  // month 13 has no name
    EXPECT_FALSE(RM880DriverDateText(0x00012004, text));  // month 0
    EXPECT_FALSE(RM880DriverDateText(0x041A2004, text));  // not decimal digits
    EXPECT_EQ(text, "kept");
}

TEST(RM880Values, FirmwareRegionsThresholdsAndRates) {
    // The firmware word gives one decimal number per byte from the high byte down: 0x02010007
    // reads 2.1.0.7.
    EXPECT_EQ(RM880FirmwareText(0x02010007), "2.1.0.7");
    const WORD domains[] = {0x10, 0x30, 0x32, 0x31, 0x40, 0x42};
    // Regions 1 to 6 map to the domains in the table in order; 0 and 7 fail and leave the domain
    // as it was, 0x77.
    for (DWORD region = 1; region <= 6; ++region) {
        WORD domain = 0;
        ASSERT_TRUE(RM880DomainOfRegion(region, domain));
        EXPECT_EQ(domain, domains[region - 1]);
    }
    WORD domain = 0x77;
    EXPECT_FALSE(RM880DomainOfRegion(0, domain));
    EXPECT_FALSE(RM880DomainOfRegion(7, domain));
    EXPECT_EQ(domain, 0x77);

    // The fragment threshold is held in 256 to 2432: 100 and -5 rise to 256, 3000 falls to 2432,
    // and 1000 comes back as 992. RTS is capped at 2432 above, while 500 passes unchanged.
    EXPECT_EQ(RM880Fragment(100), 256u);
    EXPECT_EQ(RM880Fragment(1000), 992u);
    EXPECT_EQ(RM880Fragment(3000), 2432u);
    EXPECT_EQ(RM880Fragment(-5), 256u);
    EXPECT_EQ(RM880RTS(3000), 2432u);
    EXPECT_EQ(RM880RTS(500), 500u);

    // Rates 2, 4, 11 and 22 use the codes 1, 2, 4 and 8 both ways; 0 and 108 both give 15, and 15
    // reads back as rate 0.
    const std::pair<BYTE, DWORD> rates[] = {{2, 1}, {4, 2}, {11, 4}, {22, 8}};
    for (const auto& [rate, param] : rates) {
        EXPECT_EQ(RM880RateParamOfRate(rate), param);
        EXPECT_EQ(RM880RateOfParam(param), rate);
    }
    EXPECT_EQ(RM880RateParamOfRate(0), 15u);
    EXPECT_EQ(RM880RateParamOfRate(108), 15u);
    EXPECT_EQ(RM880RateOfParam(15), 0);
}

class RM880Params : public ::testing::Test {
  protected:
    void SetUp() override {
        UseMemoryHives();
        registry_.SetRootKey(HKEY_LOCAL_MACHINE);
        registry_.SetNumbersAsStrings(TRUE);
        ASSERT_TRUE(registry_.OpenKey("\\Drivers\\0000", TRUE));
    }
    // Builds the write lists with a channel check that accepts 1 to 11, then writes both the
    // defaults and the parameters and returns the overall result.
    BOOL Write(const CNICProfile& profile) {
        RM880ParamContext context;
        context.isValidChannel = [](BYTE c) { return c >= 1 && c <= 11 ? TRUE : FALSE; };
        const RM880ParamWrites writes = RM880DriverParamWrites(profile, context);
        return WriteDriverParameters("Drivers\\0000", writes.defaults, writes.parameters);
    }
    CNICProfile Read() {
        CNICProfile p(8);
        ReadRM880DriverParams(registry_, p);
        return p;
    }
    // Reads at most 64 bytes and cuts the string to the size GetBinary returns, so an empty binary
    // value compares equal to "".
    std::string Binary(const std::string& name) {
        std::string bytes(64, '\0');
        bytes.resize(registry_.GetBinary(name, bytes.data(), 64));
        return bytes;
    }
    CRegistry registry_;
};

TEST_F(RM880Params, WEPKeysRoundTripAsBinaryValues) {
    CNICProfile p(8);
    p.m_strSSID = "Secure";
    p.m_ucChannel = 6;
    p.m_nFragmentThreshold = 1000;
    p.m_nRTSThreshold = 3000;
    p.m_bUsePrivacy = TRUE;
    ASSERT_TRUE(p.SetKey(1, FALSE, "0102030405060708090A0B0C0D"));
    ASSERT_TRUE(p.SetKey(3, FALSE, "A1A2A3A4A5"));
    ASSERT_TRUE(p.SetDefaultKeyIndex(1));
    ASSERT_TRUE(p.SetAuthenticationMode(1));
    p.SetWPAEnabled(FALSE);
    // Low bits mark present keys and bits from 8 up mark 13-byte keys: keys 1 and 3 give 0x02 |
    // 0x08 = 0x0A, and 13-byte key 1 adds bit 9, 0x200, for 0x020A.
    EXPECT_EQ(RM880KeyInfo(p), 0x020Au);
    ASSERT_TRUE(Write(p));
    EXPECT_EQ(registry_.GetString("WepControl"), "1");
    EXPECT_EQ(registry_.GetString("KeyInfo"), std::to_string(0x020A));
    // The same limits as in the value tests: 1000 becomes 992 and 3000 becomes 2432.
    EXPECT_EQ(registry_.GetString("FragThreshold"), "992");
    EXPECT_EQ(registry_.GetString("RTSThreshold"), "2432");
    // The binary values are named key1 to key4 for key indices 0 to 3, so index 1 lands in "key2"
    // and index 3 in "key4", and unset index 0 leaves an empty "key1".
    EXPECT_EQ(Binary("key1"), "");
    EXPECT_EQ(Binary("key2"), std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D"));
    EXPECT_EQ(Binary("key4"), std::string("\xA1\xA2\xA3\xA4\xA5"));

    const CNICProfile back = Read();
    EXPECT_TRUE(back.m_bUsePrivacy);
    EXPECT_FALSE(back.IsKeyDefined(0));
    // The lengths come back from the mask: 13 bytes for index 1, 5 for index 3.
    EXPECT_EQ(back.GetKeyRecord(1).Key.KeyLength, 13u);
    EXPECT_EQ(back.GetKeyRecord(3).Key.KeyLength, 5u);
    EXPECT_EQ(back.GetDefaultKeyIndex(), 1);
    EXPECT_EQ(back.GetAuthenticationMode(), 1);
    EXPECT_EQ(back.m_strSSID, "Secure");
    EXPECT_EQ(back.m_nFragmentThreshold, 992);
}

// 0x0102: key 1 present, key 0 marked long but absent. Key 1 is read with the length its own bit
// (bit 9) gives, as the writer lays the mask out; key 0 stays empty.
TEST_F(RM880Params, KeyInfo0x0102ReadsOnlyKeyOne) {
    ASSERT_TRUE(registry_.SetString("WepControl", "1"));
    ASSERT_TRUE(registry_.SetDWORD("KeyInfo", 0x0102));
    ASSERT_TRUE(
        registry_.SetBinary("key1", "\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D", 13));
    ASSERT_TRUE(registry_.SetBinary("key2", "\x21\x22\x23\x24\x25", 5));
    ASSERT_TRUE(registry_.SetDWORD("WepKeyID", 1));
    // Bit 0 is clear, so the 13 bytes in "key1" are not taken as a key, and bit 9 is clear, so
    // "key2" is read as 5 bytes.
    CNICProfile p = Read();
    EXPECT_TRUE(p.m_bUsePrivacy);
    EXPECT_FALSE(p.IsKeyDefined(0));
    ASSERT_TRUE(p.IsKeyDefined(1));
    BOOL ascii = TRUE;
    std::string text;
    ASSERT_TRUE(p.GetKeyString(1, &ascii, text));
    EXPECT_EQ(text, "2122232425");

    // A value whose size disagrees with the mask sets no key, and WEP goes off again.
    ASSERT_TRUE(registry_.SetDWORD("KeyInfo", 0x0202));
    // With 0x0202, bit 9 asks for a 13-byte key 1, but "key2" holds 5 bytes.
    EXPECT_FALSE(Read().m_bUsePrivacy);
}

TEST_F(RM880Params, WEPOffWritesTheEmptyBlockAndReadsOff) {
    CNICProfile p(8);
    p.m_strSSID = "";
    ASSERT_TRUE(Write(p));
    // An empty SSID is written as "ANY", and with WEP off the block is still written as control 0,
    // mask 0 and an empty "key1", while "WepKeyID" is left out.
    EXPECT_EQ(registry_.GetString("SSID"), "ANY");
    EXPECT_EQ(registry_.GetString("WepControl"), "0");
    EXPECT_EQ(registry_.GetString("KeyInfo"), "0");
    EXPECT_TRUE(registry_.ValueExists("key1"));
    EXPECT_EQ(Binary("key1"), "");
    EXPECT_FALSE(registry_.ValueExists("WepKeyID"));
    CNICProfile read = Read();
    EXPECT_FALSE(read.m_bUsePrivacy);
}

// Only parameter keys that already exist under Ndi\Params receive the written value as their
// unnamed value; no key is created for SSID.
TEST_F(RM880Params, ValuesAreMirroredIntoExistingDefaultsKeys) {
    CRegistry defaults;
    defaults.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(defaults.CreateKey("\\Drivers\\0000\\Ndi\\Params\\RTSThreshold"));
    ASSERT_TRUE(defaults.CreateKey("\\Drivers\\0000\\Ndi\\Params\\AuthAlgorithm"));
    CNICProfile p(8);
    p.m_nRTSThreshold = 3000;
    p.m_bUsePrivacy = TRUE;
    ASSERT_TRUE(p.SetKey(0, FALSE, "0102030405"));
    ASSERT_TRUE(p.SetAuthenticationMode(1));
    ASSERT_TRUE(Write(p));
    ASSERT_TRUE(defaults.OpenKeyReadOnly("\\Drivers\\0000\\Ndi\\Params\\RTSThreshold"));
    // The mirrored value is the limited one, 2432 for an RTS threshold of 3000.
    EXPECT_EQ(defaults.GetString(""), "2432");
    ASSERT_TRUE(defaults.OpenKeyReadOnly("\\Drivers\\0000\\Ndi\\Params\\AuthAlgorithm"));
    EXPECT_EQ(defaults.GetString(""), "1");
    EXPECT_FALSE(defaults.KeyExists("\\Drivers\\0000\\Ndi\\Params\\SSID"));
}

// With no "NetworkType" value the read gives infrastructure; only a stored 0 gives ad hoc.
TEST_F(RM880Params, NetworkTypeIsInfrastructureUnlessPresentAndZero) {
    CNICProfile p = Read();
    EXPECT_EQ(p.m_nNetworkMode, kNetworkModeInfrastructure);
    ASSERT_TRUE(registry_.SetDWORD("NetworkType", 0));
    EXPECT_EQ(Read().m_nNetworkMode, kNetworkModeAdHoc);
}

}  // namespace
