/*
 * Tests the text form of the registry, ExportRegistryText and ImportRegistryText, against
 * in-memory hives. A fixture builds a sample tree holding each kind of value. The tests compare
 * exported text byte for byte, check that export, import and export again agree, and import
 * version 4 files with deletion entries. They also check that malformed or unappliable files leave
 * every hive unchanged and report the failing line, and that the editor's looser forms are
 * accepted. Each import result reports ok, the failing line, an error text, and counts of the
 * values written and entries deleted.
 */
#include "config/registry_text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "config/registry.h"
#include "platform/registry_api.h"

namespace {

class RegistryTextTest : public ::testing::Test {
  protected:
    void SetUp() override { UseMemoryHives(); }
    void TearDown() override {
        SetHiveReadOnly(HKEY_LOCAL_MACHINE, FALSE);
        CloseHives();
    }

    // Writes the bytes exactly as given, embedded NULs included. An ASSERT inside this void helper
    // only returns from the helper, so it does not stop the calling test.
    static void Set(HKEY key, const char* name, DWORD type, const std::string& bytes) {
        ASSERT_EQ(RegSetValueExA(key, name, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                 static_cast<DWORD>(bytes.size())),
                  ERROR_SUCCESS);
    }
    // Returns whatever text was produced, even on failure. The failure itself is recorded through
    // the EXPECT.
    static std::string Export(HKEY root, const std::string& path = "") {
        std::string text, error;
        EXPECT_TRUE(ExportRegistryText(root, path, &text, &error)) << error;
        return text;
    }
    // A snapshot of both hives, used to compare the state before and after an import.
    static std::string Everything() {
        return Export(HKEY_LOCAL_MACHINE) + Export(HKEY_CURRENT_USER);
    }
    // A tree with every kind of value the export writes.
    static void FillSample() {
        HKEY key = HKEY_NULL;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Lu-Mo, Inc.", KEY_ALL_ACCESS, &key,
                                  nullptr),
                  0);
        // The value with the empty name is exported with @ as its name.
        Set(key, "", REG_SZ, std::string("default\0", 8));
        Set(key, "Path \"quoted\"", REG_SZ, std::string("C:\\WINDOWS\\x.sys\0", 17));
        Set(key, "Count", REG_DWORD, std::string("\x0a\0\0\0", 4));
        Set(key, "Blob", REG_BINARY, std::string("\x01\xff\0", 3));
        Set(key, "Expand", REG_EXPAND_SZ, std::string("%SystemRoot%\0", 13));
        Set(key, "Multi", REG_MULTI_SZ, std::string("a\0b\0\0", 5));
        Set(key, "None", REG_NONE, "");
        // 0x1234 is not one of the named types, so it is exported as hex(1234).
        Set(key, "Odd", 0x1234, "\x05");
        // A string without its terminating NUL cannot be written as a quoted string, so it is
        // exported as hex(1).
        Set(key, "NoNul", REG_SZ, "ab");
        // A non-ASCII byte passes through the quoted string unchanged.
        Set(key, "Latin", REG_SZ, std::string("caf\xe9\0", 5));
        // The dword: form needs 4 bytes, so a 1-byte DWORD falls back to hex(4).
        Set(key, "ShortDword", REG_DWORD, "\x01");
        Set(key, "Empty", REG_SZ, "");
        RegCloseKey(key);
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Lu-Mo, Inc.\\0001", KEY_ALL_ACCESS,
                                  &key, nullptr),
                  0);
        // 60 bytes are enough to force the hex line to wrap twice.
        Set(key, "Key0", REG_BINARY, std::string(60, '\x5a'));
        RegCloseKey(key);
        // An empty key in the other hive, which the current-user export includes.
        ASSERT_EQ(
            RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Empty", KEY_ALL_ACCESS, &key, nullptr),
            0);
        RegCloseKey(key);
    }
};

TEST_F(RegistryTextTest, ExportWritesTheEditorFormat) {
    FillSample();
    // The expected text uses CRLF line ends and a blank line after each key. Expand and
    // multi-string values are widened to UTF-16LE, each byte followed by 00, so the 13 bytes of
    // Expand become 26 hex bytes. Those wrap as 21 bytes and then 5. Key0's 60 bytes wrap as 22,
    // 25 and 13, with each continued line ending in ",\\" and the next one indented by two spaces.
    const std::string expected =
        "Windows Registry Editor Version 5.00\r\n"
        "\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Lu-Mo, Inc.]\r\n"
        "@=\"default\"\r\n"
        "\"Path \\\"quoted\\\"\"=\"C:\\\\WINDOWS\\\\x.sys\"\r\n"
        "\"Count\"=dword:0000000a\r\n"
        "\"Blob\"=hex:01,ff,00\r\n"
        "\"Expand\"=hex(2):25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,00,74,\\\r\n"
        "  00,25,00,00,00\r\n"
        "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
        "\"None\"=hex(0):\r\n"
        "\"Odd\"=hex(1234):05\r\n"
        "\"NoNul\"=hex(1):61,00,62,00\r\n"
        "\"Latin\"=\"caf\xe9\"\r\n"
        "\"ShortDword\"=hex(4):01\r\n"
        "\"Empty\"=hex(1):\r\n"
        "\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Lu-Mo, Inc.\\0001]\r\n"
        "\"Key0\"=hex:5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,\\\r\n"
        "  5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,\\\r\n"
        "  5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a\r\n"
        "\r\n";
    // The export path is matched ignoring case. 20 is the length of the stored key path that each
    // replace overwrites.
    EXPECT_EQ(Export(HKEY_LOCAL_MACHINE, "software\\LU-MO, INC."), [&] {
        // The header keeps the path as asked; the rest keeps the stored spelling.
        std::string text = expected;
        text.replace(text.find("Software\\Lu-Mo, Inc.]"), 20, "software\\LU-MO, INC.");
        text.replace(text.find("Software\\Lu-Mo, Inc.\\0001"), 20, "software\\LU-MO, INC.");
        return text;
    }());
    EXPECT_EQ(Export(HKEY_LOCAL_MACHINE, "Software\\Lu-Mo, Inc."), expected);
    std::string text, error;
    EXPECT_FALSE(ExportRegistryText(HKEY_LOCAL_MACHINE, "Missing", &text, &error));
    // The error text names the key that could not be exported.
    EXPECT_NE(error.find("Missing"), std::string::npos);
}

// Export, import and export again give the same text, except that strings stored without their
// terminating NUL come back with one, as the editor imports them.
TEST_F(RegistryTextTest, ExportImportExportKeepsEveryValue) {
    FillSample();
    const std::string machine = Export(HKEY_LOCAL_MACHINE);
    const std::string user = Export(HKEY_CURRENT_USER);
    // After import, NoNul and Empty have gained a NUL, so the second export writes them as quoted
    // strings.
    std::string terminated = machine;
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{"\"NoNul\"=hex(1):61,00,62,00", "\"NoNul\"=\"ab\""},
          {"\"Empty\"=hex(1):", "\"Empty\"=\"\""}}) {
        ASSERT_NE(terminated.find(from), std::string::npos) << from;
        terminated.replace(terminated.find(from), from.size(), to);
    }
    UseMemoryHives();
    // Cutting the user export at its first blank line drops its header, so the joined text is a
    // single file with a single header.
    RegistryImportResult result = ImportRegistryText(machine + user.substr(user.find("\r\n\r\n")));
    ASSERT_TRUE(result.ok) << result.line << ": " << result.error;
    EXPECT_EQ(Export(HKEY_LOCAL_MACHINE), terminated);
    EXPECT_EQ(Export(HKEY_CURRENT_USER), user);
    // The sample key holds 12 values and 0001 holds 1, which makes 13. The user hive has none.
    EXPECT_EQ(result.values, 13u);

    // The same text as the editor saves it: UTF-16LE with a byte-order mark.
    UseMemoryHives();
    // FF FE followed by each byte with a zero high byte is the UTF-16LE form of the same text.
    std::string wide = "\xff\xfe";
    for (char c : machine) {
        wide.push_back(c);
        wide.push_back('\0');
    }
    result = ImportRegistryText(wide);
    ASSERT_TRUE(result.ok) << result.line << ": " << result.error;
    EXPECT_EQ(Export(HKEY_LOCAL_MACHINE), terminated);
}

TEST_F(RegistryTextTest, ImportsVersion4AndDeletions) {
    FillSample();
    const std::string file =
        "REGEDIT4\n"
        "\n"
        "; a comment\n"
        "[-HKEY_LOCAL_MACHINE\\Software\\Lu-Mo, Inc.\\0001]\n"
        "[-HKEY_LOCAL_MACHINE\\Software\\Never There]\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Lu-Mo, Inc.]\n"
        "\"Count\"=-\n"
        "\"Missing\"=-\n"
        "\"Expand\"=hex(2):25,53,25,00\n"
        "\"Wrapped\"=hex:01,02,\\\n"
        "  03\n"
        "@=\"new default\"\n"
        "[hkey_current_user\\Software\\New]\n"
        "\"D\" = dword:FFFFFFFF\n";
    RegistryImportResult result = ImportRegistryText(file);
    ASSERT_TRUE(result.ok) << result.line << ": " << result.error;
    // Only entries that existed are counted: the 0001 key and the Count value. Never There and
    // Missing add nothing.
    EXPECT_EQ(result.deleted, 2u);
    CRegistry reg;
    EXPECT_FALSE(reg.KeyExists("\\Software\\Lu-Mo, Inc.\\0001"));
    ASSERT_TRUE(reg.OpenKey("\\Software\\Lu-Mo, Inc.", FALSE));
    EXPECT_FALSE(reg.ValueExists("Count"));
    EXPECT_EQ(reg.GetString("Expand"), "%S%");  // version 4 bytes are taken as they are
    EXPECT_EQ(reg.GetString(""), "new default");
    unsigned char wrapped[3] = {};
    EXPECT_EQ(reg.GetBinary("Wrapped", wrapped, sizeof wrapped), 3u);
    // The value wrapped with a backslash continues onto the next line, so all three bytes arrive.
    EXPECT_EQ(wrapped[2], 3);
    reg.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey("\\Software\\New", FALSE));
    // Both the lower-case hive name and the spaces around = are accepted.
    EXPECT_EQ(reg.GetDWORD("D"), 0xFFFFFFFFu);
}

TEST_F(RegistryTextTest, MalformedFilesImportNothing) {
    FillSample();
    // Every case below must leave both hives equal to this snapshot.
    const std::string before = Everything();
    const std::string v5 = "Windows Registry Editor Version 5.00\r\n\r\n";
    // line is the line that the import must report as failing.
    struct Case {
        std::string text;
        int line;
    };
    const Case cases[] = {
        {"REGEDIT5\n[HKEY_LOCAL_MACHINE\\a]\n", 1},
        {"", 1},
        {v5 + "\"x\"=\"y\"\r\n", 3},
        {v5 + "[HKEY_LOCAL_MACHINE\\New]\r\n\"ok\"=\"1\"\r\n\"bad\"=hex:01,2g\r\n", 5},
        {v5 + "[HKEY_LOCAL_MACHINE\\New]\r\n\"w\"=hex:01,\\\r\n  02,zz\r\n", 4},
        {v5 + "[HKEY_CLASSES_ROOT\\New]\r\n", 3},
        {v5 + "[HKEY_LOCAL_MACHINE\\New\r\n", 3},
        {v5 + "[HKEY_LOCAL_MACHINE\\a\\\\b]\r\n", 3},
        {v5 + "[-HKEY_LOCAL_MACHINE]\r\n", 3},
        {v5 + "[HKEY_LOCAL_MACHINE\\" + std::string(256, 'k') + "]\r\n", 3},
        {v5 + "[HKEY_LOCAL_MACHINE\\New]\r\n\"x\"=\"unterminated\r\n", 4},
        {v5 + "[HKEY_LOCAL_MACHINE\\New]\r\n\"x\"=\"a\\tb\"\r\n", 4},
        {v5 + "[HKEY_LOCAL_MACHINE\\New]\r\n\"x\"=\"a\" tail\r\n", 4},
        {v5 + "[HKEY_LOCAL_MACHINE\\New]\r\n\"x\"=dword:123456789\r\n", 4},
        {v5 + "[HKEY_LOCAL_MACHINE\\New]\r\n\"x\"=dword:\r\n", 4},
        {v5 + "[HKEY_LOCAL_MACHINE\\New]\r\n\"x\"=hex(2):41,00,42\r\n", 4},
        {v5 + "[HKEY_LOCAL_MACHINE\\New]\r\n\"x\"=hex(zz):00\r\n", 4},
        {v5 + "[HKEY_LOCAL_MACHINE\\New]\r\n\"x\"=hex:123\r\n", 4},
        {v5 + "[HKEY_LOCAL_MACHINE\\New]\r\n\"x\"=text\r\n", 4},
        {v5 + "[HKEY_LOCAL_MACHINE\\New]\r\n\"x\" \"y\"\r\n", 4},
        {v5 + "[HKEY_LOCAL_MACHINE\\New]\r\nstray\r\n", 4},
        {v5 + "[-HKEY_LOCAL_MACHINE\\Software]\r\n\"x\"=\"y\"\r\n", 4},
    };
    for (const Case& c : cases) {
        RegistryImportResult result = ImportRegistryText(c.text);
        EXPECT_FALSE(result.ok) << c.text;
        EXPECT_EQ(result.line, c.line) << c.text << " -> " << result.error;
        EXPECT_FALSE(result.error.empty());
        EXPECT_EQ(Everything(), before) << c.text;
    }

    // A well-formed file whose changes cannot all be made also changes nothing.
    SetHiveReadOnly(HKEY_LOCAL_MACHINE, TRUE);
    RegistryImportResult result = ImportRegistryText(
        v5 + "[HKEY_CURRENT_USER\\Fine]\r\n\"a\"=\"b\"\r\n[HKEY_LOCAL_MACHINE\\Refused]\r\n");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.line, 5);
    SetHiveReadOnly(HKEY_LOCAL_MACHINE, FALSE);
    EXPECT_EQ(Everything(), before);
}

// Forms the platform's editor writes or accepts, each with the value it stores.
TEST_F(RegistryTextTest, AcceptsTheEditorsLooserForms) {
    const std::string v5 = "Windows Registry Editor Version 5.00\r\n\r\n";
    const std::string key = "[HKEY_LOCAL_MACHINE\\New]\r\n";
    struct Case {
        std::string text;
        DWORD type;
        std::string data;
    };
    // The cases also cover a dword with spaces after the colon, trailing backslashes in a key
    // path, and CR-only line ends. A version 4 hex(7) value is stored byte for byte.
    const Case cases[] = {
        // comments after a continuation mark, blank and comment lines inside a continued value
        {v5 + key + "\"v\"=hex:01,\\ ; first\r\n\r\n   \r\n; note\r\n# note\r\n  02\r\n",
         REG_BINARY, std::string("\x01\x02", 2)},
        // a continuation mark as the file's last character, or before its last line end
        {v5 + key + "\"v\"=hex:01,02,\\", REG_BINARY, std::string("\x01\x02", 2)},
        {v5 + key + "\"v\"=hex:01,\\\r\n", REG_BINARY, std::string("\x01", 1)},
        {v5 + "# a comment line\r\n" + key + "\"v\"=dword:  0000002a\r\n", REG_DWORD,
         std::string("\x2a\0\0\0", 4)},
        {v5 + "[HKEY_LOCAL_MACHINE\\New\\\\]\r\n\"v\"=\"x\"\r\n", REG_SZ, std::string("x\0", 2)},
        {"Windows Registry Editor Version 5.00\r\r[HKEY_LOCAL_MACHINE\\New]\r\"v\"=\"cr\"\r",
         REG_SZ, std::string("cr\0", 3)},
        // string types without their terminating NUL get one
        {v5 + key + "\"v\"=hex(1):41,00,42,00\r\n", REG_SZ, std::string("AB\0", 3)},
        {v5 + key + "\"v\"=hex(2):25,00,50,00,25,00\r\n", REG_EXPAND_SZ, std::string("%P%\0", 4)},
        {v5 + key + "\"v\"=hex(7):61,00,00,00,62,00\r\n", REG_MULTI_SZ, std::string("a\0b\0", 4)},
        {"REGEDIT4\r\n" + key + "\"v\"=hex(7):61,00,62,00,00\r\n", REG_MULTI_SZ,
         std::string("a\0b\0\0", 5)},
    };
    for (const Case& c : cases) {
        // Fresh hives for each case mean that a New key left over from an earlier case cannot
        // satisfy the open below.
        CloseHives();
        UseMemoryHives();
        RegistryImportResult result = ImportRegistryText(c.text);
        ASSERT_TRUE(result.ok) << c.text << " -> " << result.line << ": " << result.error;
        HKEY hkey = HKEY_NULL;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "New", KEY_READ, &hkey), ERROR_SUCCESS)
            << c.text;
        DWORD type = 0;
        // The 64-byte buffer is larger than any case's data. The query overwrites size with the
        // stored length, and the resize trims the buffer to it.
        std::string data(64, '\0');
        DWORD size = static_cast<DWORD>(data.size());
        ASSERT_EQ(RegQueryValueExA(hkey, "v", &type, reinterpret_cast<BYTE*>(data.data()), &size),
                  ERROR_SUCCESS)
            << c.text;
        RegCloseKey(hkey);
        data.resize(size);
        EXPECT_EQ(type, c.type) << c.text;
        EXPECT_EQ(data, c.data) << c.text;
    }
}

}  // namespace
