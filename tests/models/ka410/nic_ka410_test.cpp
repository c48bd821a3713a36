// The KA-410 model class against a scripted driver.
#include <gtest/gtest.h>

#include <cstring>

#include "adapter/ndis_wlan.h"
#include "models/ka410/ka410_card_key.h"
#include "models/ka410/ka410_tables.h"
#include "tests/models/ka410/ka410_fixture.h"

namespace {

// Reads a little-endian 32-bit field from a captured request. The result starts as a marker value
// rather than 0, so a read that leaves it untouched cannot pass for a zero field.
DWORD U32(const std::vector<BYTE>& bytes, std::size_t offset) {
    DWORD value = 0xDEADBEEF;
    LEReader(bytes).U32(offset, value);
    return value;
}

// Builds a privacy profile for model code 6. It holds a 5-byte hex key in slot 0 and a 13-byte hex
// key in slot 2, makes slot 2 the default and uses authentication mode 1. The EXPECT_TRUE checks
// catch a key string that the profile refuses. The record test later finds these two key lengths,
// 5 and 13, at offsets 176 and 184.
CNICProfile WEPProfile() {
    CNICProfile profile(6);
    profile.m_strSSID = "corp";
    profile.m_bUsePrivacy = TRUE;
    EXPECT_TRUE(profile.SetKey(0, FALSE, "123456789A"));
    EXPECT_TRUE(profile.SetKey(2, FALSE, "0102030405060708090A0B0C0D"));
    EXPECT_TRUE(profile.SetDefaultKeyIndex(2));
    EXPECT_TRUE(profile.SetAuthenticationMode(1));
    return profile;
}

}  // namespace

// With a known card id, Attach takes the static fields from the scripted configuration. Regulatory
// domain 0x10 yields the channel list below, which lists the 2.4 GHz channels 1 to 11 twice before
// the 5 GHz channels.
TEST_F(KA410Test, AttachReadsStaticsOfDomain0x10) {
    PutCardId(kTestCardId);
    ASSERT_TRUE(Attach());
    EXPECT_TRUE(nic_->IsActive());
    EXPECT_EQ(nic_->GetModelType(), 6);
    EXPECT_EQ(nic_->GetConfigVersion(), 4u);
    EXPECT_EQ(nic_->m_wRegulatoryDomain, 0x10);
    EXPECT_EQ(nic_->m_dwRegulatoryWord, 0x00100000u);
    EXPECT_EQ(nic_->m_dwWirelessMode, 0x0Eu);  // a, b, g
    const std::vector<BYTE> channels = {
        1,  2,  3,  4,  5,  6,  7,  8,  9,  10,  11,  1,   2,   3,   4,  5,  6,  7,  8,   9,   10,
        11, 36, 40, 44, 48, 52, 56, 60, 64, 149, 153, 157, 161, 165, 42, 50, 54, 58, 152, 156, 160};
    EXPECT_EQ(nic_->m_aSupportedChannel, channels);
    EXPECT_EQ(nic_->m_auchSupportedRate,
              (std::vector<BYTE>{2, 4, 11, 22, 12, 18, 24, 36, 48, 72, 96, 108}));
    EXPECT_EQ(nic_->m_aSupportedKeyLength, (std::vector<DWORD>{40, 104, 128}));
    EXPECT_EQ(nic_->m_aSupportedEncryption, (std::vector<DWORD>{6, 4, 0}));
    EXPECT_TRUE(nic_->m_bModelFlag);
    EXPECT_EQ(nic_->m_abCapability, (std::array<BOOL, 5>{TRUE, TRUE, TRUE, TRUE, FALSE}));
}

// A stored identifier that passes IsValidKA410CardId is kept and mirrored to CardCfgId. An empty,
// overlong or short one is replaced by a generated valid identifier, and that identifier is
// written back to CardCfgId.
TEST_F(KA410Test, AttachKeepsAValidCardIdentifierAndReplacesOthers) {
    PutCardId(kTestCardId);
    ASSERT_TRUE(Attach());
    EXPECT_EQ(nic_->GetCardId(), kTestCardId);
    EXPECT_EQ(DriverValue("CardCfgId"), kTestCardId);

    // LinearRandom(3) makes the generated identifiers repeatable from run to run.
    ScopedRandomSource source(LinearRandom(3));
    for (const std::string& bad :
         {std::string(), std::string(kTestCardId) + "X", std::string("short")}) {
        PutCardId(bad);
        ASSERT_TRUE(Attach());
        EXPECT_TRUE(IsValidKA410CardId(nic_->GetCardId())) << bad;
        EXPECT_NE(nic_->GetCardId(), bad);
        EXPECT_EQ(DriverValue("CardCfgId"), nic_->GetCardId());
    }
    // The new identifier stays from then on.
    const std::string kept = nic_->GetCardId();
    // This Attach reads back the identifier written by the last loop pass, which is now valid, so
    // no new one is generated.
    ASSERT_TRUE(Attach());
    EXPECT_EQ(nic_->GetCardId(), kept);
}

// The date text comes from the driver file's modification time, not its content. The file is not a
// valid image, yet Attach succeeds, and the firmware text ends up equal to the driver version.
TEST_F(KA410Test, AttachSetsTheDriverDateAndFirmwareText) {
    const auto dir = home_ / "drive_c" / "WINNT" / "System32" / "Drivers";
    std::filesystem::create_directories(dir);
    const auto file = dir / "ar5211.sys";
    std::ofstream(file) << "not a PE image";
    // Noon UTC, so the local date is the same in every time zone the tests run in.
    struct utimbuf times {};
    times.actime = times.modtime = 1095768000;  // 2004-09-21 12:00 UTC
    ASSERT_EQ(::utime(file.c_str(), &times), 0);
    ASSERT_TRUE(Attach());
    EXPECT_EQ(nic_->m_strDriverText, "Sep 21 2004");
    EXPECT_EQ(nic_->m_strFirmwareVersion, nic_->m_strDriverVersion);
}

// When the configuration read fails and no version is known yet, Attach still returns TRUE but the
// adapter stays inactive.
TEST_F(KA410Test, UnreadableConfigurationWithoutKnownVersionLeavesTheAdapterInactive) {
    driver_.Fail(OID_KA410_CONFIGURATION);
    ASSERT_TRUE(Attach());
    EXPECT_FALSE(nic_->IsActive());
    // Once known, a failing read keeps the old version.
    SetConfigVersion(3);
    EXPECT_TRUE(nic_->UpdateStaticStatus());
    driver_.Fail(OID_KA410_CONFIGURATION);
    EXPECT_TRUE(nic_->UpdateStaticStatus());
    EXPECT_EQ(nic_->GetConfigVersion(), 3u);
}

// The channel word at status offset 132 packs flags into its high 16 bits and the frequency in MHz
// into its low 16 bits. 2437 MHz gives channel 6. Under the default version the flags give model
// word 0x44; under version 3 the flags 0x0A00 give 0x02.
TEST_F(KA410Test, DynamicStatusFromTheStatusBlock) {
    ASSERT_TRUE(Attach());
    BOOL changed = FALSE;
    ASSERT_TRUE(nic_->UpdateDynamicStatus(&changed));
    EXPECT_EQ(nic_->m_MediaState, NdisMediaStateConnected);
    EXPECT_EQ(nic_->m_ucCurrentChannel, 6);
    EXPECT_EQ(nic_->m_ucCurrentTxRate, 108);
    EXPECT_EQ(nic_->m_ucModelByte, 22);
    EXPECT_EQ(nic_->m_dwModelWord1, 0x44u);  // 802.11g (and g turbo share the flags)
    SetConfigVersion(3);
    ASSERT_TRUE(nic_->UpdateStaticStatus());
    SetStatus(Connected().Set(132, (0x0A00u << 16) | 2437));  // version 3: used directly
    ASSERT_TRUE(nic_->UpdateDynamicStatus(&changed));
    EXPECT_EQ(nic_->m_dwModelWord1, 0x02u);
    SetStatus(Connected());
    ASSERT_TRUE(nic_->UpdateDynamicStatus(&changed));
    EXPECT_EQ(nic_->m_strSSID, "corp");
    EXPECT_EQ(nic_->m_aucBSSID[5], 0xCC);
    EXPECT_TRUE(nic_->m_bPrivacyOn);
    EXPECT_EQ(nic_->m_dwNetworkMode, Ndis802_11Infrastructure);
    EXPECT_EQ(nic_->m_lRSSI, -35);

    // changed is cleared first so that only this poll can set it. A status block identical to the
    // previous one leaves it FALSE.
    changed = FALSE;
    ASSERT_TRUE(nic_->UpdateDynamicStatus(&changed));
    EXPECT_FALSE(changed);  // nothing new
}

// Status offset 96 carries the raw signal. 100 gives -10 dBm and 100 %, and 0 gives -95 dBm and 55
// %. 200 reads the same as 100, so values over 100 are capped. Link quality always equals the
// signal percentage.
TEST_F(KA410Test, RawSignal100And0) {
    ASSERT_TRUE(Attach());
    struct {
        DWORD raw;
        LONG rssi;
        BYTE signal;
    } const cases[] = {{100, -10, 100}, {0, -95, 55}, {200, -10, 100}};
    for (const auto& c : cases) {
        SetStatus(Connected().Set(96, c.raw));
        BOOL changed = FALSE;
        ASSERT_TRUE(nic_->UpdateDynamicStatus(&changed));
        EXPECT_EQ(nic_->m_lRSSI, c.rssi) << c.raw;
        EXPECT_EQ(nic_->m_ucSignal, c.signal) << c.raw;
        EXPECT_EQ(nic_->m_ucLinkQuality, c.signal) << c.raw;
    }
    // Ad hoc: no signal.
    SetStatus(Connected().Set(96, 100).Set(192, 1));
    BOOL changed = FALSE;
    ASSERT_TRUE(nic_->UpdateDynamicStatus(&changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(nic_->m_ucSignal, 0);
    EXPECT_EQ(nic_->m_ucLinkQuality, 0);
}

TEST_F(KA410Test, DisconnectedOrIdleStatus) {
    ASSERT_TRUE(Attach());
    BOOL changed = FALSE;
    ASSERT_TRUE(nic_->UpdateDynamicStatus(&changed));

    // Offset 140 at 0 reports a disconnection. Media state, SSID and signal are cleared, and
    // changed is set on the first poll only; the repeat poll finds nothing new.
    SetStatus(Connected().Set(140, 0));
    changed = FALSE;
    EXPECT_TRUE(nic_->UpdateDynamicStatus(&changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(nic_->m_MediaState, NdisMediaStateDisconnected);
    EXPECT_TRUE(nic_->m_strSSID.empty());
    EXPECT_EQ(nic_->m_ucSignal, 0);
    changed = FALSE;
    EXPECT_TRUE(nic_->UpdateDynamicStatus(&changed));
    EXPECT_FALSE(changed);

    // Channel word 0: the adapter is not operating; a missing WEP status answer fails too.
    SetStatus(Connected().Set(132, 0));
    EXPECT_FALSE(nic_->UpdateDynamicStatus(&changed));
    SetStatus(Connected());
    // Restoring the status block is not enough: the WEP status query must also answer, or the
    // whole poll fails.
    driver_.Fail(OID_802_11_WEP_STATUS);
    EXPECT_FALSE(nic_->UpdateDynamicStatus(&changed));
}

TEST_F(KA410Test, ChannelOutsideTheListAndVersion4Flags) {
    SetConfigVersion(4);
    ASSERT_TRUE(Attach());
    // 2467 MHz maps to channel 12, which domain 0x10 does not list. The current channel therefore
    // reads 0, while the high-half flags are still translated under version 4.
    SetStatus(Connected().Set(132, (0x1200u << 16) | 2467));  // channel 12, not in domain 0x10
    BOOL changed = FALSE;
    ASSERT_TRUE(nic_->UpdateDynamicStatus(&changed));
    EXPECT_EQ(nic_->m_ucCurrentChannel, 0);
    EXPECT_EQ(nic_->m_dwModelWord1, 0x02u);  // 0x1200 translates to 802.11b
}

// The first update only records the byte counters as a baseline (transmit at 32, receive at 104).
// The second update, 1000 ms later, rates the differences: 125000 bytes × 8 / 1 s = 1,000,000
// bit/s and 1,250,000 × 8 = 10,000,000 bit/s.
TEST_F(KA410Test, ThroughputSamplesAndStatistics) {
    ASSERT_TRUE(Attach());
    std::vector<BYTE> stats(168, 0);
    // Splits a 64-bit counter into two little-endian 32-bit halves, low half first.
    auto put64 = [&stats](std::size_t offset, ULONGLONG value) {
        PutU32(stats, offset, static_cast<DWORD>(value));
        PutU32(stats, offset + 4, static_cast<DWORD>(value >> 32));
    };
    put64(32, 1000);
    put64(104, 2000);
    driver_.AnswerBytes(OID_KA410_STATISTICS, stats);
    ASSERT_TRUE(nic_->UpdateThroughput());

    put64(0, 11);
    put64(8, 12);
    put64(32, 1000 + 125000);    // 1 Mbit in 1 s
    put64(104, 2000 + 1250000);  // 10 Mbit in 1 s
    put64(48, 3);
    put64(56, 4);
    put64(160, 5);
    put64(72, 6);
    put64(80, 7);
    put64(128, 8);
    put64(136, 9);
    driver_.AnswerBytes(OID_KA410_STATISTICS, stats);
    clock_.clock().Advance(1000);
    ASSERT_TRUE(nic_->UpdateThroughput());
    DWORD tx = 0, rx = 0;
    nic_->GetLastSample(tx, rx);
    EXPECT_EQ(tx, 1000000u);
    EXPECT_EQ(rx, 10000000u);  // over 32 bits before the division: no wrap

    // The record maps these answer offsets: 0 to transmitted fragments, 8 to multicast
    // transmitted, 48 to both retry counts, 72 and 80 to received fragments and multicast
    // received, 128 to duplicates, and 136 to both failed and RTS success. Offsets 56 and 160 feed
    // none of the checked fields.
    NICStatistics record;
    ASSERT_TRUE(ReadStatisticsRecord(nic_->m_aucStatistics, record));
    EXPECT_EQ(record.Length, 100u);
    EXPECT_EQ(record.TransmittedFragmentCount, 11u);
    EXPECT_EQ(record.MulticastTransmittedFrameCount, 12u);
    EXPECT_EQ(record.FailedCount, 9u);
    EXPECT_EQ(record.RetryCount, 3u);
    EXPECT_EQ(record.MultipleRetryCount, 3u);
    EXPECT_EQ(record.RTSSuccessCount, 9u);
    EXPECT_EQ(record.FrameDuplicateCount, 8u);
    EXPECT_EQ(record.ReceivedFragmentCount, 6u);
    EXPECT_EQ(record.MulticastReceivedFrameCount, 7u);
    EXPECT_EQ(record.RTSFailureCount + record.ACKFailureCount + record.FCSErrorCount, 0u);
    ULONGLONG txTotal = 0, rxTotal = 0;
    nic_->GetTotals(txTotal, rxTotal);
    // The transmit total is the raw counter at offset 32, 1000 + 125000 = 126000, not a sum of
    // samples.
    EXPECT_EQ(txTotal, 126000u);
    EXPECT_EQ(nic_->GetLastStatistics()[0], 11);

    // Two updates within the same millisecond add a zero sample.
    put64(32, 500000);
    driver_.AnswerBytes(OID_KA410_STATISTICS, stats);
    // The clock has not moved, so the elapsed time is 0 ms. The sample is 0 in both directions
    // even though the transmit counter changed.
    ASSERT_TRUE(nic_->UpdateThroughput());
    nic_->GetLastSample(tx, rx);
    EXPECT_EQ(tx, 0u);
    EXPECT_EQ(rx, 0u);

    // A failed read adds no sample.
    const int position = nic_->GetThroughputPos();
    driver_.Fail(OID_KA410_STATISTICS);
    EXPECT_FALSE(nic_->UpdateThroughput());
    EXPECT_EQ(nic_->GetThroughputPos(), position);
}

TEST_F(KA410Test, RadioSwitching) {
    ASSERT_TRUE(Attach());
    driver_.ClearRequests();
    // SetRadio(TRUE) on a radio that is already on sends no radio request at all.
    EXPECT_TRUE(nic_->SetRadio(TRUE));  // already on
    EXPECT_EQ(driver_.Count(OID_KA410_RADIO, false), 0u);

    // The poll marks the adapter connected and notifications are turned off. Switching off then
    // sends 0, drops the media state to disconnected and still sets the dynamic bit in the pending
    // events.
    ASSERT_TRUE(nic_->UpdateDynamicStatus(nullptr));
    ASSERT_TRUE(nic_->EnableNotify(FALSE));
    EXPECT_TRUE(nic_->SetRadio(FALSE));
    ASSERT_EQ(driver_.Sets(OID_KA410_RADIO).size(), 1u);
    EXPECT_EQ(U32(driver_.Sets(OID_KA410_RADIO)[0].bytes, 0), 0u);
    EXPECT_EQ(nic_->m_MediaState, NdisMediaStateDisconnected);
    EXPECT_NE(nic_->GetPendingEvents() & NICEventBit(kNICEventDynamic), 0u);

    // IsRadioOn asks the driver each time and takes any nonzero answer, such as 7, as on.
    driver_.Answer32(OID_KA410_RADIO, 0);
    EXPECT_FALSE(nic_->IsRadioOn());
    driver_.Answer32(OID_KA410_RADIO, 7);
    EXPECT_TRUE(nic_->IsRadioOn());

    // A refused switch keeps the flag.
    driver_.Fail(OID_KA410_RADIO);
    EXPECT_FALSE(nic_->SetRadio(FALSE));
    EXPECT_TRUE(nic_->GetRadioFlag());
}

TEST_F(KA410Test, RadioOnAnInactiveAdapterFails) {
    driver_.Fail(OID_KA410_CONFIGURATION);
    ASSERT_TRUE(Attach());
    ASSERT_FALSE(nic_->IsActive());
    // On an inactive adapter, turning the radio off fails while turning it on returns TRUE.
    EXPECT_FALSE(nic_->SetRadio(FALSE));
    EXPECT_TRUE(nic_->SetRadio(TRUE));
}

TEST_F(KA410Test, DisassociateReloadsDefaultsOnlyWhenConnected) {
    ASSERT_TRUE(Attach());
    driver_.ClearRequests();
    ASSERT_TRUE(nic_->UpdateDynamicStatus(nullptr));
    // While connected, Disassociate sends one reload-defaults request and advances the test clock
    // by exactly 1000 ms. Once disconnected it succeeds without a further request, so the count
    // stays 1.
    const DWORD before = GetTickCount();
    EXPECT_TRUE(nic_->Disassociate());
    EXPECT_EQ(driver_.Count(OID_802_11_RELOAD_DEFAULTS, false), 1u);
    EXPECT_EQ(GetTickCount() - before, 1000u);

    SetStatus(Connected().Set(140, 0));
    ASSERT_TRUE(nic_->UpdateDynamicStatus(nullptr));
    EXPECT_TRUE(nic_->Disassociate());
    EXPECT_EQ(driver_.Count(OID_802_11_RELOAD_DEFAULTS, false), 1u);
}

TEST_F(KA410Test, ScanListCarriesBandData) {
    ASSERT_TRUE(Attach());
    // The plain scan list has two entries with frequencies in kHz. The band list has 72 bytes per
    // entry, with the MAC at offset 0 and a channel word at offset 56, and carries the same two
    // MACs.
    std::vector<BYTE> list;
    PutU32(list, 0, 2);
    auto entry = [](BYTE last, DWORD kHz, const char* ssid) {
        NDIS_WLAN_BSSID e{};
        e.Length = sizeof(NDIS_WLAN_BSSID);
        const BYTE mac[6] = {0x00, 0x0C, 0x41, 0x00, 0x00, last};
        std::memcpy(e.MacAddress, mac, 6);
        e.Ssid.SsidLength = static_cast<ULONG>(std::strlen(ssid));
        std::memcpy(e.Ssid.Ssid, ssid, e.Ssid.SsidLength);
        e.NetworkTypeInUse = Ndis802_11OFDM24;
        e.Configuration.DSConfig = kHz;
        e.InfrastructureMode = Ndis802_11Infrastructure;
        return e;
    };
    AppendWlanBssid(list, entry(1, 2437000, "corp"));
    AppendWlanBssid(list, entry(2, 5180000, "lab"));
    driver_.AnswerBytes(OID_802_11_BSSID_LIST, list);

    std::vector<BYTE> bands(72 * 2, 0);
    const BYTE mac1[6] = {0x00, 0x0C, 0x41, 0x00, 0x00, 1};
    const BYTE mac2[6] = {0x00, 0x0C, 0x41, 0x00, 0x00, 2};
    PutBytes(bands, 0, mac1, 6);
    PutU32(bands, 56, (0x0480u << 16) | 2437);  // 0x400: 802.11g
    PutBytes(bands, 72, mac2, 6);
    PutU32(bands, 72 + 56, (0x0100u << 16) | 5180);  // 0x100: turbo
    driver_.AnswerBytes(OID_KA410_BAND_LIST, bands);

    // With band data, DSConfig becomes a band number in the high 16 bits plus a channel or
    // frequency. 2437 MHz becomes (2<<16)+6, while 5180 MHz with the turbo flag keeps its
    // frequency under band 4. The radio types 0x04 and 0x10 follow the g and turbo flags.
    ASSERT_TRUE(nic_->UpdateAvailableBSS());
    ASSERT_EQ(nic_->GetBSSCount(), 2);
    EXPECT_EQ(nic_->GetBSS(0).Configuration.DSConfig, (2u << 16) + 6);
    EXPECT_EQ(nic_->GetBSS(0).m_dwRadioType, 0x04u);
    EXPECT_EQ(nic_->GetBSS(1).Configuration.DSConfig, (4u << 16) + 5180);
    EXPECT_EQ(nic_->GetBSS(1).m_dwRadioType, 0x10u);

    // No band list: the plain list stands.
    driver_.Forget(OID_KA410_BAND_LIST);
    EXPECT_TRUE(nic_->UpdateAvailableBSS());
    EXPECT_EQ(nic_->GetBSS(0).Configuration.DSConfig, 2437000u);
}

TEST_F(KA410Test, ConfigNICSendsTheVersion4RecordWithEncipheredKeys) {
    PutCardId(kTestCardId);
    ASSERT_TRUE(Attach());
    // Advancing the clock 5 s past attach lets the record go out at once, instead of being
    // deferred as in the rejected-record test.
    clock_.clock().Advance(5000);
    CNICProfile profile = WEPProfile();
    profile.m_nPowerMode = 2;
    profile.m_ucPreamble = 1;
    profile.m_ucTXPower = 30;
    ASSERT_TRUE(nic_->SetCurrentProfile(profile, TRUE));

    const auto sets = driver_.Sets(OID_KA410_CONFIGURATION);
    ASSERT_EQ(sets.size(), 1u);
    // The version 4 record is 452 bytes long. It holds the version at 0, the 37-byte card id at 4
    // and the SSID at 41.
    const std::vector<BYTE>& r = sets[0].bytes;
    ASSERT_EQ(r.size(), 452u);
    EXPECT_EQ(U32(r, 0), 4u);
    EXPECT_EQ(std::memcmp(&r[4], kTestCardId, 37), 0);
    EXPECT_EQ(std::memcmp(&r[41], "corp", 4), 0);
    EXPECT_EQ(U32(r, 76), 4u);
    EXPECT_EQ(U32(r, 80), 1u);
    EXPECT_EQ(U32(r, 84), 2u);
    EXPECT_EQ(U32(r, 88), 1u);
    EXPECT_EQ(U32(r, 92), 2u);
    // Key 0's five bytes are enciphered with the card id into the 8 bytes at 96. The 8 bytes at
    // 104 and the 16 at 112 stay zero. The 13-byte key 2 lands enciphered, so nonzero, at 128. The
    // plain key lengths 5, 0 and 13 follow at 176, 180 and 184.
    const std::vector<BYTE> key0 =
        EncipherKA410Key(std::vector<BYTE>{0x12, 0x34, 0x56, 0x78, 0x9A}, kTestCardId);
    EXPECT_EQ(std::vector<BYTE>(r.begin() + 96, r.begin() + 104), key0);
    EXPECT_EQ(std::vector<BYTE>(r.begin() + 104, r.begin() + 112), std::vector<BYTE>(8, 0));
    EXPECT_EQ(std::vector<BYTE>(r.begin() + 112, r.begin() + 128), std::vector<BYTE>(16, 0));
    EXPECT_NE(std::vector<BYTE>(r.begin() + 128, r.begin() + 144), std::vector<BYTE>(16, 0));
    EXPECT_EQ(U32(r, 176), 5u);
    EXPECT_EQ(U32(r, 180), 0u);
    EXPECT_EQ(U32(r, 184), 13u);
    EXPECT_EQ(U32(r, 336), 2u);
    EXPECT_EQ(U32(r, 340), 2u);
    EXPECT_EQ(r[344], 0);
    // Outside ad hoc mode the channel word at 348 is 0.
    EXPECT_EQ(U32(r, 348), 0u);
    EXPECT_EQ(U32(r, 352), DesiredToNetBand(0x0E));  // the adapter's modes
    EXPECT_EQ(U32(r, 356), 1u);
    EXPECT_EQ(U32(r, 440), 0u);
    EXPECT_EQ(U32(r, 444), 2u);  // shared key
    EXPECT_EQ(U32(r, 448), 1u);
    // Disassociated first, because the adapter was connected.
    EXPECT_EQ(driver_.Count(OID_802_11_RELOAD_DEFAULTS, false), 1u);
    // The driver parameters carry the same keys.
    EXPECT_EQ(DriverValue("key0"), "D8FCFA4712E360C5");
}

TEST_F(KA410Test, ConfigNICVersion3SendsTheShortRecord) {
    SetConfigVersion(3);
    {
        CRegistry registry;
        ASSERT_TRUE(registry.OpenKey(std::string("\\") + kTestDriverKey, TRUE));
        registry.SetString("QoS", "1");
    }
    ASSERT_TRUE(Attach());
    clock_.clock().Advance(5000);
    CNICProfile profile(6);
    profile.m_strSSID = "corp";
    profile.m_nOutDoorEnable = 1;
    ASSERT_TRUE(nic_->SetCurrentProfile(profile, FALSE));
    const auto sets = driver_.Sets(OID_KA410_CONFIGURATION);
    ASSERT_EQ(sets.size(), 1u);
    // The version 3 record is 440 bytes long, ending where the version 4 WPA fields at 440 to 451
    // would begin. Outdoor mode 1 sets byte 344 and also goes out as a separate outdoor request
    // carrying 1. Without privacy, offset 88 is 0.
    EXPECT_EQ(sets[0].bytes.size(), 440u);
    EXPECT_EQ(sets[0].bytes[344], 1);
    EXPECT_EQ(U32(sets[0].bytes, 88), 0u);
    ASSERT_EQ(driver_.Sets(OID_KA410_OUTDOOR).size(), 1u);
    EXPECT_EQ(U32(driver_.Sets(OID_KA410_OUTDOOR)[0].bytes, 0), 1u);
}

TEST_F(KA410Test, ConfigNICVersion5SendsNothingAndSucceeds) {
    SetConfigVersion(5);
    ASSERT_TRUE(Attach());
    clock_.clock().Advance(5000);
    CNICProfile profile(6);
    profile.m_strSSID = "corp";
    // For version 5, neither SetCurrentProfile nor ConfigNIC sends a configuration. Both report
    // success, and nothing is left deferred.
    ASSERT_TRUE(nic_->SetCurrentProfile(profile, FALSE));
    clock_.clock().Advance(5000);
    EXPECT_TRUE(nic_->ConfigNIC());
    EXPECT_EQ(driver_.Count(OID_KA410_CONFIGURATION, false), 0u);
    EXPECT_FALSE(nic_->IsLaterConfig());
}

TEST_F(KA410Test, AdHocChannelWordAndTurboBandMask) {
    ASSERT_TRUE(Attach());
    struct {
        BYTE channel;
        int type;
        DWORD word;
        DWORD mask;
    } const cases[] = {
        {6, 0x02, 2437u << 16, DesiredToNetBand(0x0E)},
        {6, 0x04, (2437u << 16) | 3, DesiredToNetBand(0x0E)},
        {36, 0x08, (5180u << 16) | 1, DesiredToNetBand(0x0E)},
        {14, 0x04, 3, DesiredToNetBand(0x0E)},  // 14 is not in domain 0x10
        {42, 0x10, 2, 0x02},                    // turbo: no frequency rule, its band alone
    };
    // Each pass advances 5 s and clears the captured requests, so every profile is sent at once
    // and counted alone. In ad hoc mode (80 = 2), the channel word puts the channel's MHz in the
    // high half and a type code in the low half. A channel outside the domain leaves only the
    // code.
    for (const auto& c : cases) {
        clock_.clock().Advance(5000);
        driver_.ClearRequests();
        CNICProfile profile(6);
        profile.m_strSSID = "cell";
        profile.m_nNetworkMode = kNetworkModeAdHoc;
        profile.m_ucChannel = c.channel;
        profile.m_nStartAdhocNetworkType = c.type;
        ASSERT_TRUE(nic_->SetCurrentProfile(profile, FALSE));
        const auto sets = driver_.Sets(OID_KA410_CONFIGURATION);
        ASSERT_EQ(sets.size(), 1u);
        EXPECT_EQ(U32(sets[0].bytes, 80), 2u);
        EXPECT_EQ(U32(sets[0].bytes, 348), c.word) << int(c.channel) << " " << c.type;
        EXPECT_EQ(U32(sets[0].bytes, 352), c.mask) << int(c.channel) << " " << c.type;
    }
}

TEST_F(KA410Test, WPARecordFields) {
    ASSERT_TRUE(Attach());
    struct {
        int auth;
        int encryption;
        DWORD wpaInUse, authentication, cipher;
    } const cases[] = {
        {4, 4, 1, 5, 5}, {3, 6, 1, 4, 3}, {4, 0, 1, 5, 1}, {4, 5, 1, 5, 0}, {5, 4, 0, 0, 1},
    };
    // In every case offset 88 is 1. Auth mode 5 turns WPA off (0 and 0), and encryption 4 then
    // yields cipher 1 instead of 5. Encryption 0 yields 1 and encryption 5 yields 0 under auth
    // mode 4.
    for (const auto& c : cases) {
        clock_.clock().Advance(5000);
        driver_.ClearRequests();
        CNICProfile profile(6);
        profile.m_strSSID = "wpa";
        profile.SetWPAEnabled(TRUE);
        ASSERT_TRUE(profile.SetWPAAuthenticationMode(c.auth));
        ASSERT_TRUE(profile.SetEncryptionStatus(c.encryption));
        ASSERT_TRUE(nic_->SetCurrentProfile(profile, FALSE));
        const auto sets = driver_.Sets(OID_KA410_CONFIGURATION);
        ASSERT_EQ(sets.size(), 1u);
        EXPECT_EQ(U32(sets[0].bytes, 88), 1u);
        EXPECT_EQ(U32(sets[0].bytes, 440), c.wpaInUse) << c.auth << "/" << c.encryption;
        EXPECT_EQ(U32(sets[0].bytes, 444), c.authentication) << c.auth << "/" << c.encryption;
        EXPECT_EQ(U32(sets[0].bytes, 448), c.cipher) << c.auth << "/" << c.encryption;
    }
}

TEST_F(KA410Test, RejectedRecordDefersTheProfile) {
    ASSERT_TRUE(Attach());
    clock_.clock().Advance(5000);
    driver_.Fail(OID_KA410_CONFIGURATION);
    CNICProfile profile(6);
    profile.m_strSSID = "corp";
    // The driver refuses the record, yet SetCurrentProfile returns TRUE. ConfigNIC fails and
    // leaves the profile deferred, and it fails again after the window has passed because the
    // refusal stays in place.
    EXPECT_TRUE(nic_->SetCurrentProfile(profile, FALSE));
    EXPECT_FALSE(nic_->ConfigNIC());  // still inside the reset window: deferred at once
    EXPECT_TRUE(nic_->IsLaterConfig());
    clock_.clock().Advance(5000);
    EXPECT_FALSE(nic_->ConfigNIC());
    EXPECT_TRUE(nic_->IsLaterConfig());
    // The failed configuration went to the driver parameters.
    EXPECT_EQ(DriverValue("ssid"), "corp");
}

TEST_F(KA410Test, LoadCurrentProfileReadsTheDriverKey) {
    ASSERT_TRUE(Attach());
    {
        CRegistry registry;
        ASSERT_TRUE(registry.OpenKey(std::string("\\") + kTestDriverKey, TRUE));
        registry.SetString("ssid", "fromdriver");
        registry.SetString("tpc", "2");
        registry.SetString("shortPreamble", "0");
    }
    CNICProfile profile(6);
    // Values written under the driver key after Attach feed LoadCurrentProfile. tpc "2" reads as
    // TX power 25 and shortPreamble "0" as preamble 0. Absent values, such as the RTS threshold,
    // keep the profile default.
    ASSERT_TRUE(nic_->LoadCurrentProfile(&profile));
    EXPECT_EQ(profile.m_strSSID, "fromdriver");
    EXPECT_EQ(profile.m_ucTXPower, 25);
    EXPECT_EQ(profile.m_ucPreamble, 0);
    EXPECT_EQ(profile.m_nRTSThreshold, CNICProfile(6).m_nRTSThreshold);
    CNICProfile untouched(6);
    // LoadDefaultProfile leaves a fresh profile equal to the default.
    EXPECT_TRUE(nic_->LoadDefaultProfile(&untouched));
    EXPECT_TRUE(untouched == CNICProfile(6));
}
