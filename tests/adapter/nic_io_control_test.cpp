/*
 * Tests CNICIOControl, which opens an adapter device by name and sends NDIS query and set
 * requests, against ChannelTest's fake endpoint. Each case runs once in-process and once over a
 * socket. Requests only go through after a probe (ReadCurrentAddress) has opened the handle; a
 * failed probe closes it, and the next probe tries to reopen. The object adds a family-specific
 * prefix to the device name, and on 98 it opens only after IsAdapterRegistered agrees. TraceLog
 * captures trace text so tests can check the warnings and errors the object writes.
 */
#include "adapter/nic_io_control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapter/ndis_oids.h"
#include "platform/os_version.h"
#include "platform/trace.h"
#include "tests/support/channel_fixture.h"

namespace {

constexpr char kGuid[] = "{5E3A2C44-1B77-4D0E-9C1A-0B6B12345678}";
// The address the endpoint answers for the current-address OID; Attach compares each probe's
// output with it.
const std::vector<BYTE> kMac = {0x00, 0x0B, 0x6B, 0x12, 0x34, 0x56};

// Records the traces written while it lives.
class TraceLog {
  public:
    TraceLog() {
        // Collects every trace line into lines_; the destructor installs an empty callback so
        // nothing refers to this object once it is gone.
        SetTraceCapture([this](std::string_view text) { lines_.emplace_back(text); });
    }
    ~TraceLog() { SetTraceCapture({}); }
    // Substring match, so a test can check one phrase of a longer trace line.
    bool Contains(const std::string& text) const {
        for (const auto& line : lines_) {
            if (line.find(text) != std::string::npos)
                return true;
        }
        return false;
    }

  private:
    std::vector<std::string> lines_;
};

// Counts how often the registration check is consulted and answers as told.
class ProbedNIC : public CNICIOControl {
  public:
    // Overrides the virtual registration check; asked records how often it was consulted, and
    // registered chooses the answer.
    BOOL IsAdapterRegistered() override {
        ++asked;
        return registered;
    }
    int asked = 0;
    BOOL registered = TRUE;
};

class NICIOControlTest : public ChannelTest {
  protected:
    void SetUp() override {
        ChannelTest::SetUp();
        UseOS("xp");
        // Registered under the NT-style name because SetUp selects XP; the current-address answer
        // lets Attach's probe succeed.
        endpoint_.AddDevice(std::string("\\Device\\") + kGuid);
        endpoint_.SetAnswer(OID_802_3_CURRENT_ADDRESS, {NDIS_STATUS_SUCCESS, kMac, 0});
    }
    static void UseOS(const char* name) {
        // NETPANEL_OS is removed from the environment, then the version is set and the family
        // cache reset so the next lookup reads the new family.
        unsetenv("NETPANEL_OS");
        SetMachinePlatformVersion(*PlatformVersionFromName(name));
        ResetOSFamilyCache();
    }
    // An object attached to the XP device and opened by its first probe.
    void Attach(CNICIOControl& nic) {
        // Given the bare GUID; the object adds the family prefix itself, as
        // DeviceNamesFollowTheFamily shows.
        nic.SetDeviceName(kGuid);
        BYTE mac[6] = {};
        // This first probe is what opens the handle that later requests use.
        ASSERT_TRUE(nic.ReadCurrentAddress(mac));
        ASSERT_EQ(std::vector<BYTE>(mac, mac + 6), kMac);
    }
};

TEST_P(NICIOControlTest, RequestsBeforeTheFirstProbeFailAndOpenNothing) {
    TraceLog log;
    CNICIOControl nic;
    nic.SetDeviceName(kGuid);
    DWORD value = 0;
    ULONG bytes = 77;
    // No probe has run yet, so every request fails, bytes keeps its 77, and the endpoint sees no
    // open.
    EXPECT_FALSE(nic.NdisRequest(OID_GEN_LINK_SPEED, &value, 4, &bytes, TRUE));
    EXPECT_EQ(bytes, 77u);
    EXPECT_EQ(nic.GetRequiredLength(OID_802_11_BSSID_LIST, TRUE), 0u);
    BYTE mac[6];
    EXPECT_FALSE(nic.QueryAddress(OID_802_3_CURRENT_ADDRESS, mac));
    EXPECT_TRUE(log.Contains("warning: MacOpen firstly"));
    EXPECT_EQ(endpoint_.Opens(), 0);
    EXPECT_TRUE(endpoint_.OpenedNames().empty());
}

TEST_P(NICIOControlTest, ShortBufferReportsTheNeededLength) {
    CNICIOControl nic;
    Attach(nic);
    endpoint_.SetAnswer(OID_802_11_SSID, {NDIS_STATUS_SUCCESS, std::vector<BYTE>(36, 0x41), 0});
    TraceLog log;
    BYTE small[8] = {};
    ULONG bytes = 0;
    // An 8-byte buffer for a 36-byte answer fails, but bytes receives the needed 36 so the caller
    // can retry.
    EXPECT_FALSE(nic.NdisRequest(OID_802_11_SSID, small, sizeof(small), &bytes, TRUE));
    EXPECT_EQ(bytes, 36u);
    EXPECT_TRUE(log.Contains("Buffer is too short, Request 36 bytes, there are only 8 bytes"));
    EXPECT_TRUE(nic.IsOpen()) << "a failed request never closes the handle";

    BYTE big[36] = {};
    // The retry uses the handle left open by the failure.
    EXPECT_TRUE(nic.NdisRequest(OID_802_11_SSID, big, sizeof(big), &bytes, TRUE));
    EXPECT_EQ(bytes, 36u);
    EXPECT_EQ(big[35], 0x41);
}

TEST_P(NICIOControlTest, FailureWithoutNeededLengthLeavesBytesUntouched) {
    CNICIOControl nic;
    Attach(nic);
    ULONG bytes = 99;
    DWORD value = 0;
    // An OID the endpoint has no answer for fails without writing bytes (still 99).
    EXPECT_FALSE(nic.NdisRequest(0xFF000001, &value, 4, &bytes, TRUE));  // not answered
    EXPECT_EQ(bytes, 99u);
}

TEST_P(NICIOControlTest, RequiredLengthIsTheNeededLengthUpTo4MiB) {
    CNICIOControl nic;
    Attach(nic);
    struct Case {
        FakeNdisEndpoint::Answer answer;
        ULONG expected;
    };
    // The needed length is returned for BUFFER_TOO_SHORT and INVALID_LENGTH up to 4 MiB inclusive:
    // 4194304 passes and 4194305 gives 0. Any other failure, or a success whose answer fits, also
    // gives 0.
    const Case cases[] = {
        {{NDIS_STATUS_BUFFER_TOO_SHORT, {}, 104}, 104},
        {{NDIS_STATUS_INVALID_LENGTH, {}, 65535}, 65535},
        {{NDIS_STATUS_BUFFER_TOO_SHORT, {}, 65536}, 65536},  // past the old cap: 500 networks
        {{NDIS_STATUS_BUFFER_TOO_SHORT, {}, 4 * 1024 * 1024}, 4 * 1024 * 1024},
        {{NDIS_STATUS_BUFFER_TOO_SHORT, {}, 4 * 1024 * 1024 + 1}, 0},
        {{NDIS_STATUS_BUFFER_TOO_SHORT, {}, 0x7FFFFFFF}, 0},
        {{NDIS_STATUS_FAILURE, {}, 0}, 0},
        {{NDIS_STATUS_SUCCESS, {0x01}, 0}, 0},  // fits in one byte: nothing needed
    };
    for (const auto& c : cases) {
        endpoint_.SetAnswer(OID_802_11_BSSID_LIST, c.answer);
        // Each pass replaces the endpoint's answer and asks again through the same attached
        // object.
        EXPECT_EQ(nic.GetRequiredLength(OID_802_11_BSSID_LIST, TRUE), c.expected)
            << "needed " << c.answer.needed << " status " << c.answer.status;
    }
}

TEST_P(NICIOControlTest, AddressNeedsExactlySixBytes) {
    CNICIOControl nic;
    Attach(nic);
    BYTE address[6] = {};
    // A five-byte answer is refused; only exactly six bytes fill the address.
    endpoint_.SetAnswer(OID_802_11_BSSID, {NDIS_STATUS_SUCCESS, {1, 2, 3, 4, 5}, 0});
    EXPECT_FALSE(nic.QueryAddress(OID_802_11_BSSID, address));
    endpoint_.SetAnswer(OID_802_11_BSSID, {NDIS_STATUS_SUCCESS, {1, 2, 3, 4, 5, 6}, 0});
    EXPECT_TRUE(nic.QueryAddress(OID_802_11_BSSID, address));
    EXPECT_EQ(address[5], 6);
}

TEST_P(NICIOControlTest, SetULongSendsFourLittleEndianBytes) {
    CNICIOControl nic;
    Attach(nic);
    endpoint_.SetAnswer(OID_802_11_RTS_THRESHOLD, {});
    // 0x900 is 2304, which goes to the driver as the bytes 00 09 00 00.
    const ULONG value = 0x00000900;
    EXPECT_TRUE(nic.SetULong(OID_802_11_RTS_THRESHOLD, &value));
    EXPECT_EQ(endpoint_.LastSet(OID_802_11_RTS_THRESHOLD), (std::vector<BYTE>{0x00, 0x09, 0, 0}));
    // A null value pointer is refused, and DISASSOCIATE has no answer set, so the driver fails
    // that request.
    EXPECT_FALSE(nic.SetULong(OID_802_11_RTS_THRESHOLD, nullptr));
    EXPECT_FALSE(nic.SetULong(OID_802_11_DISASSOCIATE, &value));  // the driver refuses it
}

TEST_P(NICIOControlTest, FailedProbeClosesAndTheNextProbeReopens) {
    CNICIOControl nic;
    Attach(nic);
    const std::string device = std::string("\\Device\\") + kGuid;
    BYTE mac[6];

    // Once the device is unplugged, the probe fails and closes the handle; the next probe tries to
    // reopen and fails too.
    endpoint_.SetPresent(device, false);
    EXPECT_FALSE(nic.ReadCurrentAddress(mac));
    EXPECT_FALSE(nic.IsOpen());
    EXPECT_FALSE(nic.ReadCurrentAddress(mac)) << "open fails while unplugged";
    EXPECT_FALSE(nic.IsOpen());

    endpoint_.SetPresent(device, true);
    EXPECT_TRUE(nic.ReadCurrentAddress(mac));
    EXPECT_TRUE(nic.IsOpen());
    // Two opens: the one from Attach and the reopen after the device came back.
    EXPECT_EQ(endpoint_.Opens(), 2);
}

TEST_P(NICIOControlTest, OpenTwiceKeepsOneHandleAndDestructorCloses) {
    {
        TraceLog log;
        CNICIOControl nic;
        Attach(nic);
        // A second MacOpen reports success but keeps the one handle and writes an error trace.
        EXPECT_TRUE(nic.MacOpen());
        EXPECT_TRUE(log.Contains("error: NIC has been opened"));
        EXPECT_EQ(endpoint_.Opens(), 1);
        nic.MacClose();
        // The second close does nothing, so Closes stays at 1.
        nic.MacClose();  // harmless when closed
        EXPECT_EQ(endpoint_.Closes(), 1);
        EXPECT_TRUE(nic.MacOpen());
    }
    // The reopened handle is closed by the destructor at the end of the block, leaving no handle
    // open.
    EXPECT_EQ(endpoint_.Closes(), 2);
    EXPECT_EQ(endpoint_.OpenCount(), 0u);
}

TEST_P(NICIOControlTest, EmptyDeviceNameNeverOpens) {
    CNICIOControl nic;
    nic.SetDeviceName("");
    EXPECT_EQ(nic.GetDeviceName(), "");
    // An empty name is refused before anything reaches the endpoint.
    EXPECT_FALSE(nic.MacOpen());
    BYTE mac[6];
    EXPECT_FALSE(nic.ReadCurrentAddress(mac));
    EXPECT_TRUE(endpoint_.OpenedNames().empty());
}

TEST_P(NICIOControlTest, DeviceNamesFollowTheFamily) {
    const std::pair<const char*, std::string> cases[] = {
        {"xp", std::string("\\Device\\") + kGuid},
        {"2000", std::string("\\Device\\") + kGuid},
        {"nt4", "\\Device\\" + std::string(kGuid)},
        {"98", kGuid},
        {"me", kGuid},
        {"95", kGuid},
    };
    for (const auto& [os, expected] : cases) {
        UseOS(os);
        CNICIOControl nic;
        nic.SetDeviceName(kGuid);
        EXPECT_EQ(nic.GetDeviceName(), expected) << os;
    }
    UseOS("98");
    endpoint_.AddDevice("0003");
    // ProbedNIC is used because 98 consults the registration check, and its default answer is
    // TRUE.
    ProbedNIC nic;
    nic.SetDeviceName("0003");
    BYTE mac[6];
    EXPECT_TRUE(nic.ReadCurrentAddress(mac));
    EXPECT_EQ(endpoint_.OpenedNames().back(), "0003");
}

TEST_P(NICIOControlTest, Windows98OpensOnlyRegisteredAdapters) {
    UseOS("98");
    endpoint_.AddDevice("0003");
    TraceLog log;
    ProbedNIC nic;
    nic.registered = FALSE;
    nic.SetDeviceName("0003");
    BYTE mac[6];
    // While unregistered, both the probe and a direct open fail; the check is consulted once per
    // attempt (2), and nothing is opened.
    EXPECT_FALSE(nic.ReadCurrentAddress(mac));
    EXPECT_FALSE(nic.MacOpen());
    EXPECT_TRUE(log.Contains("Driver has not register to NDIS, so later open"));
    EXPECT_EQ(nic.asked, 2);
    EXPECT_TRUE(endpoint_.OpenedNames().empty());

    nic.registered = TRUE;
    // The same object opens once the check answers TRUE.
    EXPECT_TRUE(nic.ReadCurrentAddress(mac));
}

TEST_P(NICIOControlTest, OtherFamiliesNeverAskForRegistration) {
    for (const char* os : {"95", "me", "nt4", "2000", "xp"}) {
        UseOS(os);
        ProbedNIC nic;
        nic.registered = FALSE;
        nic.SetDeviceName("x");
        // The result is ignored; only whether the check was consulted matters.
        nic.MacOpen();
        EXPECT_EQ(nic.asked, 0) << os;
    }
}

TEST_P(NICIOControlTest, BaseRegistrationCheckRefusesWithATrace) {
    TraceLog log;
    CNICIOControl nic;
    // The base implementation always refuses and traces; 98 therefore needs a subclass that
    // overrides it.
    EXPECT_FALSE(nic.IsAdapterRegistered());
    EXPECT_TRUE(log.Contains(
        "error: Inherited IsAdapterRegistered must overwrite this member, and do not call me."));
}

// A simulator that restarts under an attached adapter: the probe fails and closes, the next probe
// reconnects and reopens.
class NICIOControlSocketTest : public NICIOControlTest {};

TEST_P(NICIOControlSocketTest, ProbeRecoversFromARestartedSimulator) {
    CNICIOControl nic;
    Attach(nic);
    BYTE mac[6];
    // Destroying the server takes the socket away, so the probe fails and closes the handle.
    server_.reset();
    EXPECT_FALSE(nic.ReadCurrentAddress(mac));
    EXPECT_FALSE(nic.IsOpen());
    EXPECT_FALSE(nic.ReadCurrentAddress(mac)) << "nothing serves the socket";

    // A new server on the same endpoint and socket path lets the next probe reconnect and reopen.
    server_ = std::make_unique<NdisSocketServer>(endpoint_, machineMutex_);
    ASSERT_TRUE(server_->Start(socketPath_, nullptr));
    EXPECT_TRUE(nic.ReadCurrentAddress(mac));
    EXPECT_EQ(std::vector<BYTE>(mac, mac + 6), kMac);
}

// Every NICIOControlTest case runs on both transports; the restart case only on the socket, where
// a server can go away.
INSTANTIATE_TEST_SUITE_P(BothTransports, NICIOControlTest,
                         testing::Values(Transport::kInProcess, Transport::kSocket), TransportName);
INSTANTIATE_TEST_SUITE_P(SocketOnly, NICIOControlSocketTest, testing::Values(Transport::kSocket),
                         TransportName);

TEST(NdisOidsTest, TableHasUniqueValuesAndIsSearchable) {
    // Pairwise comparison, so every OID value in the table must be unique.
    for (std::size_t i = 0; i < std::size(kStandardOids); ++i) {
        for (std::size_t j = i + 1; j < std::size(kStandardOids); ++j) {
            EXPECT_NE(kStandardOids[i].oid, kStandardOids[j].oid) << kStandardOids[i].name;
        }
    }
    // FindStandardOid works in constant expressions: the SSID entry has length 36, and an unknown
    // OID gives null.
    static_assert(FindStandardOid(OID_802_11_SSID)->length == 36);
    static_assert(FindStandardOid(0xFF000000) == nullptr);
}

}  // namespace
