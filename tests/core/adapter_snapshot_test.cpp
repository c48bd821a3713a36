// Snapshots of a KA-410 on the demo machine, started through the core's start-up on the virtual
// clock: the values are the adapter's own, an inactive adapter reads as such, and the radio query
// is made only when asked for.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "adapter/nic.h"
#include "adapter/nic_factory.h"
#include "adapter/nic_list.h"
#include "core/adapter_snapshot.h"
#include "core/core_startup.h"
#include "platform/clock.h"
#include "platform/message_loop.h"
#include "tests/platform/hive_test_util.h"

namespace {

// Each test gets a started core on the demo machine. SetUp creates the window first, because
// StartList needs its handle. It then opens the core in a scratch home, starts the list, requires
// exactly one adapter and keeps a pointer to it.
class AdapterSnapshotTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(window_.Create(&loop_));
        CoreStartupOptions options;
        options.home = home_.path().string();
        core_ = std::make_unique<CoreStartup>();
        std::string error;
        ASSERT_TRUE(core_->Open(options, &error)) << error;
        ASSERT_TRUE(core_->StartList(window_.GetSafeHwnd(), &error)) << error;
        ASSERT_EQ(core_->List().GetCount(), 1);
        nic_ = core_->List().GetAt(0);
    }
    // Resetting the core here tears the adapter list down while the window, loop, scratch folder
    // and virtual clock still exist.
    void TearDown() override { core_.reset(); }

    // Declared first, the virtual clock is created before every other member and destroyed after
    // them.
    ScopedVirtualClock clock_;
    ScratchFolder home_;
    MessageLoop loop_;
    // The window answers 0 to every message; the tests only need its handle.
    MessageWindow window_{[](UINT, WPARAM, LPARAM) { return LRESULT{0}; }};
    std::unique_ptr<CoreStartup> core_;
    // Taken from the core's list in SetUp and used only while core_ is alive.
    CNIC* nic_ = nullptr;
};

TEST_F(AdapterSnapshotTest, CopiesTheAdaptersValues) {
    // Running the loop on the virtual clock lets the adapter's status and samples fill in before
    // the snapshot.
    loop_.RunFor(5000);  // status cycles and the demo traffic
    const AdapterSnapshot s = TakeAdapterSnapshot(*nic_);
    EXPECT_EQ(s.registryKey, nic_->GetRegistryKey());
    EXPECT_EQ(s.serviceName, nic_->GetServiceName());
    EXPECT_EQ(s.modelType, kNICModelKA410);
    EXPECT_TRUE(s.active);
    EXPECT_TRUE(s.radioOn);
    const std::array<BYTE, 6> mac{0x00, 0x0B, 0x6B, 0x12, 0x34, 0x56};
    EXPECT_EQ(s.mac, mac);
    EXPECT_FALSE(s.firmwareVersion.empty());
    EXPECT_FALSE(s.channels.empty());
    EXPECT_FALSE(s.rates.empty());

    // Every field of the snapshot must equal the matching static or dynamic property of the
    // adapter itself.
    const CNICStaticProperty& st = nic_->GetStaticProperty();
    EXPECT_EQ(s.driverVersion, st.m_strDriverVersion);
    EXPECT_EQ(s.regulatoryDomain, st.m_wRegulatoryDomain);
    EXPECT_EQ(s.channels, st.m_aSupportedChannel);
    EXPECT_EQ(s.encryptions, st.m_aSupportedEncryption);
    EXPECT_EQ(s.wpaCapable, st.m_bWPACapable != FALSE);
    const CNICDynamicProperty& dy = nic_->GetDynamicProperty();
    EXPECT_EQ(s.mediaState, dy.m_MediaState);
    EXPECT_EQ(s.IsConnected(), dy.m_MediaState == NdisMediaStateConnected);
    EXPECT_EQ(s.ssid, dy.m_strSSID);
    EXPECT_EQ(s.bssid, dy.m_aucBSSID);
    EXPECT_EQ(s.rssi, dy.m_lRSSI);
    EXPECT_EQ(s.signal, dy.m_ucSignal);
    EXPECT_EQ(s.networkMode, dy.m_dwNetworkMode);
    DWORD tx = 0, rx = 0;
    nic_->GetLastSample(tx, rx);
    EXPECT_EQ(s.txPerSecond, tx);
    EXPECT_EQ(s.rxPerSecond, rx);
    // The supplicant status is present exactly when the adapter has a supplicant.
    EXPECT_EQ(s.supplicantStatus.has_value(), nic_->GetSupplicant() != nullptr);
    EXPECT_EQ(s.ipValid, nic_->GetIPSetting().m_bIPSettingEnabled != FALSE);
}

TEST_F(AdapterSnapshotTest, RadioIsQueriedOnlyWhenAskedFor) {
    EXPECT_TRUE(TakeAdapterSnapshot(*nic_, SnapshotRadio::kQuery).radioOn);
    // With kSkip no query is made and radioOn stays false even though the radio is on, so false
    // does not mean off in this mode.
    EXPECT_FALSE(TakeAdapterSnapshot(*nic_, SnapshotRadio::kSkip).radioOn);
    ASSERT_TRUE(nic_->SetRadio(FALSE));
    // Once the radio is switched off, a snapshot with the default mode reads it as off.
    EXPECT_FALSE(TakeAdapterSnapshot(*nic_).radioOn);
}

// The history is the ring's samples in use, oldest first, across the wrap.
TEST_F(AdapterSnapshotTest, ThroughputHistoryRunsOldestFirstAcrossTheWrap) {
    // With a ring of four and samples 1 to 6, samples 1 and 2 are overwritten. The history is
    // therefore 3, 4, 5, 6, and the per-second value is the newest sample, 6.
    ASSERT_TRUE(nic_->SetThroughputBufSize(4));
    for (DWORD i = 1; i <= 6; ++i)
        nic_->AddSample(i, 10 * i);
    const AdapterSnapshot s = TakeAdapterSnapshot(*nic_, SnapshotRadio::kSkip);
    EXPECT_EQ(s.txHistory, (std::vector<DWORD>{3, 4, 5, 6}));
    EXPECT_EQ(s.rxHistory, (std::vector<DWORD>{30, 40, 50, 60}));
    EXPECT_EQ(s.txPerSecond, 6u);
}

TEST_F(AdapterSnapshotTest, AnUnattachedAdapterIsInactive) {
    // The default adapter is not attached to any device: it reads inactive, has model 0 and no
    // supplicant status, and its registry key is empty.
    const AdapterSnapshot s = TakeAdapterSnapshot(*CNICList::GetDefaultAdapter());
    EXPECT_FALSE(s.active);
    EXPECT_FALSE(s.radioOn);
    EXPECT_EQ(s.modelType, 0);
    EXPECT_FALSE(s.supplicantStatus.has_value());
    EXPECT_TRUE(s.registryKey.empty());
}

}  // namespace
