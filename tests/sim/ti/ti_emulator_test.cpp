// The TI-family driver emulator, driven with raw requests laid out here from the drivers' formats:
// query-sets, the item interface, the tally block and the start-up parameters in the PT-510 and
// the serial codings.
#include <algorithm>

#include "platform/le_bytes.h"
#include "sim/machine_registry.h"
#include "tests/sim/sim_test_util.h"

namespace {

constexpr DWORD kOidDriverText = 0xFF030000;
constexpr DWORD kOidFirmware = 0xFF020196;
constexpr DWORD kOidChannels = 0xFF01019A;
constexpr DWORD kOidChannel = 0xFF030026;
constexpr DWORD kOidMedia = 0xFF010199;
constexpr DWORD kOidTally = 0xFF030018;
constexpr DWORD kOidAdHocFrequency = 0xFF03002D;
constexpr DWORD kOidRadioState = 0xFF030020;
constexpr DWORD kOidRadio = 0xFF030021;
constexpr DWORD kOidItemQuery = 0xFF030001;
constexpr DWORD kOidItemSet = 0xFF030008;
constexpr DWORD kOidRateBits = 0xFF030010;

// "Lab" is on channel 11 with a shared-key WEP key in slot 2. "Far" is on channel 13, which only
// some regions allow.
constexpr char kNetworks[] = R"("networks": [
    {"ssid": "Lab", "bssid": "00:0F:66:00:00:02", "channel": 11, "band": "b",
     "security": "wep", "wep_auth": "shared", "wep_keys": ["", "", "0A1B2C3D4E"],
     "wep_key_index": 2},
    {"ssid": "Far", "bssid": "00:0F:66:00:00:07", "channel": 13}])";

class TiEmulatorTest : public SimTest {
  protected:
    // The registry and region arguments are spliced in as raw JSON, so region may be a number or
    // an array of channels. The fixed firmware version and driver date are what VersionsAndRegion
    // expects to read back.
    void BuildModel(const std::string& model, const std::string& registry = "{}",
                    const std::string& region = "16") {
        Build(R"({"os": "xp", "adapters": [{"model": ")" + model +
              R"(", "firmware_version": "5.6.7.8", "driver_date": "2005-09-21",
              "regulatory_domain": )" +
              region + R"(, "registry": )" + registry + "}], " + kNetworks + "}");
        handle_ = Open();
        // A failed assert here returns only from BuildModel, not from the calling test.
        ASSERT_NE(handle_, 0u);
    }

    // A query whose buffer carries data in.
    NdisRequestResult QueryWith(DWORD oid, std::vector<BYTE>& buffer) {
        // The same buffer carries the input and receives the answer, and its full size is passed
        // as the length.
        return machine_->Request(handle_, true, oid, buffer.data(),
                                 static_cast<DWORD>(buffer.size()));
    }

    static std::vector<BYTE> ItemSet(DWORD item, DWORD value, DWORD length) {
        // The record is always 64 bytes: the item at offset 0, the status at 4, the value length
        // at 8 and the value as 16 bits at 12.
        std::vector<BYTE> record(64, 0);
        StoreU32(record, 0, item);
        StoreU32(record, 4, 0xEEEEEEEE);  // the driver writes the status
        StoreU32(record, 8, length);
        StoreU16(record, 12, static_cast<WORD>(value));
        return record;
    }

    std::uint64_t handle_ = 0;
};

TEST_F(TiEmulatorTest, VersionsAndRegion) {
    BuildModel("PT-510", "{}", "[10, 11, 12, 13]");
    const Answer needed = Query(handle_, kOidDriverText, 1);
    EXPECT_EQ(needed.result.status, NDIS_STATUS_BUFFER_TOO_SHORT);
    // The driver text needs 12 bytes: the 11 characters of "Sep 21 2005" and a terminating zero.
    EXPECT_EQ(needed.result.bytesNeeded, 12u);
    const Answer text = Query(handle_, kOidDriverText, 12);
    EXPECT_EQ(std::string(text.bytes.begin(), text.bytes.end()), std::string("Sep 21 2005") + '\0');
    EXPECT_EQ(AsU32(Query(handle_, kOidFirmware, 4).bytes), 0x08050607u);
    const Answer channels = Query(handle_, kOidChannels, 128);
    // Region [10, 11, 12, 13] gives four 4-byte frequencies in kHz, from 2457000 for channel 10 to
    // 2472000 for channel 13 at offset 12.
    ASSERT_EQ(channels.bytes.size(), 16u);
    EXPECT_EQ(AsU32(channels.bytes, 0), 2457000u);
    EXPECT_EQ(AsU32(channels.bytes, 12), 2472000u);
    // Not configured yet, it waits on the first channel of its region.
    EXPECT_EQ(Query(handle_, kOidChannel, 1).bytes, std::vector<BYTE>{10});
    EXPECT_EQ(AsU32(Query(handle_, kOidMedia, 4).bytes), 0u);
}

TEST_F(TiEmulatorTest, QuerySetsTakeExactlyFourBytes) {
    BuildModel("PT-510");
    std::vector<BYTE> three = {0x28, 0xC4, 0x24};
    NdisRequestResult r = QueryWith(kOidAdHocFrequency, three);
    // Three bytes are refused with bytesNeeded 4, and the eight-byte buffer below is refused as
    // well.
    EXPECT_EQ(r.status, NDIS_STATUS_INVALID_LENGTH);
    EXPECT_EQ(r.bytesNeeded, 4u);
    std::vector<BYTE> eight = U32(2452000);
    eight.resize(8, 0);
    EXPECT_EQ(QueryWith(kOidAdHocFrequency, eight).status, NDIS_STATUS_INVALID_LENGTH);
    std::vector<BYTE> outside = U32(2484000);  // channel 14 is outside 0x10
    // 2484000 kHz is channel 14, which is outside the default region 16 (0x10). The length is
    // right, but the data is refused.
    EXPECT_EQ(QueryWith(kOidAdHocFrequency, outside).status, NDIS_STATUS_INVALID_DATA);
    std::vector<BYTE> good = U32(2452000);
    r = QueryWith(kOidAdHocFrequency, good);
    EXPECT_EQ(r.status, NDIS_STATUS_SUCCESS);
    EXPECT_EQ(r.bytesWritten, 4u);
    // 2452000 kHz (channel 9) is written back as 4 bytes and becomes the adapter's ds config.
    EXPECT_EQ(machine_->AdapterState(0).dsConfigKhz, 2452000u);
    // A set of a query-set request is not how the driver takes it.
    EXPECT_NE(Set(handle_, kOidAdHocFrequency, U32(2452000)).status, NDIS_STATUS_SUCCESS);

    std::vector<BYTE> off = U32(0);
    EXPECT_EQ(QueryWith(kOidRadio, off).status, NDIS_STATUS_SUCCESS);
    // Turning the radio off through a query reads back 0 from the radio state; turning it on reads
    // back 3.
    EXPECT_EQ(AsU32(Query(handle_, kOidRadioState, 4).bytes), 0u);
    std::vector<BYTE> on = U32(1);
    EXPECT_EQ(QueryWith(kOidRadio, on).status, NDIS_STATUS_SUCCESS);
    EXPECT_EQ(AsU32(Query(handle_, kOidRadioState, 4).bytes), 3u);
}

TEST_F(TiEmulatorTest, SerialItemInterface) {
    BuildModel("RM-440", "{}", "50");
    std::vector<BYTE> query(504, 0);
    query[0] = 0xFB;
    query[2] = 0x11;
    query[3] = 0xFD;
    NdisRequestResult r = QueryWith(kOidItemQuery, query);
    // Region 50 is 0x32, and it comes back in the upper half of the word at offset 4, with 4
    // written into byte 0.
    ASSERT_EQ(r.status, NDIS_STATUS_SUCCESS);
    EXPECT_EQ(query[0], 4);
    EXPECT_EQ(AsU32(query, 4), 0x32u << 16);

    std::vector<BYTE> fragmentation = ItemSet(0x02010105, 1024, 2);
    // The fragmentation item carries 1024 in a 2-byte value.
    EXPECT_EQ(Set(handle_, kOidItemSet, fragmentation).status, NDIS_STATUS_SUCCESS);
    EXPECT_EQ(machine_->AdapterState(0).fragmentationThreshold, 1024u);
    std::vector<BYTE> power = ItemSet(0x01010108, 3, 1);
    // The full 64-byte record goes in so the driver can write its status word back into it.
    r = machine_->Request(handle_, false, kOidItemSet, power.data(), 64);
    EXPECT_EQ(r.status, NDIS_STATUS_SUCCESS);
    // The status word reads 0 on success, and the power value 3 shows up as powerMode 2.
    EXPECT_EQ(AsU32(power, 4), 0u);
    EXPECT_EQ(machine_->AdapterState(0).powerMode, 2u);
    std::vector<BYTE> badChannel = ItemSet(0x04050101, 9, 1);  // 0x32 allows 10-13 only
    r = machine_->Request(handle_, false, kOidItemSet, badChannel.data(), 64);
    EXPECT_EQ(r.status, NDIS_STATUS_INVALID_DATA);
    // A refused item gets status 1 in the record, and the request itself fails too.
    EXPECT_EQ(AsU32(badChannel, 4), 1u);
    std::vector<BYTE> shortRecord(63, 0);
    // A 63-byte record is refused on length.
    EXPECT_EQ(Set(handle_, kOidItemSet, shortRecord).status, NDIS_STATUS_INVALID_LENGTH);

    // A 4-byte zero is refused, while a 2-byte value of 8 is accepted.
    EXPECT_EQ(Set(handle_, kOidRateBits, U32(0)).status, NDIS_STATUS_INVALID_DATA);
    EXPECT_EQ(Set(handle_, kOidRateBits, {8, 0}).status, NDIS_STATUS_SUCCESS);
    // The PT-510 driver has no item interface.
    BuildModel("PT-510");
    EXPECT_NE(QueryWith(kOidItemQuery, query).status, NDIS_STATUS_SUCCESS);
}

// Start-up parameters in each coding: the same shared-key WEP configuration joins "Lab".
TEST_F(TiEmulatorTest, StartsFromItsParameters) {
    // The keys string is four 10-character slots: two filler slots, then the 0A1B2C3D4E key that
    // "Lab" uses in the third slot, then y's in the fourth.
    const std::string fillers = "ZgyAZgyAZgZgyAZgyAZg";
    const std::string keys =
        fillers.substr(0, 10) + fillers.substr(10) + "0A1B2C3D4E" + "yyyyyyyyyy";
    struct Case {
        const char* model;
        const char* shared;
        const char* extra;
    };
    // The two models code shared-key auth differently, as "1" and "2". They also take the channel
    // in different forms: PT-510 as DSFreq in kHz and RM-410 as DSChannel, both meaning 2462000
    // kHz on channel 11.
    const Case cases[] = {{"PT-510", "1", R"("DSFreq": 2462000)"},
                          {"RM-410", "2", R"("DSChannel": 11, "TxRate": 8)"}};
    for (const Case& c : cases) {
        BuildModel(c.model, std::string(R"({"SSID": "Lab", "NetworkType": "1", "WepReq": "2",
            "DefaultKeyId": "3", "IsAlpha": "0", "AuthentAlg": ")") +
                                c.shared + R"(", "DefaultKeys": ")" + keys + R"(", )" + c.extra +
                                "}");
        const DriverState s = machine_->AdapterState(0);
        EXPECT_TRUE(s.wepKeys[0].empty()) << c.model;
        EXPECT_EQ(s.wepKeys[2], (std::vector<BYTE>{0x0A, 0x1B, 0x2C, 0x3D, 0x4E})) << c.model;
        // DefaultKeyId "3" counts from 1, so it selects key index 2, which is where the key is.
        EXPECT_EQ(s.transmitKey, 2);
        EXPECT_EQ(s.authMode, ndis::kAuthShared) << c.model;
        EXPECT_EQ(s.encryption, ndis::kEncryption1Enabled);
        EXPECT_EQ(s.dsConfigKhz, 2462000u);
        // With the right key, auth and channel, each model joins "Lab" at start-up, then reports
        // media 1 and channel 11.
        EXPECT_TRUE(s.associated) << c.model;
        EXPECT_EQ(AsU32(Query(handle_, kOidMedia, 4).bytes), 1u);
        EXPECT_EQ(Query(handle_, kOidChannel, 1).bytes, std::vector<BYTE>{11});
    }
    // The PT-510's shared code is the serial family's open code.
    BuildModel("RM-410", std::string(R"({"SSID": "Lab", "WepReq": "2", "DefaultKeyId": "3",
        "AuthentAlg": "1", "DefaultKeys": ")") +
                             keys + R"("})");
    // On the RM-410, "1" is open auth, which "Lab" does not accept, so the adapter stays
    // unassociated.
    EXPECT_EQ(machine_->AdapterState(0).authMode, ndis::kAuthOpen);
    EXPECT_FALSE(machine_->AdapterState(0).associated);
}

TEST_F(TiEmulatorTest, TallyBlockCountsTheTraffic) {
    // "Far" is on channel 13: outside the default region, inside 0x30.
    BuildModel("RM-735", R"({"SSID": "Far"})");
    // With its default region the adapter cannot use channel 13, so it stays unassociated.
    EXPECT_FALSE(machine_->AdapterState(0).associated);
    // Region 48 (0x30) allows channel 13, so the rebuilt adapter joins "Far".
    BuildModel("RM-735", R"({"SSID": "Far"})", "48");
    ASSERT_TRUE(machine_->AdapterState(0).associated);
    std::string error;
    TimelineAction traffic;
    ASSERT_TRUE(ParseTimelineAction(R"({"traffic": {"adapter": 0, "tx_bps": 120000,
        "rx_bps": 240000}})",
                                    1, &traffic, &error))
        << error;
    ASSERT_TRUE(machine_->Apply(traffic, &error)) << error;
    // Ten seconds at 120000 bit/s out and 240000 bit/s in make 150000 and 300000 bytes, which is
    // 100 and 200 frames of 1500 bytes.
    clock_.clock().Advance(10000);
    // The tally block is 176 bytes, and a buffer one byte shorter is refused.
    EXPECT_EQ(Query(handle_, kOidTally, 175).result.status, NDIS_STATUS_BUFFER_TOO_SHORT);
    const Answer tally = Query(handle_, kOidTally, 176);
    ASSERT_EQ(tally.bytes.size(), 176u);
    const DriverState s = machine_->AdapterState(0);
    EXPECT_EQ(s.txFrames, 100u);  // 1500-byte frames
    // Transmit frames and bytes sit at offsets 8 and 12; receive frames and bytes sit at 48 and
    // 52.
    EXPECT_EQ(AsU32(tally.bytes, 12), 150000u);
    EXPECT_EQ(AsU32(tally.bytes, 52), 300000u);
    EXPECT_EQ(AsU32(tally.bytes, 8), 100u);
    EXPECT_EQ(AsU32(tally.bytes, 48), 200u);
}

}  // namespace
