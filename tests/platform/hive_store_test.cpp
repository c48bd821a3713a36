/*
 * Tests the registry-style API over hive stores. HiveStoreTest gives each test fresh memory hives
 * and checks naming, ordering, value storage, key deletion, handles, access rules, threads and
 * transactions. HiveFileTest opens SQLite-backed hive files in a scratch folder and checks
 * permissions, persistence, default paths, refusal of bad files, several processes writing at
 * once, the busy timeout, and that a process killed inside a transaction leaves the old state. The
 * helpers wrap API calls so failures surface as expectations, and Spawn and WaitExit run work in
 * forked children that open their own hives.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry_api.h"
#include "tests/platform/hive_test_util.h"

namespace {

// A failed create is recorded as a nonfatal expectation naming the path, so the test goes on with
// whatever handle came back.
HKEY Create(HKEY parent, const char* path, REGSAM access = KEY_ALL_ACCESS) {
    HKEY key = HKEY_NULL;
    EXPECT_EQ(RegCreateKeyExA(parent, path, access, &key, nullptr), ERROR_SUCCESS) << path;
    return key;
}

LONG SetBytes(HKEY key, const char* name, DWORD type, const std::string& bytes) {
    return RegSetValueExA(key, name, type, reinterpret_cast<const BYTE*>(bytes.data()),
                          static_cast<DWORD>(bytes.size()));
}

// Makes two calls: the first, with no buffer, learns the size, and the second reads. "<missing>"
// stands for a value that cannot be queried, so an empty value stays distinguishable from a
// missing one.
std::string GetBytes(HKEY key, const char* name, DWORD* type = nullptr) {
    DWORD size = 0;
    if (RegQueryValueExA(key, name, type, nullptr, &size) != ERROR_SUCCESS)
        return "<missing>";
    std::string out(size, '\0');
    EXPECT_EQ(RegQueryValueExA(key, name, type, reinterpret_cast<BYTE*>(out.data()), &size),
              ERROR_SUCCESS);
    return out;
}

std::vector<std::string> SubKeys(HKEY key) {
    std::vector<std::string> names;
    char name[300];
    // length is reset before each call because the call rewrites it with the name's length. The
    // loop ends at the first error, normally ERROR_NO_MORE_ITEMS.
    for (DWORD i = 0;; ++i) {
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key, i, name, &length) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, length);
    }
    return names;
}

std::vector<std::string> Values(HKEY key) {
    std::vector<std::string> names;
    char name[300];
    for (DWORD i = 0;; ++i) {
        DWORD length = sizeof name;
        if (RegEnumValueA(key, i, name, &length, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, length);
    }
    return names;
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

class HiveStoreTest : public ::testing::Test {
  protected:
    // Each test starts from empty memory hives, and TearDown closes them so no handle reaches the
    // next test.
    void SetUp() override { UseMemoryHives(); }
    void TearDown() override { CloseHives(); }
};

TEST_F(HiveStoreTest, NamesAreCaseInsensitiveAndKeepTheirCase) {
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Lu-Mo, Inc.");
    ASSERT_EQ(SetBytes(key, "SSID", REG_SZ, std::string("home\0", 5)), ERROR_SUCCESS);
    HKEY again = HKEY_NULL;
    DWORD disposition = 0;
    // The same path in another case must open the existing key rather than create a second one.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\lu-mo, inc.", KEY_ALL_ACCESS, &again,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    // Each open hands out its own handle, even to the same key.
    EXPECT_NE(again, key);
    EXPECT_EQ(GetBytes(again, "ssid"), std::string("home\0", 5));
    ASSERT_EQ(SetBytes(again, "ssid", REG_SZ, "work"), ERROR_SUCCESS);
    EXPECT_EQ(Values(key), std::vector<std::string>{"SSID"});  // the first spelling stays
    EXPECT_EQ(GetBytes(key, "SsId"), "work");
    // The root lists the key under the spelling it was created with.
    EXPECT_EQ(SubKeys(HKEY_CURRENT_USER), std::vector<std::string>{"Software"});
    // The two hives are separate.
    EXPECT_TRUE(SubKeys(HKEY_LOCAL_MACHINE).empty());
    RegCloseKey(key);
    RegCloseKey(again);
}

TEST_F(HiveStoreTest, SubkeysInNameOrderValuesInCreationOrder) {
    HKEY profiles = Create(HKEY_CURRENT_USER, "Profiles");
    // Keys are created out of order so the listing below shows the sort. Names compare by their
    // lower-case forms, so digits (0x30–0x39) come first, then '_' (0x5F), then "A" as 'a' (0x61),
    // then "b".
    for (const char* name : {"0005", "b", "0000", "A", "0002", "_x"}) {
        RegCloseKey(Create(profiles, name));
    }
    // ASCII case folding: "A" and "b" sort together, "_" after the letters' lower-case forms.
    EXPECT_EQ(SubKeys(profiles),
              (std::vector<std::string>{"0000", "0002", "0005", "_x", "A", "b"}));
    for (const char* name : {"z", "a", "M"})
        ASSERT_EQ(SetBytes(profiles, name, REG_SZ, name), 0);
    // "A" finds the value stored as "a", so the rewrite changes its type and bytes but keeps its
    // spelling and place.
    ASSERT_EQ(SetBytes(profiles, "A", REG_DWORD, "1234"), ERROR_SUCCESS);  // rewrite keeps place
    EXPECT_EQ(Values(profiles), (std::vector<std::string>{"z", "a", "M"}));
    ASSERT_EQ(RegDeleteValueA(profiles, "z"), ERROR_SUCCESS);
    ASSERT_EQ(SetBytes(profiles, "Z", REG_SZ, ""), ERROR_SUCCESS);  // re-created goes last
    EXPECT_EQ(Values(profiles), (std::vector<std::string>{"a", "M", "Z"}));
    RegCloseKey(profiles);
}

TEST_F(HiveStoreTest, TypeAndBytesAreKeptExactly) {
    struct Case {
        const char* name;
        DWORD type;
        std::string bytes;
    };
    // The empty name is the unnamed value. Bytes without a trailing NUL, an empty string, an
    // unknown type and 200000 bytes must all come back unchanged.
    const Case cases[] = {
        {"", REG_SZ, std::string("unnamed\0", 8)},
        {"none", REG_NONE, ""},
        {"no-nul", REG_SZ, "abc"},
        {"empty-sz", REG_SZ, ""},
        {"multi", REG_MULTI_SZ, std::string("a\0bc\0\0", 6)},
        {"binary", REG_BINARY, std::string("\0\xff\0\x80", 4)},
        {"odd-type", 0x12345678u, "x"},
        {"large", REG_BINARY, std::string(200000, '\xA5')},
    };
    HKEY key = Create(HKEY_LOCAL_MACHINE, "Types");
    for (const Case& c : cases)
        ASSERT_EQ(SetBytes(key, c.name, c.type, c.bytes), 0) << c.name;
    for (const Case& c : cases) {
        // Prefilled with 0xFFFF so the test sees the query write the type.
        DWORD type = 0xFFFF;
        EXPECT_EQ(GetBytes(key, c.name, &type), c.bytes) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
    }
    EXPECT_EQ(GetBytes(key, nullptr), std::string("unnamed\0", 8));  // null name: unnamed value

    BYTE small[2];
    DWORD size = sizeof small;
    DWORD type = 0;
    // A buffer that is too small gives ERROR_MORE_DATA and sets size to the 3 bytes needed.
    EXPECT_EQ(RegQueryValueExA(key, "no-nul", &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(RegQueryValueExA(key, "missing", &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegSetValueExA(key, "bad", REG_SZ, nullptr, 4), ERROR_INVALID_PARAMETER);

    // Counts are prefilled with 9 so zeros from the call can be seen as written.
    DWORD subKeys = 9, maxSub = 9, values = 0, maxName = 0, maxData = 0;
    ASSERT_EQ(RegQueryInfoKeyA(key, &subKeys, &maxSub, &values, &maxName, &maxData), 0);
    EXPECT_EQ(subKeys, 0u);
    EXPECT_EQ(maxSub, 0u);
    EXPECT_EQ(values, 8u);
    EXPECT_EQ(maxName, 8u);  // "odd-type", "empty-sz"
    EXPECT_EQ(maxData, 200000u);

    char name[4];
    DWORD nameLength = sizeof name;
    // Index 0 is the unnamed value, first in creation order, whose empty name fits in 4 bytes with
    // length 0.
    EXPECT_EQ(RegEnumValueA(key, 0, name, &nameLength, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(nameLength, 0u);
    nameLength = sizeof name;
    EXPECT_EQ(RegEnumValueA(key, 1, name, &nameLength, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);  // "none" needs 5 bytes with its NUL
    nameLength = sizeof name;
    // With eight values, index 8 is the first past the end.
    EXPECT_EQ(RegEnumValueA(key, 8, name, &nameLength, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    RegCloseKey(key);
}

TEST_F(HiveStoreTest, DeletingKeys) {
    HKEY parent = Create(HKEY_LOCAL_MACHINE, "A\\B\\C");
    ASSERT_EQ(SetBytes(parent, "v", REG_SZ, "x"), ERROR_SUCCESS);
    // A key with a subkey cannot be deleted. The path is matched case-insensitively for deletion
    // too, and an empty path is refused.
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "A\\B"), ERROR_KEY_HAS_CHILDREN);
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "A\\b\\c"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "A\\B\\C"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, ""), ERROR_INVALID_PARAMETER);
    // The stale handle reaches neither the deleted key nor a new key of the same name.
    EXPECT_EQ(GetBytes(parent, "v"), "<missing>");
    EXPECT_EQ(SetBytes(parent, "v", REG_SZ, "y"), ERROR_KEY_DELETED);
    HKEY fresh = Create(HKEY_LOCAL_MACHINE, "A\\B\\C");
    // The handle stays tied to the deleted key, not to its path, so a recreated key of the same
    // name does not revive it.
    EXPECT_EQ(SetBytes(parent, "w", REG_SZ, "y"), ERROR_KEY_DELETED);
    EXPECT_TRUE(Values(fresh).empty());
    RegCloseKey(fresh);
    RegCloseKey(parent);
}

TEST_F(HiveStoreTest, HandlesAndPaths) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, "Path");
    EXPECT_NE(key, HKEY_LOCAL_MACHINE);
    EXPECT_NE(key, HKEY_CURRENT_USER);
    EXPECT_NE(key, HKEY_NULL);
    HKEY self = HKEY_NULL;
    ASSERT_EQ(RegOpenKeyExA(key, "", KEY_READ, &self), ERROR_SUCCESS);  // a new handle to itself
    EXPECT_NE(self, key);
    EXPECT_EQ(RegCloseKey(self), ERROR_SUCCESS);
    // A closed handle is invalid for every later call, closing again included.
    EXPECT_EQ(RegCloseKey(self), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryInfoKeyA(self, nullptr, nullptr, nullptr, nullptr, nullptr),
              ERROR_INVALID_HANDLE);
    HKEY bad = HKEY_NULL;
    // An empty segment, a leading backslash and a 256-character segment are all refused.
    EXPECT_EQ(RegCreateKeyExA(key, "a\\\\b", KEY_ALL_ACCESS, &bad, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCreateKeyExA(key, "\\a", KEY_ALL_ACCESS, &bad, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCreateKeyExA(key, std::string(256, 'k').c_str(), KEY_ALL_ACCESS, &bad, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegOpenKeyExA(key, "nothing", KEY_READ, &bad), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);

    CloseHives();
    // After CloseHives, both the predefined roots and handles opened earlier give
    // ERROR_INVALID_HANDLE.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "", KEY_READ, &bad), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegSetValueExA(key, "x", REG_SZ, nullptr, 0), ERROR_INVALID_HANDLE);
}

TEST_F(HiveStoreTest, WriteAccessIsEnforced) {
    HKEY existing = Create(HKEY_LOCAL_MACHINE, "System\\Driver");
    RegCloseKey(existing);
    HKEY readOnly = HKEY_NULL;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System", KEY_READ, &readOnly), ERROR_SUCCESS);
    // A handle opened with KEY_READ refuses writes even on a writable hive.
    EXPECT_EQ(SetBytes(readOnly, "x", REG_SZ, "y"), ERROR_ACCESS_DENIED);
    RegCloseKey(readOnly);

    // Read-only mode on the machine hive refuses creating, opening with write access, setting and
    // deleting, but still allows opening for reading.
    SetHiveReadOnly(HKEY_LOCAL_MACHINE, TRUE);
    HKEY key = HKEY_NULL;
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "System\\Driver", KEY_ALL_ACCESS, &key, nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\Driver", KEY_ALL_ACCESS, &key),
              ERROR_ACCESS_DENIED);
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\Driver", KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(SetBytes(HKEY_LOCAL_MACHINE, "x", REG_SZ, "y"), ERROR_ACCESS_DENIED);
    // The empty path gives ERROR_INVALID_PARAMETER here, not ERROR_ACCESS_DENIED.
    EXPECT_EQ(RegDeleteKeyA(key, ""), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "System\\Driver"), ERROR_ACCESS_DENIED);
    RegCloseKey(key);
    // The user hive is still writable.
    HKEY user = Create(HKEY_CURRENT_USER, "Software");
    EXPECT_EQ(SetBytes(user, "x", REG_SZ, "y"), ERROR_SUCCESS);
    RegCloseKey(user);
    // Turned off again before the test ends.
    SetHiveReadOnly(HKEY_LOCAL_MACHINE, FALSE);
}

TEST_F(HiveStoreTest, ManyThreadsAtOnce) {
    std::vector<std::thread> threads;
    // Four threads each write their own key. Even threads set two values per pass in a committed
    // transaction and odd threads one value, so 100 passes leave 200 or 100 values and any lost
    // write shows in the count. A thread whose create fails returns early and also falls short.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            std::string path = "Threads\\T" + std::to_string(t);
            for (int i = 0; i < 100; ++i) {
                HKEY key = HKEY_NULL;
                if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), KEY_ALL_ACCESS, &key,
                                    nullptr) != ERROR_SUCCESS)
                    return;
                std::string name = "v" + std::to_string(i);
                if (t % 2 == 0) {
                    HiveTransaction transaction;
                    SetBytes(key, name.c_str(), REG_SZ, name);
                    SetBytes(key, (name + "b").c_str(), REG_SZ, name);
                    transaction.Commit();
                } else {
                    SetBytes(key, name.c_str(), REG_SZ, name);
                }
                RegCloseKey(key);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < 4; ++t) {
        HKEY key = HKEY_NULL;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, ("Threads\\T" + std::to_string(t)).c_str(),
                                KEY_READ, &key),
                  ERROR_SUCCESS);
        EXPECT_EQ(Values(key).size(), t % 2 == 0 ? 200u : 100u);
        RegCloseKey(key);
    }
}

TEST_F(HiveStoreTest, TransactionsCommitOrLeaveNothing) {
    {
        HiveTransaction transaction;
        RegCloseKey(Create(HKEY_LOCAL_MACHINE, "Kept"));
        SetBytes(HKEY_CURRENT_USER, "kept", REG_SZ, "1");
        // A scope commits once, so the second Commit returns false.
        EXPECT_TRUE(transaction.Commit());
        EXPECT_FALSE(transaction.Commit());
    }
    // Snapshot of both hives after the committed scope, which every later scope that does not
    // commit must leave exactly as it is.
    const std::string committed = DumpHive(HKEY_LOCAL_MACHINE) + DumpHive(HKEY_CURRENT_USER);
    {
        HiveTransaction transaction;  // left without Commit
        RegCloseKey(Create(HKEY_LOCAL_MACHINE, "Dropped\\Deep"));
        SetBytes(HKEY_CURRENT_USER, "kept", REG_SZ, "2");
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Kept");
    }
    EXPECT_EQ(DumpHive(HKEY_LOCAL_MACHINE) + DumpHive(HKEY_CURRENT_USER), committed);
    {
        HiveTransaction outer;
        SetBytes(HKEY_CURRENT_USER, "outer", REG_SZ, "1");
        {
            HiveTransaction inner;
            SetBytes(HKEY_CURRENT_USER, "inner", REG_SZ, "1");
            EXPECT_TRUE(inner.Commit());  // joins the outer scope, nothing lands yet
        }
        {
            HiveTransaction failed;
            SetBytes(HKEY_CURRENT_USER, "failed", REG_SZ, "1");
        }
        EXPECT_FALSE(outer.Commit());  // an inner scope gave up: the whole group is dropped
    }
    EXPECT_EQ(DumpHive(HKEY_LOCAL_MACHINE) + DumpHive(HKEY_CURRENT_USER), committed);
    // Unwinding destroys the scope uncommitted, so its write is rolled back like that of any
    // abandoned scope.
    try {
        HiveTransaction transaction;
        SetBytes(HKEY_CURRENT_USER, "thrown", REG_SZ, "1");
        throw std::runtime_error("out of memory");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(DumpHive(HKEY_LOCAL_MACHINE) + DumpHive(HKEY_CURRENT_USER), committed);
    {
        HiveTransaction transaction;  // a fresh scope after a failed one works normally
        SetBytes(HKEY_CURRENT_USER, "later", REG_SZ, "1");
        EXPECT_TRUE(transaction.Commit());
    }
    EXPECT_EQ(GetBytes(HKEY_CURRENT_USER, "later"), "1");
}

class HiveFileTest : public ::testing::Test {
  protected:
    void TearDown() override {
        CloseHives();
        // Resets the busy timeout to 5000 after a test lowers it, so no later test inherits a
        // short wait.
        SetHiveBusyTimeout(5000);
    }
    // The machine hive lies one folder deeper than the user hive.
    std::filesystem::path Machine() const { return folder_.path() / "state" / "machine.hive"; }
    std::filesystem::path User() const { return folder_.path() / "user.hive"; }
    LONG Open(std::string* error = nullptr) { return OpenHiveFiles(Machine(), User(), error); }
    ScratchFolder folder_;
};

TEST_F(HiveFileTest, FilesArePrivatePersistentAndWriteAhead) {
    ASSERT_EQ(Open(), ERROR_SUCCESS);
    HKEY key = Create(HKEY_LOCAL_MACHINE, "Software\\Persist");
    ASSERT_EQ(SetBytes(key, "Data", REG_BINARY, std::string("\0\1\2", 3)), ERROR_SUCCESS);
    RegCloseKey(key);
    for (const auto& path : {Machine(), User()}) {
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0) << path;
        // Both files must be readable and writable by their owner only.
        EXPECT_EQ(info.st_mode & 0777, 0600u) << path;
    }
    CloseHives();
    // Reopening the closed files shows the data persisted, found here through a different case.
    ASSERT_EQ(Open(), ERROR_SUCCESS);
    EXPECT_EQ(GetBytes(HKEY_LOCAL_MACHINE, "<root>"), "<missing>");
    HKEY again = HKEY_NULL;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\persist", KEY_READ, &again), 0);
    EXPECT_EQ(GetBytes(again, "data"), std::string("\0\1\2", 3));
    RegCloseKey(again);
    CloseHives();

    sqlite3* db = nullptr;
    // Opened with plain SQLite after CloseHives, to read the journal mode stored in the file.
    ASSERT_EQ(sqlite3_open_v2(Machine().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "wal");
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

TEST_F(HiveFileTest, DefaultLocations) {
    auto saved = [](const char* name) {
        const char* value = std::getenv(name);
        // "\x01" marks an unset variable, so the restore below can tell unset from set.
        return value == nullptr ? std::string("\x01") : std::string(value);
    };
    const std::string home = saved("NETPANEL_HOME"), state = saved("XDG_STATE_HOME"),
                      config = saved("XDG_CONFIG_HOME");
    ::setenv("NETPANEL_HOME", "/srv/np", 1);
    // NETPANEL_HOME holds both files.
    HivePaths paths = DefaultHivePaths();
    EXPECT_EQ(paths.machine, "/srv/np/machine.hive");
    EXPECT_EQ(paths.user, "/srv/np/user.hive");
    // A folder passed to DefaultHivePaths takes precedence over NETPANEL_HOME.
    EXPECT_EQ(DefaultHivePaths("/given").user, "/given/user.hive");
    ::unsetenv("NETPANEL_HOME");
    ::setenv("XDG_STATE_HOME", "/x/state", 1);
    ::setenv("XDG_CONFIG_HOME", "/x/config", 1);
    // Without NETPANEL_HOME, the machine hive goes under XDG_STATE_HOME and the user hive under
    // XDG_CONFIG_HOME, each in a netpanel folder.
    paths = DefaultHivePaths();
    EXPECT_EQ(paths.machine, "/x/state/netpanel/machine.hive");
    EXPECT_EQ(paths.user, "/x/config/netpanel/user.hive");
    auto restore = [](const char* name, const std::string& value) {
        if (value == "\x01") {
            ::unsetenv(name);
        } else {
            ::setenv(name, value.c_str(), 1);
        }
    };
    restore("NETPANEL_HOME", home);
    restore("XDG_STATE_HOME", state);
    restore("XDG_CONFIG_HOME", config);
}

TEST_F(HiveFileTest, BadFilesAreRefusedAndLeftAlone) {
    // A hive with enough data to span many pages, then damaged in its middle.
    ASSERT_EQ(Open(), ERROR_SUCCESS);
    // One transaction writes 50 keys of 20 values of 100 bytes, 100000 bytes of data in all, which
    // is why the file must exceed 40000 bytes.
    HiveTransaction fill;
    for (int k = 0; k < 50; ++k) {
        HKEY key = Create(HKEY_LOCAL_MACHINE, ("K" + std::to_string(k)).c_str());
        for (int v = 0; v < 20; ++v)
            SetBytes(key, ("v" + std::to_string(v)).c_str(), REG_SZ, std::string(100, 'a' + v));
        RegCloseKey(key);
    }
    ASSERT_TRUE(fill.Commit());
    CloseHives();
    std::string damaged = ReadFile(Machine());
    ASSERT_GT(damaged.size(), 40000u);
    // Overwrites the 4096 bytes starting at offset 12288 with i * 7 truncated to a byte.
    for (std::size_t i = 0; i < 4096; ++i)
        damaged[3 * 4096 + i] = static_cast<char>(i * 7);

    sqlite3* foreign = nullptr;
    const auto foreignPath = folder_.path() / "other.db";
    ASSERT_EQ(sqlite3_open(foreignPath.c_str(), &foreign), SQLITE_OK);
    sqlite3_exec(foreign, "CREATE TABLE t(x); INSERT INTO t VALUES(1);", nullptr, nullptr, nullptr);
    sqlite3_close(foreign);

    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"text", "[HKEY_LOCAL_MACHINE\\Software]\n\"a\"=\"b\"\n"},
        {"damaged hive", damaged},
        {"foreign database", ReadFile(foreignPath)},
        {"truncated header", damaged.substr(0, 50)},
    };
    // For each bad file, opening gives ERROR_BADDB with an error naming the path plus more text.
    // The file must keep its bytes, no -wal file may appear, and the user hive must not be left
    // open.
    for (const Case& c : cases) {
        WriteFile(Machine(), c.bytes);
        std::string error;
        EXPECT_EQ(Open(&error), ERROR_BADDB) << c.what;
        EXPECT_NE(error.find(Machine().string()), std::string::npos) << error;
        EXPECT_GT(error.size(), Machine().string().size() + 5) << c.what;
        EXPECT_EQ(ReadFile(Machine()), c.bytes) << c.what;
        EXPECT_FALSE(std::filesystem::exists(Machine().string() + "-wal")) << c.what;
        // Nothing is left half open.
        HKEY key = HKEY_NULL;
        EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "", KEY_READ, &key), ERROR_INVALID_HANDLE);
    }
}

// Runs body in a child process that ends with _exit; returns its pid.
template <typename Body>
pid_t Spawn(Body&& body) {
    // Callers close their hives before forking, so the child opens its own connections. _exit then
    // ends the child without running atexit handlers or static destructors.
    pid_t pid = ::fork();
    if (pid == 0) {
        int code = body();
        ::_exit(code);
    }
    return pid;
}

int WaitExit(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The exit status, or 128 plus the signal number for a child killed by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(HiveFileTest, SeveralProcessesWriteTheSameHive) {
    ASSERT_EQ(Open(), ERROR_SUCCESS);
    CloseHives();
    std::vector<pid_t> children;
    for (int p = 0; p < 3; ++p) {
        // Three children write 60 values each into one key, every third inside a transaction.
        // Return codes 2, 3 and 4 name the step that failed, and all 180 values must survive.
        children.push_back(Spawn([&, p] {
            if (Open() != ERROR_SUCCESS)
                return 2;
            for (int i = 0; i < 60; ++i) {
                HKEY key = HKEY_NULL;
                if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Shared", KEY_ALL_ACCESS, &key, nullptr) !=
                    ERROR_SUCCESS)
                    return 3;
                std::string name = "p" + std::to_string(p) + "_" + std::to_string(i);
                LONG rc = ERROR_SUCCESS;
                if (i % 3 == 0) {
                    HiveTransaction transaction;
                    rc = SetBytes(key, name.c_str(), REG_SZ, name);
                    // A refused commit counts as a failed write.
                    if (!transaction.Commit())
                        rc = ERROR_BUSY;
                } else {
                    rc = SetBytes(key, name.c_str(), REG_SZ, name);
                }
                RegCloseKey(key);
                if (rc != ERROR_SUCCESS)
                    return 4;
            }
            CloseHives();
            return 0;
        }));
    }
    for (pid_t pid : children)
        EXPECT_EQ(WaitExit(pid), 0);
    ASSERT_EQ(Open(), ERROR_SUCCESS);
    HKEY key = HKEY_NULL;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Shared", KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(Values(key).size(), 180u);
    EXPECT_EQ(GetBytes(key, "p2_59"), "p2_59");
    RegCloseKey(key);
}

TEST_F(HiveFileTest, ALockedHiveGivesBusyAfterTheTimeout) {
    ASSERT_EQ(Open(), ERROR_SUCCESS);
    CloseHives();
    int locked[2];
    int release[2];
    ASSERT_EQ(::pipe(locked), 0);
    ASSERT_EQ(::pipe(release), 0);
    // The child holds an uncommitted write transaction, signals this on locked, and waits for a
    // byte on release before committing.
    pid_t child = Spawn([&] {
        if (Open() != ERROR_SUCCESS)
            return 2;
        HiveTransaction transaction;
        SetBytes(HKEY_LOCAL_MACHINE, "holder", REG_SZ, "1");
        char byte = 'L';
        if (::write(locked[1], &byte, 1) != 1)
            return 3;
        if (::read(release[0], &byte, 1) != 1)
            return 4;
        return transaction.Commit() ? 0 : 5;
    });
    char byte = 0;
    ASSERT_EQ(::read(locked[0], &byte, 1), 1);
    // With a timeout of 50, the parent's write gives up with ERROR_BUSY while the child holds the
    // transaction.
    SetHiveBusyTimeout(50);
    ASSERT_EQ(Open(), ERROR_SUCCESS);
    EXPECT_EQ(SetBytes(HKEY_LOCAL_MACHINE, "waiter", REG_SZ, "1"), ERROR_BUSY);
    EXPECT_EQ(GetBytes(HKEY_LOCAL_MACHINE, "holder"), "<missing>");  // readers are not blocked
    ASSERT_EQ(::write(release[1], &byte, 1), 1);
    EXPECT_EQ(WaitExit(child), 0);
    // Once the child has committed, the write succeeds and the child's value is visible.
    EXPECT_EQ(SetBytes(HKEY_LOCAL_MACHINE, "waiter", REG_SZ, "1"), ERROR_SUCCESS);
    EXPECT_EQ(GetBytes(HKEY_LOCAL_MACHINE, "holder"), "1");
    for (int fd : {locked[0], locked[1], release[0], release[1]})
        ::close(fd);
}

// The group write a profile save makes: 100 keys of 40 values, plus rewrites and deletions of
// existing keys, in one transaction. The child reports progress every 100 changes.
int RunLargeTransaction(const std::filesystem::path& machine, const std::filesystem::path& user,
                        int progressFd) {
    // 100 keys of 40 values are 4000 changes, so a full run sends 40 'p' marks, then 'C' before
    // Commit and 'D' after it. k = 0, 10, … 90 deletes Base\K0 to Base\K9. Exit codes 2 to 5 name
    // the failing step.
    if (OpenHiveFiles(machine, user) != ERROR_SUCCESS)
        return 2;
    HiveTransaction transaction;
    int changes = 0;
    auto progress = [&](char mark) {
        // A closed pipe ends the child at once with code 3.
        if (::write(progressFd, &mark, 1) != 1)
            ::_exit(3);
    };
    for (int k = 0; k < 100; ++k) {
        HKEY key = HKEY_NULL;
        char path[64];
        std::snprintf(path, sizeof path, "Profiles\\%04d", k);
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, KEY_ALL_ACCESS, &key, nullptr) != 0)
            return 4;
        for (int v = 0; v < 40; ++v) {
            std::string name = "Value" + std::to_string(v);
            SetBytes(key, name.c_str(), REG_SZ, "new " + std::to_string(k * 40 + v));
            if (++changes % 100 == 0)
                progress('p');
        }
        RegCloseKey(key);
        if (k % 10 == 0) {
            std::snprintf(path, sizeof path, "Base\\K%d", k / 10);
            RegDeleteKeyA(HKEY_LOCAL_MACHINE, path);
        }
    }
    progress('C');
    if (!transaction.Commit())
        return 5;
    progress('D');
    return 0;
}

TEST_F(HiveFileTest, KilledInsideALargeTransactionLeavesTheOldState) {
    // The base hive holds Base\K0 to K9 and an old Profiles\0003 value, all of which the large
    // transaction deletes or rewrites.
    const auto base = folder_.path() / "base.hive";
    const auto user = folder_.path() / "crash-user.hive";
    ASSERT_EQ(OpenHiveFiles(base, user), ERROR_SUCCESS);
    for (int k = 0; k < 10; ++k) {
        HKEY key = Create(HKEY_LOCAL_MACHINE, ("Base\\K" + std::to_string(k)).c_str());
        SetBytes(key, "old", REG_SZ, std::to_string(k));
        RegCloseKey(key);
    }
    HKEY profile = Create(HKEY_LOCAL_MACHINE, "Profiles\\0003");
    SetBytes(profile, "Value7", REG_SZ, "old value");
    RegCloseKey(profile);
    const std::string before = DumpHive(HKEY_LOCAL_MACHINE);
    CloseHives();

    int run = 0;
    // Each attempt copies the base hive to a fresh file, runs the child on it, lets killWhen read
    // progress marks, then kills the child. It returns a dump of the reopened hive, or a message
    // that matches neither state.
    auto attempt = [&](auto&& killWhen) {
        const auto hive = folder_.path() / ("run" + std::to_string(run++) + ".hive");
        std::filesystem::copy_file(base, hive);
        int fds[2];
        if (::pipe(fds) != 0)
            return std::string("pipe");
        pid_t child = Spawn([&] { return RunLargeTransaction(hive, user, fds[1]); });
        ::close(fds[1]);
        // In the run that finishes, the child has already exited when the kill arrives, and an
        // exited, unreaped child is unaffected by it.
        killWhen(fds[0]);
        ::kill(child, SIGKILL);
        WaitExit(child);
        ::close(fds[0]);
        std::string error;
        if (OpenHiveFiles(hive, user, &error) != ERROR_SUCCESS)
            return "open failed: " + error;
        std::string state = DumpHive(HKEY_LOCAL_MACHINE);
        CloseHives();
        return state;
    };

    // A run that finishes gives the state after.
    const std::string after = attempt([](int fd) {
        char mark = 0;
        while (::read(fd, &mark, 1) == 1 && mark != 'D') {
        }
    });
    ASSERT_NE(after, before);
    ASSERT_NE(after.find("[HKLM\\Profiles\\0099]"), std::string::npos);

    // Killed at 25 points inside the transaction: always the state before.
    for (int point = 0; point <= 40; point += (point < 10 ? 1 : 5)) {
        std::string state = attempt([point](int fd) {
            char mark = 0;
            // Stops after point marks, or earlier if the pipe closes.
            for (int i = 0; i < point && ::read(fd, &mark, 1) == 1; ++i) {
            }
        });
        EXPECT_EQ(state, before) << "killed after " << point << " progress marks";
    }
    // Killed around the commit: the state before or the state after, never a mixture.
    for (int spin = 0; spin < 10; ++spin) {
        std::string state = attempt([spin](int fd) {
            char mark = 0;
            while (::read(fd, &mark, 1) == 1 && mark != 'C') {
            }
            // After 'C' the parent spins for 0 to 2700 microseconds, so the kill lands at varied
            // moments of the commit.
            const auto until =
                std::chrono::steady_clock::now() + std::chrono::microseconds(spin * 300);
            while (std::chrono::steady_clock::now() < until) {
            }
        });
        EXPECT_TRUE(state == before || state == after) << "killed " << spin << " spins in commit";
    }
}

}  // namespace
