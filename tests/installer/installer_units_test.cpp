// The installer's own pieces, in-process: the companion's module name, the kernel thunk names,
// the 16:16 pointer table, the machine description's services and the export renaming step.
#include <gtest/gtest.h>

#include <set>

#include "installer/flat_thunk.h"
#include "installer/machine_description_services.h"
#include "installer/net_cfg_installer.h"
#include "installer/tools/dynamic_symbol_rename.h"
#include "platform/net_cfg_com.h"

namespace {

// The name is cut after the last path separator, and the two characters before the last dot are
// replaced. A one-character stem such as "a" becomes just "16", "lib.v2.so" splits at its final
// dot, and a name without a dot has its last two characters replaced.
TEST(CompanionModuleName, TheTwoCharactersBeforeTheExtensionBecome16) {
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/setup/libNCINST32.so", "libNCINST16.so"},
        {"NCINST32.DLL", "NCINST16.DLL"},
        {"", "NCINST16.DLL"},  // no path: NCINST32.DLL stands in
        {"/x/a.so", "16.so"},
        {"/x/NOEXT32", "NOEXT16"},
        {"/x/lib.v2.so", "lib.16.so"},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(CompanionModuleName(path), expected) << path;
}

// Fixed positions pin the order: first, last and four inner names. The set check then requires
// every name to be distinct and non-empty.
TEST(KernelThunkNames, AllFortyThreeNamesInOrderAndResolvable) {
    const auto& names = KernelThunkNames();
    EXPECT_EQ(names.front(), "MapHInstLS");
    EXPECT_EQ(names[7], "FT_Exit0");
    EXPECT_EQ(names[21], "FT_Exit56");
    EXPECT_EQ(names[24], "SMapLS_IP_EBP_8");
    EXPECT_EQ(names[41], "SUnMapLS_IP_EBP_40");
    EXPECT_EQ(names.back(), "ThunkConnect32");
    const std::set<std::string_view> distinct(names.begin(), names.end());
    EXPECT_EQ(distinct.size(), names.size());
    EXPECT_EQ(distinct.count(""), 0u);
    // Each listed name must resolve as a kernel thunk entry, while a name outside the table such
    // as FT_Exit60 must not.
    for (const std::string_view name : names)
        EXPECT_TRUE(KernelHasThunkEntry(name)) << name;
    EXPECT_FALSE(KernelHasThunkEntry("FT_Exit60"));
}

// A segmented pointer keeps the selector in its high 16 bits and the offset in its low 16 bits.
// Two live mappings therefore get different selectors.
TEST(SegmentedPointers, MapLendAndReturnSelectors) {
    char first[] = "abc";
    char second[] = "xyz";
    const SegPtr a = SMapLS(first);
    const SegPtr b = SMapLS(second);
    EXPECT_NE(a >> 16, b >> 16);
    EXPECT_EQ((a >> 16) & 7u, 7u);  // a local-table selector at user privilege
    EXPECT_EQ(MapSL(a), first);
    // Adding 1 to the segmented pointer moves the flat address by 1, so the offset maps straight
    // onto the original buffer.
    EXPECT_EQ(MapSL(b + 1), second + 1);
    // Once unmapped, the selector no longer resolves and MapSL gives null. A null flat pointer
    // maps to segmented 0.
    SUnMapLS(a);
    EXPECT_EQ(MapSL(a), nullptr);
    EXPECT_EQ(SMapLS(nullptr), 0u);
    SUnMapLS(b);
}

// Names must match a table entry in full, ignoring case: "NetTransport" is not taken as
// "NetTrans", and an empty name finds nothing.
TEST(NetClassNames, CaseInsensitiveTable) {
    EXPECT_EQ(NetClassOfName("NETTRANS"), GUID_DEVCLASS_NETTRANS);
    EXPECT_EQ(NetClassOfName("netclient"), GUID_DEVCLASS_NETCLIENT);
    EXPECT_FALSE(NetClassOfName("NetTransport").has_value());
    EXPECT_FALSE(NetClassOfName("").has_value());
}

// Lower-case input is accepted, and output is upper case inside braces.
TEST(GuidText, RoundTripsAndRefusesMalformedText) {
    GUID guid{};
    ASSERT_TRUE(GuidFromText("{4d36e975-e325-11ce-bfc1-08002be10318}", &guid));
    EXPECT_EQ(guid, GUID_DEVCLASS_NETTRANS);
    EXPECT_EQ(GuidToText(guid), "{4D36E975-E325-11CE-BFC1-08002BE10318}");
    // The refused forms are: empty, empty braces, no braces, a non-hex digit, and a first group
    // nine digits long.
    for (const char* bad :
         {"", "{}", "4D36E975-E325-11CE-BFC1-08002BE10318",
          "{4D36E975-E325-11CE-BFC1-08002BE1031G}", "{4D36E975E-325-11CE-BFC1-08002BE10318}"})
        EXPECT_FALSE(GuidFromText(bad, &guid)) << bad;
}

// Services come back in a vector, A before B. Per-service timing and the start-failure flag are
// kept beside the state.
TEST(DescribedMachine, ReadsOsAndServices) {
    DescribedMachine machine;
    std::string error;
    ASSERT_TRUE(ParseDescribedMachine(
        R"({"os": "nt4", "adapters": [], "services": {
              "A": {"state": "running", "stop_ms": 8000, "start_fails": true},
              "B": {"installed": false}}})",
        &machine, &error))
        << error;
    EXPECT_EQ(machine.os, "nt4");
    ASSERT_EQ(machine.services.size(), 2u);
    EXPECT_EQ(machine.services[0].state, SERVICE_RUNNING);
    EXPECT_EQ(machine.services[0].timing.stopMs, 8000u);
    EXPECT_TRUE(machine.services[0].timing.startFails);
    EXPECT_FALSE(machine.services[1].installed);
}

// Each error message must contain the dotted path of the offending JSON member. Both a negative
// stop_ms and one beyond the 32-bit range are refused.
TEST(DescribedMachine, RefusesMalformedServicesNamingThePlace) {
    const std::pair<const char*, const char*> cases[] = {
        {"not json", "not a JSON object"},
        {"[1]", "not a JSON object"},
        {R"({"os": 5})", "os:"},
        {R"({"services": []})", "services:"},
        {R"({"services": {"A": 1}})", "services.A:"},
        {R"({"services": {"A": {"stop_ms": -1}}})", "services.A.stop_ms"},
        {R"({"services": {"A": {"stop_ms": 99999999999}}})", "services.A.stop_ms"},
        {R"({"services": {"A": {"state": "paused"}}})", "services.A.state"},
        {R"({"services": {"A": {"installed": "yes"}}})", "services.A.installed"},
        {R"({"services": {"a\\b": {}}})", "not a valid service name"},
    };
    for (const auto& [text, message] : cases) {
        DescribedMachine machine;
        std::string error;
        EXPECT_FALSE(ParseDescribedMachine(text, &machine, &error)) << text;
        EXPECT_NE(error.find(message), std::string::npos) << text << " -> " << error;
    }
}

// The 64-byte header is a 64-bit little-endian ELF header. By the ELF layout, offset 0x28 is the
// section table offset (0x40), 0x3A is the entry size (64) and 0x3C is the entry count. The table
// so described lies past the end of the buffer.
TEST(DynamicSymbolRename, RefusesWhatIsNotASuitableImage) {
    std::string error;
    std::vector<std::uint8_t> garbage(200, 0x41);
    EXPECT_FALSE(RenameDynamicSymbol(garbage, "a_1", "a@1", &error));
    std::vector<std::uint8_t> header(64, 0);
    const std::uint8_t magic[] = {0x7F, 'E', 'L', 'F', 2, 1};
    std::copy(std::begin(magic), std::end(magic), header.begin());
    header[0x3A] = 64;
    header[0x3C] = 0xFF;  // 255 section headers that are not in the file
    header[0x28] = 0x40;
    const auto unchanged = header;
    // A refused image must be left byte for byte as it was.
    EXPECT_FALSE(RenameDynamicSymbol(header, "a_1", "a@1", &error));
    EXPECT_EQ(header, unchanged);
    EXPECT_FALSE(RenameDynamicSymbol(header, "a_1", "a@12", &error));
    // Pins the symbol hash to one reference result.
    EXPECT_EQ(ElfHash("printf"), 0x077905A6u);
}

}  // namespace
