#include "config/profile_json.h"

#include <cctype>
#include <string_view>

#include "config/profile_validation.h"
#include "config/registry.h"
#include "config/secret_cipher.h"
#include "platform/case_fold.h"
#include "platform/registry_api.h"

namespace {

// A scratch key the conversion writes into inside a transaction it never commits, so the profile's
// own Save and Load decide which values exist and how they read back.
constexpr const char* kScratchPath = "\\Software\\Lu-Mo, Inc.\\netpanel-scratch\\Profile";

enum class Kind { kNumber, kText, kSecret };

struct FieldName {
    std::string_view name;  // a trailing '#' stands for a decimal index
    Kind kind;
};

constexpr FieldName kFieldNames[] = {
    {"DirectLink", Kind::kNumber},
    {"Compression", Kind::kNumber},
    {"Contentination", Kind::kNumber},
    {"PiggyBack", Kind::kNumber},
    {"NICType", Kind::kNumber},
    {"IsChecked", Kind::kNumber},
    {"ProfileName", Kind::kText},
    {"SSID", Kind::kText},
    {"NetworkMode", Kind::kNumber},
    {"NetworkTypesDesired", Kind::kNumber},
    {"StartAdhocNetworkType", Kind::kNumber},
    {"DSChannel", Kind::kNumber},
    {"TXRate", Kind::kNumber},
    {"TXPower", Kind::kNumber},
    {"PowerMode", Kind::kNumber},
    {"FragmentThreshold", Kind::kNumber},
    {"RTSThreshold", Kind::kNumber},
    {"Preamble", Kind::kNumber},
    {"NitroTime", Kind::kNumber},
    {"OutDoorEnable", Kind::kNumber},
    {"UsePrivacy", Kind::kNumber},
    {"DefaultKeyID", Kind::kNumber},
    {"AuthenticationMode", Kind::kNumber},
    {"PassPhrass", Kind::kText},
    {"PassPhrassKeyBitSize", Kind::kNumber},
    {"Key#", Kind::kText},
    {"Key#Type", Kind::kNumber},
    {"IPSettingEnabled", Kind::kNumber},
    {"DHCP", Kind::kNumber},
    {"IPAddress#", Kind::kNumber},
    {"IPMask#", Kind::kNumber},
    {"Geteway#", Kind::kNumber},
    {"DNS#", Kind::kNumber},
    {"WPAType", Kind::kNumber},
    {"IsWPAEnabled", Kind::kNumber},
    {"Is8021XEnabled", Kind::kNumber},
    {"WPAUseUniqueKey", Kind::kNumber},
    {"WPAEncryptionStatus", Kind::kNumber},
    {"WPAAuthenticationMode", Kind::kNumber},
    {"WPAVerifyCertAuth", Kind::kNumber},
    {"User Name", Kind::kText},
    {"WPAPassword", Kind::kSecret},
    {"Certificate Name", Kind::kText},
    {"CA Name", Kind::kText},
    {"Domain Name", Kind::kText},
    {"Login Name", Kind::kText},
    {"WPAPSKPassphrase", Kind::kSecret},
    {"WPAUniqueKey", Kind::kSecret},
};

bool Matches(std::string_view pattern, std::string_view name) {
    const std::size_t hash = pattern.find('#');
    if (hash == std::string_view::npos)
        return pattern == name;
    const std::string_view head = pattern.substr(0, hash), tail = pattern.substr(hash + 1);
    if (name.size() <= head.size() + tail.size() || !name.starts_with(head) ||
        !name.ends_with(tail)) {
        return false;
    }
    const std::string_view digits =
        name.substr(head.size(), name.size() - head.size() - tail.size());
    if (digits.size() > 4)
        return false;
    for (char c : digits) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

const FieldName* FindField(std::string_view name) {
    for (const FieldName& field : kFieldNames) {
        if (Matches(field.name, name))
            return &field;
    }
    return nullptr;
}

// Whether the profile written back carries an input field as it was given. A field written back
// with another value, or a text dropped, was not kept; a number absent from the written profile is
// one the profile leaves out because it holds the default.
bool Kept(const std::string& name, const nlohmann::json& given, const nlohmann::json& written) {
    const auto it = written.find(name);
    if (given.is_string()) {
        const std::string& text = given.get_ref<const std::string&>();
        if (text.empty())
            return it == written.end() || *it == given;
        if (it == written.end() || !it->is_string())
            return false;
        // Hex keys may be written back in the other letter case.
        const FieldName* field = FindField(name);
        const bool key = field != nullptr && (field->name == "Key#" || name == "WPAUniqueKey");
        return key ? EqualsFolded(it->get_ref<const std::string&>(), text) : *it == given;
    }
    if (it == written.end())
        return true;
    const std::int64_t number =
        given.is_boolean() ? (given.get<bool>() ? 1 : 0) : given.get<std::int64_t>();
    return it->is_number_integer() &&
           static_cast<DWORD>(it->get<std::int64_t>()) == static_cast<DWORD>(number);
}

// Reads the fields through the profile's own Load, in a scratch key that is never committed.
bool LoadThroughRegistry(const nlohmann::json& json, int nicType, CNICProfile& loaded) {
    HiveTransaction scratch;  // never committed
    CRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    reg.DeleteKey(kScratchPath);
    if (!reg.OpenKey(kScratchPath, TRUE))
        return false;
    if (!json.contains("NICType"))
        reg.SetDWORD("NICType", static_cast<DWORD>(nicType));
    for (const auto& [name, value] : json.items()) {
        const FieldName* field = FindField(name);
        if (value.is_boolean()) {
            reg.SetDWORD(name, value.get<bool>() ? 1 : 0);
        } else if (value.is_number_integer()) {
            reg.SetDWORD(name, static_cast<DWORD>(value.get<std::int64_t>()));
        } else if (field->kind == Kind::kSecret) {
            // Stored the way the profile stores secrets, so a clear text that happens to look
            // enciphered is read back as typed.
            reg.SetString(name, EncryptSecret(value.get<std::string>()));
        } else {
            reg.SetString(name, value.get<std::string>());
            // A key given without its type is hex, as the checks read it; the profile keeps a key
            // only together with its type.
            const std::string typeName = name + "Type";
            if (field->name == "Key#" && !json.contains(typeName))
                reg.SetDWORD(typeName, 0);
        }
    }
    reg.Close();
    loaded.Load(kScratchPath);
    return true;
}

}  // namespace

nlohmann::json ProfileToJson(const CNICProfile& profile) {
    nlohmann::json json = nlohmann::json::object();
    HiveTransaction scratch;  // never committed
    CNICProfile copy(profile);
    copy.Save(kScratchPath);
    CRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (!reg.OpenKeyReadOnly(kScratchPath))
        return json;
    CStringList names;
    reg.GetValueNames(names);
    for (const std::string& name : names) {
        const FieldName* field = FindField(name);
        RegistryValueInfo info;
        reg.GetValueInfo(name, info);
        if (info.type == kRegDword) {
            json[name] = static_cast<std::int32_t>(reg.GetDWORD(name));
        } else if (field != nullptr && field->kind == Kind::kSecret) {
            json[name] = DecryptSecret(reg.GetString(name));
        } else {
            json[name] = reg.GetString(name);
        }
    }
    return json;
}

bool ProfileFromJson(const nlohmann::json& json, CNICProfile& profile, std::string* error) {
    auto fail = [error](const std::string& message) {
        if (error != nullptr)
            *error = message;
        return false;
    };
    if (!json.is_object())
        return fail("a profile must be a JSON object");
    for (const auto& [name, value] : json.items()) {
        const FieldName* field = FindField(name);
        if (field == nullptr)
            return fail("unknown profile field \"" + name + "\"");
        if (field->kind == Kind::kNumber) {
            if (!value.is_number_integer() && !value.is_boolean()) {
                return fail("profile field \"" + name + "\" must be a whole number");
            }
            if (value.is_number_integer()) {
                const auto number = value.get<std::int64_t>();
                if (number < INT32_MIN || number > UINT32_MAX) {
                    return fail("profile field \"" + name + "\" is out of range");
                }
            }
        } else if (!value.is_string()) {
            return fail("profile field \"" + name + "\" must be text");
        }
    }
    if (!ValidateProfileJson(json, error))
        return false;

    const int nicType = json.contains("NICType") ? json["NICType"].get<int>() : profile.m_nNICType;
    CNICProfile loaded(nicType);
    if (!LoadThroughRegistry(json, profile.m_nNICType, loaded))
        return fail("the registry cannot be written");
    // Whatever the profile does not keep is refused, so nothing accepted is lost on the way.
    const nlohmann::json written = ProfileToJson(loaded);
    for (const auto& [name, value] : json.items()) {
        if (!Kept(name, value, written)) {
            return fail("profile field \"" + name +
                        "\" is not kept by the profile together with the other fields given");
        }
    }
    profile.Copy(loaded);
    return true;
}
