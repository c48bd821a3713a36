// Fault injection as SQLite tests itself: every write an operation makes is made to fail in turn
// (the k-th one, for every k until the operation runs through), with and without SQLite giving up
// the whole transaction. Each failed run must answer FALSE and leave both hives exactly as they
// were.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "config/nic_profile_manager.h"
#include "config/registry.h"
#include "config/registry_text.h"
#include "platform/registry_api.h"
#include "tests/platform/hive_test_util.h"

namespace {

constexpr const char* kProfilePath = "\\Software\\Lu-Mo, Inc.\\netpanel\\{FAULT}";
constexpr const char* kProfileKey = "\\Software\\Lu-Mo, Inc.\\netpanel\\{FAULT}\\Profiles\\0000";

class FaultStore : public CNICProfileManager {
  public:
    int ProfileNICType() override { return 5; }
    void Put(const CNICProfile& profile) { m_aProfiles.push_back(profile); }
    void Clear() { m_aProfiles.clear(); }
};

// A profile that writes every part: own values, WEP keys, a fixed IP setting and WPA.
CNICProfile FullProfile(const std::string& name) {
    CNICProfile profile(5);
    profile.m_strProfileName = name;
    profile.m_strSSID = name + "-net";
    profile.m_nNetworkMode = 0;
    profile.m_ucChannel = 6;
    profile.m_bUsePrivacy = TRUE;
    profile.SetKey(0, FALSE, "0102030405");
    profile.SetKey(1, TRUE, "abcde");
    profile.m_bIPSettingEnabled = TRUE;
    profile.m_bDHCP = FALSE;
    profile.m_aIPAndMask = {{0x0A000002u, 0xFFFFFF00u}};
    profile.m_aGateway = {0x0A000001u};
    profile.m_aDNS = {0x0A000001u, 0x08080808u};
    profile.SetWPAEnabled(TRUE);
    profile.SetKeyMethod(kKeyMethodPSK);
    profile.SetPSKPassphrase("a passphrase of some length");
    return profile;
}

// Runs the operation that prepare sets up, once for every write it makes, the k-th write failing.
// prepare runs on fresh hives and returns the operation; what the operation holds lives until the
// hives have been compared.
void ForEveryWrite(const std::function<std::function<bool()>()>& prepare) {
    for (bool cancels : {false, true}) {
        int k = 1;
        for (;; ++k) {
            ASSERT_LT(k, 10000) << "the operation never ran through";
            UseMemoryHives();
            std::function<bool()> operation = prepare();
            const std::string machine = DumpHive(HKEY_LOCAL_MACHINE);
            const std::string user = DumpHive(HKEY_CURRENT_USER);
            SetHiveWriteFault(k, cancels);
            const bool ok = operation();
            const bool fired = HiveWriteFaultFired();
            SetHiveWriteFault(0);
            if (!fired) {
                EXPECT_TRUE(ok) << "without a fault";
                break;
            }
            EXPECT_FALSE(ok) << "write " << k << (cancels ? ", transaction cancelled" : "");
            EXPECT_EQ(DumpHive(HKEY_LOCAL_MACHINE), machine) << "write " << k;
            EXPECT_EQ(DumpHive(HKEY_CURRENT_USER), user) << "write " << k;
            if (::testing::Test::HasFailure())
                return;
        }
        EXPECT_GT(k, 3) << "the faults reached too few writes";
    }
}

TEST(StorageFault, ProfileSave) {
    ForEveryWrite([] {
        CNICProfile old = FullProfile("old");
        old.m_bUsePrivacy = FALSE;
        EXPECT_TRUE(old.Save(kProfileKey));
        return [] {
            CNICProfile profile = FullProfile("new");
            return profile.Save(kProfileKey) != FALSE;
        };
    });
}

TEST(StorageFault, SaveProfilesKeepsTheOldListWhole) {
    ForEveryWrite([] {
        auto store = std::make_shared<FaultStore>();
        store->SetProfilePath(kProfilePath);
        for (const char* name : {"a", "b", "c"})
            store->Put(FullProfile(name));
        EXPECT_TRUE(store->SaveProfiles(FALSE));
        store->Clear();
        for (const char* name : {"w", "x", "y", "z"})
            store->Put(FullProfile(name));
        return [store] { return store->SaveProfiles(FALSE) != FALSE; };
    });
}

TEST(StorageFault, SaveProfileKeepsTheOldStateInMemoryToo) {
    ForEveryWrite([] {
        auto store = std::make_shared<FaultStore>();
        store->SetProfilePath(kProfilePath);
        store->Put(FullProfile("a"));
        store->Put(FullProfile("b"));
        EXPECT_TRUE(store->SaveProfiles(FALSE));
        return [store] {
            CNICProfile fresh = FullProfile("fresh");
            const int index = store->SaveProfile(fresh, -1);
            if (index < 0) {
                EXPECT_EQ(store->GetProfileCount(), 2);
                EXPECT_EQ(store->GetProfile(0).m_strProfileName, "a");
                EXPECT_EQ(store->GetSelectedIndex(), -1);
            }
            return index == 0;
        };
    });
}

TEST(StorageFault, AFreshStoreSavesItsFirstProfile) {
    UseMemoryHives();
    {
        FaultStore store;
        store.SetProfilePath(kProfilePath);
        CNICProfile first = FullProfile("first");
        EXPECT_EQ(store.SaveProfile(first, -1), 0);
    }
    FaultStore reloaded;
    reloaded.SetProfilePath(kProfilePath);
    ASSERT_EQ(reloaded.GetProfileCount(), 1);
    EXPECT_EQ(reloaded.GetProfile(0).m_strProfileName, "first");
}

// Both hives change; the last writes are the two commits, so the loop also fails the second
// commit after the first hive has committed, which must be undone.
TEST(StorageFault, ImportIntoBothHivesLandsWholeOrNotAtAll) {
    ForEveryWrite([] {
        EXPECT_TRUE(ImportRegistryText("REGEDIT4\r\n\r\n"
                                       "[HKEY_LOCAL_MACHINE\\Software\\Keep]\r\n"
                                       "\"Old\"=\"machine\"\r\n\r\n"
                                       "[HKEY_LOCAL_MACHINE\\Software\\Gone\\Deep]\r\n"
                                       "\"Leaf\"=dword:00000001\r\n\r\n"
                                       "[HKEY_CURRENT_USER\\Software\\Keep]\r\n"
                                       "\"Old\"=\"user\"\r\n")
                        .ok);
        return [] {
            return ImportRegistryText(
                       "Windows Registry Editor Version 5.00\r\n\r\n"
                       "[HKEY_LOCAL_MACHINE\\Software\\Keep]\r\n"
                       "\"Old\"=\"changed\"\r\n"
                       "\"New\"=hex:01,02,03\r\n\r\n"
                       "[-HKEY_LOCAL_MACHINE\\Software\\Gone]\r\n\r\n"
                       "[HKEY_CURRENT_USER\\Software\\Keep]\r\n"
                       "\"Old\"=-\r\n"
                       "\"Added\"=dword:00000010\r\n\r\n"
                       "[HKEY_CURRENT_USER\\Software\\Added\\Sub]\r\n"
                       "\"X\"=\"y\"\r\n")
                .ok;
        };
    });
}

TEST(StorageFault, ASecondCommitFailureUndoesTheFirstHive) {
    // Counted without a fault: the last write of the group is the second commit.
    auto import = [] {
        return ImportRegistryText(
                   "REGEDIT4\r\n\r\n"
                   "[HKEY_LOCAL_MACHINE\\Software\\A]\r\n\"V\"=\"1\"\r\n\r\n"
                   "[HKEY_CURRENT_USER\\Software\\B]\r\n\"V\"=\"2\"\r\n")
            .ok;
    };
    int writes = 0;
    for (int k = 1; k < 100; ++k) {
        UseMemoryHives();
        SetHiveWriteFault(k);
        import();
        const bool fired = HiveWriteFaultFired();
        SetHiveWriteFault(0);
        if (!fired) {
            writes = k - 1;
            break;
        }
    }
    ASSERT_GT(writes, 2);
    UseMemoryHives();
    SetHiveWriteFault(writes);
    EXPECT_FALSE(import());
    ASSERT_TRUE(HiveWriteFaultFired());
    SetHiveWriteFault(0);
    CRegistry reg;
    EXPECT_FALSE(reg.KeyExists("\\Software\\A"));
    reg.SetRootKey(HKEY_CURRENT_USER);
    EXPECT_FALSE(reg.KeyExists("\\Software\\B"));
}

TEST(StorageFault, ACancelledTransactionTakesNoLaterWrite) {
    UseMemoryHives();
    HiveTransaction transaction;
    CRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Scope", TRUE));
    SetHiveWriteFault(1, true);
    EXPECT_FALSE(reg.SetDWORD("First", 1));
    SetHiveWriteFault(0);
    // SQLite gave up the transaction: a later write must not land on its own.
    EXPECT_FALSE(reg.SetDWORD("Second", 2));
    EXPECT_FALSE(transaction.Commit());
    CRegistry check;
    EXPECT_FALSE(check.KeyExists("\\Software\\Scope"));
}

TEST(StorageFault, AFailedWriteFailsItsScopeEvenUnchecked) {
    UseMemoryHives();
    {
        HiveTransaction transaction;
        CRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\Software\\Scope", TRUE));
        reg.SetDWORD("Before", 1);
        SetHiveWriteFault(1);
        reg.SetDWORD("Fails", 2);  // result ignored, as careless callers do
        SetHiveWriteFault(0);
        reg.SetDWORD("After", 3);
        EXPECT_FALSE(transaction.Commit());
    }
    CRegistry check;
    EXPECT_FALSE(check.KeyExists("\\Software\\Scope"));
    // Deleting what is not there is no failure.
    HiveTransaction transaction;
    CRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Other", TRUE));
    EXPECT_FALSE(reg.DeleteValue("Missing"));
    EXPECT_TRUE(transaction.Commit());
}

}  // namespace
