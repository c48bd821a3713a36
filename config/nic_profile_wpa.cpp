/*
 * Holds the WPA and 802.1X settings of a profile, checks each setter's range, and moves the whole
 * part to and from the registry with CRegistry, enciphering the password, pass phrase and unique
 * key with EncryptSecret and reading them back with DecryptSecret. The four NDIS key records start
 * reset by ResetKeys, with record 0 marked as the transmit key. IsValid judges whether the
 * credentials fit the key method. Save and SaveToAdapterKey both write through SaveUnder, and Load
 * and LoadFromAdapterKey both read through LoadUnder; loading applies SetWPADefaults before
 * reading, so any value missing from the key keeps its default.
 */
#include "config/nic_profile_wpa.h"

#include <algorithm>
#include <cstring>

#include "config/nic_profile_privacy.h"
#include "config/registry.h"
#include "config/secret_cipher.h"
#include "config/text_helpers.h"
#include "platform/registry_api.h"
#include "platform/trace.h"

namespace {

// Value names shared by the profile key and the adapter key, so either one can be loaded with the
// same code.
constexpr char kVerifyCertAuthValue[] = "WPAVerifyCertAuth";
constexpr char kWPAEnabledValue[] = "IsWPAEnabled";
constexpr char k8021XEnabledValue[] = "Is8021XEnabled";
constexpr char kUserNameValue[] = "User Name";
constexpr char kPasswordValue[] = "WPAPassword";
constexpr char kCertificateNameValue[] = "Certificate Name";
constexpr char kCANameValue[] = "CA Name";
constexpr char kDomainNameValue[] = "Domain Name";
constexpr char kLoginNameValue[] = "Login Name";
constexpr char kUseUniqueKeyValue[] = "WPAUseUniqueKey";
constexpr char kAuthenticationModeValue[] = "WPAAuthenticationMode";
constexpr char kPSKPassphraseValue[] = "WPAPSKPassphrase";
constexpr char kKeyMethodValue[] = "WPAType";
constexpr char kUniqueKeyValue[] = "WPAUniqueKey";
constexpr char kEncryptionStatusValue[] = "WPAEncryptionStatus";

// Values an earlier key method may have left under the adapter's key.
constexpr const char* kAdapterKeyStaleValues[] = {
    kEncryptionStatusValue, kAuthenticationModeValue, kUseUniqueKeyValue,
    kUniqueKeyValue,        kCertificateNameValue,    kCANameValue,
    kDomainNameValue,       kLoginNameValue,          kUserNameValue,
    kPasswordValue,         kPSKPassphraseValue,      kVerifyCertAuthValue,
};

// Length given to each record by ResetKeys; operator== does not compare this field.
constexpr ULONG kWPAKeyResetLength = 26;
// PSK bounds: 8 to 63 characters is a pass phrase, and exactly 64 is read as hex digits.
constexpr int kMinPSKLength = 8;
constexpr int kMaxPSKLength = 64;

// Turns a byte count into bits for IsValidKeyBits, so 5 bytes are tested as 40 bits; the widening
// to long long keeps the product from overflowing for a large ULONG.
bool IsValidKeyLength(ULONG keyLength) {
    return IsValidKeyBits(static_cast<long long>(keyLength) * 8);
}

}  // namespace

// The constructor repeats the member initialisers through SetWPADefaults so the four key records
// are reset too.
CNICProfileWPA::CNICProfileWPA() {
    SetWPADefaults();
}

// Called before any unique key is set and by SetWPADefaults, so every record starts with length
// 26, key length 0, index i and all-0xFF BSSID bytes.
void CNICProfileWPA::ResetKeys() {
    for (int i = 0; i < kWPAKeyCount; ++i) {
        NICWPAKey& record = m_aKeys[i];
        std::memset(&record, 0, sizeof record);
        record.Key.Length = kWPAKeyResetLength;
        // Only record 0 carries the transmit bit; records 1 to 3 hold just their index.
        record.Key.KeyIndex = static_cast<ULONG>(i) | (i == 0 ? kTransmitKeyBit : 0);
        std::memset(record.Key.BSSID, 0xFF, sizeof record.Key.BSSID);
    }
}

void CNICProfileWPA::SetWPADefaults() {
    m_bVerifyCertAuth = TRUE;
    m_bWPAEnabled = FALSE;
    m_b8021XEnabled = FALSE;
    m_bPSKBinary = FALSE;
    m_strUserName.clear();
    m_strPassword.clear();
    m_strCertificateName.clear();
    m_strCAName.clear();
    m_strDomainName.clear();
    m_strLoginName.clear();
    m_bUseUniqueKey = FALSE;
    m_nWPAAuthenticationMode = 5;
    m_strPSKPassphrase.clear();
    m_nPSKLength = 0;
    m_nKeyMethod = kKeyMethodNone;
    ResetKeys();
    m_nWPAEncryptionStatus = 5;
}

// The pass phrase is cleared when the method in force before the call is not PSK, and this runs
// before the new method is range-checked.
BOOL CNICProfileWPA::SetKeyMethod(int method) {
    if (m_nKeyMethod != kKeyMethodPSK) {
        // A pre-shared key belongs to the pre-shared key method only.
        m_strPSKPassphrase.clear();
        m_nPSKLength = 0;
        m_bPSKBinary = FALSE;
    }
    // The range runs from kKeyMethodNone (0) to kKeyMethodPSK (7); any value outside it leaves the
    // method unchanged.
    if (method < kKeyMethodNone || method > kKeyMethodPSK) {
        Trace("Invalid Key Method!\n");
        return FALSE;
    }
    m_nKeyMethod = method;
    return TRUE;
}

BOOL CNICProfileWPA::SetWPAAuthenticationMode(int mode) {
    if (mode < 0 || mode > 5) {
        Trace("Invalid Auth Mode!\n");
        return FALSE;
    }
    m_nWPAAuthenticationMode = mode;
    return TRUE;
}

BOOL CNICProfileWPA::SetEncryptionStatus(int status) {
    if (status < 0 || status > 7) {
        Trace("Invalid Encryption Status!\n");
        return FALSE;
    }
    m_nWPAEncryptionStatus = status;
    return TRUE;
}

// Length is checked first, then the hex rule: "abcdefgh" (8) is stored with binary FALSE, while 64
// characters are stored with binary TRUE only if every one is a hex digit.
BOOL CNICProfileWPA::SetPSKPassphrase(std::string_view text) {
    const size_t length = text.size();
    if (length < kMinPSKLength || length > kMaxPSKLength) {
        Trace("Invalide PSK PassPhrase length!\n");
        return FALSE;
    }
    if (length == kMaxPSKLength && !IsHexText(text)) {
        return FALSE;
    }
    m_strPSKPassphrase = std::string(text);
    m_nPSKLength = static_cast<int>(length);
    m_bPSKBinary = length == kMaxPSKLength ? TRUE : FALSE;
    return TRUE;
}

// Both the stored length and the PSK method are required, so a pass phrase left over under another
// method is never returned.
BOOL CNICProfileWPA::GetPSKPassphrase(std::string& text) const {
    if (m_nPSKLength < kMinPSKLength || m_nPSKLength > kMaxPSKLength ||
        m_nKeyMethod != kKeyMethodPSK) {
        return FALSE;
    }
    text = m_strPSKPassphrase;
    return TRUE;
}

BOOL CNICProfileWPA::SetWPAKey(int index, BOOL ascii, std::string_view text) {
    if (!IsValidIndex(index)) {
        Trace("error: key index is invalid!\n");
        return FALSE;
    }
    // An empty text gives 0 bits and is accepted, which sets the key length to 0; other sizes must
    // pass IsValidKeyBits, e.g. "abcde" as ASCII or ten hex digits are 40 bits.
    const long long bits = KeyTextBits(ascii, text);
    if (bits != 0 && !IsValidKeyBits(bits)) {
        Trace("error: key bit size (%lld) is invalid\n", bits);
        return FALSE;
    }
    const std::string bytes = KeyTextBytes(ascii, text);
    NICWPAKey& record = m_aKeys[index];
    record.ASCII = ascii ? TRUE : FALSE;
    record.Key.KeyLength = static_cast<ULONG>(bytes.size());
    // The whole KeyMaterial buffer is zeroed first, so bytes from a longer earlier key do not
    // remain after a shorter one.
    std::memset(record.Key.KeyMaterial, 0, sizeof record.Key.KeyMaterial);
    std::memcpy(record.Key.KeyMaterial, bytes.data(), bytes.size());
    // A per-index key ends unique-key mode; SetUniqueKey depends on this order and sets the flag
    // again after its own call.
    m_bUseUniqueKey = FALSE;
    return TRUE;
}

BOOL CNICProfileWPA::GetWPAKeyString(int index, BOOL* ascii, std::string& text) const {
    text.clear();
    // Only indices 0 to 3 whose key length passes IsValidKeyLength count as defined.
    if (!IsWPAKeyDefined(index)) {
        Trace("error: key index is invalid!\n");
        return FALSE;
    }
    const NICWPAKey& record = m_aKeys[index];
    // ASCII keys come back as stored; hex keys come back as uppercase hex digits.
    text = KeyBytesText(record.ASCII, record.Key.KeyMaterial, record.Key.KeyLength);
    if (ascii != nullptr) {
        *ascii = record.ASCII;
    }
    return TRUE;
}

BOOL CNICProfileWPA::IsWPAKeyDefined(int index) const {
    return IsValidIndex(index) && IsValidKeyLength(m_aKeys[index].Key.KeyLength) ? TRUE : FALSE;
}

BOOL CNICProfileWPA::SetDefaultWPAKeyIndex(int index) {
    if (!IsWPAKeyDefined(index)) {
        Trace("error: key index is invalid!\n");
        return FALSE;
    }
    // MarkTransmitKey is given the whole array so it can set the transmit bit on this index and
    // clear it on the others.
    MarkTransmitKey(m_aKeys, index);
    return TRUE;
}

int CNICProfileWPA::GetDefaultWPAKeyIndex() const {
    return FindTransmitKey(m_aKeys);
}

BOOL CNICProfileWPA::SetUniqueKey(BOOL ascii, std::string_view text) {
    // All four records are reset before the size check, so a rejected text still removes every
    // earlier key.
    ResetKeys();
    const long long bits = KeyTextBits(ascii, text);
    if (bits != 0 && !IsValidKeyBits(bits)) {
        Trace("error: key bit size is invalid!\n");
        return FALSE;
    }
    // The return value can be ignored because index 0 is valid and the bit size has already passed
    // the same test SetWPAKey applies.
    SetWPAKey(0, ascii, text);
    m_bUseUniqueKey = TRUE;
    return TRUE;
}

BOOL CNICProfileWPA::GetUniqueKey(BOOL* ascii, std::string& text) const {
    // The flag alone is not enough: record 0 must also hold a key of valid length.
    if (!m_bUseUniqueKey || !IsValidKeyLength(m_aKeys[0].Key.KeyLength)) {
        return FALSE;
    }
    const NICWPAKey& record = m_aKeys[0];
    text = KeyBytesText(record.ASCII, record.Key.KeyMaterial, record.Key.KeyLength);
    if (ascii != nullptr) {
        *ascii = record.ASCII;
    }
    return TRUE;
}

BOOL CNICProfileWPA::IsValid() const {
    // In unique-key mode a missing or bad key invalidates the profile whatever the key method.
    if (m_bUseUniqueKey) {
        BOOL ascii = FALSE;
        std::string text;
        if (!GetUniqueKey(&ascii, text)) {
            return FALSE;
        }
    }
    switch (m_nKeyMethod) {
        case kKeyMethodNone:
            // With no key method, the profile is valid only while WPA is off.
            return m_bWPAEnabled ? FALSE : TRUE;
        case kKeyMethodLEAP:
        case kKeyMethodPEAPMSCHAPv2:
        case kKeyMethodTTLS:
        case kKeyMethodMD5:
            return m_b8021XEnabled && !m_strUserName.empty() && !m_strPassword.empty() ? TRUE
                                                                                       : FALSE;
        // PEAP-GTC needs no stored credentials and no 802.1X flag.
        case kKeyMethodPEAPGTC:
            return TRUE;
        case kKeyMethodTLS:
            return m_b8021XEnabled && !m_strLoginName.empty() ? TRUE : FALSE;
        // A PSK profile needs a pass phrase, and its 8 to 64 character bounds are enforced only
        // while WPA is on.
        case kKeyMethodPSK: {
            if (m_strPSKPassphrase.empty()) {
                return FALSE;
            }
            const size_t length = m_strPSKPassphrase.size();
            if (m_bWPAEnabled && (length < kMinPSKLength || length > kMaxPSKLength)) {
                return FALSE;
            }
            return TRUE;
        }
        default:
            return FALSE;
    }
}

BOOL CNICProfileWPA::WriteValues(CRegistry& registry) const {
    // Each write comes before "&& ok", so every value is still written after an earlier failure
    // and the result reports whether any write failed.
    BOOL ok = TRUE;
    ok = registry.SetDWORD(kKeyMethodValue, static_cast<DWORD>(m_nKeyMethod)) && ok;
    ok = registry.SetDWORD(kWPAEnabledValue, m_bWPAEnabled ? 1 : 0) && ok;
    ok = registry.SetDWORD(k8021XEnabledValue, m_b8021XEnabled ? 1 : 0) && ok;
    ok = registry.SetDWORD(kUseUniqueKeyValue, m_bUseUniqueKey ? 1 : 0) && ok;
    ok =
        registry.SetDWORD(kEncryptionStatusValue, static_cast<DWORD>(m_nWPAEncryptionStatus)) && ok;
    ok =
        registry.SetDWORD(kAuthenticationModeValue, static_cast<DWORD>(m_nWPAAuthenticationMode)) &&
        ok;
    // Only the values each method uses are written; PEAP-GTC and None fall to default and write no
    // credentials.
    switch (m_nKeyMethod) {
        case kKeyMethodLEAP:
        case kKeyMethodMD5:
            ok = registry.SetString(kUserNameValue, m_strUserName) && ok;
            ok = registry.SetString(kPasswordValue, EncryptSecret(m_strPassword)) && ok;
            break;
        case kKeyMethodPEAPMSCHAPv2:
        case kKeyMethodTTLS:
            ok = registry.SetString(kCANameValue, m_strCAName) && ok;
            ok = registry.SetString(kDomainNameValue, m_strDomainName) && ok;
            ok = registry.SetString(kLoginNameValue, m_strLoginName) && ok;
            ok = registry.SetString(kUserNameValue, m_strUserName) && ok;
            ok = registry.SetString(kPasswordValue, EncryptSecret(m_strPassword)) && ok;
            ok = registry.SetDWORD(kVerifyCertAuthValue, m_bVerifyCertAuth ? 1 : 0) && ok;
            break;
        case kKeyMethodTLS:
            ok = registry.SetString(kCertificateNameValue, m_strCertificateName) && ok;
            ok = registry.SetString(kCANameValue, m_strCAName) && ok;
            ok = registry.SetString(kDomainNameValue, m_strDomainName) && ok;
            ok = registry.SetString(kLoginNameValue, m_strLoginName) && ok;
            ok = registry.SetDWORD(kVerifyCertAuthValue, m_bVerifyCertAuth ? 1 : 0) && ok;
            break;
        case kKeyMethodPSK:
            // The pass phrase is stored only while WPA is on, so a PSK profile saved with WPA off
            // loads back with an empty pass phrase.
            if (m_bWPAEnabled) {
                ok = registry.SetString(kPSKPassphraseValue, EncryptSecret(m_strPSKPassphrase)) &&
                     ok;
            }
            break;
        default:
            break;
    }
    // The loader insists on the unique key whenever the flag is stored, so it is written with the
    // flag under every key method.
    BOOL ascii = FALSE;
    std::string uniqueKey;
    if (m_bUseUniqueKey && GetUniqueKey(&ascii, uniqueKey)) {
        ok = registry.SetString(kUniqueKeyValue, EncryptSecret(uniqueKey)) && ok;
    }
    return ok;
}

BOOL CNICProfileWPA::SaveUnder(HKEY root, const std::string& path, BOOL clearOld) {
    // The transaction is committed only at the end; every early return leaves before Commit.
    HiveTransaction transaction;
    CRegistry registry;
    registry.SetRootKey(root);
    if (!registry.OpenKey(path, TRUE)) {
        return FALSE;
    }
    // On the adapter key, clearing runs first so values from a previous method cannot be read back
    // alongside the new method's values.
    if (clearOld) {
        for (const char* name : kAdapterKeyStaleValues) {
            // A name that does not exist is skipped rather than treated as a delete failure.
            if (registry.ValueExists(name) && !registry.DeleteValue(name)) {
                return FALSE;  // the transaction rolls back
            }
        }
    }
    if (!WriteValues(registry))
        return FALSE;
    return transaction.Commit();
}

BOOL CNICProfileWPA::Save(const std::string& path) {
    // Only the profile copy is gated by IsValid; SaveToAdapterKey writes whatever is set.
    if (!IsValid()) {
        return FALSE;
    }
    return SaveUnder(HKEY_CURRENT_USER, path, FALSE);
}

BOOL CNICProfileWPA::SaveToAdapterKey(const std::string& path) {
    return SaveUnder(HKEY_LOCAL_MACHINE, path, TRUE);
}

BOOL CNICProfileWPA::LoadUnder(HKEY root, const std::string& path) {
    CRegistry registry;
    registry.SetRootKey(root);
    // If the key cannot be opened, the object is left untouched, since the defaults are applied
    // only after a successful open.
    if (!registry.OpenKeyReadOnly(path)) {
        return FALSE;
    }
    SetWPADefaults();
    if (registry.ValueExists(k8021XEnabledValue)) {
        m_b8021XEnabled = registry.GetBool(k8021XEnabledValue) ? TRUE : FALSE;
    }
    if (registry.ValueExists(kWPAEnabledValue)) {
        m_bWPAEnabled = registry.GetBool(kWPAEnabledValue) ? TRUE : FALSE;
    }
    if (registry.ValueExists(kEncryptionStatusValue)) {
        m_nWPAEncryptionStatus = static_cast<int>(registry.GetDWORD(kEncryptionStatusValue));
    }
    if (registry.ValueExists(kAuthenticationModeValue)) {
        m_nWPAAuthenticationMode = static_cast<int>(registry.GetDWORD(kAuthenticationModeValue));
    }
    // A missing flag reads as FALSE, the same as a stored zero.
    m_bUseUniqueKey =
        registry.ValueExists(kUseUniqueKeyValue) && registry.GetBool(kUseUniqueKeyValue) ? TRUE
                                                                                         : FALSE;

    if (m_bUseUniqueKey) {
        if (!registry.ValueExists(kUniqueKeyValue)) {
            Trace("ERROR: Unique key losing.\n");
            return FALSE;
        }
        const std::string key = DecryptSecret(registry.GetString(kUniqueKeyValue));
        // The stored text carries no ASCII flag, so it is first taken as ASCII (8 bits per
        // character) and, if that size fails IsValidKeyBits, again as hex (4 bits per character).
        if (!SetUniqueKey(TRUE, key)) {
            SetUniqueKey(FALSE, key);
        }
    }

    if (!registry.ValueExists(kKeyMethodValue)) {
        Trace("ERROR: No WPA type.\n");
        return FALSE;
    }
    const DWORD method = registry.GetDWORD(kKeyMethodValue);
    // DWORD is unsigned, so this single upper bound also rejects values that would be negative as
    // int.
    if (method > static_cast<DWORD>(kKeyMethodPSK)) {
        Trace("ERROR: WPA type invalid.\n");
        return FALSE;
    }
    // Applied right after SetWPADefaults (method None), so the pass phrase is cleared here; this
    // is why it is read only further down.
    SetKeyMethod(static_cast<int>(method));

    // With WPA off, 802.1X and the key method must agree; a mismatch is corrected and the load
    // ends with TRUE, skipping every credential below. For example, 802.1X on with method None
    // turns 802.1X off.
    if (!m_bWPAEnabled) {
        if (m_b8021XEnabled && m_nKeyMethod == kKeyMethodNone) {
            Trace("ERROR: WPA type dismatch.\n");
            m_b8021XEnabled = FALSE;
            return TRUE;
        }
        if (!m_b8021XEnabled && m_nKeyMethod != kKeyMethodNone) {
            Trace("ERROR: EAP type dismatch.\n");
            SetKeyMethod(kKeyMethodNone);
            return TRUE;
        }
    }

    struct TextValue {
        const char* name;
        std::string* field;
    };
    const TextValue texts[] = {
        {kCertificateNameValue, &m_strCertificateName},
        {kCANameValue, &m_strCAName},
        {kDomainNameValue, &m_strDomainName},
        {kLoginNameValue, &m_strLoginName},
        {kUserNameValue, &m_strUserName},
    };
    // Names are read regardless of the key method, so whatever the key holds is kept even for a
    // method that does not use it.
    for (const TextValue& text : texts) {
        if (registry.ValueExists(text.name)) {
            *text.field = registry.GetString(text.name);
        }
    }
    if (registry.ValueExists(kPasswordValue)) {
        m_strPassword = DecryptSecret(registry.GetString(kPasswordValue));
    }
    if (registry.ValueExists(kPSKPassphraseValue)) {
        m_strPSKPassphrase = DecryptSecret(registry.GetString(kPSKPassphraseValue));
    }
    // The length and binary flag are derived from the loaded text, not stored: 64 characters set
    // binary TRUE, and a missing value gives length 0.
    m_nPSKLength = static_cast<int>(m_strPSKPassphrase.size());
    m_bPSKBinary = m_nPSKLength == kMaxPSKLength ? TRUE : FALSE;
    if (registry.ValueExists(kVerifyCertAuthValue)) {
        m_bVerifyCertAuth = registry.GetBool(kVerifyCertAuthValue) ? TRUE : FALSE;
    }
    return TRUE;
}

BOOL CNICProfileWPA::Load(const std::string& path) {
    return LoadUnder(HKEY_CURRENT_USER, path);
}

BOOL CNICProfileWPA::LoadFromAdapterKey(const std::string& path) {
    return LoadUnder(HKEY_LOCAL_MACHINE, path);
}

void CNICProfileWPA::Copy(const CNICProfileWPA& other) {
    // Self-assignment is skipped; otherwise the defaulted copy assignment copies every field,
    // including the key records.
    if (this != &other) {
        *this = other;
    }
}

bool CNICProfileWPA::operator==(const CNICProfileWPA& other) const {
    if (m_bVerifyCertAuth != other.m_bVerifyCertAuth || m_bWPAEnabled != other.m_bWPAEnabled ||
        m_b8021XEnabled != other.m_b8021XEnabled || m_bPSKBinary != other.m_bPSKBinary ||
        m_strUserName != other.m_strUserName || m_strPassword != other.m_strPassword ||
        m_strCertificateName != other.m_strCertificateName || m_strCAName != other.m_strCAName ||
        m_strDomainName != other.m_strDomainName || m_strLoginName != other.m_strLoginName ||
        m_bUseUniqueKey != other.m_bUseUniqueKey ||
        m_nWPAAuthenticationMode != other.m_nWPAAuthenticationMode ||
        m_strPSKPassphrase != other.m_strPSKPassphrase || m_nPSKLength != other.m_nPSKLength ||
        m_nKeyMethod != other.m_nKeyMethod ||
        m_nWPAEncryptionStatus != other.m_nWPAEncryptionStatus) {
        return false;
    }
    for (int i = 0; i < kWPAKeyCount; ++i) {
        const NICWPAKey& a = m_aKeys[i];
        const NICWPAKey& b = other.m_aKeys[i];
        if (a.Key.KeyIndex != b.Key.KeyIndex || a.Key.KeyLength != b.Key.KeyLength ||
            a.Key.KeyRSC != b.Key.KeyRSC || a.ASCII != b.ASCII ||
            std::memcmp(a.Key.BSSID, b.Key.BSSID, sizeof a.Key.BSSID) != 0) {
            return false;
        }
        // Key material is compared only up to the first record's key length, clamped to the buffer
        // size; the lengths themselves are already equal at this point.
        const size_t length = std::min<size_t>(a.Key.KeyLength, sizeof a.Key.KeyMaterial);
        if (std::memcmp(a.Key.KeyMaterial, b.Key.KeyMaterial, length) != 0) {
            return false;
        }
    }
    return true;
}
