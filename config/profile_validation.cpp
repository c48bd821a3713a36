/*
 * Checks a profile given as a JSON object in two stages before ProfileFromJson stores it. A
 * Checker keeps a reference to the JSON and the caller's error pointer. Run first checks each text
 * field for NUL characters and length, and each number for 32-bit fit, its named range and the
 * key-type and bit-size limits. It then checks the WEP keys against their types and the default
 * key, and finally the WPA settings against each other and against the key method. The first
 * failing check writes its message and ends the run. Values that are neither text, integer nor
 * boolean are skipped here.
 */
#include "config/profile_validation.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "config/text_helpers.h"

namespace {

// One inclusive range that CheckNumber applies when a field's name equals name exactly; meaning is
// pasted into the message after "must be".
struct NumberRule {
    std::string_view name;  // a trailing "#" stands for a key index 0..4, "#Type" likewise
    std::int64_t min;
    std::int64_t max;
    std::string_view meaning;  // what the range stands for, for the message
};

// A number field with no entry here is held only to the 32-bit check and the key-type and bit-size
// checks. For example, DefaultKeyID 5 fails with "must be a key index between 0 and 4, or -1 for
// none (it is 5)".
constexpr NumberRule kNumberRules[] = {
    {"IsChecked", 0, 1, "0 or 1"},
    {"UsePrivacy", 0, 1, "0 or 1"},
    {"IsWPAEnabled", 0, 1, "0 or 1"},
    {"Is8021XEnabled", 0, 1, "0 or 1"},
    {"WPAUseUniqueKey", 0, 1, "0 or 1"},
    {"WPAVerifyCertAuth", 0, 1, "0 or 1"},
    {"IPSettingEnabled", 0, 1, "0 or 1"},
    {"DHCP", 0, 1, "0 or 1"},
    {"NetworkMode", 0, 1, "0 (Ad-Hoc) or 1 (Infrastructure)"},
    {"DSChannel", 1, 14, "a channel between 1 and 14"},
    {"TXRate", 0, 255, "between 0 and 255"},
    {"TXPower", 0, 255, "between 0 and 255"},
    {"Preamble", 0, 255, "between 0 and 255"},
    {"DefaultKeyID", -1, 4, "a key index between 0 and 4, or -1 for none"},
    {"AuthenticationMode", 0, 2, "0 (open), 1 (shared key) or 2 (automatic)"},
    {"WPAType", 0, 7, "a key method between 0 and 7"},
    {"WPAAuthenticationMode", 0, 5, "an authentication mode between 0 and 5"},
    {"WPAEncryptionStatus", 0, 7, "an encryption status between 0 and 7"},
};

// Key sizes in bytes the WEP and WPA key records accept (40, 104, 128 and 232 bits).
constexpr std::array<std::size_t, 4> kKeyBytes = {5, 13, 16, 29};
// Valid indices are Key0 to Key4; CheckNumber and CheckWepKeys both refuse an index of 5 or more.
constexpr int kWepKeyCount = 5;

// A linear search of the four sizes, so 13 bytes is accepted and 12 is not.
bool IsKeySize(std::size_t bytes) {
    for (std::size_t size : kKeyBytes) {
        if (size == bytes)
            return true;
    }
    return false;
}

// A key as typed: ASCII text of a key size, or hex digits of twice a key size.
bool IsKeyText(std::string_view text, bool ascii) {
    if (ascii)
        return IsKeySize(text.size());
    // A hex key must have an even length whose half is a key size, and only then are its digits
    // checked. For example, 26 digits give 13 bytes and pass, while 25 digits fail on the even
    // test.
    return text.size() % 2 == 0 && IsKeySize(text.size() / 2) && IsHexText(text);
}

// The key index of "Key<n>" or "Key<n>Type"; nullopt for any other name.
std::optional<int> WepKeyIndex(std::string_view name, std::string_view tail) {
    // Requiring more than "Key" plus the tail refuses names with no digits, such as "Key" or
    // "KeyType". With tail "Type", "Key2Type" gives 2; with an empty tail, "Key2Type" gives
    // nullopt because 'T' is not a digit.
    if (!name.starts_with("Key") || !name.ends_with(tail) || name.size() <= 3 + tail.size())
        return std::nullopt;
    const std::string_view digits = name.substr(3, name.size() - 3 - tail.size());
    int index = 0;
    for (char c : digits) {
        // Once the index passes 1000, any further digit makes the name a non-key, so a long digit
        // run cannot overflow int. For example, "Key1001" gives 1001, while "Key12345" gives
        // nullopt.
        if (c < '0' || c > '9' || index > 1000)
            return std::nullopt;
        index = index * 10 + (c - '0');
    }
    return index;
}

// Holds a reference to the JSON, so it must not outlive it; ValidateProfileJson builds and runs it
// in one expression.
class Checker {
  public:
    Checker(const nlohmann::json& json, std::string* error) : json_(json), error_(error) {}

    // The per-field pass comes first, so the cross-field checks below read only values that have
    // already passed their own range and kind checks.
    bool Run() {
        for (const auto& [name, value] : json_.items()) {
            if (value.is_string()) {
                if (!CheckText(name, value.get_ref<const std::string&>()))
                    return false;
            } else if (value.is_number_integer() || value.is_boolean()) {
                if (!CheckNumber(name, value))
                    return false;
            }
        }
        // CheckWpa runs only when CheckWepKeys passes, so at most one message is ever written.
        return CheckWepKeys() && CheckWpa();
    }

  private:
    // Always returns false, so a check can write "return Fail(...)"; with a null error pointer the
    // message is simply dropped.
    bool Fail(const std::string& message) {
        if (error_ != nullptr)
            *error_ = message;
        return false;
    }

    bool CheckText(const std::string& name, const std::string& text) {
        // CRegistry::GetString cuts a REG_SZ value at its first NUL, so a text with an embedded
        // NUL would read back shorter than given.
        if (text.find('\0') != std::string::npos)
            return Fail("profile field \"" + name + "\" must not contain a NUL character");
        // The limit counts bytes, not characters. For example, an SSID of eleven 3-byte UTF-8
        // characters is 33 bytes and fails.
        const std::size_t limit = name == "SSID" ? kMaxSSIDBytes : kMaxProfileTextBytes;
        if (text.size() > limit) {
            return Fail("profile field \"" + name + "\" is " + std::to_string(text.size()) +
                        " bytes long; at most " + std::to_string(limit) + " are allowed");
        }
        return true;
    }

    bool CheckNumber(const std::string& name, const nlohmann::json& value) {
        // JSON numbers above INT64_MAX arrive as unsigned and cannot be represented as int64_t, so
        // they are refused here, before the conversion below.
        if (value.is_number_unsigned() &&
            value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
            return Fail("profile field \"" + name + "\" is out of range (" +
                        std::to_string(value.get<std::uint64_t>()) + ")");
        }
        const std::int64_t number =
            value.is_boolean() ? (value.get<bool>() ? 1 : 0) : value.get<std::int64_t>();
        // The range accepts both the signed and the unsigned reading of 32 bits, because the value
        // is stored as a DWORD. For example, -1 and 4294967295 both pass and store the same bits.
        if (number < INT32_MIN || number > UINT32_MAX) {
            return Fail("profile field \"" + name + "\" is out of range (" +
                        std::to_string(number) + "); it must fit in 32 bits");
        }
        // A boolean reaches this loop as 0 or 1, so true passes every 0-to-1 rule.
        for (const NumberRule& rule : kNumberRules) {
            if (rule.name == name && (number < rule.min || number > rule.max)) {
                return Fail("profile field \"" + name + "\" must be " + std::string(rule.meaning) +
                            " (it is " + std::to_string(number) + ")");
            }
        }
        // Applies only to names of the form Key<digits>Type. For example, Key5Type fails as naming
        // no key, and Key2Type with the value 2 fails the 0-or-1 test.
        if (const auto index = WepKeyIndex(name, "Type")) {
            if (*index >= kWepKeyCount)
                return Fail("profile field \"" + name + "\" names no key: keys are Key0 to Key4");
            if (number != 0 && number != 1)
                return Fail("profile field \"" + name + "\" must be 0 (hex) or 1 (ASCII)");
        }
        // 0 means no pass phrase; CheckWepKeys then requires the default key to have a text.
        if (name == "PassPhrassKeyBitSize" && number != 0 && number != 40 && number != 104)
            return Fail("profile field \"PassPhrassKeyBitSize\" must be 40 or 104 (it is " +
                        std::to_string(number) + ")");
        return true;
    }

    // Reads a field for the cross-field checks: a boolean becomes 0 or 1, and an absent field or
    // one of another kind gives fallback.
    std::int64_t Number(const char* name, std::int64_t fallback) const {
        const auto it = json_.find(name);
        if (it == json_.end())
            return fallback;
        if (it->is_boolean())
            return it->get<bool>() ? 1 : 0;
        return it->is_number_integer() ? it->get<std::int64_t>() : fallback;
    }

    // An absent field and a field of another kind both give an empty string, so the checks below
    // treat them alike.
    std::string Text(const std::string& name) const {
        const auto it = json_.find(name);
        return it != json_.end() && it->is_string() ? it->get<std::string>() : std::string();
    }

    bool CheckWepKeys() {
        for (const auto& [name, value] : json_.items()) {
            // With an empty tail, Key<n>Type names fail on their non-digit characters and are
            // skipped, so only the key texts are examined here.
            const auto index = WepKeyIndex(name, "");
            if (!index || !value.is_string())
                continue;
            if (*index >= kWepKeyCount)
                return Fail("profile field \"" + name + "\" names no key: keys are Key0 to Key4");
            const std::string text = value.get<std::string>();
            // A key with no Key<n>Type counts as hex (0), the same as ProfileFromJson writes when
            // it stores a key given without its type.
            const bool ascii = Number(("Key" + std::to_string(*index) + "Type").c_str(), 0) == 1;
            // An empty key is allowed. For example, Key1 "0123456789" with no Key1Type is 10 hex
            // digits, which is 5 bytes, and passes; with Key1Type 1 the same text is 10 ASCII
            // characters and fails.
            if (!text.empty() && !IsKeyText(text, ascii)) {
                return Fail("profile field \"" + name + "\" is not a WEP key: " +
                            (ascii ? "it must be 5, 13, 16 or 29 ASCII characters"
                                   : "it must be 10, 26, 32 or 58 hex digits"));
            }
        }
        // An absent DefaultKeyID reads as -1, meaning no default key; only a nonzero pass phrase
        // bit size lets the default key have no text.
        const std::int64_t defaultKey = Number("DefaultKeyID", -1);
        const std::int64_t passPhraseBits = Number("PassPhrassKeyBitSize", 0);
        if (defaultKey >= 0 && passPhraseBits == 0 &&
            Text("Key" + std::to_string(defaultKey)).empty()) {
            return Fail("profile field \"DefaultKeyID\" names key " + std::to_string(defaultKey) +
                        ", which the profile does not define");
        }
        return true;
    }

    // Checks the pass phrase form first, then the unique key, then the combination of
    // IsWPAEnabled, Is8021XEnabled and WPAType.
    bool CheckWpa() {
        const std::string psk = Text("WPAPSKPassphrase");
        // Any text of 8 to 63 characters passes, and 64 characters pass only as hex. For example,
        // 7 characters fail, and 64 characters containing 'g' fail. An empty pass phrase is
        // skipped here and is caught only by method 7.
        if (!psk.empty() &&
            (psk.size() < 8 || psk.size() > 64 || (psk.size() == 64 && !IsHexText(psk)))) {
            return Fail(
                "profile field \"WPAPSKPassphrase\" must be 8 to 63 characters, or 64 "
                "hex digits (it has " +
                std::to_string(psk.size()) + ")");
        }
        const bool unique = Number("WPAUseUniqueKey", 0) != 0;
        const std::string uniqueKey = Text("WPAUniqueKey");
        // The unique key has no type field, so either form is accepted; it is required when
        // WPAUseUniqueKey is set or when a text is given. With WPAUseUniqueKey 1 and no
        // WPAUniqueKey, the empty text fails both forms.
        if ((unique || !uniqueKey.empty()) && !IsKeyText(uniqueKey, true) &&
            !IsKeyText(uniqueKey, false)) {
            return Fail(
                "profile field \"WPAUniqueKey\" must be a key of 5, 13, 16 or 29 ASCII "
                "characters, or of 10, 26, 32 or 58 hex digits");
        }

        // Absent fields read as 0, so an object with no WPA fields passes every check below:
        // method 0, with both flags off.
        const std::int64_t method = Number("WPAType", 0);
        const bool wpa = Number("IsWPAEnabled", 0) != 0;
        const bool dot1x = Number("Is8021XEnabled", 0) != 0;
        const std::string m = std::to_string(method);
        // Without WPA the record keeps 802.1X and a key method only together.
        if (!wpa && dot1x && method == 0)
            return Fail(
                "profile field \"Is8021XEnabled\" needs a \"WPAType\" other than 0 "
                "while \"IsWPAEnabled\" is 0");
        // The reverse of the case above: a key method with neither flag set.
        if (!wpa && !dot1x && method != 0)
            return Fail("profile field \"WPAType\" " + m +
                        " needs \"IsWPAEnabled\" or \"Is8021XEnabled\" set to 1");
        // CheckNumber has already held WPAType to 0..7; method 2 and any method without a case
        // here need nothing beyond the flag checks above.
        switch (method) {
            case 0:
                if (wpa)
                    return Fail(
                        "profile field \"IsWPAEnabled\" 1 needs a \"WPAType\" (key "
                        "method) other than 0");
                break;
            // These methods need 802.1X together with both a user name and a password.
            case 1:
            case 3:
            case 5:
            case 6:
                if (!dot1x)
                    return Fail("profile field \"WPAType\" " + m +
                                " needs \"Is8021XEnabled\" set to 1");
                if (Text("User Name").empty() || Text("WPAPassword").empty())
                    return Fail("profile field \"WPAType\" " + m +
                                " needs a \"User Name\" and a \"WPAPassword\"");
                break;
            // Method 4 needs 802.1X and a login name, but no password.
            case 4:
                if (!dot1x)
                    return Fail("profile field \"WPAType\" 4 needs \"Is8021XEnabled\" set to 1");
                if (Text("Login Name").empty())
                    return Fail("profile field \"WPAType\" 4 needs a \"Login Name\"");
                break;
            // Only presence is tested here, because the pass phrase's form was checked at the top
            // of CheckWpa.
            case 7:
                if (psk.empty())
                    return Fail(
                        "profile field \"WPAType\" 7 (pre-shared key) needs a "
                        "\"WPAPSKPassphrase\" of 8 to 64 characters");
                break;
            default:
                break;
        }
        return true;
    }

    // A reference, not a copy: the JSON must stay alive for as long as the Checker exists.
    const nlohmann::json& json_;
    std::string* error_;
};

}  // namespace

bool ValidateProfileJson(const nlohmann::json& json, std::string* error) {
    if (!json.is_object())
        return true;  // ProfileFromJson refuses it with its own message
    // A fresh Checker is built for each call, so nothing carries over from one validation to the
    // next.
    return Checker(json, error).Run();
}
