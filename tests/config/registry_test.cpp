/*
 * Tests CRegistry, which keeps a root key and an open current key and resolves paths against them,
 * using in-memory hives that SetUp installs for each test and TearDown closes. Each test writes
 * through CRegistry or the raw Reg* calls and checks through the other. The tests cover path
 * resolution, typed getters and setters, enumeration order, copying and renaming keys and values,
 * tracing, and CRegistryException formatting. TearDown clears the machine hive's read-only flag
 * before closing, so a test that sets the flag cannot pass it on to the next test.
 */
#include "config/registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/registry_api.h"
#include "platform/trace.h"

namespace {

class RegistryTest : public ::testing::Test {
  protected:
    void SetUp() override { UseMemoryHives(); }
    void TearDown() override {
        SetHiveReadOnly(HKEY_LOCAL_MACHINE, FALSE);
        CloseHives();
    }
};

// Builds a CStringList from string literals so that enumeration results can be compared in one
// EXPECT_EQ.
CStringList List(std::initializer_list<const char*> names) {
    CStringList out;
    for (const char* name : names)
        out.emplace_back(name);
    return out;
}

TEST_F(RegistryTest, PathRule) {
    CRegistry reg;
    // A new CRegistry starts on HKEY_LOCAL_MACHINE with no key open.
    EXPECT_EQ(reg.GetRootKey(), HKEY_LOCAL_MACHINE);
    // The path has no leading backslash and no key is open, so it resolves below the root.
    ASSERT_TRUE(reg.OpenKey("Software\\Y", TRUE));
    // Absolute with creation while another key is open: below the root.
    ASSERT_TRUE(reg.OpenKey("\\Software\\X", TRUE));
    EXPECT_EQ(reg.GetCurrentPath(), "Software\\X");
    // If the absolute path had been taken relative to the open Software\\Y, this key would exist.
    EXPECT_FALSE(reg.KeyExists("\\Software\\Y\\Software"));
    ASSERT_TRUE(reg.CreateKey("Sub"));  // relative to the current key; cursor unchanged
    EXPECT_EQ(reg.GetCurrentPath(), "Software\\X");
    ASSERT_TRUE(reg.OpenKey("Sub", FALSE));
    EXPECT_EQ(reg.GetCurrentPath(), "Software\\X\\Sub");
    // Key lookups ignore case, so "software\\x\\SUB" finds the key created as "Software\\X\\Sub".
    EXPECT_TRUE(reg.KeyExists("\\software\\x\\SUB"));

    // A failed open leaves the cursor where it was.
    HKEY before = reg.GetCurrentKey();
    EXPECT_FALSE(reg.OpenKey("Missing", FALSE));
    EXPECT_EQ(reg.GetCurrentKey(), before);
    EXPECT_EQ(reg.GetCurrentPath(), "Software\\X\\Sub");

    // An empty path creates nothing: it reopens the base, read-only.
    ASSERT_TRUE(reg.OpenKey("", TRUE));
    EXPECT_EQ(reg.GetCurrentPath(), "Software\\X\\Sub");
    // The base key was reopened read-only, so writing a value through it fails.
    EXPECT_FALSE(reg.SetString("v", "x"));
    reg.Close();
    EXPECT_EQ(reg.GetCurrentKey(), HKEY_NULL);
    EXPECT_EQ(reg.GetCurrentPath(), "");
    ASSERT_TRUE(reg.OpenKey("Software", FALSE));  // relative with none open: below the root
    EXPECT_EQ(reg.GetCurrentPath(), "Software");
    CStringList names;
    reg.GetSubKeyNames(names);
    // The subkeys come back as X then Y, sorted by name, even though Y was created first.
    EXPECT_EQ(names, List({"X", "Y"}));

    // Changing the root closes the current key; setting the same root does not.
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_NE(reg.GetCurrentKey(), HKEY_NULL);
    reg.SetRootKey(HKEY_CURRENT_USER);
    EXPECT_EQ(reg.GetCurrentKey(), HKEY_NULL);
    // The current-user hive is separate and has no Software key here.
    EXPECT_FALSE(reg.KeyExists("Software"));
}

// When creation is refused because the machine hive is read-only, OpenKey with creation still
// opens a key that already exists, read-only. It fails for a key that would have to be created.
TEST_F(RegistryTest, OpenKeyFallsBackToReadOnlyWhenCreationIsRefused) {
    {
        CRegistry reg;
        ASSERT_TRUE(reg.OpenKey("Drivers\\Net", TRUE));
        ASSERT_TRUE(reg.SetString("Name", "wlan"));
    }
    SetHiveReadOnly(HKEY_LOCAL_MACHINE, TRUE);
    CRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Drivers\\Net", TRUE));
    EXPECT_EQ(reg.GetString("Name"), "wlan");
    // The fallback handle is read-only, so writes through it fail.
    EXPECT_FALSE(reg.SetString("Name", "other"));
    EXPECT_FALSE(reg.OpenKey("\\Drivers\\New", TRUE));
    EXPECT_FALSE(reg.KeyExists("\\Drivers\\Net"));  // not openable for full access: absent
}

TEST_F(RegistryTest, Strings) {
    CRegistry reg;
    ASSERT_TRUE(reg.OpenKey("S", TRUE));
    ASSERT_TRUE(reg.SetString("Plain", "hello"));
    // SetString stores the terminating NUL, so "hello" occupies 6 bytes.
    EXPECT_EQ(reg.GetValueSize("Plain"), 6);
    // SetValue stores exactly the bytes given. "NoNul" therefore has 3 bytes and no terminator,
    // and "Embedded" has a NUL in the middle.
    ASSERT_EQ(reg.SetValue("NoNul", "abc", 3, kRegString), ERROR_SUCCESS);
    ASSERT_EQ(reg.SetValue("Embedded", "ab\0cd", 6, kRegExpandString), ERROR_SUCCESS);
    ASSERT_EQ(reg.SetValue("Raw", "ab\0cd", 5, kRegBinary), ERROR_SUCCESS);
    ASSERT_TRUE(reg.SetExpandString("Expand", "%SystemRoot%"));
    std::string out = "stale";
    // Unterminated string data is read in full, and the result is also written to the out
    // argument.
    EXPECT_EQ(reg.GetString("NoNul", out), "abc");
    EXPECT_EQ(reg.GetString("Embedded"), "ab");  // cut at the first NUL
    // Binary data comes back whole, embedded NUL included, because only string types are cut at a
    // NUL.
    EXPECT_EQ(reg.GetString("Raw"), std::string("ab\0cd", 5));
    EXPECT_EQ(reg.GetString("Missing", out), "");
    // A missing value clears the out argument rather than leaving "stale" in it.
    EXPECT_EQ(out, "");
    RegistryValueInfo info;
    ASSERT_TRUE(reg.GetValueInfo("Expand", info));
    EXPECT_EQ(info.type, kRegExpandString);
    // "%SystemRoot%" has 12 characters plus the NUL, which makes 13 bytes.
    EXPECT_EQ(info.size, 13u);
    EXPECT_EQ(reg.GetValueSize("Missing"), -1);

    // Eight bytes are given, and one more NUL is stored as the list terminator, so the read
    // returns 9 bytes.
    ASSERT_TRUE(reg.SetMultiString("Multi", "one\0two\0", 8));
    std::string multi;
    EXPECT_EQ(reg.GetMultiString("Multi", multi), 9);
    EXPECT_EQ(multi, std::string("one\0two\0\0", 9));
    // GetMultiString returns -1 both for a value of another type and for a missing value.
    EXPECT_EQ(reg.GetMultiString("Plain", multi), -1);
    EXPECT_EQ(reg.GetMultiString("Missing", multi), -1);

    char buffer[8] = {};
    int type = -1;
    // QueryValue returns the byte count and the type, and copies the data when the buffer is large
    // enough.
    EXPECT_EQ(reg.QueryValue("Plain", buffer, sizeof buffer, &type), 6);
    EXPECT_STREQ(buffer, "hello");
    EXPECT_EQ(type, kRegString);
    type = -1;
    EXPECT_EQ(reg.QueryValue("Plain", buffer, 3, &type), -1);  // too small: a failure
    // On failure the type argument is left untouched.
    EXPECT_EQ(type, -1);
    EXPECT_EQ(reg.QueryValue("Plain", nullptr, 0, &type), 6);  // size only
}

TEST_F(RegistryTest, NumbersAndTypeCodes) {
    CRegistry reg;
    ASSERT_TRUE(reg.OpenKey("N", TRUE));
    ASSERT_TRUE(reg.SetDWORD("D", 0x12345678));
    RegistryValueInfo info;
    ASSERT_TRUE(reg.GetValueInfo("D", info));
    EXPECT_EQ(info.type, kRegDword);
    EXPECT_EQ(info.size, 4u);
    EXPECT_EQ(reg.GetDWORD("D"), 0x12345678u);
    // A missing value reads as 0, which cannot be told apart from a stored 0.
    EXPECT_EQ(reg.GetDWORD("Missing"), 0u);
    ASSERT_TRUE(reg.SetBool("B", TRUE));
    EXPECT_EQ(reg.GetBool("B"), TRUE);

    // With numbers as strings, SetDWORD writes signed decimal text as a string value, so DWORD(-5)
    // is stored as "-5". GetDWORD then parses the text back.
    reg.SetNumbersAsStrings(TRUE);
    EXPECT_TRUE(reg.GetNumbersAsStrings());
    ASSERT_TRUE(reg.SetDWORD("Neg", static_cast<DWORD>(-5)));
    ASSERT_TRUE(reg.GetValueInfo("Neg", info));
    EXPECT_EQ(info.type, kRegString);
    EXPECT_EQ(reg.GetString("Neg"), "-5");
    EXPECT_EQ(static_cast<int>(reg.GetDWORD("Neg")), -5);
    ASSERT_TRUE(reg.SetString("Text", "  42abc"));
    EXPECT_EQ(reg.GetDWORD("Text"), 42u);  // leading digits, as atol
    ASSERT_TRUE(reg.SetString("Junk", "abc"));
    // Text with no leading digits reads as 0.
    EXPECT_EQ(reg.GetDWORD("Junk"), 0u);
    EXPECT_EQ(reg.GetDWORD("Missing"), 0u);
    reg.SetNumbersAsStrings(FALSE);

    // SetDouble stores the double's 8 raw bytes as a binary value, and GetDouble returns the same
    // bytes exactly.
    ASSERT_TRUE(reg.SetDouble("Pi", 3.25));
    ASSERT_TRUE(reg.GetValueInfo("Pi", info));
    EXPECT_EQ(info.type, kRegBinary);
    EXPECT_EQ(info.size, 8u);
    EXPECT_EQ(reg.GetDouble("Pi"), 3.25);
    EXPECT_EQ(reg.GetDouble("Missing"), 0.0);

    // Codes 1..5 map to the registry's types and back; anything else is REG_NONE / code 0.
    struct Case {
        // code is the number passed to SetValue, registryType is the type the store ends up with,
        // and readBack is the code GetValueInfo reports for it.
        int code;
        DWORD registryType;
        int readBack;
    };
    const Case cases[] = {{0, REG_NONE, 0},     {1, REG_SZ, 1},    {2, REG_EXPAND_SZ, 2},
                          {3, REG_MULTI_SZ, 3}, {4, REG_DWORD, 4}, {5, REG_BINARY, 5},
                          {6, REG_NONE, 0},     {-1, REG_NONE, 0}};
    for (const Case& c : cases) {
        const std::string name = "code" + std::to_string(c.code);
        ASSERT_EQ(reg.SetValue(name, "abcd", 4, c.code), ERROR_SUCCESS);
        DWORD type = 99;
        // The raw query checks the stored type without CRegistry's translation in between.
        ASSERT_EQ(RegQueryValueExA(reg.GetCurrentKey(), name.c_str(), &type, nullptr, nullptr), 0);
        EXPECT_EQ(type, c.registryType) << c.code;
        ASSERT_TRUE(reg.GetValueInfo(name, info));
        EXPECT_EQ(info.type, c.readBack) << c.code;
    }
    // 0x99 is none of the mapped types, so GetValueInfo reports kRegUnknown for it.
    ASSERT_EQ(RegSetValueExA(reg.GetCurrentKey(), "Odd", 0x99, nullptr, 0), ERROR_SUCCESS);
    ASSERT_TRUE(reg.GetValueInfo("Odd", info));
    EXPECT_EQ(info.type, kRegUnknown);
}

TEST_F(RegistryTest, Binary) {
    CRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Bin", TRUE));
    const unsigned char data[5] = {1, 0, 2, 0, 3};
    ASSERT_TRUE(reg.SetBinary("Blob", data, sizeof data));
    unsigned char buffer[8] = {};
    // GetBinary returns the stored size and copies the data when the buffer fits.
    EXPECT_EQ(reg.GetBinary("Blob", buffer, sizeof buffer), 5u);
    EXPECT_EQ(std::memcmp(buffer, data, 5), 0);
    unsigned char small[4] = {9, 9, 9, 9};
    EXPECT_EQ(reg.GetBinary("Blob", small, sizeof small), 5u);  // too small: size only
    // Nothing was copied, so the small buffer keeps its 9s.
    EXPECT_EQ(small[0], 9);
    ASSERT_TRUE(reg.SetString("Str", "xy"));
    std::memset(buffer, 0, sizeof buffer);
    EXPECT_EQ(reg.GetBinary("Str", buffer, sizeof buffer), 3u);  // wrong type: size only
    EXPECT_EQ(buffer[0], 0);
    ASSERT_EQ(reg.SetValue("None", "zz", 2, kRegUnknown), ERROR_SUCCESS);
    // A value written with kRegUnknown is copied out, unlike the string value above.
    EXPECT_EQ(reg.GetBinary("None", buffer, sizeof buffer), 2u);
    EXPECT_EQ(buffer[0], 'z');
    // A missing value gives size 0.
    EXPECT_EQ(reg.GetBinary("Missing", buffer, sizeof buffer), 0u);
    EXPECT_TRUE(reg.DeleteValue("Blob"));
    // The second delete fails because the value is already gone.
    EXPECT_FALSE(reg.DeleteValue("Blob"));
    EXPECT_FALSE(reg.ValueExists("Blob"));
}

TEST_F(RegistryTest, EnumerationAndDeepDelete) {
    CRegistry reg;
    // CreateKey also creates every missing key along the path, which is how T\\0005 comes into
    // existence.
    for (const char* path : {"\\T\\0005\\a\\b\\c", "\\T\\0000\\x", "\\T\\0002", "\\T\\0000\\y\\z"})
        ASSERT_TRUE(reg.CreateKey(path));
    ASSERT_TRUE(reg.OpenKey("\\T", FALSE));
    CStringList names;
    reg.GetSubKeyNames(names);
    // The subkeys are created in the order 0005, 0000, 0002 and come back sorted.
    EXPECT_EQ(names, List({"0000", "0002", "0005"}));
    ASSERT_TRUE(reg.OpenKey("\\T\\0000", TRUE));
    reg.SetString("Zeta", "1");
    reg.SetString("alpha", "2");
    reg.GetValueNames(names);
    // The value names come back in the order they were set, with Zeta before alpha.
    EXPECT_EQ(names, List({"Zeta", "alpha"}));

    ASSERT_TRUE(reg.OpenKey("\\T", FALSE));
    EXPECT_TRUE(reg.DeleteKey("0005"));  // relative to the current key
    // DeleteKey removes the key together with its whole subtree, here x and y\\z.
    EXPECT_TRUE(reg.DeleteKey("\\T\\0000"));
    EXPECT_FALSE(reg.DeleteKey("\\T\\0000"));
    EXPECT_FALSE(reg.DeleteKey(""));  // never the base key itself
    // A failed or relative delete leaves the current key on T.
    EXPECT_EQ(reg.GetCurrentPath(), "T");
    reg.GetSubKeyNames(names);
    EXPECT_EQ(names, List({"0002"}));
    EXPECT_FALSE(reg.KeyExists("\\T\\0000\\y\\z"));

    CRegistry none;
    // GetSubKeyNames empties the list first, so the earlier "0002" does not remain.
    none.GetSubKeyNames(names);  // no current key
    EXPECT_TRUE(names.empty());
}

TEST_F(RegistryTest, RenameKeyMovesTheWholeTree) {
    CRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Old\\Child\\Grand", TRUE));
    reg.SetDWORD("depth", 3);
    reg.SetValue("Empty", "", 0, kRegString);
    ASSERT_TRUE(reg.OpenKey("\\Old", TRUE));
    reg.SetString("top", "t");
    const BYTE bytes[2] = {1, 2};
    // 0x77 is a raw type that CRegistry has no code for. It is stored so the test can check that
    // such a type moves unchanged.
    ASSERT_EQ(RegSetValueExA(reg.GetCurrentKey(), "Bytes", 0x77, bytes, 2), ERROR_SUCCESS);

    ASSERT_TRUE(reg.OpenKey("\\Elsewhere", TRUE));
    // Passing TRUE removes the old key after the copy. The cursor stays on Elsewhere.
    EXPECT_TRUE(reg.RenameKey("\\Old", "\\New", TRUE));
    EXPECT_EQ(reg.GetCurrentPath(), "Elsewhere");
    EXPECT_FALSE(reg.KeyExists("\\Old"));
    ASSERT_TRUE(reg.OpenKey("\\New", FALSE));
    EXPECT_EQ(reg.GetString("top"), "t");
    DWORD type = 0;
    ASSERT_EQ(RegQueryValueExA(reg.GetCurrentKey(), "Bytes", &type, nullptr, nullptr), 0);
    EXPECT_EQ(type, 0x77u);
    ASSERT_TRUE(reg.OpenKey("Child\\Grand", FALSE));
    EXPECT_EQ(reg.GetDWORD("depth"), 3u);
    EXPECT_TRUE(reg.ValueExists("Empty"));  // empty values move too

    // The new key exists already: nothing changes.
    ASSERT_TRUE(reg.CreateKey("\\Other"));
    EXPECT_FALSE(reg.RenameKey("\\New", "\\Other", TRUE));
    EXPECT_TRUE(reg.KeyExists("\\New\\Child\\Grand"));
    CRegistry check;
    ASSERT_TRUE(check.OpenKey("\\Other", FALSE));
    CStringList names;
    check.GetSubKeyNames(names);
    // The refused rename did not copy anything into the existing key.
    EXPECT_TRUE(names.empty());
    // Into its own subtree: refused.
    EXPECT_FALSE(reg.RenameKey("\\New", "\\New\\Child\\Copy", FALSE));
    EXPECT_FALSE(reg.KeyExists("\\New\\Child\\Copy"));
    // Keeping the old key.
    EXPECT_TRUE(reg.RenameKey("\\New", "\\Copy", FALSE));
    EXPECT_TRUE(reg.KeyExists("\\New\\Child\\Grand"));
    EXPECT_TRUE(reg.KeyExists("\\Copy\\Child\\Grand"));
}

TEST_F(RegistryTest, CopyAndRenameValues) {
    CRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\From", TRUE));
    reg.SetString("a", "1");
    reg.SetDWORD("b", 2);
    HKEY from = HKEY_NULL, to = HKEY_NULL;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "From", KEY_READ, &from), 0);
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "To", KEY_ALL_ACCESS, &to, nullptr), 0);
    // Copying a value that does not exist fails.
    EXPECT_FALSE(reg.CopyValue(from, to, "missing"));
    EXPECT_TRUE(reg.CopyValues(from, to));
    // CopyValues works on the raw handles it is given and leaves the cursor where it was.
    EXPECT_EQ(reg.GetCurrentPath(), "From");
    RegCloseKey(from);
    RegCloseKey(to);
    CRegistry check;
    ASSERT_TRUE(check.OpenKey("\\To", FALSE));
    CStringList names;
    check.GetValueNames(names);
    EXPECT_EQ(names, List({"a", "b"}));
    EXPECT_EQ(check.GetDWORD("b"), 2u);

    EXPECT_TRUE(reg.RenameValue("a", "c"));
    EXPECT_FALSE(reg.ValueExists("a"));
    EXPECT_EQ(reg.GetString("c"), "1");
    EXPECT_FALSE(reg.RenameValue("c", "B"));  // the new name exists (any case)
    EXPECT_FALSE(reg.RenameValue("missing", "d"));
    // Both failed renames leave "c" as it was.
    EXPECT_EQ(reg.GetString("c"), "1");
}

TEST_F(RegistryTest, FailuresAreTraced) {
    std::vector<std::string> traces;
    // Every trace text is captured into the vector. Capture is cleared again before the vector
    // goes out of scope.
    SetTraceCapture([&](std::string_view text) { traces.emplace_back(text); });
    CRegistry reg;
    reg.OpenKey("\\Missing", FALSE);
    reg.OpenKey("\\Made", TRUE);
    reg.OpenKey("\\Made", FALSE);  // read-only handle
    reg.SetString("v", "x");
    reg.DeleteKey("\\Nothing");
    reg.RenameKey("\\Nothing", "\\Else", TRUE);
    reg.QueryValue("none", nullptr, 0, nullptr);
    SetTraceCapture({});
    // Seven calls produce six traces: the read-only reopen of Made logs nothing, while the
    // successful creation of Made is logged.
    const std::vector<std::string> expected = {"\nOpen or Create KEY : [\\Missing] Failed.",
                                               "\nCreate KEY : Made\n",
                                               "\nSet [Path:Made] v Failed!",
                                               "\nDelete Key [\\Nothing] Failed.",
                                               "\nOld key not exists or new key exists!",
                                               "Query none Failed!\n"};
    EXPECT_EQ(traces, expected);
}

TEST(RegistryExceptionTest, GetErrorMessageNeverTruncates) {
    // The constructor formats its arguments printf-style into the message.
    CRegistryException error("Key %s: %d", "Net", 7);
    EXPECT_EQ(error.Message(), "Key Net: 7");
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    // "Key Net: 7" is 10 characters, so a buffer of 10 has no room for the NUL. The call is
    // refused and the buffer is left untouched.
    EXPECT_FALSE(error.GetErrorMessage(buffer, 10));  // exactly as long: no room for the NUL
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_FALSE(error.GetErrorMessage(nullptr, 100));
    UINT help = 5;
    // A buffer of 11 holds the message and its NUL, and the help context is set to 0.
    EXPECT_TRUE(error.GetErrorMessage(buffer, 11, &help));
    EXPECT_STREQ(buffer, "Key Net: 7");
    EXPECT_EQ(help, 0u);
}

}  // namespace
