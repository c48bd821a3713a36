// Writing a profile into the KA-410 driver parameters with the k-th registry write failing, for
// every k: the call answers FALSE and the machine hive keeps exactly its old parameters.
#include "tests/models/ka410/ka410_fixture.h"
#include "tests/platform/hive_test_util.h"

namespace {

using KA410SaveFaultTest = KA410Test;

TEST_F(KA410SaveFaultTest, EveryFailedWriteLeavesTheOldParameters) {
    ASSERT_TRUE(Attach());
    CNICProfile profile(nic_->GetModelType());
    profile.m_nNetworkMode = 0;
    profile.m_ucChannel = 11;
    profile.m_bUsePrivacy = TRUE;
    profile.SetKey(0, FALSE, "0102030405");
    for (bool cancels : {false, true}) {
        // Each round writes other parameters than the one before, so its writes change something.
        profile.m_strSSID = cancels ? "second" : "first";
        int k = 1;
        for (;; ++k) {
            ASSERT_LT(k, 2000);
            const std::string before = DumpHive(HKEY_LOCAL_MACHINE);
            SetHiveWriteFault(k, cancels);
            const BOOL ok = nic_->SaveProfileToDriver(profile);
            const bool fired = HiveWriteFaultFired();
            SetHiveWriteFault(0);
            if (!fired) {
                EXPECT_TRUE(ok);
                break;
            }
            EXPECT_FALSE(ok) << "write " << k;
            ASSERT_EQ(DumpHive(HKEY_LOCAL_MACHINE), before) << "write " << k;
        }
        EXPECT_GT(k, 3);
        EXPECT_EQ(DriverValue("SSID"), profile.m_strSSID);
    }
}

}  // namespace
