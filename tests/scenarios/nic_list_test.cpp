// The adapter list against the simulated machine, on the virtual clock: model selection,
// enumeration on each family, refresh with new and vanished adapters, the current adapter and its
// notifications, the adapter menu, and the model factory.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "adapter/model_catalogue.h"
#include "adapter/nic.h"
#include "adapter/nic_factory.h"
#include "adapter/nic_list.h"
#include "adapter/process_state_scope.h"
#include "config/registry.h"
#include "models/ka410/nic_ka410.h"
#include "models/model_factory.h"
#include "platform/os_version.h"
#include "platform/registry_api.h"
#include "platform/service_control.h"
#include "platform/trace.h"
#include "tests/support/nic_fixture.h"

namespace {

// One access point for the "networks" list of Build, so that each present adapter has something to
// scan and report.
constexpr char kOffice[] =
    R"({"ssid": "Office", "bssid": "00:0F:66:00:00:01", "channel": 6, "rssi": -50})";
// Matching id of the generic test adapters; registered with code 3 so the test model serves them.
constexpr char kTestMatchingId[] = "pci\\ven_7777&dev_0001";

// A selection sends these six codes back to back in this order. RefreshSequences and
// ExpectSelection both match against this order.
const std::vector<DWORD> kRefreshSequence{kNICEventStatic,     kNICEventDynamic,
                                          kNICEventThroughput, kNICEventBSSList,
                                          kNICEventWZCControl, kNICEventProfileMarks};

// Each test starts with an empty registration table. The model factory builds a CNICTestModel for
// kNICModelRM415B and the real class for every other code, and kTestMatchingId is routed to that
// code. So TEST-100 cards carrying that id get the test model.
class NICListTest : public NICFixture {
  protected:
    void SetUp() override {
        NICFixture::SetUp();
        // Registrations are static on CNICList and outlive any list object. Clearing them keeps
        // entries made by an earlier test from deciding this test's models.
        CNICList::ClearRegisteredNICs();
        // The real models, and the test model for code 3 (a model whose class is not built yet).
        SetNICModelFactory([](int type) -> std::unique_ptr<CNIC> {
            // Only this code is diverted. CreateModelAdapter returns null for codes that are not
            // managed, and those adapters get no object.
            if (type == kNICModelRM415B)
                return std::make_unique<CNICTestModel>(type);
            return CreateModelAdapter(type);
        });
        // Lookup ignores case, so a card whose MatchingDeviceId is written in upper case still
        // resolves to the test model.
        CNICList::RegisterNIC(kTestMatchingId, kNICModelRM415B);
    }

    // The list goes away first, while the listener window and machine it was started against are
    // still in place.
    void TearDown() override {
        list_.reset();
        NICFixture::TearDown();
    }

    // EXPECT rather than ASSERT, so a failed start still hands back the list and the caller's own
    // checks report what went wrong.
    CNICList& Start() {
        list_ = std::make_unique<CNICList>();
        EXPECT_TRUE(list_->Start(listener_->GetSafeHwnd()));
        return *list_;
    }

    // The registry key of each listed adapter, in list order. This is how tests check the sort.
    std::vector<std::string> Keys() const {
        std::vector<std::string> keys;
        for (int i = 0; i < list_->GetCount(); ++i)
            keys.push_back(list_->GetAt(i)->GetRegistryKey());
        return keys;
    }

    // How often the six refresh events arrived back to back, in their order.
    int RefreshSequences() const {
        // Slides a window of six over events_ and counts each start where all six codes match. For
        // example, [Static, Dynamic, Throughput, BSSList, WZCControl, ProfileMarks, AdapterList]
        // counts 1. Writing the bound as i + 6 <= size avoids the unsigned underflow of size - 6,
        // so fewer than six events simply gives 0.
        int n = 0;
        for (std::size_t i = 0; i + kRefreshSequence.size() <= events_.size(); ++i) {
            bool match = true;
            for (std::size_t j = 0; j < kRefreshSequence.size() && match; ++j)
                match = events_[i + j].code == kRefreshSequence[j];
            n += match ? 1 : 0;
        }
        return n;
    }

    // What a selection sends: the new current adapter's pending events in bit order (each once),
    // then the six refresh events, then `after`.
    void ExpectSelection(const std::vector<DWORD>& after) const {
        // Reduces the captured events to their codes so the tail and the pending part can be
        // compared as plain vectors.
        std::vector<DWORD> codes;
        for (const Event& e : events_)
            codes.push_back(e.code);
        std::vector<DWORD> expected = kRefreshSequence;
        expected.insert(expected.end(), after.begin(), after.end());
        // Returns before split is computed. With fewer codes than expected, split would point
        // before begin.
        ASSERT_GE(codes.size(), expected.size());
        // The iterator difference type is signed, hence the cast. Everything from split on must
        // equal the refresh six plus `after`, and everything before it is the pending part.
        const auto split = codes.end() - static_cast<std::ptrdiff_t>(expected.size());
        EXPECT_EQ(std::vector<DWORD>(split, codes.end()), expected);
        std::vector<DWORD> pending(codes.begin(), split);
        // adjacent_find with greater_equal stops at the first pair where a >= b. Finding none
        // means the pending codes strictly rise. For example, [a, b] with a < b passes, while [b,
        // a] or [a, a] fails, which catches both wrong order and a repeated code.
        EXPECT_TRUE(std::adjacent_find(pending.begin(), pending.end(), std::greater_equal<>()) ==
                    pending.end());
    }

    // Owned by the fixture so TearDown can destroy it. Tests that loop reset it themselves before
    // rebuilding the machine.
    std::unique_ptr<CNICList> list_;
};

// ---- Model selection ----

struct ModelCase {
    // Becomes the generated test name through the lambda passed to INSTANTIATE_TEST_SUITE_P, so it
    // must be unique and a valid identifier.
    const char* name;
    // A family name resolved by PlatformVersionFromName.
    const char* os;
    const char* wlanIOC;           // null: value absent
    const char* matchingId;        // null: value absent
    const char* netCfgInstanceId;  // null: value absent
    // The code GetModelType must return for the key written from the other fields.
    int expected;
};

// Every case gets fresh in-memory hives, and the registrations and platform version are put back
// afterwards. Cases therefore cannot see each other's keys or table entries.
class NICListModelType : public ::testing::TestWithParam<ModelCase> {
  protected:
    // Fresh hives; registrations and the platform version put back after the test.
    ProcessStateScope state_{PlatformStateScope::Hives::kFreshMemory};
};

TEST_P(NICListModelType, SelectsTheModelCode) {
    const ModelCase& c = GetParam();
    SetMachinePlatformVersion(*PlatformVersionFromName(c.os));
    // Comes after the version change so GetModelType judges by this case's family. The instance id
    // rule differs between 2000/XP and the rest.
    ResetOSFamilyCache();
    // The RegisteredIdWins and RegisteredUnmanaged cases rely on these two entries. Their spelling
    // differs in case from the values the cases write.
    CNICList::RegisterNIC("PCI\\VEN_1111&DEV_2222", kNICModelRM470);
    CNICList::RegisterNIC(kNICUnmanagedMatchingId, kNICModelPT560);

    // GetModelType takes the path without a leading backslash, while OpenKey below is given "\\" +
    // key. TRUE there creates the key.
    const std::string key = "System\\Test\\Adapter";
    CRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("\\" + key, TRUE));
    // A null field leaves the value unwritten, whereas an empty string writes an empty value. The
    // Empty... cases show both count as missing.
    if (c.wlanIOC != nullptr)
        reg.SetString("WlanIOC", c.wlanIOC);
    if (c.matchingId != nullptr)
        reg.SetString("MatchingDeviceId", c.matchingId);
    if (c.netCfgInstanceId != nullptr)
        reg.SetString("NetCfgInstanceId", c.netCfgInstanceId);
    reg.Close();
    EXPECT_EQ(CNICList::GetModelType(key), c.expected);
}

// Any well-formed instance id. Only whether the value is present and non-empty matters to these
// cases.
constexpr char kGuid[] = "{11111111-2222-3333-4444-555555555555}";
// Not in the table registered above, so for every case using it the WlanIOC string decides the
// model.
constexpr char kId[] = "pci\\ven_1a2e&dev_0001";

// Reading the table: the string match ignores case ("rm-470", "Rm-845"), a bare "1" means the
// serial model, "RM-415B" is not taken for a shorter name, and "KA-4100" is not taken for
// "KA-410".
INSTANTIATE_TEST_SUITE_P(
    Cases, NICListModelType,
    ::testing::Values(
        ModelCase{"CaseOfModelStringIgnored", "xp", "rm-470", kId, kGuid, kNICModelRM470},
        ModelCase{"SerialDigit", "xp", "1", kId, kGuid, kNICModelRMSerial},
        ModelCase{"SerialName", "2000", "Rm-845", kId, kGuid, kNICModelRMSerial},
        ModelCase{"RM415BIsNotRM410", "xp", "RM-415B", kId, kGuid, kNICModelRM415B},
        ModelCase{"KA410", "xp", "KA-410", kId, kGuid, kNICModelKA410},
        ModelCase{"PT560", "xp", "PT-560", kId, kGuid, kNICModelPT560},
        ModelCase{"PT870", "98", "pt-870", kId, nullptr, kNICModelPT870},
        ModelCase{"UnknownString", "xp", "KA-4100", kId, kGuid, kNICModelNoMatch},
        ModelCase{"NoModelString", "xp", nullptr, kId, kGuid, kNICModelNoMatch},
        // A registered identity wins over the model string, whatever the case of either.
        ModelCase{"RegisteredIdWins", "xp", "KA-410", "pci\\ven_1111&dev_2222", kGuid,
                  kNICModelRM470},
        ModelCase{"RegisteredUnmanaged", "xp", "PT-510",
                  "PCI\\VEN_104C&DEV_9066&SUBSYS_9066104C&REV_00", kGuid, kNICModelPT560},
        // 2000/XP needs "NetCfgInstanceId"; the other families do not look at it.
        ModelCase{"NoInstanceIdOnXP", "xp", "KA-410", kId, nullptr, kNICModelIncomplete},
        ModelCase{"EmptyInstanceIdOn2000", "2000", "KA-410", kId, "", kNICModelIncomplete},
        ModelCase{"NoInstanceIdOn98", "98", "KA-410", kId, nullptr, kNICModelKA410},
        ModelCase{"NoInstanceIdOnNT4", "nt4", "KA-410", kId, nullptr, kNICModelKA410},
        ModelCase{"NoMatchingId", "xp", "KA-410", nullptr, kGuid, kNICModelIncomplete},
        ModelCase{"EmptyMatchingIdOn98", "98", "KA-410", "", nullptr, kNICModelIncomplete}),
    [](const ::testing::TestParamInfo<ModelCase>& info) { return std::string(info.param.name); });

// A key that cannot be opened, and the empty path, both give kNICModelIncomplete rather than
// kNICModelNoMatch.
TEST(NICListModelTypeKey, MissingKeyIsIncomplete) {
    UseMemoryHives();
    EXPECT_EQ(CNICList::GetModelType("System\\Nowhere"), kNICModelIncomplete);
    EXPECT_EQ(CNICList::GetModelType(""), kNICModelIncomplete);
}

// A null id is refused, and an unknown id is reported as -1. Registering an id again under any
// case replaces that entry in place: the table keeps two entries, "PCI\\A" stays at index 0 with
// the new code 5 and the new spelling, and the texts from the first call are not kept.
TEST(NICListRegistration, UpdatesByCaseInsensitiveId) {
    CNICList::ClearRegisteredNICs();
    EXPECT_FALSE(CNICList::RegisterNIC(nullptr, 7));
    EXPECT_EQ(CNICList::FindNIC("pci\\a"), -1);
    EXPECT_TRUE(CNICList::RegisterNIC("pci\\a", 7, "one", nullptr));
    EXPECT_TRUE(CNICList::RegisterNIC("pci\\b", 3));
    EXPECT_TRUE(CNICList::RegisterNIC("PCI\\A", 5));
    EXPECT_EQ(CNICList::FindNIC("Pci\\A"), 0);
    EXPECT_EQ(CNICList::FindNIC("pci\\b"), 1);
    const std::vector<NICEnumerateInfo> table = CNICList::GetRegisteredNICs();
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].nModelType, 5);
    EXPECT_EQ(table[0].strMatchingId, "PCI\\A");
    EXPECT_EQ(table[0].strText1, "");  // the texts are replaced with the record
    // The table is static, so it is emptied again for whatever test runs next.
    CNICList::ClearRegisteredNICs();
}

// For codes 0 to 9, CreateModelAdapter must return an object reporting the same code exactly when
// FindNICModel knows the code as a managed model, and null otherwise.
TEST(NICModelFactory, BuildsEveryExistingModelClass) {
    for (int type = 0; type <= 9; ++type) {
        std::unique_ptr<CNIC> nic = CreateModelAdapter(type);
        const NICModelInfo* info = FindNICModel(type);
        if (info != nullptr && info->managed) {
            ASSERT_NE(nic, nullptr) << type;
            EXPECT_EQ(nic->GetModelType(), type);
        } else if (FindNICModel(type) != nullptr && FindNICModel(type)->managed) {
            ASSERT_NE(nic, nullptr) << type;
            EXPECT_EQ(nic->GetModelType(), type);
        } else {
            EXPECT_EQ(nic, nullptr) << type;
        }
    }
    // With an empty factory installed, CreateNICForModelType gives null even for a managed code.
    // InstallModelFactory puts the real models back, and the test ends with the factory empty
    // again.
    SetNICModelFactory({});
    EXPECT_EQ(CreateNICForModelType(kNICModelKA410), nullptr);
    InstallModelFactory();
    EXPECT_NE(CreateNICForModelType(kNICModelKA410), nullptr);
    SetNICModelFactory({});
}

// ---- Enumeration ----

TEST_F(NICListTest, EnumeratesEveryAdapterKeyOfEachFamily) {
    // Each pass rebuilds everything: transport, machine, hives and the cached family. This keeps
    // one family's keys from surviving into the next family.
    for (const char* os : {"95", "98", "me", "2000", "xp", "nt4"}) {
        SCOPED_TRACE(os);
        W32N_ResetTransport();
        machine_.reset();
        UseMemoryHives();
        ResetOSFamilyCache();
        // The second adapter is not a wireless one: enumeration lists it all the same.
        Build(std::string(R"({"os": ")") + os + R"(", "adapters": [
                  {"model": "KA-410", "service_name": "KA4101"},
                  {"model": "NE2000", "service_name": "NE20002"}]})");
        // Pre-filled to show that enumeration replaces the vector's contents rather than appending
        // to it.
        std::vector<std::string> keys{"stale"};
        ASSERT_TRUE(CNICList::EnumerateAdapterKeys(keys));
        EXPECT_EQ(keys,
                  (std::vector<std::string>{machine_->RegistryKey(0), machine_->RegistryKey(1)}));
        // Only the KA-410 becomes an adapter object, under the key enumeration found.
        Start();
        ASSERT_EQ(list_->GetCount(), 1);
        EXPECT_EQ(list_->GetAt(0)->GetRegistryKey(), machine_->RegistryKey(0));
        EXPECT_EQ(list_->GetAt(0)->GetModelType(), kNICModelKA410);
        EXPECT_TRUE(list_->GetAt(0)->IsActive());
        // The list must go before the next pass destroys the machine it was started on.
        list_.reset();
    }
}

// Entry 7 has no ServiceName and entry 8 an empty one, so neither yields a key. Entry 9 yields
// Services\Other\Parameters although no simulated adapter stands behind it. The key is built from
// the service name alone.
TEST_F(NICListTest, NT4CardsWithoutServiceNameAreSkipped) {
    Build(R"({"os": "nt4", "adapters": [{"model": "KA-410", "service_name": "KA4101"}],
              "registry": {"HKLM": {
                "Software\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards\\7": {"Title": "x"},
                "Software\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards\\8":
                    {"ServiceName": ""},
                "Software\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards\\9":
                    {"ServiceName": "Other"}}}})");
    std::vector<std::string> keys;
    ASSERT_TRUE(CNICList::EnumerateAdapterKeys(keys));
    EXPECT_EQ(keys,
              (std::vector<std::string>{"SYSTEM\\CurrentControlSet\\Services\\KA4101\\Parameters",
                                        "SYSTEM\\CurrentControlSet\\Services\\Other\\Parameters"}));
    EXPECT_EQ(keys[0], machine_->RegistryKey(0));
}

// Without Build the hives hold no adapter base key. Enumeration fails and still leaves the vector
// empty.
TEST_F(NICListTest, EnumerationFailsWithoutTheBaseKey) {
    SetMachinePlatformVersion(*PlatformVersionFromName("xp"));
    ResetOSFamilyCache();
    std::vector<std::string> keys{"stale"};
    EXPECT_FALSE(CNICList::EnumerateAdapterKeys(keys));
    EXPECT_TRUE(keys.empty());
}

// ---- Refresh and the current adapter ----

TEST_F(NICListTest, OnlyTheAnsweringNewAdapterBecomesCurrent) {
    // The absent first card still has its key, so it is listed but inactive. The current adapter
    // is the answering one at index 1, and only the current adapter has notifications enabled.
    Build(R"({"os": "xp", "adapters": [{"model": "KA-410", "present": false},
                                        {"model": "KA-410"}],
              "networks": [)" +
          std::string(kOffice) + "]}");
    Start();
    ASSERT_EQ(list_->GetCount(), 2);
    EXPECT_FALSE(list_->GetAt(0)->IsActive());
    EXPECT_TRUE(list_->GetAt(1)->IsActive());
    EXPECT_EQ(list_->GetCurrentIndex(), 1);
    EXPECT_EQ(list_->GetCurrent(), list_->GetAt(1));
    EXPECT_TRUE(list_->GetAt(1)->IsNotifyEnabled());
    EXPECT_FALSE(list_->GetAt(0)->IsNotifyEnabled());

    // The second adapter's pending events, the refresh events once, the list change once.
    ExpectSelection({kNICEventAdapterList});
    EXPECT_EQ(Count(kNICEventAdapterList), 1);

    // Later refreshes with nothing new announce nothing.
    events_.clear();
    // 4100 ms of virtual time with no change in keys or answers. No selection happens, so the
    // refresh six are not sent again either.
    Run(4100);
    EXPECT_EQ(Count(kNICEventAdapterList), 0);
    EXPECT_EQ(RefreshSequences(), 0);
    EXPECT_EQ(list_->GetCurrentIndex(), 1);
}

// Run(5000) carries the clock past the unplug at 3000 ms, and Run(6000) carries it past the plug
// at 9000 ms.
TEST_F(NICListTest, UnpluggedCurrentAdapterStaysCurrent) {
    Build(R"({"os": "xp", "adapters": [{"model": "KA-410"}],
              "networks": [)" +
          std::string(kOffice) + R"(],
              "timeline": [{"at_ms": 3000, "unplug": 0}, {"at_ms": 9000, "plug": 0}]})");
    Start();
    CNIC* nic = list_->GetCurrent();
    ASSERT_EQ(nic, list_->GetAt(0));
    events_.clear();
    Run(5000);
    // Its key is still there: the adapter stays in the list, current and inactive.
    EXPECT_FALSE(nic->IsActive());
    EXPECT_EQ(list_->GetCurrent(), nic);
    EXPECT_EQ(list_->GetCount(), 1);
    EXPECT_EQ(Count(kNICEventAdapterList), 0);
    // Notifications stay enabled on it while it is current, so its changes keep reaching the
    // listener.
    EXPECT_GE(Count(kNICEventDynamic), 1);  // its own events still reach the UI
    Run(6000);
    EXPECT_TRUE(nic->IsActive());
    EXPECT_EQ(list_->GetCurrent(), nic);
}

// The clock reaches 1000 ms, then the key is deleted. After Run(2000) the clock is at 3000 ms, and
// Run(8000) takes it to 11000 ms, past the plug of the second card at 9000 ms.
TEST_F(NICListTest, VanishedCurrentAdapterLeavesNoneUntilAnActiveOneIsFound) {
    Build(R"({"os": "xp", "adapters": [{"model": "KA-410"}, {"model": "KA-410", "present": false}],
              "networks": [)" +
          std::string(kOffice) + R"(],
              "timeline": [{"at_ms": 9000, "plug": 1}]})");
    Start();
    ASSERT_EQ(list_->GetCurrentIndex(), 0);
    const std::string gone = machine_->RegistryKey(0);
    Run(1000);

    // The adapter's key disappears (the device was uninstalled).
    CRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.DeleteKey("\\" + gone));
    events_.clear();
    Run(2000);  // one refresh
    ASSERT_EQ(list_->GetCount(), 1);
    EXPECT_EQ(list_->GetAt(0)->GetRegistryKey(), machine_->RegistryKey(1));
    EXPECT_FALSE(list_->HasCurrent());
    // With no current adapter, the index equals the count (1 here), not -1. GetCurrent then falls
    // back to the default adapter.
    EXPECT_EQ(list_->GetCurrentIndex(), 1);  // the count: none is current
    CNIC* fallback = list_->GetCurrent();
    EXPECT_EQ(fallback, CNICList::GetDefaultAdapter());
    EXPECT_FALSE(fallback->IsActive());
    EXPECT_EQ(Count(kNICEventAdapterList), 1);
    EXPECT_EQ(RefreshSequences(), 1);
    std::vector<DWORD> tail;
    // The last seven codes: the refresh six sent for the lost selection, then one list change.
    for (std::size_t i = events_.size() - 7; i < events_.size(); ++i)
        tail.push_back(events_[i].code);
    std::vector<DWORD> expected = kRefreshSequence;
    expected.push_back(kNICEventAdapterList);
    EXPECT_EQ(tail, expected);

    // The remaining adapter answers once plugged; the next refresh makes it current.
    Run(8000);
    EXPECT_TRUE(list_->GetAt(0)->IsActive());
    EXPECT_EQ(list_->GetCurrentIndex(), 0);
    EXPECT_TRUE(list_->GetAt(0)->IsNotifyEnabled());
}

// A Windows 98 family machine with one test-model card at instance 0003. The card added below at
// 0001 sorts before it.
TEST_F(NICListTest, AdapterAddedLaterIsAttachedAndSortedIn) {
    Build(R"({"os": "98", "adapters": [{"model": "TEST-100", "instance": "0003",
                                         "matching_id": "pci\\ven_7777&dev_0001"}],
              "networks": [)" +
          std::string(kOffice) + "]}");
    Start();
    ASSERT_EQ(list_->GetCount(), 1);
    ASSERT_EQ(list_->GetCurrentIndex(), 0);
    // A second card appears in the registry with a smaller instance number.
    CRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    const std::string key = std::string(kNICClassKey9x) + "\\0001";
    ASSERT_TRUE(reg.OpenKey("\\" + key, TRUE));
    reg.SetString("WlanIOC", "TEST-100");
    // Upper case on purpose: the registration is lower case and still matches.
    reg.SetString("MatchingDeviceId", "PCI\\VEN_7777&DEV_0001");
    reg.Close();
    events_.clear();
    Run(2000);
    ASSERT_EQ(list_->GetCount(), 2);
    EXPECT_EQ(Keys(), (std::vector<std::string>{key, machine_->RegistryKey(0)}));
    // The same object is current, but its index moves from 0 to 1 because the new key sorts first.
    // No selection takes place, so no refresh sequence is sent.
    EXPECT_EQ(list_->GetCurrentIndex(), 1);  // the current adapter stays current
    EXPECT_EQ(Count(kNICEventAdapterList), 1);
    EXPECT_EQ(RefreshSequences(), 0);
}

TEST_F(NICListTest, KeysDifferingInCaseSortByByteValue) {
    // Two cards name the same service in different case, a third and fourth differ from each
    // other in the case of their first letter: byte order puts upper case first.
    Build(R"({"os": "nt4", "adapters": [
                {"model": "KA-410", "service_name": "wlan1"},
                {"model": "KA-410", "service_name": "alpha2"},
                {"model": "KA-410", "service_name": "Beta3"}],
              "registry": {"HKLM": {
                "Software\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards\\9":
                    {"ServiceName": "WLAN1"}}}})");
    Start();
    const std::string services = "SYSTEM\\CurrentControlSet\\Services\\";
    // ASCII order gives 'B' < 'W' < 'a' < 'w'. Keys equal when case is ignored stay two separate
    // entries.
    EXPECT_EQ(Keys(), (std::vector<std::string>{
                          services + "Beta3\\Parameters", services + "WLAN1\\Parameters",
                          services + "alpha2\\Parameters", services + "wlan1\\Parameters"}));
    // Stable over refreshes: every key is matched exactly, nothing is re-created.
    CNIC* first = list_->GetAt(0);
    events_.clear();
    Run(4100);
    EXPECT_EQ(list_->GetAt(0), first);
    EXPECT_EQ(Count(kNICEventAdapterList), 0);
}

TEST_F(NICListTest, UnmanagedAndIncompleteAdaptersGetNoObject) {
    // PT-560 and PT-870 have no managed class. The third card's id is registered below as PT-560
    // and so wins over its "KA-410" string. Key 0009 lacks NetCfgInstanceId. Only the last card
    // gets an object.
    Build(R"({"os": "xp", "adapters": [{"model": "PT-560"}, {"model": "PT-870"},
                                        {"model": "KA-410", "matching_id": "pci\\ven_9999"},
                                        {"model": "KA-410"}],
              "registry": {"HKLM": {
                "System\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\0009":
                    {"WlanIOC": "KA-410", "MatchingDeviceId": "pci\\ven_1a2e"}}}})");
    // These registrations come before Start because models are decided when adapters are attached.
    CNICList::RegisterNIC(kNICUnmanagedMatchingId, kNICModelPT560);
    CNICList::RegisterNIC("PCI\\VEN_9999", kNICModelPT560);
    Start();
    EXPECT_EQ(Keys(), (std::vector<std::string>{machine_->RegistryKey(3)}));
    // The key without "NetCfgInstanceId" is code 1.
    EXPECT_EQ(CNICList::GetModelType(std::string(kNICClassKey2000) + "\\0009"),
              kNICModelIncomplete);
}

TEST_F(NICListTest, SelectMovesNotificationsAndDeliversPending) {
    Build(R"({"os": "xp", "adapters": [{"model": "KA-410"}, {"model": "KA-410"}],
              "networks": [)" +
          std::string(kOffice) + "]}");
    Start();
    ASSERT_EQ(list_->GetCurrentIndex(), 0);
    CNIC* other = list_->GetAt(1);
    // While notifications are off, the second adapter collects pending events instead of sending
    // them.
    Run(3000);
    EXPECT_NE(other->GetPendingEvents(), 0u);
    events_.clear();

    // The list holds two adapters, so only 0 and 1 are valid indexes.
    EXPECT_FALSE(list_->Select(2));
    EXPECT_FALSE(list_->Select(-1));
    EXPECT_TRUE(list_->Select(1));
    EXPECT_EQ(list_->GetCurrent(), other);
    EXPECT_FALSE(list_->GetAt(0)->IsNotifyEnabled());
    // Selection delivers the pending events and clears them.
    EXPECT_EQ(other->GetPendingEvents(), 0u);
    ASSERT_GT(events_.size(), kRefreshSequence.size());  // something was pending
    ExpectSelection({});

    // Selecting the current one again sends nothing.
    events_.clear();
    list_->SelectCurrent(other);
    EXPECT_TRUE(events_.empty());
    // An object not in the list selects none.
    CNICTestModel stranger;
    list_->SelectCurrent(&stranger);
    EXPECT_FALSE(list_->HasCurrent());
    EXPECT_FALSE(other->IsNotifyEnabled());
    EXPECT_EQ(RefreshSequences(), 1);
}

TEST_F(NICListTest, MenuFollowsTheListAndSelects) {
    Build(R"({"os": "xp", "adapters": [
                {"model": "KA-410", "description": "First Card"},
                {"model": "KA-410", "present": false},
                {"model": "TEST-100", "matching_id": "pci\\ven_7777&dev_0001",
                 "description": "Test Card"}],
              "networks": [)" +
          std::string(kOffice) + "]}");
    CNICList list;
    // A list that was never started has no menu. The first refresh builds it.
    EXPECT_EQ(list.ShowMenu(), nullptr);  // built by the first refresh
    list_ = std::make_unique<CNICList>();
    ASSERT_TRUE(list_->Start(listener_->GetSafeHwnd()));
    CRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    const std::string third = machine_->RegistryKey(2);

    const NICListMenu* menu = list_->ShowMenu();
    ASSERT_NE(menu, nullptr);
    const unsigned builds = menu->nBuilds;
    ASSERT_EQ(menu->items.size(), 3u);
    // Each item is the card's bracketed instance number followed by its description. Absent cards
    // are disabled, and only the current card is checked.
    EXPECT_EQ(menu->items[0].strText, "[0000] First Card");
    EXPECT_EQ(menu->items[2].strText, "[0002] Test Card");
    EXPECT_TRUE(menu->items[0].bEnabled);
    EXPECT_FALSE(menu->items[1].bEnabled);
    EXPECT_TRUE(menu->items[2].bEnabled);
    EXPECT_TRUE(menu->items[0].bChecked);
    EXPECT_FALSE(menu->items[2].bChecked);

    // A menu command through the window selects the item's adapter.
    SendMessage(list_->GetSafeHwnd(), WM_NIC_LIST_COMMAND, menu->items[2].nCommandId, 0);
    EXPECT_EQ(list_->GetCurrentIndex(), 2);
    menu = list_->ShowMenu();
    EXPECT_FALSE(menu->items[0].bChecked);
    EXPECT_TRUE(menu->items[2].bChecked);
    EXPECT_FALSE(list_->OnMenuCommand(12345));

    // Refreshes without changes keep the items; a vanished card rebuilds them.
    Run(2000);
    // nBuilds counts rebuilds. An unchanged refresh keeps it, and losing a card adds exactly one.
    EXPECT_EQ(list_->GetMenu()->nBuilds, builds);
    ASSERT_TRUE(reg.DeleteKey("\\" + machine_->RegistryKey(1)));
    Run(2000);
    menu = list_->ShowMenu();
    EXPECT_EQ(menu->nBuilds, builds + 1);
    ASSERT_EQ(menu->items.size(), 2u);
    // The bracketed number stays with the card, so item 1 still reads [0002]. It is not the item's
    // position.
    EXPECT_EQ(menu->items[1].strText, "[0002] Test Card");
    EXPECT_TRUE(menu->items[1].bChecked);
    // Items of cards without a description are named by their key.
    ASSERT_TRUE(reg.OpenKey("\\" + third, TRUE));
    ASSERT_TRUE(reg.DeleteValue("DriverDesc"));
    reg.Close();
    ASSERT_TRUE(reg.DeleteKey("\\" + machine_->RegistryKey(0)));
    Run(2000);
    menu = list_->ShowMenu();
    ASSERT_EQ(menu->items.size(), 1u);
    // Without DriverDesc, a fixed generic text follows the number.
    EXPECT_EQ(menu->items[0].strText, "[0002] Wireless network adapter");
}

// ---- Start, relay, policy ----

TEST_F(NICListTest, StartNeedsALiveWindow) {
    Build(R"({"os": "xp", "adapters": [{"model": "KA-410"}]})");
    CNICList list;
    // A null handle, and the handle of a window already destroyed, both make Start fail and leave
    // the list empty.
    EXPECT_FALSE(list.Start(0));
    MessageWindow gone([](UINT, WPARAM, LPARAM) { return LRESULT{0}; });
    ASSERT_TRUE(gone.Create(loop_.get()));
    const HWND handle = gone.GetSafeHwnd();
    gone.Destroy();
    EXPECT_FALSE(list.Start(handle));
    EXPECT_EQ(list.GetCount(), 0);
    // Before any successful start the index is -1, unlike the count returned when a started list
    // has no current adapter.
    EXPECT_EQ(list.GetCurrentIndex(), -1);
    // The default adapter answers for an empty list.
    ASSERT_NE(list.GetCurrent(), nullptr);
    EXPECT_EQ(list.GetCurrent(), CNICList::GetDefaultAdapter());
    EXPECT_FALSE(list.GetCurrent()->IsActive());
    // Out-of-range indexes give null rather than the default adapter.
    EXPECT_EQ(list.GetAt(0), nullptr);
}

TEST_F(NICListTest, DriverServiceRemovedOn2000AndXPOnly) {
    for (const char* os : {"98", "nt4", "2000", "xp"}) {
        SCOPED_TRACE(os);
        list_.reset();
        W32N_ResetTransport();
        machine_.reset();
        UseMemoryHives();
        ResetOSFamilyCache();
        Build(std::string(R"({"os": ")") + os +
              R"(", "services": {"PCANDIS5": {"installed": true, "state": "running"}}})");
        Start();
        SERVICE_STATUS status;
        const LONG result = CurrentServiceControl()->QueryServiceStatus("PCANDIS5", &status);
        // After Start, the service is gone on 2000 and XP and is still queryable on 98 and NT4.
        const bool ntNew = std::string(os) == "2000" || std::string(os) == "xp";
        EXPECT_EQ(result, ntNew ? ERROR_SERVICE_DOES_NOT_EXIST : NO_ERROR);
    }
}

TEST_F(NICListTest, RelaysAdapterEventsOnly) {
    Build(R"({"os": "xp"})");
    Start();
    std::vector<std::string> traces;
    SetTraceCapture([&](std::string_view text) { traces.emplace_back(text); });
    events_.clear();
    // Only WM_NIC_NOTIFY carrying kNICNotifyParam and an adapter event code is passed on. The
    // list's own list-change code, a code below kNICEventStatic and any other wParam are dropped,
    // each with one warning trace, which gives the three counted below.
    const HWND wnd = list_->GetSafeHwnd();
    SendMessage(wnd, WM_NIC_NOTIFY, kNICNotifyParam, kNICEventIPSetting);
    SendMessage(wnd, WM_NIC_NOTIFY, kNICNotifyParam, kNICEventRelayExtra);
    SendMessage(wnd, WM_NIC_NOTIFY, kNICNotifyParam, kNICEventAdapterList);  // the list's own
    SendMessage(wnd, WM_NIC_NOTIFY, kNICNotifyParam, kNICEventStatic - 1);
    SendMessage(wnd, WM_NIC_NOTIFY, 0x4344, kNICEventDynamic);
    // Capture is removed before the asserts, so the lambda never outlives the local vector it
    // writes to.
    SetTraceCapture({});
    ASSERT_EQ(events_.size(), 2u);
    EXPECT_EQ(events_[0].code, kNICEventIPSetting);
    EXPECT_EQ(events_[1].code, kNICEventRelayExtra);
    const auto warnings = std::count_if(traces.begin(), traces.end(), [](const std::string& t) {
        return t.find("unknown message. Is it from CNIC?") != std::string::npos;
    });
    EXPECT_EQ(warnings, 3);
}

TEST_F(NICListTest, ProfilePolicyGoesToNewAdaptersThenToTheCurrentOne) {
    Build(R"({"os": "xp", "adapters": [{"model": "KA-410"}, {"model": "KA-410"}]})");
    list_ = std::make_unique<CNICList>();
    // Set before Start, the policy goes to every adapter created. Set afterwards, it goes only to
    // the current adapter, so adapter 1 keeps 2.
    list_->SetProfilePolicy(2);
    ASSERT_TRUE(list_->Start(listener_->GetSafeHwnd()));
    ASSERT_EQ(list_->GetCount(), 2);
    EXPECT_EQ(list_->GetAt(0)->GetProfilePolicy(), 2);
    EXPECT_EQ(list_->GetAt(1)->GetProfilePolicy(), 2);
    ASSERT_EQ(list_->GetCurrentIndex(), 0);
    list_->SetProfilePolicy(1);
    EXPECT_EQ(list_->GetAt(0)->GetProfilePolicy(), 1);
    EXPECT_EQ(list_->GetAt(1)->GetProfilePolicy(), 2);
}

}  // namespace
