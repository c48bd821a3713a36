/*
 * Checks CNICProfileManager, which holds an ordered list of CNICProfile records in numbered
 * subkeys under a Profiles key, with "Selected Profile" and "ProfilePolicy" values beside them.
 * TestStore fixes the adapter hooks to the names "running" and "factory" and the NIC type to 4, so
 * a fallback to the adapter's profile can be recognised by name. The fixture prepares a hive, sets
 * the selection directly, and then builds a fresh store over it. The tests cover lookups and how
 * the selected index follows each move, delete and insert. A final crash test forks a child that
 * is killed part way through a save, and then checks that reloading gives either the whole old
 * list or the whole new one.
 */
#include "config/nic_profile_manager.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "config/registry.h"
#include "platform/registry_api.h"

namespace {

// kProfilesKey is kProfilePath with "\Profiles" appended, and the tests reach the stored list
// directly through it.
constexpr const char* kProfilePath = "\\Software\\Lu-Mo, Inc.\\netpanel\\{ADAPTER}";
constexpr const char* kProfilesKey = "\\Software\\Lu-Mo, Inc.\\netpanel\\{ADAPTER}\\Profiles";

// A store whose adapter runs the profile "running" and whose factory profile is "factory".
class TestStore : public CNICProfileManager {
  public:
    // A fixed name here lets tests see when GetCurrentProfile or GetSelectedProfile falls back to
    // the adapter hook.
    BOOL LoadCurrentProfile(CNICProfile* out) override {
        out->m_strProfileName = "running";
        return TRUE;
    }
    BOOL LoadDefaultProfile(CNICProfile* out) override {
        out->m_strProfileName = "factory";
        return TRUE;
    }
    int ProfileNICType() override { return 4; }
    // Fills the list without a save per entry.
    void Append(const std::string& name) {
        // Pushing onto m_aProfiles directly skips SaveProfile, so nothing is stored until
        // SaveProfiles runs.
        CNICProfile profile(4);
        profile.m_strProfileName = name;
        m_aProfiles.push_back(profile);
    }
};

// The defaults give an empty SSID and mode 1; tests that look up by mode and SSID pass both
// explicitly.
CNICProfile Named(const std::string& name, const std::string& ssid = "", int mode = 1) {
    CNICProfile profile(4);
    profile.m_strProfileName = name;
    profile.m_strSSID = ssid;
    profile.m_nNetworkMode = mode;
    return profile;
}

class ProfileStoreTest : public ::testing::Test {
  protected:
    void SetUp() override { UseMemoryHives(); }

    // A store over the hive holding profiles named by names, selected index selected.
    std::unique_ptr<TestStore> StoreWith(const std::vector<std::string>& names, int selected) {
        {
            CRegistry reg;
            reg.SetRootKey(HKEY_CURRENT_USER);
            // Deleting the key first keeps subkeys from an earlier call out of the new list.
            reg.DeleteKey(kProfilesKey);
            TestStore writer;
            writer.SetProfilePath(kProfilePath);
            for (const std::string& name : names)
                writer.Append(name);
            writer.SaveProfiles(FALSE);
        }
        // This runs after the writer's save, so the stored selection is the one asked for and
        // replaces any value the save wrote.
        SetSelected(selected);
        auto store = std::make_unique<TestStore>();
        store->SetProfilePath(kProfilePath);
        return store;
    }

    void SetSelected(int selected) {
        CRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(kProfilesKey, TRUE));
        reg.SetDWORD("Selected Profile", static_cast<DWORD>(selected));
    }

    // The loop stays below GetProfileCount, so GetProfile never reaches its append-on-empty path
    // here.
    static std::vector<std::string> Names(CNICProfileManager& store) {
        std::vector<std::string> names;
        for (int i = 0; i < store.GetProfileCount(); ++i)
            names.push_back(store.GetProfile(i).m_strProfileName);
        return names;
    }

    // If the Profiles key is missing, the result is an empty list.
    static CStringList StoredSubkeys() {
        CRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        CStringList names;
        if (reg.OpenKeyReadOnly(kProfilesKey))
            reg.GetSubKeyNames(names);
        return names;
    }
};

TEST_F(ProfileStoreTest, PathIsSetOnceAndLoadsAdapterProfiles) {
    TestStore store;
    // A store without a path refuses to save. The second SetProfilePath below is ignored, so the
    // path is set only once.
    EXPECT_FALSE(store.SaveProfiles(FALSE)) << "nothing is written before the path is set";
    store.SetProfilePath(kProfilePath);
    EXPECT_EQ(store.GetCurrentProfile().m_strProfileName, "running");
    EXPECT_EQ(store.GetDefaultProfile().m_strProfileName, "factory");
    store.SetProfilePath("\\Software\\Other");
    EXPECT_EQ(store.GetProfilePath(), kProfilePath);
}

TEST_F(ProfileStoreTest, GappedSubkeysAreRewrittenWithoutGaps) {
    // Subkeys 0000, 0002 and 0005 leave gaps. They load in that order, and SaveProfiles stores
    // them again as 0000 to 0002.
    for (const char* name : {"0000", "0002", "0005"}) {
        CNICProfile profile(4);
        profile.m_strProfileName = std::string("p") + name;
        ASSERT_TRUE(profile.Save(std::string(kProfilesKey) + "\\" + name));
    }
    TestStore store;
    store.SetProfilePath(kProfilePath);
    EXPECT_EQ(Names(store), (std::vector<std::string>{"p0000", "p0002", "p0005"}));
    ASSERT_TRUE(store.SaveProfiles(FALSE));
    EXPECT_EQ(StoredSubkeys(), (CStringList{"0000", "0001", "0002"}));
}

TEST_F(ProfileStoreTest, FindByNameOrByModeAndSSID) {
    // Both profiles have empty names, so SaveProfile with index -1 matches them by mode and SSID.
    // An unmatched profile goes in at the front, which puts the mode-0 entry saved second at index
    // 0.
    auto store = StoreWith({}, -1);
    store->SaveProfile(*std::make_unique<CNICProfile>(Named("", "Cafe", 1)), -1);
    store->SaveProfile(*std::make_unique<CNICProfile>(Named("", "Cafe", 0)), -1);
    EXPECT_EQ(store->GetProfileCount(), 2) << "same SSID, other mode: another entry";
    CNICProfile adhoc = Named("", "Cafe", 0);
    EXPECT_EQ(store->FindProfile(adhoc), 0);
    CNICProfile infra = Named("", "Cafe", 1);
    EXPECT_EQ(store->FindProfile(infra), 1);
    EXPECT_EQ(store->FindProfileBySSID(1, "Cafe", 2), -1);
    // Every stored name is empty, so a search by name finds nothing.
    EXPECT_EQ(store->FindProfileByName("cafe"), -1);
}

TEST_F(ProfileStoreTest, MoveFollowsTheSelection) {
    struct Case {
        int selected, expected;
    };
    // Moving index 3 to index 1 shifts indices 1 and 2 up by one. A selection of 2 follows "c" to
    // 3, a selection of 3 follows "d" to 1, and a selection of 0 does not change. The reload shows
    // that the move was saved.
    for (const Case c : {Case{2, 3}, Case{3, 1}, Case{0, 0}}) {
        auto store = StoreWith({"a", "b", "c", "d"}, c.selected);
        ASSERT_TRUE(store->MoveProfile(3, 1));
        EXPECT_EQ(Names(*store), (std::vector<std::string>{"a", "d", "b", "c"}));
        EXPECT_EQ(store->GetSelectedIndex(), c.expected) << "selected " << c.selected;
        TestStore reloaded;
        reloaded.SetProfilePath(kProfilePath);
        EXPECT_EQ(Names(reloaded), Names(*store));
    }
    auto store = StoreWith({"a", "b"}, 0);
    // A destination equal to the count and a negative source both fail. Moving an entry onto
    // itself succeeds.
    EXPECT_FALSE(store->MoveProfile(0, 2));
    EXPECT_FALSE(store->MoveProfile(-1, 0));
    EXPECT_TRUE(store->MoveProfile(1, 1));
}

TEST_F(ProfileStoreTest, DeleteSelectsTheNextOrNothing) {
    // Deleting the selected last entry selects the new last one, index 1. A name that is not
    // stored returns -1.
    auto store = StoreWith({"a", "b", "c"}, 2);
    CNICProfile last = Named("c");
    EXPECT_TRUE(store->DeleteProfile(last));
    EXPECT_EQ(store->GetSelectedIndex(), 1);
    CNICProfile missing = Named("zz");
    EXPECT_EQ(store->DeleteProfile(missing), -1);

    // Once the only profile is deleted, nothing is selected, and GetSelectedProfile falls back to
    // the adapter's "running" profile.
    auto single = StoreWith({"only"}, 0);
    CNICProfile only = Named("only");
    EXPECT_TRUE(single->DeleteProfile(only));
    EXPECT_EQ(single->GetSelectedIndex(), -1);
    EXPECT_EQ(single->GetSelectedProfile().m_strProfileName, "running");
}

TEST_F(ProfileStoreTest, StoredSettingsOutOfRange) {
    // Index 2 in a two-entry list is out of range, so the fallback applies. A stored policy of 7
    // loads as 0. SetProfilePolicy saves straight away, because a new store reads 2.
    auto store = StoreWith({"a", "b"}, 2);
    EXPECT_EQ(store->GetSelectedProfile().m_strProfileName, "running") << "index == count";
    {
        CRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(kProfilesKey, TRUE));
        reg.SetDWORD("ProfilePolicy", 7);
    }
    TestStore reloaded;
    reloaded.SetProfilePath(kProfilePath);
    EXPECT_EQ(reloaded.GetProfilePolicy(), 0);
    reloaded.SetProfilePolicy(2);
    TestStore again;
    again.SetProfilePath(kProfilePath);
    EXPECT_EQ(again.GetProfilePolicy(), 2);
}

TEST_F(ProfileStoreTest, GetProfileOnEmptyListAppendsABlankOne) {
    TestStore store;
    store.SetProfilePath(kProfilePath);
    // Any index on an empty list appends one blank profile of ProfileNICType and returns it.
    CNICProfile& blank = store.GetProfile(5);
    EXPECT_EQ(store.GetProfileCount(), 1);
    EXPECT_EQ(blank, CNICProfile(4));
}

TEST_F(ProfileStoreTest, SaveProfileOverwritesOrInsertsAtTheFront) {
    // With index -1, a stored name is overwritten in place and its index returned, and a new name
    // is inserted at 0. An explicit index overwrites that slot whatever its name.
    auto store = StoreWith({"a", "b"}, -1);
    CNICProfile b = Named("b", "NewSSID");
    EXPECT_EQ(store->SaveProfile(b, -1), 1);
    EXPECT_EQ(store->GetProfile(1).m_strSSID, "NewSSID");
    CNICProfile fresh = Named("fresh");
    EXPECT_EQ(store->SaveProfile(fresh, -1), 0);
    EXPECT_EQ(Names(*store), (std::vector<std::string>{"fresh", "a", "b"}));
    CNICProfile over = Named("over");
    EXPECT_EQ(store->SaveProfile(over, 2), 2);
    EXPECT_EQ(Names(*store), (std::vector<std::string>{"fresh", "a", "over"}));
}

TEST_F(ProfileStoreTest, PolicyZeroMovesTheAppliedProfileToTheFront) {
    // Under policy 0, applying "c" moves it to the front and selects it. Under policy 1 the order
    // stays the same, but GetCurrentProfile then reports the applied profile instead of the hook's
    // name.
    auto store = StoreWith({"a", "b", "c"}, 2);
    CNICProfile c = Named("c");
    EXPECT_TRUE(store->SetCurrentProfile(c, TRUE));
    EXPECT_EQ(Names(*store), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(store->GetSelectedIndex(), 0);
    store->SetProfilePolicy(1);
    CNICProfile b = Named("b");
    store->SetCurrentProfile(b, TRUE);
    EXPECT_EQ(Names(*store), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(store->GetCurrentProfile().m_strProfileName, "b");
}

TEST_F(ProfileStoreTest, NextCheckedProfile) {
    // The search starts after the given index and skips unchecked entries: from -5 it finds 0, and
    // from 0 it skips 1 and 2 to find 3. From 3 it returns -1 without wrapping.
    auto store = StoreWith({"a", "b", "c", "d"}, 0);
    store->GetProfile(1).m_bIsChecked = FALSE;
    store->GetProfile(2).m_bIsChecked = FALSE;
    EXPECT_EQ(store->FindNextCheckedProfile(-5), 0);
    EXPECT_EQ(store->FindNextCheckedProfile(0), 3);
    EXPECT_EQ(store->FindNextCheckedProfile(3), -1);
}

TEST_F(ProfileStoreTest, NewProfileInsertsAndSelects) {
    // NewProfile inserts at the given index, or appends when given -1, and selects the new entry:
    // first 1, then 3 in a list of four.
    auto store = StoreWith({"a", "b"}, 0);
    store->NewProfile(1).m_strProfileName = "mid";
    EXPECT_EQ(store->GetSelectedIndex(), 1);
    store->NewProfile(-1);
    EXPECT_EQ(store->GetSelectedIndex(), 3);
    EXPECT_EQ(store->GetProfileCount(), 4);
}

// A child process rewrites a 200-profile list and is killed at many points. Reloading always gives
// the whole old list or the whole new list.
TEST(ProfileStoreCrashTest, KilledDuringSaveLeavesOldOrNewList) {
    // The hives are kept in files inside a per-process temp folder, so the forked child and the
    // parent open the same store.
    const auto folder =
        std::filesystem::temp_directory_path() / ("profile-crash-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto machine = folder / "machine.hive";
    const auto user = folder / "user.hive";
    constexpr int kCount = 200;

    ASSERT_EQ(OpenHiveFiles(machine, user), ERROR_SUCCESS);
    {
        TestStore store;
        store.SetProfilePath(kProfilePath);
        for (int i = 0; i < kCount; ++i)
            store.Append("old" + std::to_string(i));
        ASSERT_TRUE(store.SaveProfiles(FALSE));
    }
    CloseHives();
    // Each run copies this 200-entry "old" hive back first, so every kill starts from the same
    // list.
    const auto baseUser = folder / "base-user.hive";
    std::filesystem::copy_file(user, baseUser);

    // classify opens the files, reloads the list and names it "old", "new" or "mixed(count)"; a
    // list counts as old or new only if it holds all 200 entries. It closes the hives afterwards
    // so the next child can open them.
    auto classify = [&]() -> std::string {
        std::string error;
        if (OpenHiveFiles(machine, user, &error) != ERROR_SUCCESS)
            return "open failed: " + error;
        std::string kind;
        {
            TestStore store;
            store.SetProfilePath(kProfilePath);
            bool allOld = store.GetProfileCount() == kCount, allNew = allOld;
            for (int i = 0; i < store.GetProfileCount(); ++i) {
                const std::string& name = store.GetProfile(i).m_strProfileName;
                allOld = allOld && name == "old" + std::to_string(i);
                allNew = allNew && name == "new" + std::to_string(i);
            }
            kind = allOld   ? "old"
                   : allNew ? "new"
                            : "mixed(" + std::to_string(store.GetProfileCount()) + ")";
        }
        CloseHives();
        return kind;
    };

    // Runs the child; kills it killAfter microseconds into the save (never when negative).
    // Returns the save's duration in microseconds when the child finished it, else -1.
    auto run = [&](long killAfter) -> long {
        std::filesystem::copy_file(baseUser, user,
                                   std::filesystem::copy_options::overwrite_existing);
        // Removing the side files beside user.hive keeps a previous run's leftovers from being
        // read together with the restored copy.
        std::filesystem::remove(folder / "user.hive-wal");
        std::filesystem::remove(folder / "user.hive-shm");
        int fds[2];
        if (::pipe(fds) != 0)
            return -2;
        const pid_t child = ::fork();
        if (child < 0)
            return -2;
        // The child renames every entry to "new<i>", then sends 'S' just before SaveProfiles, so
        // the parent's timer starts at the save itself.
        if (child == 0) {
            ::close(fds[0]);
            if (OpenHiveFiles(machine, user) != ERROR_SUCCESS)
                ::_exit(3);
            auto store = std::make_unique<TestStore>();
            store->SetProfilePath(kProfilePath);
            for (int i = 0; i < store->GetProfileCount(); ++i) {
                store->GetProfile(i).m_strProfileName = "new" + std::to_string(i);
            }
            const char mark = 'S';
            if (::write(fds[1], &mark, 1) != 1)
                ::_exit(4);
            const auto start = std::chrono::steady_clock::now();
            store->SaveProfiles(FALSE);
            const long took =
                static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                      std::chrono::steady_clock::now() - start)
                                      .count());
            if (::write(fds[1], &took, sizeof took) != sizeof took)
                ::_exit(5);
            ::_exit(0);  // skips the destructor's save
        }
        ::close(fds[1]);
        char mark = 0;
        long took = -1;
        // If the child exits before sending 'S', the read fails and took stays -1. When there is
        // no kill point, the parent waits for the duration that the child sends.
        if (::read(fds[0], &mark, 1) == 1) {
            if (killAfter < 0) {
                if (::read(fds[0], &took, sizeof took) != sizeof took)
                    took = -1;
            } else {
                // A busy wait: the kill point must not depend on the scheduler's sleep granularity.
                const auto until =
                    std::chrono::steady_clock::now() + std::chrono::microseconds(killAfter);
                while (std::chrono::steady_clock::now() < until) {
                }
                ::kill(child, SIGKILL);
            }
        }
        // waitpid collects the killed or finished child before the pipe closes and the next run
        // begins.
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(fds[0]);
        return took;
    };

    // The run without a kill measures the save and confirms that a finished save reads as "new".
    const long duration = run(-1);
    ASSERT_GT(duration, 0);
    ASSERT_EQ(classify(), "new");
    int newCount = 0;
    constexpr int kPoints = 20;
    for (int point = 0; point < kPoints; ++point) {
        // Points 0 to 15 fall inside the measured save and 16 to 19 at or past its end. With a
        // 1600 us save, point 8 kills at 800 us.
        const long killAfter = duration * point / (kPoints - 4);  // the last points come after it
        run(killAfter);
        const std::string kind = classify();
        EXPECT_TRUE(kind == "old" || kind == "new")
            << "killed " << killAfter << " us into a " << duration << " us save: " << kind;
        newCount += kind == "new";
    }
    // At least one kill has to land before the save takes effect, or the test proves nothing.
    EXPECT_LT(newCount, kPoints) << "every kill came too late to test anything";
    // Switching back to memory hives before the folder is removed leaves no file hive open.
    UseMemoryHives();
    std::filesystem::remove_all(folder);
}

}  // namespace
