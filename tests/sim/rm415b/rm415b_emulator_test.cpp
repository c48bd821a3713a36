// The RM-415B driver emulator, driven with raw requests: the device record is taken back only
// whole, the vendor scan reports its state, and the driver starts from its parameters.
#include "platform/registry_api.h"
#include "tests/sim/sim_test_util.h"

namespace {

constexpr DWORD kOidRecord = 0xFF000002;
constexpr DWORD kOidScan = 0xFF010004;
constexpr DWORD kOidScanState = 0xFF010006;
constexpr DWORD kOidScanResults = 0xFF010005;

constexpr char kMachine[] = R"({"adapters": [{"model": "RM-415B"}], "networks": [
    {"ssid": "Open", "bssid": "00:0F:66:00:00:01", "channel": 6, "band": "b", "rssi": -50},
    {"ssid": "Twelve", "bssid": "00:0F:66:00:00:02", "channel": 12, "band": "b"}]})";

class RM415BEmulator : public SimTest {};

TEST_F(RM415BEmulator, RecordIsTakenBackOnlyWhole) {
    Build(kMachine);
    const auto handle = Open();
    const Answer read = Query(handle, kOidRecord, 55);
    ASSERT_EQ(read.result.status, NDIS_STATUS_SUCCESS);
    ASSERT_EQ(read.bytes.size(), 55u);
    std::vector<BYTE> record = read.bytes;
    record[2] = 'O', record[3] = 'p', record[4] = 'e', record[5] = 'n';
    record[34] = 4;

    std::vector<BYTE> altered = record;
    altered[53] ^= 0xFF;  // a byte the program does not own
    EXPECT_EQ(Set(handle, kOidRecord, altered).status, NDIS_STATUS_INVALID_DATA);
    EXPECT_FALSE(machine_->AdapterState(0).associated);

    EXPECT_EQ(Set(handle, kOidRecord, std::vector<BYTE>(record.begin(), record.end() - 1)).status,
              NDIS_STATUS_INVALID_LENGTH);
    ASSERT_EQ(Set(handle, kOidRecord, record).status, NDIS_STATUS_SUCCESS);
    EXPECT_TRUE(machine_->AdapterState(0).associated);
    const Answer after = Query(handle, kOidRecord, 55);
    EXPECT_EQ(after.bytes[48], 5);  // link up
}

TEST_F(RM415BEmulator, ScanStateAndEntriesOfTheDomain) {
    Build(kMachine);
    const auto handle = Open();
    EXPECT_EQ(AsU32(Query(handle, kOidScanState, 4).bytes), 2u);  // the load-time scan is done
    std::vector<BYTE> start = U32(0);
    ASSERT_EQ(machine_->Request(handle, true, kOidScan, start.data(), 4).status,
              NDIS_STATUS_SUCCESS);
    EXPECT_EQ(AsU32(Query(handle, kOidScanState, 4).bytes), 1u);
    // Channel 12 is outside domain 0x10: one 46-byte entry.
    const Answer results = Query(handle, kOidScanResults, 1380);
    ASSERT_EQ(results.bytes.size(), 46u);
    EXPECT_EQ(results.bytes[0], 6);
    EXPECT_EQ(results.bytes[33], 4);
    EXPECT_EQ(results.bytes[40], 100);  // -50 dBm
}

TEST_F(RM415BEmulator, StartsFromItsParameters) {
    Build(R"({"adapters": [{"model": "RM-415B", "registry": {"ESSID": "Open", "Rate": "1",
              "Operating_Mode": "1"}}], "networks": [
              {"ssid": "Open", "bssid": "00:0F:66:00:00:01", "channel": 6, "band": "b"}]})");
    const auto handle = Open();
    EXPECT_TRUE(machine_->AdapterState(0).associated);
    const Answer record = Query(handle, kOidRecord, 55);
    EXPECT_EQ(record.bytes[35], 1);  // "Rate" 1: 2 Mb/s
    EXPECT_EQ(record.bytes[1], 6);
}

}  // namespace
