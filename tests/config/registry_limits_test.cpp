// The registry at its limits: the deepest keys, the largest value sizes, an unlimited busy wait,
// and enumeration that continues where it stopped.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "config/registry.h"
#include "config/registry_text.h"
#include "platform/registry_api.h"
#include "tests/platform/hive_test_util.h"

namespace {

// DeepPath(levels) returns a path of exactly `levels` components: "Software" followed by L1 up to
// L(levels-1). For example, DeepPath(3) gives "Software\\L1\\L2", so DeepPath(kMaxKeyDepth) names
// a key at the deepest allowed level.
std::string DeepPath(int levels) {
    std::string path = "Software";
    for (int i = 1; i < levels; ++i)
        path += "\\L" + std::to_string(i);
    return path;
}

// Creates a key at the maximum depth and checks that one more level is refused from both
// directions. It then exports the whole current-user hive, deletes the tree and imports the text
// again, which shows that the deepest key survives a full round trip.
TEST(RegistryLimits, WhatTheStoreAcceptsCanBeExportedAndDeleted) {
    UseMemoryHives();
    HKEY key = HKEY_NULL;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, DeepPath(kMaxKeyDepth).c_str(), KEY_ALL_ACCESS,
                              &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(key, "leaf", REG_SZ, reinterpret_cast<const BYTE*>("x"), 2),
              ERROR_SUCCESS);
    // One level deeper, below the deepest key or from the root, is refused.
    HKEY deeper = HKEY_NULL;
    // The handle already sits at the deepest level, so even a one-component relative name would
    // exceed the limit.
    EXPECT_EQ(RegCreateKeyExA(key, "Deeper", KEY_ALL_ACCESS, &deeper, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, DeepPath(kMaxKeyDepth + 1).c_str(), KEY_ALL_ACCESS,
                              &deeper, nullptr),
              ERROR_INVALID_PARAMETER);
    RegCloseKey(key);

    std::string text, error;
    // An empty path exports from the hive's root, so the text holds every key below Software,
    // including the deepest.
    ASSERT_TRUE(ExportRegistryText(HKEY_CURRENT_USER, "", &text, &error)) << error;
    // Searching for the path followed by "]" matches the section header of the deepest key itself,
    // not just a prefix shared with a shallower key.
    EXPECT_NE(text.find(DeepPath(kMaxKeyDepth) + "]"), std::string::npos);

    CRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    // The leading backslash makes the path start at the root key. With the tree gone, a successful
    // import has to recreate every level on its own.
    ASSERT_TRUE(reg.DeleteKey("\\Software"));
    EXPECT_FALSE(reg.KeyExists("\\Software"));
    // The exported text imports back whole.
    EXPECT_TRUE(ImportRegistryText(text).ok);
    EXPECT_TRUE(reg.KeyExists("\\" + DeepPath(kMaxKeyDepth)));
}

TEST(RegistryLimits, ImportRefusesATooDeepKeyByName) {
    UseMemoryHives();
    const std::string text =
        "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Before]\r\n\r\n"
        "[HKEY_CURRENT_USER\\" +
        DeepPath(kMaxKeyDepth + 1) + "]\r\n";
    RegistryImportResult result = ImportRegistryText(text);
    EXPECT_FALSE(result.ok);
    // Counting the lines: "REGEDIT4" is 1, a blank line is 2, the Before header is 3, another
    // blank line is 4, and the too-deep header is 5.
    EXPECT_EQ(result.line, 5);
    EXPECT_NE(result.error.find("at most 512 levels"), std::string::npos) << result.error;
    CRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    // The valid key that came before the error is absent, so a failing import applies none of its
    // changes.
    EXPECT_FALSE(reg.KeyExists("\\Software\\Before"));
}

// Both sizes are 0x80000000 (2 GiB) or more, while the buffer holds only 16 bytes. The refusal
// therefore has to come from the size alone, before any data is touched.
TEST(RegistryLimits, ValueSizesOfTwoGibibytesAndMoreAreRefused) {
    UseMemoryHives();
    HKEY key = HKEY_NULL;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software", KEY_ALL_ACCESS, &key, nullptr),
              ERROR_SUCCESS);
    const BYTE small[16] = {};
    // The size claims far more than the buffer holds: refused before anything is read.
    for (DWORD size : {0x80000000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(RegSetValueExA(key, "huge", REG_BINARY, small, size), ERROR_INVALID_PARAMETER)
            << size;
    }
    DWORD type = 0, stored = 0;
    // A null data pointer with a size pointer asks only for the type and size.
    // ERROR_FILE_NOT_FOUND shows that no value named "huge" was left behind by either refused
    // call.
    EXPECT_EQ(RegQueryValueExA(key, "huge", &type, nullptr, &stored), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

// Creates 3000 subkeys and 3000 values in descending name order. It then checks that subkeys
// enumerate sorted by name, that values enumerate in creation order, and that index-based
// enumeration stays consistent across a retry and an insertion.
TEST(RegistryLimits, EnumerationContinuesInOrderAndRepeatsAnIndex) {
    UseMemoryHives();
    HKEY key = HKEY_NULL;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wide", KEY_ALL_ACCESS, &key, nullptr),
              ERROR_SUCCESS);
    {
        HiveTransaction transaction;
        // Counting down from 2999 makes creation order the reverse of name order, so the checks
        // below can tell sorting apart from insertion order.
        for (int i = 2999; i >= 0; --i) {
            char name[16];
            // "%04d" zero-pads to four digits, for example 7 becomes "k0007", so string order
            // matches numeric order.
            std::snprintf(name, sizeof name, "k%04d", i);
            HKEY child = HKEY_NULL;
            ASSERT_EQ(RegCreateKeyExA(key, name, KEY_ALL_ACCESS, &child, nullptr), ERROR_SUCCESS);
            RegCloseKey(child);
            // The data length i % 7 + 1 ranges from 1 to 7 bytes. For i = 2998 it is 2998 % 7 + 1
            // = 3, which the small-buffer check below relies on.
            const std::string data(static_cast<std::size_t>(i % 7 + 1), 'v');
            ASSERT_EQ(RegSetValueExA(key, name, REG_SZ, reinterpret_cast<const BYTE*>(data.data()),
                                     static_cast<DWORD>(data.size())),
                      ERROR_SUCCESS);
        }
        // All 3000 creations are made inside one transaction, and the assertion stops the test if
        // that batch was not committed.
        ASSERT_TRUE(transaction.Commit());
    }
    CRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Wide"));
    CStringList names;
    reg.GetSubKeyNames(names);
    // Although the subkeys were created from k2999 down to k0000, they come back ascending: k0000
    // first and k2999 last.
    ASSERT_EQ(names.size(), 3000u);
    int expected = 0;
    for (const std::string& name : names) {
        char want[16];
        std::snprintf(want, sizeof want, "k%04d", expected++);
        ASSERT_EQ(name, want);
    }
    // Values in creation order; a too small buffer and the same index again gives the same value.
    char name[32];
    DWORD nameLength = sizeof name;
    BYTE data[2];
    DWORD size = sizeof data;
    // Index 0 with null type and data pointers asks only for the name. The first value created was
    // k2999.
    ASSERT_EQ(RegEnumValueA(key, 0, name, &nameLength, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    nameLength = sizeof name;
    // k2998 holds 3 bytes, so the 2-byte buffer gives ERROR_MORE_DATA. The name is still filled
    // in.
    EXPECT_EQ(RegEnumValueA(key, 1, name, &nameLength, nullptr, data, &size), ERROR_MORE_DATA);
    EXPECT_STREQ(name, "k2998");
    BYTE large[16];
    size = sizeof large;
    nameLength = sizeof name;
    // Asking for the same index again with a larger buffer returns the same entry, so an index is
    // a position and not a cursor that a call consumes.
    ASSERT_EQ(RegEnumValueA(key, 1, name, &nameLength, nullptr, large, &size), ERROR_SUCCESS);
    EXPECT_STREQ(name, "k2998");
    // 2998 % 7 + 1 = 3 bytes, which are the string's bytes without a NUL.
    EXPECT_EQ(size, 2998u % 7 + 1);
    nameLength = sizeof name;
    ASSERT_EQ(RegEnumValueA(key, 2, name, &nameLength, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "k2997");
    // A change in between: the next index is still the next entry.
    HKEY extra = HKEY_NULL;
    // "k1000a" sorts between "k1000" and "k1001", so it lands at index 1001. An enumeration that
    // resumes after index 1000 sees it next instead of skipping it.
    ASSERT_EQ(RegCreateKeyExA(key, "k1000a", KEY_ALL_ACCESS, &extra, nullptr), ERROR_SUCCESS);
    RegCloseKey(extra);
    nameLength = sizeof name;
    ASSERT_EQ(RegEnumKeyExA(key, 1000, name, &nameLength), ERROR_SUCCESS);
    EXPECT_STREQ(name, "k1000");
    nameLength = sizeof name;
    ASSERT_EQ(RegEnumKeyExA(key, 1001, name, &nameLength), ERROR_SUCCESS);
    EXPECT_STREQ(name, "k1000a");
    RegCloseKey(key);
}

// INFINITE waits for another process's lock instead of failing at once.
TEST(RegistryLimits, AnInfiniteBusyTimeoutWaits) {
    ScratchFolder folder;
    const auto machine = folder.path() / "machine.hive";
    const auto user = folder.path() / "user.hive";
    // Opening and then closing the hive files before forking leaves both processes to open the
    // same files themselves, with no open hive inherited by the child.
    ASSERT_EQ(OpenHiveFiles(machine, user), ERROR_SUCCESS);
    CloseHives();
    int locked[2];
    // The child writes one byte to this pipe once it holds the lock, so the parent's write is sure
    // to meet the lock.
    ASSERT_EQ(::pipe(locked), 0);
    // Flushing stdio before fork keeps buffered output from being written twice, once by each
    // process.
    std::fflush(nullptr);
    pid_t child = ::fork();
    // The child ends with _exit and a distinct code for each step (2, 3 or 4), so the parent's
    // status check tells which step failed. _exit also skips the test framework's teardown in the
    // child.
    if (child == 0) {
        if (OpenHiveFiles(machine, user) != ERROR_SUCCESS)
            ::_exit(2);
        // The child creates Holder inside the open transaction, so it keeps the hive locked until
        // Commit, which it delays after signalling.
        HiveTransaction transaction;
        CRegistry reg;
        reg.OpenKey("\\Holder", TRUE);
        char byte = 'L';
        if (::write(locked[1], &byte, 1) != 1)
            ::_exit(3);
        // Holds the lock a moment, so the parent's write has to wait for it.
        ::usleep(300 * 1000);
        ::_exit(transaction.Commit() ? 0 : 4);
    }
    char byte = 0;
    // This blocks until the child has signalled that it holds the lock.
    ASSERT_EQ(::read(locked[0], &byte, 1), 1);
    // With INFINITE, the parent's write waits for the child's commit instead of failing as busy.
    // OpenKey below can only succeed after the child releases the lock.
    SetHiveBusyTimeout(INFINITE);
    ASSERT_EQ(OpenHiveFiles(machine, user), ERROR_SUCCESS);
    CRegistry reg;
    EXPECT_TRUE(reg.OpenKey("\\Waiter", TRUE));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Exit status 0 means the child's Commit succeeded.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Holder is visible from the parent, so the child's committed change reached the shared files.
    EXPECT_TRUE(reg.KeyExists("\\Holder"));
    // Setting the busy timeout back to 5000 keeps later tests in this process from inheriting an
    // unlimited wait.
    SetHiveBusyTimeout(5000);
    CloseHives();
    ::close(locked[0]);
    ::close(locked[1]);
}

}  // namespace
