/*
 * The tests drive a simulated machine through SimTest's helpers. Build parses a JSON description,
 * and Open gives a device handle, with 0 when the device cannot be opened. Query and Set send NDIS
 * requests, and clock_ moves the machine's time forward. Each test builds its own machine before
 * it opens handles, so state does not carry from one test to the next. The checks cover request
 * sizes and validation, scan timing, the BSSID list layout, association rules, and timeline events
 * that change the radio, traffic and presence. They also cover driver restarts and request
 * capture.
 */
#include <cstring>
#include <fstream>
#include <optional>

#include <nlohmann/json.hpp>

#include "sim/driver_emulator.h"
#include "sim/sim_driver.h"
#include "tests/sim/sim_test_util.h"
#include "tests/support/ac_session.h"

namespace {

using namespace ndis;

// Adapter 0 has a fixed MAC and supports WPA, and adapter 1 does not support WPA. The two "Office"
// access points differ in channel and strength, so -50 dBm on channel 11 (…:02) is the stronger
// one. "Secure" wants shared-key WEP with key 1 holding bytes 01 to 05. "Psk" offers only CCMP.
constexpr char kOffice[] = R"({"os": "xp",
  "adapters": [{"model": "generic", "mac": "00:0B:6B:12:34:56"}, {"model": "generic", "wpa": false}],
  "networks": [
    {"ssid": "Office", "bssid": "00:0F:66:00:00:01", "channel": 6, "rssi": -70},
    {"ssid": "Office", "bssid": "00:0F:66:00:00:02", "channel": 11, "rssi": -50},
    {"ssid": "Secure", "bssid": "00:0F:66:00:00:03", "security": "wep", "wep_auth": "shared",
     "wep_keys": ["", "0102030405"], "wep_key_index": 1},
    {"ssid": "Hidden", "bssid": "00:0F:66:00:00:04", "hidden": true, "rssi": -40},
    {"ssid": "Psk", "bssid": "00:0F:66:00:00:05", "security": "wpa-psk", "psk": "passphrase",
     "ciphers": ["ccmp"]}]})";

// For each OID, a query with the exact size must succeed and write exactly that many bytes. A
// 1-byte query must fail, write nothing and report the full size in bytesNeeded.
TEST_F(SimTest, StandardQueriesReportSizesAndNeededLengths) {
    Build(kOffice);
    const std::uint64_t h = Open();
    ASSERT_NE(h, 0u);
    struct Case {
        DWORD oid;
        DWORD size;
    };
    const Case cases[] = {
        {OID_GEN_LINK_SPEED, 4},
        {OID_GEN_MEDIA_CONNECT_STATUS, 4},
        {OID_GEN_XMIT_OK, 8},
        {OID_GEN_RCV_OK, 8},
        {OID_802_3_CURRENT_ADDRESS, 6},
        {OID_802_11_SSID, 36},
        {OID_802_11_INFRASTRUCTURE_MODE, 4},
        {OID_802_11_SUPPORTED_RATES, 16},
        {OID_802_11_CONFIGURATION, 32},
        {OID_802_11_POWER_MODE, 4},
        {OID_802_11_AUTHENTICATION_MODE, 4},
        {OID_802_11_WEP_STATUS, 4},
        {OID_802_11_ASSOCIATION_INFORMATION, 40},
    };
    for (const Case& c : cases) {
        const Answer exact = Query(h, c.oid, c.size);
        EXPECT_EQ(exact.result.status, NDIS_STATUS_SUCCESS) << std::hex << c.oid;
        EXPECT_EQ(exact.result.bytesWritten, c.size) << std::hex << c.oid;
        const Answer shortAnswer = Query(h, c.oid, 1);
        EXPECT_NE(shortAnswer.result.status, NDIS_STATUS_SUCCESS) << std::hex << c.oid;
        EXPECT_EQ(shortAnswer.result.bytesNeeded, c.size) << std::hex << c.oid;
        EXPECT_EQ(shortAnswer.result.bytesWritten, 0u);
    }
    EXPECT_EQ(Query(h, OID_802_3_CURRENT_ADDRESS, 6).bytes, Mac("00:0B:6B:12:34:56"));
    EXPECT_EQ(AsU32(Query(h, OID_GEN_MEDIA_CONNECT_STATUS, 4).bytes), kMediaDisconnected);
    // Not associated: no BSSID, no RSSI; a 4-byte counter query gets the low half.
    EXPECT_EQ(Query(h, OID_802_11_BSSID, 6).result.status, NDIS_STATUS_ADAPTER_NOT_READY);
    EXPECT_EQ(Query(h, OID_GEN_XMIT_OK, 4).result.bytesWritten, 4u);
    EXPECT_EQ(Query(h, 0xFF123456, 64).result.status, NDIS_STATUS_INVALID_OID);
    // Sets validate their input.
    EXPECT_EQ(Set(h, OID_802_11_INFRASTRUCTURE_MODE, U32(3)).status, NDIS_STATUS_INVALID_DATA);
    // A 3-byte SSID set is too short, and the driver names the 36-byte record it needs.
    EXPECT_EQ(Set(h, OID_802_11_SSID, {1, 0, 0}).bytesNeeded, 36u);
    std::vector<BYTE> longSsid = SsidRecord("x");
    // The length field says 33, which is more than the 32-byte SSID limit, so the set is rejected
    // even though the buffer is full size.
    longSsid[0] = 33;
    EXPECT_EQ(Set(h, OID_802_11_SSID, longSsid).status, NDIS_STATUS_INVALID_DATA);
    // Key index 4 is refused, even though the key material is a valid 5-byte key.
    EXPECT_EQ(Set(h, OID_802_11_ADD_WEP, WepRecord(4, {1, 2, 3, 4, 5})).status,
              NDIS_STATUS_INVALID_DATA);
    // A 13-byte key record cut to 20 bytes reports 25 needed, which is 12 bytes before the key
    // material plus the 13 key bytes.
    std::vector<BYTE> truncatedKey = WepRecord(0, std::vector<BYTE>(13, 7));
    truncatedKey.resize(20);
    EXPECT_EQ(Set(h, OID_802_11_ADD_WEP, truncatedKey).bytesNeeded, 25u);
    // A driver without WPA support has no association information.
    const std::uint64_t plain = Open(1);
    EXPECT_EQ(Query(plain, OID_802_11_ASSOCIATION_INFORMATION, 64).result.status,
              NDIS_STATUS_INVALID_OID);
}

// Device names match without regard to case. A model with no driver emulator, an adapter marked
// not present and an empty name all give handle 0. A closed handle then answers with
// NDIS_STATUS_FAILURE.
TEST_F(SimTest, DevicesOpenByNameOnlyWhilePresent) {
    Build(
        R"({"adapters": [{"model": "generic"}, {"model": "PT-560"}, {"model": "generic", "present": false}]})");
    EXPECT_NE(machine_->OpenDevice(machine_->DeviceName(0)), 0u);
    std::string lower = machine_->DeviceName(0);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_NE(machine_->OpenDevice(lower), 0u);
    EXPECT_EQ(machine_->OpenDevice(machine_->DeviceName(1)), 0u);  // no driver for this model
    EXPECT_EQ(machine_->OpenDevice(machine_->DeviceName(2)), 0u);  // unplugged
    EXPECT_EQ(machine_->OpenDevice(""), 0u);
    const std::uint64_t h = Open();
    machine_->CloseDevice(h);
    EXPECT_EQ(Query(h, OID_802_3_CURRENT_ADDRESS, 6).result.status, NDIS_STATUS_FAILURE);
}

// The item count is read from the low two bytes of the 4-byte header, and a list under 4 bytes
// counts as empty. Each item begins with its own length, its SSID length sits at offset 12 and the
// SSID bytes start at 16. Items are 104 bytes in the plain layout, and in both layouts they are
// multiples of 4. The final offset must equal the list size, so the items must fill the answer
// exactly with nothing left over.
std::vector<std::string> ListedSsids(const std::vector<BYTE>& list, bool extended) {
    std::vector<std::string> ssids;
    const DWORD count = list.size() >= 4 ? list[0] | list[1] << 8 : 0;
    std::size_t offset = 4;
    for (DWORD i = 0; i < count; ++i) {
        const DWORD length = list[offset] | list[offset + 1] << 8;
        EXPECT_EQ(length, extended ? length : 104u);
        EXPECT_EQ(length % 4, 0u);
        const DWORD ssidLength = list[offset + 12];
        ssids.emplace_back(list.begin() + offset + 16, list.begin() + offset + 16 + ssidLength);
        offset += length;
    }
    EXPECT_EQ(offset, list.size());
    return ssids;
}

// The first list already holds all five described networks, and the hidden one appears with an
// empty SSID. A network added afterwards appears only once the scan has run its full 1500 ms.
TEST_F(SimTest, ScanCompletesAfter1500Ms) {
    SimMachine& m = Build(kOffice);
    const std::uint64_t h = Open();
    // A 1-byte query fails but reports the size the whole list needs, and that size is used for
    // the real query.
    const DWORD needed = Query(h, OID_802_11_BSSID_LIST, 1).result.bytesNeeded;
    ASSERT_GT(needed, 4u);
    Answer list = Query(h, OID_802_11_BSSID_LIST, needed);
    ASSERT_EQ(list.result.status, NDIS_STATUS_SUCCESS);
    EXPECT_EQ(ListedSsids(list.bytes, true),
              (std::vector<std::string>{"Office", "Office", "Secure", "", "Psk"}));

    TimelineAction add;
    add.kind = TimelineAction::Kind::kAddNetwork;
    ParseMacAddress("00:0F:66:00:00:09", &add.network.bssid);
    add.network.ssid = {'N', 'e', 'w'};
    std::string error;
    ASSERT_TRUE(m.Apply(add, &error));
    ASSERT_EQ(Set(h, OID_802_11_BSSID_LIST_SCAN, U32(0)).status, NDIS_STATUS_SUCCESS);
    // At 1499 ms the scan is still running, so the list keeps its five old items. One more
    // millisecond completes the scan.
    clock_.clock().Advance(1499);
    EXPECT_EQ(ListedSsids(Query(h, OID_802_11_BSSID_LIST, 4096).bytes, true).size(), 5u);
    clock_.clock().Advance(1);
    EXPECT_EQ(ListedSsids(Query(h, OID_802_11_BSSID_LIST, 4096).bytes, true).back(), "New");

    // The plain list of a driver without WPA support: 104-byte items.
    const std::uint64_t plain = Open(1);
    EXPECT_EQ(ListedSsids(Query(plain, OID_802_11_BSSID_LIST, 4096).bytes, false).size(), 5u);
}

// In the second item, the MAC is at +4 and the RSSI at +52. The network type is at +56, followed
// by the 32-byte configuration at +60, whose frequency at +72 is 2462000 kHz, which is channel 11.
// The infrastructure mode is at +92 and the rates start at +96, where 0x82 is the basic 1 Mb/s
// rate. The element length is at +112. The elements begin at +116, after the 12 bytes of
// timestamp, beacon interval and capability, so the SSID element (id 0, length 6) comes next.
TEST_F(SimTest, BssidListItemsFollowTheExtendedLayout) {
    Build(kOffice);
    const Answer list = Query(Open(), OID_802_11_BSSID_LIST, 4096);
    const std::vector<BYTE>& b = list.bytes;
    // Second item: "Office" on channel 11 at -50 dBm; the fifth carries a WPA element with CCMP.
    std::size_t item = 4 + AsU32(b, 4);
    EXPECT_EQ(std::vector<BYTE>(b.begin() + item + 4, b.begin() + item + 10),
              Mac("00:0F:66:00:00:02"));
    EXPECT_EQ(static_cast<LONG>(AsU32(b, item + 52)), -50);
    EXPECT_EQ(AsU32(b, item + 56), kNetworkTypeOFDM24);
    EXPECT_EQ(AsU32(b, item + 60), 32u);
    EXPECT_EQ(AsU32(b, item + 72), 2462000u);
    EXPECT_EQ(AsU32(b, item + 92), kInfrastructure);
    EXPECT_EQ(b[item + 96], 0x82);
    const DWORD ieLength = AsU32(b, item + 112);
    EXPECT_EQ(b[item + 116 + 12], 0);  // the SSID element first, after the fixed fields
    EXPECT_EQ(b[item + 116 + 13], 6);
    EXPECT_LE(116 + ieLength, AsU32(b, item));
    // Three more steps from the second item reach the fifth one, "Psk".
    for (int i = 0; i < 3; ++i)
        item += AsU32(b, item);
    EXPECT_EQ(AsU32(b, item + 48), 1u);  // privacy
    std::size_t ie = item + 116 + 12;
    const std::size_t end = item + 116 + AsU32(b, item + 112);
    // The loop walks the elements by id and length until it finds id 221, the vendor element. The
    // ASSERT confirms it was found before the element area ended.
    while (ie + 2 <= end && b[ie] != 221)
        ie += 2 + b[ie + 1];
    ASSERT_LT(ie, end);
    EXPECT_EQ(b[ie + 1], 22);  // OUI/type, version, group, 1 pairwise, 1 key management
    EXPECT_EQ(b[ie + 11], 4);  // group cipher CCMP
    EXPECT_EQ(b[ie + 23], 2);  // pre-shared key
}

TEST_F(SimTest, AssociationFollowsTheConfiguration) {
    Build(kOffice);
    const std::uint64_t h = Open();
    // The strongest network with the SSID.
    ASSERT_EQ(Join(h, "Office", kInfrastructure, kAuthOpen, kEncryptionDisabled), 0u);
    EXPECT_EQ(Bssid(h), Mac("00:0F:66:00:00:02"));
    EXPECT_EQ(AsU32(Query(h, OID_GEN_MEDIA_CONNECT_STATUS, 4).bytes), kMediaConnected);
    EXPECT_EQ(static_cast<LONG>(AsU32(Query(h, OID_802_11_RSSI, 4).bytes)), -50);
    // The configuration record keeps its frequency in kHz at offset 12.
    EXPECT_EQ(AsU32(Query(h, OID_802_11_CONFIGURATION, 32).bytes, 12), 2462000u);
    // "ANY" joins the strongest broadcast network, never the hidden one.
    Join(h, "ANY", kInfrastructure, kAuthOpen, kEncryptionDisabled);
    EXPECT_EQ(Bssid(h), Mac("00:0F:66:00:00:02"));
    Join(h, "Hidden", kInfrastructure, kAuthOpen, kEncryptionDisabled);
    EXPECT_EQ(Bssid(h), Mac("00:0F:66:00:00:04"));
    // Shared-key WEP needs the same transmit key.
    Set(h, OID_802_11_ADD_WEP, WepRecord(kTransmitKeyBit | 1, {1, 2, 3, 4, 6}));
    Join(h, "Secure", kInfrastructure, kAuthShared, kEncryption1Enabled);
    EXPECT_EQ(Query(h, OID_802_11_BSSID, 6).result.status, NDIS_STATUS_ADAPTER_NOT_READY);
    Set(h, OID_802_11_ADD_WEP, WepRecord(kTransmitKeyBit | 1, {1, 2, 3, 4, 5}));
    EXPECT_EQ(Bssid(h), Mac("00:0F:66:00:00:03"));
    // An open-system station cannot join an access point that asks for shared keys.
    Join(h, "Secure", kInfrastructure, kAuthOpen, kEncryption1Enabled);
    EXPECT_EQ(Query(h, OID_802_11_BSSID, 6).result.status, NDIS_STATUS_ADAPTER_NOT_READY);
    // WPA: the authentication and the cipher must fit.
    Join(h, "Psk", kInfrastructure, kAuthWPAPSK, kEncryption2Enabled);
    EXPECT_EQ(Query(h, OID_802_11_BSSID, 6).result.status, NDIS_STATUS_ADAPTER_NOT_READY);
    Join(h, "Psk", kInfrastructure, kAuthWPAPSK, kEncryption3Enabled);
    EXPECT_EQ(Query(h, OID_802_11_BSSID, 6).result.status, NDIS_STATUS_ADAPTER_NOT_READY)
        << "WPA-PSK joins only with the keys of an authentication";
    ASSERT_TRUE(AuthenticateWithPsk({0x00, 0x0B, 0x6B, 0x12, 0x34, 0x56}, "passphrase"));
    EXPECT_EQ(Bssid(h), Mac("00:0F:66:00:00:05"));
    // In the association information, bytes 10 to 15 hold the access point's MAC, and the DWORD at
    // 16 is the length of the request's elements.
    const Answer info = Query(h, OID_802_11_ASSOCIATION_INFORMATION, 256);
    EXPECT_EQ(std::vector<BYTE>(info.bytes.begin() + 10, info.bytes.begin() + 16),
              Mac("00:0F:66:00:00:05"));
    EXPECT_GT(AsU32(info.bytes, 16), 0u);  // the request's IEs
    // Mode mismatch: an ad hoc configuration does not join an access point; it starts its cell.
    Set(h, OID_802_11_CONFIGURATION, [&] {
        std::vector<BYTE> config = Query(h, OID_802_11_CONFIGURATION, 32).bytes;
        const std::vector<BYTE> ch1 = U32(2412000);
        std::copy(ch1.begin(), ch1.end(), config.begin() + 12);
        return config;
    }());
    Join(h, "Office", kIBSS, kAuthOpen, kEncryptionDisabled);
    const std::vector<BYTE> cell = Bssid(h);
    ASSERT_EQ(cell.size(), 6u);
    // In the low two bits of the first byte, the locally administered bit is set and the multicast
    // bit is clear.
    EXPECT_EQ(cell[0] & 0x03, 0x02);  // locally administered, unicast
    EXPECT_EQ(AsU32(Query(h, OID_802_11_CONFIGURATION, 32).bytes, 12), 2412000u);
    EXPECT_EQ(AsU32(Query(h, OID_802_11_INFRASTRUCTURE_MODE, 4).bytes), kIBSS);
    // Disassociation leaves the network until the next SSID.
    Set(h, OID_802_11_DISASSOCIATE, U32(0));
    EXPECT_EQ(AsU32(Query(h, OID_GEN_MEDIA_CONNECT_STATUS, 4).bytes), kMediaDisconnected);
}

// A new RSSI shows in the next query. Removing the access point in use moves the link to the other
// "Office" one, and removing it a second time fails with a message that names the BSSID.
TEST_F(SimTest, LinkFollowsTheRadioEnvironment) {
    SimMachine& m = Build(kOffice);
    const std::uint64_t h = Open();
    Join(h, "Office", kInfrastructure, kAuthOpen, kEncryptionDisabled);
    ASSERT_EQ(Bssid(h), Mac("00:0F:66:00:00:02"));
    TimelineAction action;
    action.kind = TimelineAction::Kind::kSetRssi;
    ParseMacAddress("00:0F:66:00:00:02", &action.bssid);
    action.rssi = -85;
    std::string error;
    ASSERT_TRUE(m.Apply(action, &error));
    EXPECT_EQ(static_cast<LONG>(AsU32(Query(h, OID_802_11_RSSI, 4).bytes)), -85);
    action.kind = TimelineAction::Kind::kRemoveNetwork;
    ASSERT_TRUE(m.Apply(action, &error));
    EXPECT_EQ(Bssid(h), Mac("00:0F:66:00:00:01"));  // roams to the other one with the SSID
    EXPECT_FALSE(m.Apply(action, &error));
    EXPECT_EQ(error, "no network 00:0F:66:00:00:02");
}

// Counting uses 1500-byte frames of 12000 bits. 120000 bit/s for 1000 ms gives 10 frames, and
// 1200000 bit/s gives 100. After another 550 ms the sent count is 15, with the half frame dropped.
// The 1000 ms before the join and the 5000 ms after the disassociation add nothing.
TEST_F(SimTest, CountersGrowWithTrafficWhileAssociated) {
    Build(R"({"adapters": [{"model": "generic"}],
              "networks": [{"ssid": "Office", "bssid": "00:0F:66:00:00:01"}],
              "timeline": [{"at_ms": 0, "traffic": {"adapter": 0, "tx_bps": 120000, "rx_bps": 1200000}}]})");
    const std::uint64_t h = Open();
    // The 8-byte answer is the low 32-bit half followed by the high half.
    auto counter = [&](DWORD oid) {
        const Answer a = Query(h, oid, 8);
        return static_cast<std::uint64_t>(AsU32(a.bytes)) |
               static_cast<std::uint64_t>(AsU32(a.bytes, 4)) << 32;
    };
    clock_.clock().Advance(1000);
    EXPECT_EQ(counter(OID_GEN_XMIT_OK), 0u);  // not associated yet
    Join(h, "Office", kInfrastructure, kAuthOpen, kEncryptionDisabled);
    clock_.clock().Advance(1000);
    EXPECT_EQ(counter(OID_GEN_XMIT_OK), 10u);  // 120 kbit/s in 1500-byte frames
    EXPECT_EQ(counter(OID_GEN_RCV_OK), 100u);
    clock_.clock().Advance(550);
    EXPECT_EQ(counter(OID_GEN_XMIT_OK), 15u);
    Set(h, OID_802_11_DISASSOCIATE, U32(0));
    clock_.clock().Advance(5000);
    EXPECT_EQ(counter(OID_GEN_XMIT_OK), 15u);  // no traffic counts while off the network
}

// 10 Gbit/s for 2^31 ms: bits times milliseconds no longer fit in 64 bits, the frames still count.
TEST_F(SimTest, CountersStayExactAtTheHighestTrafficOverLongRuns) {
    Build(R"({"adapters": [{"model": "generic"}],
              "networks": [{"ssid": "Office", "bssid": "00:0F:66:00:00:01"}],
              "timeline": [{"at_ms": 0, "traffic": {"adapter": 0, "tx_bps": 10000000000}}]})");
    const std::uint64_t h = Open();
    Join(h, "Office", kInfrastructure, kAuthOpen, kEncryptionDisabled);
    const Answer before = Query(h, OID_GEN_XMIT_OK, 8);
    ASSERT_EQ(AsU32(before.bytes), 0u);
    // 10^10 × 2^31 is about 2.1 × 10^19, which is past 2^64. The count itself still fits, at
    // 1789569706666.67 frames.
    clock_.clock().Advance(std::uint64_t{1} << 31);
    const Answer a = Query(h, OID_GEN_XMIT_OK, 8);
    // The expected count is larger than 32 bits, so the high half of the answer must be combined
    // in as well.
    const std::uint64_t frames = AsU32(a.bytes) | static_cast<std::uint64_t>(AsU32(a.bytes, 4))
                                                      << 32;
    // 10^10 bit/s * 2^31 ms / (12000 bits * 1000 ms/s), truncated.
    EXPECT_EQ(frames, 1789569706666u);
}

// An emulator that restarts its driver in the middle of a request and then reads the machine's
// time, as a model whose vendor request reloads the driver does.
class RestartingEmulator final : public DriverEmulator {
  public:
    // Only queries of kRestartOid with room for 4 bytes are handled here, and every other request
    // gets nullopt. The driver is restarted first, and then the environment it reports is read.
    // The low 32 bits of the machine time go into the buffer.
    std::optional<NdisRequestResult> Request(SimDriver& driver, bool query, DWORD oid, BYTE* buffer,
                                             DWORD length) override {
        if (!query || oid != kRestartOid || length < 4)
            return std::nullopt;
        driver.Restart(driver.environment());
        const auto now = static_cast<DWORD>(driver.environment().nowMs);
        std::memcpy(buffer, &now, 4);
        NdisRequestResult result;
        result.status = NDIS_STATUS_SUCCESS;
        result.bytesWritten = 4;
        return result;
    }
    static constexpr DWORD kRestartOid = 0xFF0000AA;
};

// The model name is registered with a factory so that Build can create this emulator. The clock is
// advanced 250 ms before the device is opened. An answer of 250 shows that the restarted driver
// still sees the machine's run time and not a time counted from the restart.
TEST_F(SimTest, ARestartNestedInARequestLeavesTheRequestItsEnvironment) {
    RegisterDriverEmulator("NESTED-RESTART", [] { return std::make_unique<RestartingEmulator>(); });
    Build(R"({"adapters": [{"model": "NESTED-RESTART"}]})");
    clock_.clock().Advance(250);
    const std::uint64_t h = Open();
    const Answer a = Query(h, RestartingEmulator::kRestartOid, 4);
    EXPECT_EQ(a.result.status, NDIS_STATUS_SUCCESS);
    EXPECT_EQ(AsU32(a.bytes), 250u);  // machine time counts from the start of the run
}

// From 1000 ms, the next two requests for 0x01010102, the current-address OID, fail. A request for
// another OID in between does not use up that count, so the third address query succeeds. The
// unplug at 5000 ms marks the old handle removed and makes Open give 0. After the plug at 8000 ms
// the old handle stays removed, and a new one joins again from the registry SSID.
TEST_F(SimTest, TimelineUnplugsPlugsAndFailsRequests) {
    Build(R"({"adapters": [{"model": "generic", "registry": {"SSID": "Office"}}],
              "networks": [{"ssid": "Office", "bssid": "00:0F:66:00:00:01"}],
              "timeline": [{"at_ms": 1000, "fail_oid": {"adapter": 0, "oid": "0x01010102", "count": 2}},
                           {"at_ms": 5000, "unplug": 0}, {"at_ms": 8000, "plug": 0}]})");
    const std::uint64_t h = Open();
    // The driver joined from its registry parameters when it loaded.
    EXPECT_EQ(Bssid(h), Mac("00:0F:66:00:00:01"));
    EXPECT_EQ(Query(h, OID_802_3_CURRENT_ADDRESS, 6).result.status, NDIS_STATUS_SUCCESS);
    clock_.clock().Advance(1000);
    EXPECT_EQ(Query(h, OID_802_3_CURRENT_ADDRESS, 6).result.status, NDIS_STATUS_FAILURE);
    EXPECT_EQ(Query(h, OID_802_11_SSID, 36).result.status,
              NDIS_STATUS_SUCCESS);  // other OIDs answer
    EXPECT_EQ(Query(h, OID_802_3_CURRENT_ADDRESS, 6).result.status, NDIS_STATUS_FAILURE);
    EXPECT_EQ(Query(h, OID_802_3_CURRENT_ADDRESS, 6).result.status, NDIS_STATUS_SUCCESS);
    clock_.clock().Advance(4000);
    EXPECT_EQ(Query(h, OID_802_3_CURRENT_ADDRESS, 6).result.status, NDIS_STATUS_ADAPTER_REMOVED);
    EXPECT_EQ(Open(), 0u);
    EXPECT_FALSE(machine_->IsPresent(0));
    clock_.clock().Advance(3000);
    EXPECT_EQ(Query(h, OID_802_3_CURRENT_ADDRESS, 6).result.status, NDIS_STATUS_ADAPTER_REMOVED);
    const std::uint64_t again = Open();
    ASSERT_NE(again, 0u);
    EXPECT_EQ(Bssid(again), Mac("00:0F:66:00:00:01"));
}

// A registry change stays unread until the device restarts. The restart service lists the device
// with its upper-cased matching id as its first hardware id, and it refuses an unknown instance.
// After the restart the old handle is removed, and a new handle joins "Lab".
TEST_F(SimTest, RestartReReadsTheDriverParameters) {
    Build(R"({"adapters": [{"model": "generic"}],
              "networks": [{"ssid": "Office", "bssid": "00:0F:66:00:00:01"},
                           {"ssid": "Lab", "bssid": "00:0F:66:00:00:02"}]})");
    const std::uint64_t h = Open();
    Join(h, "Office", kInfrastructure, kAuthOpen, kEncryptionDisabled);
    HKEY key = HKEY_NULL;
    ASSERT_EQ(
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, machine_->RegistryKey(0).c_str(), KEY_ALL_ACCESS, &key),
        ERROR_SUCCESS);
    // The length of 4 includes the terminating NUL of "Lab".
    RegSetValueExA(key, "SSID", REG_SZ, reinterpret_cast<const BYTE*>("Lab"), 4);
    RegCloseKey(key);
    EXPECT_EQ(Bssid(h), Mac("00:0F:66:00:00:01"));  // parameters are read when the driver loads

    std::vector<NetDeviceInfo> devices;
    ASSERT_TRUE(CurrentDeviceRestart()->ListPresentNetDevices(&devices));
    ASSERT_EQ(devices.size(), 1u);
    const std::string matching = machine_->description().adapters[0].matchingId;
    std::string upper = matching;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(devices[0].hardwareIds.front(), upper);
    ASSERT_TRUE(CurrentDeviceRestart()->RestartDevice(devices[0].instanceId));
    EXPECT_FALSE(CurrentDeviceRestart()->RestartDevice("PCI\\NOTHING"));
    EXPECT_EQ(Query(h, OID_802_11_BSSID, 6).result.status, NDIS_STATUS_ADAPTER_REMOVED);
    EXPECT_EQ(Bssid(Open()), Mac("00:0F:66:00:00:02"));
}

// Each request becomes one JSON line. The line holds the time in ms, the device, the operation,
// the OID as hex text, the buffer length, the bytes written or read as hex, the status, which is 0
// on success, and the written or needed count. Opening a device adds no line, so the file holds
// exactly the two requests.
TEST_F(SimTest, CaptureWritesOneLinePerRequest) {
    Build(R"({"adapters": [{"model": "generic", "mac": "00:0B:6B:12:34:56"}]})");
    const std::filesystem::path file = home_ / "capture.jsonl";
    std::string error;
    ASSERT_TRUE(machine_->StartCapture(file.string(), &error)) << error;
    const std::uint64_t h = Open();
    clock_.clock().Advance(250);
    Query(h, OID_802_3_CURRENT_ADDRESS, 6);
    Set(h, OID_802_11_SSID, {1});
    machine_->StopCapture();
    std::ifstream in(file);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    auto first = nlohmann::json::parse(line);
    EXPECT_EQ(first["t"], 250);
    EXPECT_EQ(first["device"], machine_->DeviceName(0));
    EXPECT_EQ(first["op"], "query");
    EXPECT_EQ(first["oid"], "0x01010102");
    EXPECT_EQ(first["len"], 6);
    EXPECT_EQ(first["out"], "000b6b123456");
    EXPECT_EQ(first["status"], 0);
    EXPECT_EQ(first["written"], 6);
    ASSERT_TRUE(std::getline(in, line));
    auto second = nlohmann::json::parse(line);
    EXPECT_EQ(second["op"], "set");
    EXPECT_EQ(second["in"], "01");
    EXPECT_EQ(second["needed"], 36);
    EXPECT_NE(second["status"], 0);
    EXPECT_FALSE(std::getline(in, line));
}

}  // namespace

namespace {

// A test whose machine cannot be built stops there, with the parser's message, instead of going on
// without a machine.
TEST(TestMachineTest, ABadDescriptionEndsTheTest) {
    try {
        BuildTestMachine(R"({"adapters": [{"mdoel": "KA-410"}]})");
        ADD_FAILURE() << "built a machine from a bad description";
    } catch (const TestMachineError& e) {
        // The misspelled key is reported with its full path, so the message shows exactly which
        // field was not understood.
        EXPECT_NE(std::string(e.what()).find("adapters[0].mdoel"), std::string::npos) << e.what();
    }
}

}  // namespace
