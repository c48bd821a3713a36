// A process state scope puts back the settings of the layers above the platform as well.
#include "adapter/process_state_scope.h"

#include <gtest/gtest.h>

#include "adapter/app_identity.h"
#include "adapter/nic.h"
#include "config/random_source.h"

namespace {

TEST(ProcessStateScopeTest, PutsBackWhatWasInForce) {
    CNICList::ClearRegisteredNICs();
    CNICList::RegisterNIC("pci\\outer", kNICModelPT560, "one", "two");
    const std::string key = GetAppRegistryKey(), name = GetAppName();
    const DWORD status = GetNICStatusPeriod(), scan = GetNICScanPeriod();
    SetRandomSource([] { return 7; });
    {
        ProcessStateScope scope;
        CNICList::ClearRegisteredNICs();
        CNICList::RegisterNIC("pci\\inner", kNICModelKA410);
        SetAppIdentity("Other", "other");
        SetNICStatusPeriod(status + 1);
        SetNICScanPeriod(scan + 1);
        SetRandomSource({});
        SetNICModelFactory([](int) { return std::unique_ptr<CNIC>(); });
        SetSupplicantFactory([](CNIC&) { return std::unique_ptr<CWPASupplicant>(); });
        SetWaitCursorHook([](bool) {});
    }
    const std::vector<NICEnumerateInfo> table = CNICList::GetRegisteredNICs();
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].strMatchingId, "pci\\outer");
    EXPECT_EQ(table[0].nModelType, kNICModelPT560);
    EXPECT_EQ(table[0].strText2, "two");
    EXPECT_EQ(GetAppRegistryKey(), key);
    EXPECT_EQ(GetAppName(), name);
    EXPECT_EQ(GetNICStatusPeriod(), status);
    EXPECT_EQ(GetNICScanPeriod(), scan);
    EXPECT_EQ(RandomNumber(), 7);
    EXPECT_FALSE(GetNICModelFactory());
    EXPECT_FALSE(GetSupplicantFactory());
    EXPECT_FALSE(GetWaitCursorHook());
    SetRandomSource({});
    CNICList::ClearRegisteredNICs();
}

}  // namespace
