// The RM-470 driver emulator: a hidden access point is joined only after the hidden-network
// record named its SSID and its BSSID was offered.
#include "tests/sim/sim_test_util.h"

namespace {

constexpr DWORD kOidHiddenSsid = 0x0D020122;

// The record is 39 zero bytes with the SSID length at byte 6 and the SSID from byte 7. The test
// shows that byte 0 must stay zero for the record to be accepted.
std::vector<BYTE> HiddenRecord(const std::string& ssid) {
    std::vector<BYTE> record(39, 0);
    record[6] = static_cast<BYTE>(ssid.size());
    for (std::size_t i = 0; i < ssid.size(); ++i)
        record[7 + i] = static_cast<BYTE>(ssid[i]);
    return record;
}

// The record is 36 bytes, with the SSID length in the low byte of the first DWORD and the SSID
// starting at byte 4.
std::vector<BYTE> SSIDRecord(const std::string& ssid) {
    std::vector<BYTE> record(36, 0);
    record[0] = static_cast<BYTE>(ssid.size());
    for (std::size_t i = 0; i < ssid.size(); ++i)
        record[4 + i] = static_cast<BYTE>(ssid[i]);
    return record;
}

class RM470Emulator : public SimTest {};

// An SSID set alone does not join the hidden network. A hidden record with the wrong SSID followed
// by the BSSID does not join either, and a record with a nonzero first byte is refused. Only the
// correct record followed by the BSSID makes the adapter associate.
TEST_F(RM470Emulator, HiddenAccessPointNeedsTheRecordAndItsBSSID) {
    Build(R"({"adapters": [{"model": "RM-470"}], "networks": [
        {"ssid": "Lab", "hidden": true, "bssid": "00:0F:66:00:00:11", "channel": 3,
         "band": "b"}]})");
    const auto handle = Open();
    ASSERT_EQ(Set(handle, ndis::OID_802_11_SSID, SSIDRecord("Lab")).status, NDIS_STATUS_SUCCESS);
    EXPECT_FALSE(machine_->AdapterState(0).associated);

    const std::vector<BYTE> bssid = {0x00, 0x0F, 0x66, 0x00, 0x00, 0x11};
    ASSERT_EQ(Set(handle, kOidHiddenSsid, HiddenRecord("Lbb")).status, NDIS_STATUS_SUCCESS);
    ASSERT_EQ(Set(handle, ndis::OID_802_11_BSSID, bssid).status, NDIS_STATUS_SUCCESS);
    EXPECT_FALSE(machine_->AdapterState(0).associated);  // the wrong SSID

    std::vector<BYTE> bad = HiddenRecord("Lab");
    bad[0] = 1;
    EXPECT_EQ(Set(handle, kOidHiddenSsid, bad).status, NDIS_STATUS_INVALID_DATA);
    // The BSSID is offered again after the correct record, and that makes the join happen.
    ASSERT_EQ(Set(handle, kOidHiddenSsid, HiddenRecord("Lab")).status, NDIS_STATUS_SUCCESS);
    ASSERT_EQ(Set(handle, ndis::OID_802_11_BSSID, bssid).status, NDIS_STATUS_SUCCESS);
    EXPECT_TRUE(machine_->AdapterState(0).associated);
}

}  // namespace
