// netpanelctl reg export | import | query: the hives as registry-editor text, and their values.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "config/registry_text.h"
#include "platform/bounded_file.h"
#include "platform/case_fold.h"
#include "platform/hex_text.h"
#include "platform/le_bytes.h"
#include "platform/registry_api.h"
#include "tools/command_table.h"
#include "tools/json_text.h"
#include "tools/terminal_text.h"

namespace {

// The largest registry text file imported (a whole exported hive is far smaller).
constexpr std::size_t kMaxRegImportBytes = 16 * 1024 * 1024;

struct RootAlias {
    const char* name;
    HKEY root;
};
// These hold both the short and the full names of the two roots. RootByName compares them
// case-insensitively, so "hkcu" matches too.
constexpr RootAlias kRootAliases[] = {
    {"HKLM", HKEY_LOCAL_MACHINE},
    {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {"HKCU", HKEY_CURRENT_USER},
    {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
};

struct TypeName {
    DWORD type;
    const char* name;
};
// These are type codes with their names; TypeText prints any code not listed here in hex.
constexpr TypeName kTypeNames[] = {
    {0, "REG_NONE"},
    {1, "REG_SZ"},
    {2, "REG_EXPAND_SZ"},
    {3, "REG_BINARY"},
    {4, "REG_DWORD"},
    {5, "REG_DWORD_BIG_ENDIAN"},
    {6, "REG_LINK"},
    {7, "REG_MULTI_SZ"},
    {8, "REG_RESOURCE_LIST"},
    {9, "REG_FULL_RESOURCE_DESCRIPTOR"},
    {10, "REG_RESOURCE_REQUIREMENTS_LIST"},
    {11, "REG_QWORD"},
};

// On no match, *root is left unchanged and false is returned.
bool RootByName(const std::string& name, HKEY* root) {
    for (const RootAlias& alias : kRootAliases) {
        if (EqualsFolded(alias.name, name)) {
            *root = alias.root;
            return true;
        }
    }
    return false;
}

// A usage error for a --root that names no root.
std::string RootCheck(const std::string& name) {
    // Used as a CLI validator: an empty string accepts the option, and any other text is the error
    // shown.
    HKEY root = HKEY_NULL;
    return RootByName(name, &root) ? std::string() : "unknown root " + name + " (HKLM or HKCU)";
}

// The root and the path below it: --root, or a root name at the head of the key, else HKLM.
bool ResolveKey(const std::string& rootOption, std::string key, HKEY* root, std::string* path,
                std::string* error) {
    // Examples: with no --root, key "HKCU\Software\X\" gives HKCU and "Software\X", and key
    // "Software" gives HKLM and "Software". --root HKLM with key "HKCU\Software" is an error. Key
    // "HKCU" alone gives an empty path, meaning the root itself.
    bool rootGiven = !rootOption.empty();
    if (rootGiven && !RootByName(rootOption, root)) {
        *error = "unknown root " + rootOption + " (HKLM or HKCU)";
        return false;
    }
    if (!rootGiven)
        *root = HKEY_LOCAL_MACHINE;
    // With no backslash, cut is npos and the whole key is tested as a root name.
    std::size_t cut = key.find('\\');
    HKEY named = HKEY_NULL;
    if (RootByName(key.substr(0, cut), &named)) {
        if (rootGiven && named != *root) {
            *error = "the key names another root than --root";
            return false;
        }
        *root = named;
        key = cut == std::string::npos ? std::string() : key.substr(cut + 1);
    }
    // One leading backslash and all trailing ones are dropped. For example, "\Software\\" has an
    // empty head that matches no root, and it ends as "Software".
    if (!key.empty() && key[0] == '\\')
        key.erase(0, 1);
    while (!key.empty() && key.back() == '\\')
        key.pop_back();
    *path = key;
    return true;
}

std::string TypeText(DWORD type) {
    for (const TypeName& entry : kTypeNames) {
        if (entry.type == type)
            return entry.name;
    }
    char text[16];
    // 16 bytes hold the longest result, "0xFFFFFFFF", with its terminator; for example, code 12
    // prints "0xC".
    std::snprintf(text, sizeof text, "0x%X", type);
    return text;
}

// The number of a REG_DWORD value of four bytes.
std::optional<DWORD> DwordValue(DWORD type, const std::string& data) {
    // Only a REG_DWORD of exactly four bytes yields a number. REG_DWORD_BIG_ENDIAN and other sizes
    // give nullopt and so are shown as hex bytes.
    DWORD value = 0;
    const LEReader reader({reinterpret_cast<const BYTE*>(data.data()), data.size()});
    if (type != REG_DWORD || data.size() != 4 || !reader.U32(0, value))
        return std::nullopt;
    return value;
}

// The value as a person reads it: strings as text, numbers in hex, the rest as hex bytes.
std::string DataText(DWORD type, const std::string& data) {
    // The text stops at the first NUL, or takes all the bytes when there is none.
    if (type == REG_SZ || type == REG_EXPAND_SZ)
        return data.substr(0, data.find('\0'));
    // The strings are joined with the two characters backslash and zero; for example, data "a",
    // NUL, "b", NUL, NUL gives "a\0b". The loop stops at an empty string or at data that ends
    // without a NUL.
    if (type == REG_MULTI_SZ) {
        std::string out;
        std::string_view rest(data);
        while (!rest.empty() && rest.front() != '\0') {
            std::size_t end = rest.find('\0');
            if (!out.empty())
                out += "\\0";
            out += rest.substr(0, end);
            if (end == std::string_view::npos)
                break;
            rest.remove_prefix(end + 1);
        }
        return out;
    }
    if (const auto value = DwordValue(type, data)) {
        char text[16];
        // Uses lowercase hex, unlike the uppercase type codes from TypeText.
        std::snprintf(text, sizeof text, "0x%x", *value);
        return text;
    }
    return HexText(data);
}

struct Value {
    std::string name;
    DWORD type = 0;
    std::string data;
};

// Sizes come from RegQueryInfoKeyA. One name buffer fits the longer of the key and value names
// plus a terminator. Each value's data buffer starts at the largest data size and is cut to the
// size returned. Any failed call returns false, with the vectors holding what was read so far.
bool ReadValues(HKEY key, std::vector<Value>* values, std::vector<std::string>* subKeys) {
    DWORD keyCount = 0, longestKey = 0, valueCount = 0, longestName = 0, largest = 0;
    if (RegQueryInfoKeyA(key, &keyCount, &longestKey, &valueCount, &longestName, &largest) !=
        ERROR_SUCCESS)
        return false;
    std::vector<char> name(std::max(longestKey, longestName) + 1);
    for (DWORD i = 0; i < valueCount; ++i) {
        Value value;
        DWORD nameLength = static_cast<DWORD>(name.size());
        value.data.assign(largest, '\0');
        DWORD size = largest;
        if (RegEnumValueA(key, i, name.data(), &nameLength, &value.type,
                          reinterpret_cast<BYTE*>(value.data.data()), &size) != ERROR_SUCCESS)
            return false;
        value.name.assign(name.data(), nameLength);
        value.data.resize(size);
        values->push_back(std::move(value));
    }
    for (DWORD i = 0; i < keyCount; ++i) {
        DWORD nameLength = static_cast<DWORD>(name.size());
        if (RegEnumKeyExA(key, i, name.data(), &nameLength) != ERROR_SUCCESS)
            return false;
        subKeys->emplace_back(name.data(), nameLength);
    }
    return true;
}

// Argument errors return kExitUsage before the hives are opened. The key is closed before any read
// failure is reported.
int Query(ToolContext& context, const std::string& rootOption, const std::string& keyArg,
          const std::string& valueName, bool valueGiven) {
    HKEY root = HKEY_NULL;
    std::string path, error;
    if (!ResolveKey(rootOption, keyArg, &root, &path, &error)) {
        context.Fail(error);
        return kExitUsage;  // the arguments name no key
    }
    if (!context.OpenHives())
        return kExitFailure;
    const std::string fullName = RegistryRootName(root) + (path.empty() ? "" : "\\" + path);
    HKEY key = HKEY_NULL;
    if (RegOpenKeyExA(root, path.c_str(), KEY_READ, &key) != ERROR_SUCCESS)
        return context.Fail("no such key: " + fullName);
    std::vector<Value> values;
    std::vector<std::string> subKeys;
    bool ok = ReadValues(key, &values, &subKeys);
    RegCloseKey(key);
    if (!ok)
        return context.Fail("cannot read " + fullName);
    // VALUE matches names case-insensitively, and an empty VALUE selects the unnamed default
    // value. When VALUE is given, subkeys are dropped and the JSON has no "subkeys" field.
    if (valueGiven) {
        std::vector<Value> chosen;
        for (Value& value : values) {
            if (EqualsFolded(value.name, valueName))
                chosen.push_back(std::move(value));
        }
        if (chosen.empty())
            return context.Fail("no value \"" + valueName + "\" in " + fullName);
        values = std::move(chosen);
        subKeys.clear();
    }
    if (context.options.json) {
        nlohmann::json json = {{"key", fullName}, {"values", nlohmann::json::array()}};
        for (const Value& value : values) {
            nlohmann::json entry = {{"name", value.name},
                                    {"type", TypeText(value.type)},
                                    {"type_code", value.type},
                                    {"size", value.data.size()},
                                    {"hex", HexText(value.data)}};
            // "data" is a JSON number only for a four-byte REG_DWORD and the DataText string
            // otherwise, while "hex" always carries all the bytes.
            if (const auto number = DwordValue(value.type, value.data)) {
                entry["data"] = *number;
            } else {
                entry["data"] = DataText(value.type, value.data);
            }
            json["values"].push_back(std::move(entry));
        }
        if (!valueGiven)
            json["subkeys"] = subKeys;
        context.out << JsonText(json) << "\n";
        return kExitSuccess;
    }
    context.out << TerminalText(fullName) << "\n";
    for (const Value& value : values) {
        // The empty default-value name shows as (Default) here, while the JSON keeps the empty
        // name.
        context.out << "    " << (value.name.empty() ? "(Default)" : TerminalText(value.name))
                    << "    " << TypeText(value.type) << "    "
                    << TerminalText(DataText(value.type, value.data)) << "\n";
    }
    for (const std::string& subKey : subKeys)
        context.out << TerminalText(fullName + "\\" + subKey) << "\n";
    return kExitSuccess;
}

// Uses the same key resolution as Query. Text mode writes the exported text as it is, with no
// newline added, and --json wraps it with the root name and path.
int Export(ToolContext& context, const std::string& rootOption, const std::string& keyArg) {
    HKEY root = HKEY_NULL;
    std::string path, error;
    if (!ResolveKey(rootOption, keyArg, &root, &path, &error)) {
        context.Fail(error);
        return kExitUsage;  // the arguments name no key
    }
    if (!context.OpenHives())
        return kExitFailure;
    std::string text;
    if (!ExportRegistryText(root, path, &text, &error))
        return context.Fail(error);
    if (context.options.json) {
        context.out << JsonText({{"root", RegistryRootName(root)}, {"key", path}, {"text", text}})
                    << "\n";
    } else {
        context.out << text;
    }
    return kExitSuccess;
}

int Import(ToolContext& context, const std::string& file) {
    std::string data;
    // "-" is refused before any read, so that name is never opened as a file.
    if (file == "-") {
        return context.Fail("reading from stdin is not supported; give a file");
    }
    std::string readError;
    if (!ReadBoundedFile(file, kMaxRegImportBytes, &data, &readError))
        return context.Fail(readError);
    if (!context.OpenHives())
        return kExitFailure;
    RegistryImportResult result = ImportRegistryText(data);
    if (!result.ok) {
        // A positive line number gives the prefix "file:line: ", otherwise "file: ".
        std::string where =
            result.line > 0 ? file + ":" + std::to_string(result.line) + ": " : file + ": ";
        context.Fail(where + result.error + " (nothing was imported)");
        // Under --json the failure is both reported through Fail and printed as an object with ok
        // false.
        if (context.options.json) {
            context.out << JsonText({{"ok", false}, {"line", result.line}, {"error", result.error}})
                        << "\n";
        }
        return kExitFailure;
    }
    if (context.options.json) {
        context.out << JsonText({{"ok", true},
                                 {"keys", result.keys},
                                 {"values", result.values},
                                 {"deleted", result.deleted}})
                    << "\n";
    } else {
        context.out << "imported " << file << ": " << result.keys << " keys, " << result.values
                    << " values, " << result.deleted << " deletions\n";
    }
    return kExitSuccess;
}

}  // namespace

// The three subcommands share one Arguments. Export's KEY is optional, and an empty key resolves
// to the root itself.
void AddRegCommand(CLI::App& app, ToolContext& context, CommandRun* run) {
    CLI::App* reg = app.add_subcommand("reg", "registry hives: export, import, query");
    reg->require_subcommand(1);

    struct Arguments {
        std::string root;
        std::string key;
        std::string value;
        std::string file;
    };
    auto args = std::make_shared<Arguments>();

    CLI::App* exportCommand =
        reg->add_subcommand("export", "the hive (or one key) as registry-editor text, 5.00");
    exportCommand->add_option("--root", args->root, "HKLM (default) or HKCU")->check(RootCheck);
    exportCommand->add_option("KEY", args->key, "key path below the root");
    exportCommand->callback([run, &context, args] {
        *run = [&context, args] { return Export(context, args->root, args->key); };
    });

    CLI::App* importCommand =
        reg->add_subcommand("import", "import registry-editor text (4 or 5.00), all or nothing");
    importCommand->add_option("FILE", args->file, "the .reg file")->required();
    importCommand->callback(
        [run, &context, args] { *run = [&context, args] { return Import(context, args->file); }; });

    CLI::App* queryCommand = reg->add_subcommand("query", "print a key's values with their types");
    queryCommand->add_option("--root", args->root, "HKLM (default) or HKCU")->check(RootCheck);
    queryCommand->add_option("KEY", args->key, "key path below the root")->required();
    auto* valueOption = queryCommand->add_option("VALUE", args->value, "only this value");
    queryCommand->callback([run, &context, args, valueOption] {
        // This is counted at parse time, so an explicitly empty VALUE still counts as given and
        // differs from no VALUE at all.
        const bool valueGiven = valueOption->count() > 0;
        *run = [&context, args, valueGiven] {
            return Query(context, args->root, args->key, args->value, valueGiven);
        };
    });
}
