// The read cache behind HiveReadScope must never hide a change: not this process's own writes,
// not a rolled-back transaction, and not another process's writes made between two scopes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/registry_api.h"
#include "tests/platform/hive_test_util.h"

namespace {

constexpr const char* kKey = "Software\\Cache\\Probe";

void Put(const char* name, DWORD value) {
    HKEY key = HKEY_NULL;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, KEY_ALL_ACCESS, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(
        RegSetValueExA(key, name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
        ERROR_SUCCESS);
    RegCloseKey(key);
}

// The value, or -1 when the key or the value is missing.
long long Get(const char* name) {
    HKEY key = HKEY_NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kKey, KEY_READ, &key) != ERROR_SUCCESS)
        return -1;
    DWORD value = 0, size = sizeof value, type = 0;
    const LONG rc = RegQueryValueExA(key, name, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? static_cast<long long>(value) : -1;
}

TEST(HiveReadCacheTest, OwnChangesAreSeenAtOnce) {
    UseMemoryHives();
    HiveReadScope scope;
    EXPECT_EQ(Get("A"), -1);  // a missing key, remembered as missing
    Put("A", 1);
    EXPECT_EQ(Get("A"), 1);
    EXPECT_EQ(Get("B"), -1);  // a missing value, remembered as missing
    Put("B", 2);
    EXPECT_EQ(Get("B"), 2);
    Put("A", 3);
    EXPECT_EQ(Get("A"), 3);
    HKEY key = HKEY_NULL;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kKey, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteValueA(key, "A"), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(Get("A"), -1);
}

TEST(HiveReadCacheTest, DeletedKeyIsGone) {
    UseMemoryHives();
    Put("A", 1);
    HiveReadScope scope;
    EXPECT_EQ(Get("A"), 1);
    {
        HKEY parent = HKEY_NULL;
        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Cache", KEY_ALL_ACCESS, &parent),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegDeleteKeyA(parent, "Probe"), ERROR_SUCCESS);
        RegCloseKey(parent);
    }
    EXPECT_EQ(Get("A"), -1);
}

TEST(HiveReadCacheTest, RolledBackChangesAreNotKept) {
    UseMemoryHives();
    Put("A", 1);
    HiveReadScope scope;
    EXPECT_EQ(Get("A"), 1);
    {
        HiveTransaction transaction;
        Put("A", 2);
        EXPECT_EQ(Get("A"), 2);
    }  // rolled back
    EXPECT_EQ(Get("A"), 1);
}

// The other process of AnotherProcessChangeIsSeenByTheNextScope (a fork would share the parent's
// database connections, so the test program runs again): when the environment names a folder, it
// writes A = 7 and B = 7 into the hives there and ends before any test runs. It is no test itself,
// so no run lists it as skipped.
constexpr char kChildFolderVariable[] = "NETPANEL_CACHE_TEST_FOLDER";

class ChildWriter : public ::testing::Environment {
  public:
    void SetUp() override {
        const char* folder = std::getenv(kChildFolderVariable);
        if (folder == nullptr)
            return;
        const std::filesystem::path path(folder);
        int status = 1;
        if (OpenHiveFiles(path / "machine.hive", path / "user.hive") == ERROR_SUCCESS) {
            Put("A", 7);
            Put("B", 7);
            CloseHives();
            status = 0;
        }
        std::_Exit(status);
    }
};

// Google Test owns registered environments.
[[maybe_unused]] ::testing::Environment* const kChildWriter =
    ::testing::AddGlobalTestEnvironment(std::make_unique<ChildWriter>().release());

TEST(HiveReadCacheTest, AnotherProcessChangeIsSeenByTheNextScope) {
    ScratchFolder folder;
    ASSERT_EQ(OpenHiveFiles(folder.path() / "machine.hive", folder.path() / "user.hive"),
              ERROR_SUCCESS);
    Put("A", 1);
    {
        HiveReadScope scope;
        EXPECT_EQ(Get("A"), 1);
        EXPECT_EQ(Get("B"), -1);
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv(kChildFolderVariable, folder.path().c_str(), 1);
        char* args[] = {const_cast<char*>("/proc/self/exe"), nullptr};
        ::execv("/proc/self/exe", args);
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    {
        HiveReadScope scope;
        EXPECT_EQ(Get("A"), 7);
        EXPECT_EQ(Get("B"), 7);
    }
    UseMemoryHives();
}

}  // namespace
