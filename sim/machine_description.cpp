/*
 * Turns the JSON text of a machine description into a MachineDescription holding its OS, adapters,
 * networks, services, registry trees and timeline, and converts between channels, frequencies and
 * MAC text. Each Parse* helper checks one object and fills one descriptor, passing down a place
 * path such as "networks[2].eap.users[0]". Every failure is reported with its place through Fail,
 * which throws DescriptionError. Only the public entry points catch that exception and turn it
 * into an error string and a false result. ParseDescription builds everything in a local value, so
 * an earlier error leaves the caller's MachineDescription as it was.
 */
#include "sim/machine_description.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/bounded_file.h"
#include "platform/case_fold.h"
#include "platform/hex_text.h"
#include "platform/le_bytes.h"
#include "platform/registry_api.h"
#include "sim/emulator_table.h"

namespace {

using json = nlohmann::ordered_json;  // keeps the file order (registry values, services)

// Raised inside the parser only; ParseMachineDescription turns it into a result.
struct DescriptionError {
    // The complete text given to the caller: the place, a colon and the problem, or just the
    // problem when there is no place.
    std::string message;
};

// An empty place leaves no leading ": ", so root-level problems such as a non-object root key read
// cleanly.
[[noreturn]] void Fail(const std::string& place, const std::string& problem) {
    throw DescriptionError{place.empty() ? problem : place + ": " + problem};
}

// Joins paths with a dot, so "adapters[0]" and "mac" give "adapters[0].mac". An empty place yields
// the key alone, which makes root members read "os" rather than ".os".
std::string Member(const std::string& place, const std::string& key) {
    return place.empty() ? key : place + "." + key;
}

std::string Element(const std::string& place, std::size_t index) {
    return place + "[" + std::to_string(index) + "]";
}

// Rejects unknown members only, using the first unknown key's own path in the message. Required
// members are checked by each caller, and CheckKeys also fails when the value is not an object at
// all.
void CheckKeys(const json& object, const std::string& place,
               std::initializer_list<std::string_view> allowed) {
    if (!object.is_object())
        Fail(place, "must be an object");
    for (const auto& item : object.items()) {
        if (std::find(allowed.begin(), allowed.end(), item.key()) == allowed.end()) {
            Fail(Member(place, item.key()), "unknown key");
        }
    }
}

// Returns a pointer into object, or nullptr when the key is absent; it stays valid as long as
// object does.
const json* Find(const json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::string GetString(const json& value, const std::string& place) {
    if (!value.is_string())
        Fail(place, "must be a string");
    return value.get<std::string>();
}

// nlohmann stores parsed non-negative integers as unsigned, so they are compared as uint64 before
// any cast. Otherwise a value such as 18446744073709551615 would become -1 and could pass a range
// like -127..0.
std::int64_t GetInteger(const json& value, const std::string& place, std::int64_t low,
                        std::int64_t high) {
    if (!value.is_number_integer())
        Fail(place, "must be an integer");
    std::int64_t number = 0;
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(high)) {
            Fail(place, "must be between " + std::to_string(low) + " and " + std::to_string(high));
        }
        number = static_cast<std::int64_t>(unsignedValue);
    } else {
        number = value.get<std::int64_t>();
    }
    if (number < low || number > high) {
        Fail(place, "must be between " + std::to_string(low) + " and " + std::to_string(high));
    }
    return number;
}

bool GetBool(const json& value, const std::string& place) {
    if (!value.is_boolean())
        Fail(place, "must be true or false");
    return value.get<bool>();
}

// Returns the value paired with the matching name; matching is exact and case-sensitive. On no
// match, the message lists the names in table order, for example "must be one of b, g, a" for
// kBands.
template <typename T, std::size_t N>
T GetChoice(const json& value, const std::string& place,
            const std::pair<std::string_view, T> (&choices)[N]) {
    const std::string text = GetString(value, place);
    std::string names;
    for (const auto& [name, result] : choices) {
        if (name == text)
            return result;
        names += (names.empty() ? "" : ", ") + std::string(name);
    }
    Fail(place, "must be one of " + names);
}

// Narrow-character bytes of the text followed by one terminating NUL, the data layout used for
// REG_SZ and REG_EXPAND_SZ values.
std::vector<BYTE> StringData(const std::string& text) {
    std::vector<BYTE> data(text.begin(), text.end());
    data.push_back(0);
    return data;
}

// A value of the registry syntax, or nullopt when the JSON is a subkey.
std::optional<RegistryValueDesc> ParseRegistryValue(const std::string& name, const json& value,
                                                    const std::string& place) {
    RegistryValueDesc result;
    result.name = name;
    if (value.is_string()) {
        result.type = REG_SZ;
        result.data = StringData(value.get<std::string>());
        return result;
    }
    if (value.is_number_integer()) {
        // The range accepts both signed and unsigned 32-bit writing; -1 becomes the DWORD
        // 0xFFFFFFFF and 4294967295 gives the same bits.
        const auto number = GetInteger(value, place, -2147483648LL, 4294967295LL);
        const auto dword = static_cast<DWORD>(number);
        result.type = REG_DWORD;
        const auto bytes = U32Bytes(dword);
        result.data.assign(bytes.begin(), bytes.end());
        return result;
    }
    // Only a one-member object whose kind and content type both match counts as a value. {"hex":
    // 5} therefore falls through and becomes a subkey named after its parent that holds a DWORD
    // value "hex".
    if (value.is_object() && value.size() == 1) {
        const std::string kind = value.begin().key();
        const json& content = value.begin().value();
        if (kind == "hex" && content.is_string()) {
            result.type = REG_BINARY;
            if (!ParseHexBytes(content.get<std::string>(), &result.data)) {
                Fail(Member(place, "hex"), "must be an even number of hex digits");
            }
            return result;
        }
        if (kind == "expand" && content.is_string()) {
            result.type = REG_EXPAND_SZ;
            result.data = StringData(content.get<std::string>());
            return result;
        }
        // Each entry ends in its NUL, and a final NUL closes the list, so an empty list is a
        // single NUL. An empty entry would put two NULs together and end the list early, which is
        // why it is refused.
        if (kind == "multi" && content.is_array()) {
            result.type = REG_MULTI_SZ;
            for (std::size_t i = 0; i < content.size(); ++i) {
                const std::string entry = GetString(content[i], Element(Member(place, "multi"), i));
                if (entry.empty())
                    Fail(Element(Member(place, "multi"), i), "must not be empty");
                result.data.insert(result.data.end(), entry.begin(), entry.end());
                result.data.push_back(0);
            }
            result.data.push_back(0);
            return result;
        }
    }
    // Any other object, including one with several members, is taken as a subkey. Arrays,
    // booleans, null and floating-point numbers all fail.
    if (value.is_object())
        return std::nullopt;
    Fail(place, "must be a string, an integer, {\"hex\"}, {\"multi\"}, {\"expand\"} or a subkey");
}

// Deeper keys than the registry itself holds are refused here, before the recursion below (and the
// one that writes the keys) can exhaust the stack.
constexpr int kMaxRegistryKeyDepth = 512;

// depth counts levels below the key first passed in, rising by one for each recursive call on a
// subkey.
void ParseRegistryKey(const json& object, const std::string& place, RegistryKeyDesc* key,
                      int depth = 0) {
    if (!object.is_object())
        Fail(place, "must be an object");
    if (depth > kMaxRegistryKeyDepth)
        Fail(place,
             "keys may be nested at most " + std::to_string(kMaxRegistryKeyDepth) + " levels deep");
    for (const auto& item : object.items()) {
        const std::string itemPlace = Member(place, item.key());
        // Checked for both values and subkeys before either is parsed.
        if (item.key().empty())
            Fail(itemPlace, "empty name");
        // Values and subkeys are kept in file order because of the ordered_json alias.
        if (auto value = ParseRegistryValue(item.key(), item.value(), itemPlace)) {
            key->values.push_back(std::move(*value));
        } else {
            RegistryKeyDesc subkey;
            subkey.path = item.key();
            ParseRegistryKey(item.value(), itemPlace, &subkey, depth + 1);
            key->subkeys.push_back(std::move(subkey));
        }
    }
}

// With unicast set, the group bit (the low bit of the first byte) must be clear and the all-zero
// address is refused. Network removal and set_rssi actions pass false, so there they accept any
// well-formed address.
MacAddress GetMac(const json& value, const std::string& place, bool unicast) {
    MacAddress mac{};
    if (!ParseMacAddress(GetString(value, place), &mac)) {
        Fail(place, "must be an address like 00:0F:66:00:00:01");
    }
    if (unicast && ((mac[0] & 1) != 0 || mac == MacAddress{})) {
        Fail(place, "must be a unicast address");
    }
    return mac;
}

// An empty string leaves the slot without a key. Text in single quotes is taken byte for byte:
// "'abcde'" gives 5 bytes. Anything else must be hex, and "0102030405" also gives 5 bytes. Either
// way, only 5, 13 or 16 bytes pass.
std::vector<BYTE> GetWepKey(const json& value, const std::string& place) {
    const std::string text = GetString(value, place);
    std::vector<BYTE> key;
    if (text.empty())
        return key;
    if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') {
        key.assign(text.begin() + 1, text.end() - 1);
    } else if (!ParseHexBytes(text, &key)) {
        Fail(place, "must be hex digits or 'text'");
    }
    if (key.size() != 5 && key.size() != 13 && key.size() != 16) {
        Fail(place, "must hold 5, 13 or 16 bytes");
    }
    return key;
}

constexpr std::pair<std::string_view, NetworkMode> kModes[] = {
    {"infrastructure", NetworkMode::kInfrastructure}, {"adhoc", NetworkMode::kAdhoc}};
constexpr std::pair<std::string_view, Band> kBands[] = {
    {"b", Band::kB}, {"g", Band::kG}, {"a", Band::kA}};
constexpr std::pair<std::string_view, Security> kSecurities[] = {{"open", Security::kOpen},
                                                                 {"wep", Security::kWep},
                                                                 {"wpa-psk", Security::kWpaPsk},
                                                                 {"wpa-eap", Security::kWpaEap},
                                                                 {"wpa-none", Security::kWpaNone}};
constexpr std::pair<std::string_view, bool> kWepAuths[] = {{"open", false}, {"shared", true}};
constexpr std::pair<std::string_view, bool> kStates[] = {{"running", true}, {"stopped", false}};
constexpr std::pair<std::string_view, int> kEapMethods[] = {
    {"peap", 0}, {"ttls", 1}, {"tls", 2}, {"leap", 3}, {"md5", 4}};

constexpr std::pair<std::string_view, EapServer> kEapServers[] = {
    {"simulated", EapServer::kSimulated}, {"radius", EapServer::kRadius}};
// Methods the RADIUS server runs (it has no LEAP), and whether each needs a password.
constexpr std::pair<std::string_view, bool> kRadiusMethods[] = {
    {"peap", true}, {"ttls", true}, {"tls", false}, {"md5", true}};

// A RADIUS user needs a non-empty identity without quotes or control characters and a non-empty
// method list. It also needs a password as soon as any listed method needs one.
RadiusUserDesc ParseRadiusUser(const json& object, const std::string& place) {
    CheckKeys(object, place, {"identity", "password", "methods"});
    RadiusUserDesc user;
    const json* identity = Find(object, "identity");
    if (identity == nullptr)
        Fail(Member(place, "identity"), "required");
    user.identity = GetString(*identity, Member(place, "identity"));
    if (user.identity.empty())
        Fail(Member(place, "identity"), "must not be empty");
    for (const char c : user.identity) {
        if (c == '"' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            Fail(Member(place, "identity"), "must not hold quotes or control characters");
    }
    if (const json* v = Find(object, "password"))
        user.password = GetString(*v, Member(place, "password"));
    const json* methods = Find(object, "methods");
    const std::string methodsPlace = Member(place, "methods");
    if (methods == nullptr)
        Fail(methodsPlace, "required");
    if (!methods->is_array() || methods->empty())
        Fail(methodsPlace, "must be a non-empty list");
    bool needsPassword = false;
    for (std::size_t i = 0; i < methods->size(); ++i) {
        const std::string methodPlace = Element(methodsPlace, i);
        const std::string method = GetString((*methods)[i], methodPlace);
        // Tested before GetChoice so that LEAP gets its own message instead of the generic "must
        // be one of" list.
        if (method == "leap")
            Fail(methodPlace, "the RADIUS server has no LEAP (use the simulated authenticator)");
        // GetChoice stands first in the || so every method is still validated after one has
        // already set needsPassword.
        needsPassword = GetChoice((*methods)[i], methodPlace, kRadiusMethods) || needsPassword;
        user.methods.push_back(method);
    }
    if (needsPassword && user.password.empty())
        Fail(Member(place, "password"), "required for peap, ttls and md5");
    return user;
}

// Called only for server radius. The users list is required but may be empty. client_ca becomes
// required when any user lists tls, and that check runs after all users are parsed.
void ParseRadiusServer(const json& object, const std::string& place, EapDesc* eap) {
    if (eap->method == "leap")
        Fail(Member(place, "server"), "the RADIUS server has no LEAP (use the simulated one)");
    const json* users = Find(object, "users");
    const std::string usersPlace = Member(place, "users");
    if (users == nullptr)
        Fail(usersPlace, "required for server radius");
    if (!users->is_array())
        Fail(usersPlace, "must be a list");
    bool tls = false;
    for (std::size_t i = 0; i < users->size(); ++i) {
        eap->users.push_back(ParseRadiusUser((*users)[i], Element(usersPlace, i)));
        for (const std::string& method : eap->users.back().methods) {
            tls = tls || method == "tls";
        }
    }
    if (const json* v = Find(object, "server_pkcs12"))
        eap->serverPkcs12 = GetString(*v, Member(place, "server_pkcs12"));
    if (const json* v = Find(object, "client_ca"))
        eap->clientCa = GetString(*v, Member(place, "client_ca"));
    if (tls && eap->clientCa.empty())
        Fail(Member(place, "client_ca"), "required for tls users");
}

// The method must be one of kEapMethods. After it is validated, the name itself is stored as text.
// The RADIUS-only members users, server_pkcs12 and client_ca are accepted only when server
// resolves to radius, and otherwise fail with "only for server radius".
EapDesc ParseEap(const json& object, const std::string& place) {
    CheckKeys(object, place,
              {"method", "identity", "password", "domain", "client_cert_sha1", "server_ca_sha1",
               "server", "users", "server_pkcs12", "client_ca"});
    EapDesc eap;
    const json* method = Find(object, "method");
    if (method == nullptr)
        Fail(Member(place, "method"), "required");
    // Used only for validation; the result is dropped and the plain string is kept below.
    GetChoice(*method, Member(place, "method"), kEapMethods);
    eap.method = method->get<std::string>();
    if (const json* v = Find(object, "identity"))
        eap.identity = GetString(*v, Member(place, "identity"));
    if (const json* v = Find(object, "password"))
        eap.password = GetString(*v, Member(place, "password"));
    if (const json* v = Find(object, "domain"))
        eap.domain = GetString(*v, Member(place, "domain"));
    if (const json* v = Find(object, "server_ca_sha1")) {
        eap.serverCaSha1 = GetString(*v, Member(place, "server_ca_sha1"));
    }
    if (const json* v = Find(object, "client_cert_sha1")) {
        const std::string listPlace = Member(place, "client_cert_sha1");
        if (!v->is_array())
            Fail(listPlace, "must be a list");
        for (std::size_t i = 0; i < v->size(); ++i) {
            eap.clientCertSha1.push_back(GetString((*v)[i], Element(listPlace, i)));
        }
    }
    if (const json* v = Find(object, "server"))
        eap.server = GetChoice(*v, Member(place, "server"), kEapServers);
    if (eap.server == EapServer::kRadius) {
        ParseRadiusServer(object, place, &eap);
    } else {
        for (const char* key : {"users", "server_pkcs12", "client_ca"}) {
            if (Find(object, key) != nullptr)
                Fail(Member(place, key), "only for server radius");
        }
    }
    return eap;
}

// Requires ssid (at most 32 bytes) and a unicast bssid. The band and mode are read before channel
// and security because the frequency check and the security rules depend on them. Members that are
// not given keep NetworkDesc's defaults.
NetworkDesc ParseNetwork(const json& object, const std::string& place) {
    CheckKeys(
        object, place,
        {"ssid", "bssid", "channel", "frequency_khz", "mode", "band", "rssi", "security",
         "wep_keys", "wep_key_index", "wep_auth", "psk", "ciphers", "eap", "ies_hex", "hidden"});
    NetworkDesc net;
    const json* ssid = Find(object, "ssid");
    if (ssid == nullptr)
        Fail(Member(place, "ssid"), "required");
    const std::string ssidText = GetString(*ssid, Member(place, "ssid"));
    if (ssidText.size() > 32)
        Fail(Member(place, "ssid"), "longer than 32 bytes");
    net.ssid.assign(ssidText.begin(), ssidText.end());
    const json* bssid = Find(object, "bssid");
    if (bssid == nullptr)
        Fail(Member(place, "bssid"), "required");
    net.bssid = GetMac(*bssid, Member(place, "bssid"), true);
    if (const json* v = Find(object, "mode"))
        net.mode = GetChoice(*v, Member(place, "mode"), kModes);
    if (const json* v = Find(object, "band"))
        net.band = GetChoice(*v, Member(place, "band"), kBands);
    if (const json* v = Find(object, "rssi")) {
        net.rssi = static_cast<int>(GetInteger(*v, Member(place, "rssi"), -127, 0));
    }
    if (const json* v = Find(object, "hidden"))
        net.hidden = GetBool(*v, Member(place, "hidden"));

    const json* channel = Find(object, "channel");
    const json* frequency = Find(object, "frequency_khz");
    if (channel != nullptr && frequency != nullptr) {
        Fail(Member(place, "frequency_khz"), "give either channel or frequency_khz");
    }
    // The frequency must map to a channel and lie in the network's band. For example, 5180000 kHz
    // gives channel 36, and because it is above 3000000 kHz the band must be "a". A 2.4 GHz
    // frequency with band "a" fails.
    if (frequency != nullptr) {
        const std::string fPlace = Member(place, "frequency_khz");
        net.frequencyKhz = static_cast<DWORD>(GetInteger(*frequency, fPlace, 1, 10000000));
        net.channel = FrequencyKhzToChannel(net.frequencyKhz);
        if (net.channel == 0)
            Fail(fPlace, "no 2.4 GHz or 5 GHz channel");
        const bool fiveGHz = net.frequencyKhz > 3000000;
        if (fiveGHz != (net.band == Band::kA))
            Fail(fPlace, "not in the network's band");
    } else {
        // With neither member given, band "a" defaults to channel 36, while other bands keep
        // NetworkDesc's channel. ChannelToFrequencyKhz then applies the band's own limits: channel
        // 14 with band g gives 2484000 kHz, and channel 36 with band b gives 0 and fails.
        if (channel != nullptr) {
            net.channel = static_cast<int>(GetInteger(*channel, Member(place, "channel"), 1, 196));
        } else if (net.band == Band::kA) {
            net.channel = 36;
        }
        net.frequencyKhz = ChannelToFrequencyKhz(net.channel, net.band);
        if (net.frequencyKhz == 0)
            Fail(Member(place, "channel"), "not a channel of the band");
    }

    if (const json* v = Find(object, "security")) {
        net.security = GetChoice(*v, Member(place, "security"), kSecurities);
    }
    // wpa is true for wpa-psk, wpa-eap and wpa-none. psk marks the two kinds that need a
    // passphrase.
    const bool wep = net.security == Security::kWep;
    const bool psk = net.security == Security::kWpaPsk || net.security == Security::kWpaNone;
    const bool wpa = net.security != Security::kOpen && !wep;
    if (const json* v = Find(object, "wep_keys")) {
        const std::string keysPlace = Member(place, "wep_keys");
        if (!wep)
            Fail(keysPlace, "only for security wep");
        // Entry i fills wepKeys[i]; any slots not listed stay as NetworkDesc left them.
        if (!v->is_array() || v->size() > 4)
            Fail(keysPlace, "must be a list of up to 4 keys");
        for (std::size_t i = 0; i < v->size(); ++i) {
            net.wepKeys[i] = GetWepKey((*v)[i], Element(keysPlace, i));
        }
    }
    if (const json* v = Find(object, "wep_key_index")) {
        if (!wep)
            Fail(Member(place, "wep_key_index"), "only for security wep");
        net.wepKeyIndex = static_cast<int>(GetInteger(*v, Member(place, "wep_key_index"), 0, 3));
    }
    if (const json* v = Find(object, "wep_auth")) {
        if (!wep)
            Fail(Member(place, "wep_auth"), "only for security wep");
        net.wepShared = GetChoice(*v, Member(place, "wep_auth"), kWepAuths);
    }
    // Runs after wep_key_index is read, so the chosen index, given or default, must name a
    // non-empty key.
    if (wep && net.wepKeys[net.wepKeyIndex].empty()) {
        Fail(Member(place, "wep_keys"),
             "no key at wep_key_index " + std::to_string(net.wepKeyIndex));
    }
    if (const json* v = Find(object, "psk")) {
        const std::string pskPlace = Member(place, "psk");
        if (!psk)
            Fail(pskPlace, "only for security wpa-psk and wpa-none");
        net.psk = GetString(*v, pskPlace);
        std::vector<BYTE> raw;
        // 64 characters are accepted only when they are all hex digits. A 64-character passphrase
        // with a non-hex character fails because it is longer than 63.
        const bool hex64 = net.psk.size() == 64 && ParseHexBytes(net.psk, &raw);
        if (!hex64 && (net.psk.size() < 8 || net.psk.size() > 63)) {
            Fail(pskPlace, "must be a passphrase of 8 to 63 characters or 64 hex digits");
        }
    } else if (psk) {
        Fail(Member(place, "psk"),
             "required for security " +
                 std::string(net.security == Security::kWpaPsk ? "wpa-psk" : "wpa-none"));
    }
    if (const json* v = Find(object, "ciphers")) {
        const std::string cPlace = Member(place, "ciphers");
        if (!wpa)
            Fail(cPlace, "only for WPA security");
        if (!v->is_array() || v->empty())
            Fail(cPlace, "must be a non-empty list");
        // tkip is cleared first so a list without "tkip" turns it off. ccmp is only ever set here,
        // never cleared.
        net.tkip = false;
        for (std::size_t i = 0; i < v->size(); ++i) {
            constexpr std::pair<std::string_view, int> kCiphers[] = {{"tkip", 0}, {"ccmp", 1}};
            (GetChoice((*v)[i], Element(cPlace, i), kCiphers) == 0 ? net.tkip : net.ccmp) = true;
        }
    }
    if (const json* v = Find(object, "eap")) {
        if (net.security != Security::kWpaEap)
            Fail(Member(place, "eap"), "only for security wpa-eap");
        net.eap = ParseEap(*v, Member(place, "eap"));
    } else if (net.security == Security::kWpaEap) {
        Fail(Member(place, "eap"), "required for security wpa-eap");
    }
    // wpa-none is allowed only on ad hoc networks, and wpa-psk and wpa-eap only in infrastructure
    // mode.
    if (net.security == Security::kWpaNone && net.mode != NetworkMode::kAdhoc) {
        Fail(Member(place, "security"), "wpa-none needs mode adhoc");
    }
    if ((net.security == Security::kWpaPsk || net.security == Security::kWpaEap) &&
        net.mode != NetworkMode::kInfrastructure) {
        Fail(Member(place, "security"), "needs mode infrastructure");
    }
    if (const json* v = Find(object, "ies_hex")) {
        std::vector<BYTE> ies;
        // Limited to 2048 bytes after decoding, which means up to 4096 hex digits.
        if (!ParseHexBytes(GetString(*v, Member(place, "ies_hex")), &ies) || ies.size() > 2048) {
            Fail(Member(place, "ies_hex"),
                 "must be up to 2048 bytes as an even number of hex digits");
        }
        net.ies = std::move(ies);
    }
    return net;
}

// Keeps only ASCII letters and digits, upper-cased or folded. "KA-410" gives "KA410". Text with no
// alphanumerics falls back to "NIC" or "nic", so the name built from it is never empty.
std::string AlnumOf(const std::string& text, bool upper) {
    std::string result;
    for (unsigned char c : text) {
        if (std::isalnum(c))
            result += upper ? UpperCaseChar(static_cast<char>(c)) : FoldCase(static_cast<char>(c));
    }
    return result.empty() ? std::string(upper ? "NIC" : "nic") : result;
}

// 32-bit FNV-1a over the bytes of the text, using its standard offset basis and prime.
std::uint32_t Fnv1a(const std::string& text) {
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : text)
        hash = (hash ^ c) * 16777619u;
    return hash;
}

// Prefers the emulator table's matching id. Otherwise it builds a PCI-style id from the model
// hash, with the low 16 bits as device and the high 16 as subsystem, so the same model always gets
// the same id.
std::string DefaultMatchingId(const std::string& model) {
    if (const std::string_view id = GetEmulatorDefaults(model).matchingId; !id.empty())
        return std::string(id);
    char text[80];
    std::snprintf(text, sizeof text, "pci\\ven_1a2e&dev_%04x&subsys_%04x1a2e&rev_01",
                  Fnv1a(model) & 0xFFFF, (Fnv1a(model) >> 16) & 0xFFFF);
    return text;
}

// The last twelve hex digits are the MAC, so distinct MACs give distinct GUIDs. For example,
// 02:4E:50:00:00:01 gives {4E505300-0000-4000-8000-024E50000001}.
std::string GuidFromMac(const MacAddress& mac) {
    char text[48];
    std::snprintf(text, sizeof text, "{4E505300-0000-4000-8000-%02X%02X%02X%02X%02X%02X}", mac[0],
                  mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

// Exactly four numbers are required: trailing text fills tail and makes sscanf return 5, and fewer
// parts return less than 4. Each part must fit in a WORD. out may already be partly written when a
// later part is too large.
bool ParseVersion(const std::string& text, std::array<WORD, 4>* out) {
    unsigned parts[4];
    char tail = 0;
    if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3],
                    &tail) != 4) {
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        if (parts[i] > 0xFFFF)
            return false;
        (*out)[i] = static_cast<WORD>(parts[i]);
    }
    return true;
}

// The length and dash positions are checked first, so "2004-1-05" fails before sscanf. The year
// must be 1980..2107, the month 1..12, and the day 1..31 in any month.
bool ValidDate(const std::string& text) {
    int year = 0, month = 0, day = 0;
    char tail = 0;
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return false;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &tail) != 3)
        return false;
    return year >= 1980 && year <= 2107 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// position is the adapter's index in the list and drives its defaults. Index 0 gets instance
// "0000" and MAC 02:4E:50:00:00:01. The GUID and service name then follow from that MAC and from
// the model, unless they are given explicitly.
AdapterDesc ParseAdapter(const json& object, const std::string& place, std::size_t position) {
    CheckKeys(
        object, place,
        {"model", "instance", "net_cfg_instance_id", "service_name", "matching_id", "description",
         "mac", "driver_file", "driver_version", "driver_date", "firmware_version",
         "regulatory_domain", "config_version", "wpa", "present", "radio", "registry"});
    AdapterDesc adapter;
    const json* model = Find(object, "model");
    if (model == nullptr)
        Fail(Member(place, "model"), "required");
    adapter.model = GetString(*model, Member(place, "model"));
    if (adapter.model.empty())
        Fail(Member(place, "model"), "must not be empty");

    // An absent member yields the fallback, which is not itself checked. A present member must be
    // a non-empty string.
    auto text = [&](const char* key, const std::string& fallback) {
        const json* v = Find(object, key);
        if (v == nullptr)
            return fallback;
        std::string value = GetString(*v, Member(place, key));
        if (value.empty())
            Fail(Member(place, key), "must not be empty");
        return value;
    };
    char instance[8];
    std::snprintf(instance, sizeof instance, "%04zu", position);
    adapter.instance = text("instance", instance);
    // Also catches a default built from a position of 10000 or more, which no longer has exactly
    // four digits.
    if (adapter.instance.size() != 4 ||
        !std::all_of(adapter.instance.begin(), adapter.instance.end(),
                     [](unsigned char c) { return std::isdigit(c); })) {
        Fail(Member(place, "instance"), "must be 4 digits");
    }
    adapter.mac = MacAddress{0x02, 0x4E, 0x50, 0x00, 0x00, static_cast<BYTE>(position + 1)};
    if (const json* v = Find(object, "mac"))
        adapter.mac = GetMac(*v, Member(place, "mac"), true);
    // Read after mac so the default GUID follows an explicitly given address.
    adapter.netCfgInstanceId = text("net_cfg_instance_id", GuidFromMac(adapter.mac));
    // For example, model "KA-410" at position 0 gives "KA4101". A backslash would split a name
    // used as a registry key path, which is why one is refused.
    adapter.serviceName =
        text("service_name", AlnumOf(adapter.model, true) + std::to_string(position + 1));
    if (adapter.serviceName.find('\\') != std::string::npos) {
        Fail(Member(place, "service_name"), "must not contain a backslash");
    }
    adapter.matchingId = text("matching_id", DefaultMatchingId(adapter.model));
    const EmulatorDefaults& defaults = GetEmulatorDefaults(adapter.model);
    adapter.description = text("description", std::string(defaults.description));
    // An explicit name is used as is; the default is the emulator's file, or else the folded
    // alphanumerics of the model plus ".sys".
    adapter.driverFile =
        text("driver_file", defaults.driverFile.empty() ? AlnumOf(adapter.model, false) + ".sys"
                                                        : std::string(defaults.driverFile));
    if (adapter.driverFile.find_first_of("\\/") != std::string::npos) {
        Fail(Member(place, "driver_file"), "must be a file name without folders");
    }
    if (!ParseVersion(text("driver_version", std::string(defaults.driverVersion)),
                      &adapter.driverVersion)) {
        Fail(Member(place, "driver_version"), "must be four numbers like 5.1.2600.0");
    }
    adapter.driverDate = text("driver_date", std::string(defaults.driverDate));
    if (!ValidDate(adapter.driverDate))
        Fail(Member(place, "driver_date"), "must be YYYY-MM-DD");
    adapter.firmwareVersion = text("firmware_version", std::string(defaults.firmwareVersion));
    // The value is kept as JSON text and interpreted later. An integer must fit in 32 bits, a list
    // must hold channels 1..196, and any string passes. dump() keeps a string's quotes, so "0x10"
    // is stored as "\"0x10\"".
    adapter.regulatoryDomainJson = "16";
    if (const json* v = Find(object, "regulatory_domain")) {
        const std::string rPlace = Member(place, "regulatory_domain");
        if (v->is_number_integer()) {
            GetInteger(*v, rPlace, 0, 0xFFFFFFFFLL);
        } else if (v->is_array()) {
            for (std::size_t i = 0; i < v->size(); ++i)
                GetInteger((*v)[i], Element(rPlace, i), 1, 196);
        } else if (!v->is_string()) {
            Fail(rPlace, "must be a code, a region text or a channel list");
        }
        adapter.regulatoryDomainJson = v->dump();
    }
    if (const json* v = Find(object, "config_version")) {
        adapter.configVersion =
            static_cast<DWORD>(GetInteger(*v, Member(place, "config_version"), 0, 0xFFFFFFFFLL));
    }
    if (const json* v = Find(object, "wpa"))
        adapter.wpa = GetBool(*v, Member(place, "wpa"));
    if (const json* v = Find(object, "present"))
        adapter.present = GetBool(*v, Member(place, "present"));
    if (const json* v = Find(object, "radio"))
        adapter.radio = GetBool(*v, Member(place, "radio"));
    // Parsed as a key tree at the adapter's own place; here its root may hold values, unlike the
    // machine-wide HKLM and HKCU roots.
    if (const json* v = Find(object, "registry")) {
        ParseRegistryKey(*v, Member(place, "registry"), &adapter.registry);
    }
    return adapter;
}

// Members that are not given keep ServiceDesc's defaults; stop_ms is limited to one hour.
ServiceDesc ParseService(const std::string& name, const json& object, const std::string& place) {
    CheckKeys(object, place, {"installed", "state", "stop_ms", "start_fails"});
    ServiceDesc service;
    service.name = name;
    if (const json* v = Find(object, "installed"))
        service.installed = GetBool(*v, Member(place, "installed"));
    if (const json* v = Find(object, "state"))
        service.running = GetChoice(*v, Member(place, "state"), kStates);
    if (const json* v = Find(object, "stop_ms")) {
        service.stopMs = static_cast<DWORD>(GetInteger(*v, Member(place, "stop_ms"), 0, 3600000));
    }
    if (const json* v = Find(object, "start_fails")) {
        service.startFails = GetBool(*v, Member(place, "start_fails"));
    }
    return service;
}

// The 2^20 bound only keeps the cast to size_t sane; the real limit is the number of adapters
// parsed so far. For that reason the timeline is read after the adapters.
int GetAdapterIndex(const json& value, const std::string& place, std::size_t adapterCount) {
    const auto index = GetInteger(value, place, 0, 1 << 20);
    if (static_cast<std::size_t>(index) >= adapterCount) {
        Fail(place, "no adapter " + std::to_string(index));
    }
    return static_cast<int>(index);
}

// A string is read with base 0, so "0x0D010102" is hex, a leading 0 means octal, and anything else
// is decimal. The whole text must be consumed and must fit in 32 bits. A number is taken directly.
DWORD GetOid(const json& value, const std::string& place) {
    if (value.is_string()) {
        const std::string text = value.get<std::string>();
        char* end = nullptr;
        const unsigned long long number = std::strtoull(text.c_str(), &end, 0);
        if (text.empty() || *end != '\0' || number > 0xFFFFFFFFull) {
            Fail(place, "must be a number like \"0x0D010102\"");
        }
        return static_cast<DWORD>(number);
    }
    return static_cast<DWORD>(GetInteger(value, place, 0, 0xFFFFFFFFLL));
}

// One action; object may hold other keys the caller already checked (at_ms).
TimelineAction ParseAction(const json& object, const std::string& place, std::size_t adapterCount) {
    using Kind = TimelineAction::Kind;
    constexpr std::pair<std::string_view, Kind> kActions[] = {
        {"unplug", Kind::kUnplug},          {"plug", Kind::kPlug},
        {"add_network", Kind::kAddNetwork}, {"remove_network", Kind::kRemoveNetwork},
        {"set_rssi", Kind::kSetRssi},       {"fail_oid", Kind::kFailOid},
        {"service", Kind::kService},        {"traffic", Kind::kTraffic}};
    TimelineAction action;
    const json* value = nullptr;
    std::string key;
    // Every action name is looked up, so an entry naming two actions fails on the second one found
    // in table order, whatever their order in the file.
    for (const auto& [name, kind] : kActions) {
        if (const json* v = Find(object, std::string(name).c_str())) {
            if (value != nullptr)
                Fail(Member(place, std::string(name)), "one action per entry");
            value = v;
            key = name;
            action.kind = kind;
        }
    }
    if (value == nullptr)
        Fail(place,
             "no action (unplug, plug, add_network, remove_network, set_rssi, fail_oid, service, "
             "traffic)");
    const std::string vPlace = Member(place, key);
    switch (action.kind) {
        case Kind::kUnplug:
        case Kind::kPlug:
            action.adapter = GetAdapterIndex(*value, vPlace, adapterCount);
            break;
        case Kind::kAddNetwork:
            action.network = ParseNetwork(*value, vPlace);
            break;
        case Kind::kRemoveNetwork:
            // Removal matches by BSSID only, so any well-formed address is accepted here, even one
            // no network uses.
            action.bssid = GetMac(*value, vPlace, false);
            break;
        case Kind::kSetRssi: {
            CheckKeys(*value, vPlace, {"bssid", "rssi"});
            const json* bssid = Find(*value, "bssid");
            const json* rssi = Find(*value, "rssi");
            if (bssid == nullptr)
                Fail(Member(vPlace, "bssid"), "required");
            if (rssi == nullptr)
                Fail(Member(vPlace, "rssi"), "required");
            action.bssid = GetMac(*bssid, Member(vPlace, "bssid"), false);
            action.rssi = static_cast<int>(GetInteger(*rssi, Member(vPlace, "rssi"), -127, 0));
            break;
        }
        case Kind::kFailOid: {
            CheckKeys(*value, vPlace, {"adapter", "oid", "count"});
            const json* adapter = Find(*value, "adapter");
            const json* oid = Find(*value, "oid");
            if (adapter == nullptr)
                Fail(Member(vPlace, "adapter"), "required");
            if (oid == nullptr)
                Fail(Member(vPlace, "oid"), "required");
            action.adapter = GetAdapterIndex(*adapter, Member(vPlace, "adapter"), adapterCount);
            action.oid = GetOid(*oid, Member(vPlace, "oid"));
            // Defaults to a single failure; an explicit 0 is accepted too.
            action.count = 1;
            if (const json* count = Find(*value, "count")) {
                action.count =
                    static_cast<DWORD>(GetInteger(*count, Member(vPlace, "count"), 0, 1000000000));
            }
            break;
        }
        case Kind::kService: {
            CheckKeys(*value, vPlace, {"name", "state"});
            const json* name = Find(*value, "name");
            const json* state = Find(*value, "state");
            if (name == nullptr)
                Fail(Member(vPlace, "name"), "required");
            if (state == nullptr)
                Fail(Member(vPlace, "state"), "required");
            action.service = GetString(*name, Member(vPlace, "name"));
            if (action.service.empty())
                Fail(Member(vPlace, "name"), "must not be empty");
            action.running = GetChoice(*state, Member(vPlace, "state"), kStates);
            break;
        }
        case Kind::kTraffic: {
            CheckKeys(*value, vPlace, {"adapter", "tx_bps", "rx_bps"});
            const json* adapter = Find(*value, "adapter");
            if (adapter == nullptr)
                Fail(Member(vPlace, "adapter"), "required");
            action.adapter = GetAdapterIndex(*adapter, Member(vPlace, "adapter"), adapterCount);
            constexpr std::int64_t kMaxBps = 10'000'000'000LL;
            if (const json* v = Find(*value, "tx_bps")) {
                action.txBps = static_cast<std::uint64_t>(
                    GetInteger(*v, Member(vPlace, "tx_bps"), 0, kMaxBps));
            }
            if (const json* v = Find(*value, "rx_bps")) {
                action.rxBps = static_cast<std::uint64_t>(
                    GetInteger(*v, Member(vPlace, "rx_bps"), 0, kMaxBps));
            }
            break;
        }
    }
    return action;
}

// Compares adapter index with each earlier adapter. GUIDs and service names are compared
// case-insensitively, instance and MAC exactly. Because it runs after each push, a duplicate is
// reported at the later adapter's place.
void CheckUnique(const std::vector<AdapterDesc>& adapters, std::size_t index) {
    const AdapterDesc& a = adapters[index];
    for (std::size_t j = 0; j < index; ++j) {
        const AdapterDesc& b = adapters[j];
        const std::string place = Element("adapters", index);
        if (a.instance == b.instance)
            Fail(Member(place, "instance"), "same as adapters[" + std::to_string(j) + "]");
        if (EqualsFolded(a.netCfgInstanceId, b.netCfgInstanceId)) {
            Fail(Member(place, "net_cfg_instance_id"),
                 "same as adapters[" + std::to_string(j) + "]");
        }
        if (EqualsFolded(a.serviceName, b.serviceName)) {
            Fail(Member(place, "service_name"), "same as adapters[" + std::to_string(j) + "]");
        }
        if (a.mac == b.mac)
            Fail(Member(place, "mac"), "same as adapters[" + std::to_string(j) + "]");
    }
}

// Members are parsed in a fixed order: os, adapters, networks, services, registry, timeline.
// Adapters must come before the timeline because actions check their adapter index against the
// count.
void ParseDescription(const json& root, MachineDescription* out) {
    CheckKeys(root, "", {"os", "adapters", "networks", "services", "registry", "timeline"});
    MachineDescription desc;
    if (const json* v = Find(root, "os")) {
        constexpr std::pair<std::string_view, int> kOs[] = {{"95", 0},  {"98", 1},   {"me", 2},
                                                            {"nt4", 3}, {"2000", 4}, {"xp", 5}};
        GetChoice(*v, "os", kOs);
        desc.os = v->get<std::string>();
    }
    // The optional is dereferenced without a check; the name is either one that passed GetChoice
    // above or MachineDescription's default.
    desc.version = *PlatformVersionFromName(desc.os);

    if (const json* v = Find(root, "adapters")) {
        if (!v->is_array())
            Fail("adapters", "must be a list");
        for (std::size_t i = 0; i < v->size(); ++i) {
            desc.adapters.push_back(ParseAdapter((*v)[i], Element("adapters", i), i));
            CheckUnique(desc.adapters, i);
        }
    }
    if (const json* v = Find(root, "networks")) {
        if (!v->is_array())
            Fail("networks", "must be a list");
        for (std::size_t i = 0; i < v->size(); ++i) {
            desc.networks.push_back(ParseNetwork((*v)[i], Element("networks", i)));
            // BSSIDs must be unique among networks, compared as exact bytes.
            for (std::size_t j = 0; j < i; ++j) {
                if (desc.networks[j].bssid == desc.networks[i].bssid) {
                    Fail(Member(Element("networks", i), "bssid"),
                         "same as networks[" + std::to_string(j) + "]");
                }
            }
        }
    }
    std::set<std::string> described;
    if (const json* v = Find(root, "services")) {
        if (!v->is_object())
            Fail("services", "must be an object");
        for (const auto& item : v->items()) {
            const std::string place = Member("services", item.key());
            if (item.key().empty())
                Fail(place, "empty name");
            // Names are stored upper-cased, so "wzcsvc" and "WZCSVC" count as the same service,
            // and the defaults below are not added a second time.
            if (!described.insert(UpperCase(item.key())).second)
                Fail(place, "service described twice");
            desc.services.push_back(ParseService(item.key(), item.value(), place));
        }
    }
    // Services not described get one entry holding only the name, with the other fields from
    // ServiceDesc. WZCSVC is added only for "xp", while MDC8021X is added for every OS.
    if (desc.os == "xp" && described.count("WZCSVC") == 0)
        desc.services.push_back({"WZCSVC"});
    if (described.count("MDC8021X") == 0)
        desc.services.push_back({"MDC8021X"});

    if (const json* v = Find(root, "registry")) {
        CheckKeys(*v, "registry", {"HKLM", "HKCU"});
        if (const json* hklm = Find(*v, "HKLM"))
            ParseRegistryKey(*hklm, "registry.HKLM", &desc.hklm);
        if (const json* hkcu = Find(*v, "HKCU"))
            ParseRegistryKey(*hkcu, "registry.HKCU", &desc.hkcu);
        // The roots stand for the hives themselves and may hold only subkeys. The first root value
        // found is the one named in the error.
        for (const RegistryKeyDesc* root : {&desc.hklm, &desc.hkcu}) {
            if (!root->values.empty()) {
                Fail(std::string("registry.") + (root == &desc.hklm ? "HKLM." : "HKCU.") +
                         root->values[0].name,
                     "values belong in a key, not in the root");
            }
        }
    }
    if (const json* v = Find(root, "timeline")) {
        if (!v->is_array())
            Fail("timeline", "must be a list");
        for (std::size_t i = 0; i < v->size(); ++i) {
            const std::string place = Element("timeline", i);
            const json& entry = (*v)[i];
            // at_ms is listed here because ParseAction does not check keys itself; it only looks
            // for action names.
            CheckKeys(entry, place,
                      {"at_ms", "unplug", "plug", "add_network", "remove_network", "set_rssi",
                       "fail_oid", "service", "traffic"});
            const json* at = Find(entry, "at_ms");
            if (at == nullptr)
                Fail(Member(place, "at_ms"), "required");
            TimelineEntry timed;
            // Times range from 0 to 2^40 milliseconds.
            timed.atMs =
                static_cast<std::uint64_t>(GetInteger(*at, Member(place, "at_ms"), 0, 1LL << 40));
            timed.action = ParseAction(entry, place, desc.adapters.size());
            desc.timeline.push_back(std::move(timed));
        }
        // stable_sort keeps entries with equal at_ms in their file order.
        std::stable_sort(
            desc.timeline.begin(), desc.timeline.end(),
            [](const TimelineEntry& a, const TimelineEntry& b) { return a.atMs < b.atMs; });
    }
    *out = std::move(desc);
}

// Both line and column are 1-based and count bytes. An offset past the end stops at the last byte.
std::string LineAndColumn(std::string_view text, std::size_t offset) {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// e.byte is turned into a 0-based offset, with 0 staying 0, before being shown as a line and
// column. The library's message is trimmed so it starts at "syntax error" when that phrase
// appears.
bool ParseJson(std::string_view text, json* out, std::string* error) {
    try {
        *out = json::parse(text.begin(), text.end());
        return true;
    } catch (const json::parse_error& e) {
        std::string what = e.what();
        if (auto pos = what.find("syntax error"); pos != std::string::npos)
            what = what.substr(pos);
        *error =
            LineAndColumn(text, e.byte == 0 ? 0 : e.byte - 1) + ": not valid JSON (" + what + ")";
        return false;
    } catch (const json::exception& e) {
        // A number too large for any JSON number type, and the like.
        *error = std::string("not valid JSON (") + e.what() + ")";
        return false;
    }
}

}  // namespace

// The root must be a JSON object. error is written only on failure, and out only on success.
bool ParseMachineDescription(std::string_view text, MachineDescription* out, std::string* error) {
    json root;
    if (!ParseJson(text, &root, error))
        return false;
    if (!root.is_object()) {
        *error = "the description must be a JSON object";
        return false;
    }
    try {
        ParseDescription(root, out);
        return true;
    } catch (const DescriptionError& e) {
        *error = e.message;
        return false;
    }
}

// Reads at most kMaxMachineDescriptionBytes. Parse errors are prefixed with the path, while read
// errors keep the text ReadBoundedFile gave.
bool LoadMachineDescription(const std::string& path, MachineDescription* out, std::string* error) {
    std::string content;
    if (!ReadBoundedFile(path, kMaxMachineDescriptionBytes, &content, error))
        return false;
    if (!ParseMachineDescription(content, out, error)) {
        *error = path + ": " + *error;
        return false;
    }
    return true;
}

// Parses a single action with the same rules as a timeline entry but without at_ms, reporting
// errors under the place "action".
bool ParseTimelineAction(std::string_view text, std::size_t adapterCount, TimelineAction* out,
                         std::string* error) {
    json root;
    if (!ParseJson(text, &root, error))
        return false;
    try {
        CheckKeys(root, "action",
                  {"unplug", "plug", "add_network", "remove_network", "set_rssi", "fail_oid",
                   "service", "traffic"});
        *out = ParseAction(root, "action", adapterCount);
        return true;
    } catch (const DescriptionError& e) {
        *error = e.message;
        return false;
    }
}

// Needs exactly 17 characters: six hex pairs at offsets 0, 3, … 15 with ':' or '-' between them,
// and the two separators may be mixed. out is written only when every pair parses.
bool ParseMacAddress(std::string_view text, MacAddress* out) {
    if (text.size() != 17)
        return false;
    MacAddress mac{};
    for (std::size_t i = 0; i < 6; ++i) {
        const int high = HexDigitValue(text[i * 3]);
        const int low = HexDigitValue(text[i * 3 + 1]);
        if (high < 0 || low < 0)
            return false;
        if (i < 5 && text[i * 3 + 2] != ':' && text[i * 3 + 2] != '-')
            return false;
        mac[i] = static_cast<BYTE>(high * 16 + low);
    }
    *out = mac;
    return true;
}

// Writes upper-case hex pairs separated by colons, a form that ParseMacAddress reads back.
std::string FormatMacAddress(const MacAddress& mac) {
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
}

// Band a maps channel c to 5000 + 5c MHz, so 36 gives 5180000 kHz. Other bands use 2407 + 5c for
// channels 1..13, so 1 gives 2412000, and channel 14 gives 2484000. Anything else returns 0.
DWORD ChannelToFrequencyKhz(int channel, Band band) {
    if (band == Band::kA) {
        if (channel >= 1 && channel <= 196)
            return static_cast<DWORD>(5000 + 5 * channel) * 1000;
        return 0;
    }
    if (channel >= 1 && channel <= 13)
        return static_cast<DWORD>(2407 + 5 * channel) * 1000;
    if (channel == 14)
        return 2484000;
    return 0;
}

// kHz is truncated to whole MHz first, so 2412999 still gives channel 1. Frequencies that match no
// channel give 0. For example, 5980 gives 196 and 2467 gives 12.
int FrequencyKhzToChannel(DWORD kHz) {
    const DWORD mhz = kHz / 1000;
    if (mhz == 2484)
        return 14;
    if (mhz >= 2412 && mhz <= 2472 && (mhz - 2407) % 5 == 0)
        return static_cast<int>((mhz - 2407) / 5);
    if (mhz >= 5005 && mhz <= 5980 && mhz % 5 == 0)
        return static_cast<int>((mhz - 5000) / 5);
    return 0;
}
