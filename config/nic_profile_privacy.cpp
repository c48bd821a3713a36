/*
 * Holds the WEP part of a profile: NDIS key records with ASCII flags, an authentication mode, and
 * either explicit keys or a pass phrase with a bit size from which every key is generated. A valid
 * m_nPassPhraseKeyBitSize is what marks pass phrase mode: SetPassPhrase enters it and SetKey
 * leaves it. Save and Load use one registry key and store either the pass phrase values or per-key
 * text and type values, and nothing when no key exists. Key text is ASCII, at 8 bits a character,
 * or hex, at 4 bits a digit.
 */
#include "config/nic_profile_privacy.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "config/crypto.h"
#include "config/registry.h"
#include "config/text_helpers.h"
#include "platform/registry_api.h"
#include "platform/trace.h"

namespace {

// Save and Load both go through these names, so a value written under one is always read back
// under the same one.
constexpr char kDefaultKeyIdValue[] = "DefaultKeyID";
constexpr char kAuthenticationModeValue[] = "AuthenticationMode";
constexpr char kPassPhraseValue[] = "PassPhrass";
constexpr char kPassPhraseBitsValue[] = "PassPhrassKeyBitSize";

// Key value names: index 2 gives "Key2" here and "Key2Type" below.
std::string KeyValueName(int index) {
    char name[16];
    std::snprintf(name, sizeof name, "Key%d", index);
    return name;
}

std::string KeyTypeValueName(int index) {
    char name[20];
    std::snprintf(name, sizeof name, "Key%dType", index);
    return name;
}

// 40-bit generator: the pass phrase folded into a 32-bit seed, then 20 steps of the linear
// congruential generator, one output byte per step.
std::string Generate40BitKeys(std::string_view passPhrase) {
    std::uint32_t seed = 0;
    for (size_t j = 0; j < passPhrase.size(); ++j) {
        // Byte j of the phrase is XORed into byte j % 4 of the seed: "ab" gives 0x00006261.
        seed ^= static_cast<std::uint32_t>(static_cast<unsigned char>(passPhrase[j]))
                << (8 * (j % 4));
    }
    std::string bytes;
    for (int i = 0; i < 20; ++i) {
        // Each output byte is bits 16–23 of the new state. The 20 bytes give SetPassPhrase a
        // 5-byte slice per key at offsets 0, 5, 10 and 15, wrapping at 20.
        seed = seed * 214013u + 2531011u;
        bytes.push_back(static_cast<char>((seed >> 16) & 0xFF));
    }
    return bytes;
}

// 104-bit generator: the first 13 bytes of the MD5 digest of 64 bytes of repeated pass phrase.
std::string Generate104BitKey(std::string_view passPhrase) {
    BYTE block[64];
    for (size_t j = 0; j < sizeof block; ++j) {
        // The phrase repeats to fill 64 bytes, e.g. "abc" 21 times plus "a". An empty phrase would
        // divide by zero here, so GenerateKeys refuses it first.
        block[j] = static_cast<BYTE>(passPhrase[j % passPhrase.size()]);
    }
    Md5Hash digest;
    // A failed digest yields no bytes, which SetPassPhrase treats as no key.
    if (!Md5Digest(block, digest)) {
        return {};
    }
    return std::string(digest.begin(), digest.begin() + 13);
}

}  // namespace

long long KeyTextBits(BOOL ascii, std::string_view text) {
    // 5 ASCII characters or 10 hex digits give 40 bits; 13 characters or 26 digits give 104.
    return static_cast<long long>(text.size()) * (ascii ? 8 : 4);
}

std::string KeyTextBytes(BOOL ascii, std::string_view text) {
    std::string bytes(text);
    if (!ascii) {
        HexToBytes(bytes);
    }
    return bytes;
}

std::string KeyBytesText(BOOL ascii, const UCHAR* bytes, size_t length) {
    std::string text(reinterpret_cast<const char*>(bytes), length);
    if (!ascii) {
        BytesToHex(text);
    }
    return text;
}

// Returns hex text, which SetPassPhrase decodes again; it is empty for an empty phrase or for bits
// other than 40 and 104.
std::string GenerateKeys(std::string_view passPhrase, int bits) {
    if (passPhrase.empty()) {
        return {};
    }
    std::string bytes;
    if (bits == 40) {
        bytes = Generate40BitKeys(passPhrase);
    } else if (bits == 104) {
        bytes = Generate104BitKey(passPhrase);
    } else {
        return {};
    }
    BytesToHex(bytes);
    return bytes;
}

CNICProfilePrivacy::CNICProfilePrivacy() {
    SetPrivacyDefaults();
}

void CNICProfilePrivacy::ResetKey(int index) {
    NICWEPKey& record = m_aKeys[index];
    // Zeroed, then given the record length; only key 0 carries the transmit bit, so it is the
    // default key after a reset.
    std::memset(&record, 0, sizeof record);
    record.Key.Length = kWEPRecordLength;
    record.Key.KeyIndex = static_cast<ULONG>(index) | (index == 0 ? kTransmitKeyBit : 0);
}

void CNICProfilePrivacy::ClearKeys() {
    // A zero bit size leaves pass phrase mode; the phrase text itself is kept.
    m_nPassPhraseKeyBitSize = 0;
    for (int i = 0; i < kWEPKeyCount; ++i) {
        ResetKey(i);
    }
}

void CNICProfilePrivacy::SetPrivacyDefaults() {
    m_nAuthenticationMode = 2;
    ClearKeys();
}

BOOL CNICProfilePrivacy::InPassPhraseMode() const {
    return IsValidKeyBits(m_nPassPhraseKeyBitSize) ? TRUE : FALSE;
}

BOOL CNICProfilePrivacy::HasKey() const {
    if (InPassPhraseMode()) {
        return TRUE;
    }
    for (int i = 0; i < kWEPKeyCount; ++i) {
        if (IsKeyDefined(i)) {
            return TRUE;
        }
    }
    return FALSE;
}

BOOL CNICProfilePrivacy::IsKeyDefined(int index) const {
    if (!IsValidIndex(index)) {
        return FALSE;
    }
    // A key is defined when its length in bits is a valid key size, e.g. 5 bytes count as 40 bits.
    return IsValidKeyBits(static_cast<long long>(m_aKeys[index].Key.KeyLength) * 8) ? TRUE : FALSE;
}

BOOL CNICProfilePrivacy::GetKey(int index, NDIS_802_11_WEP** record, ULONG* length) {
    if (!IsKeyDefined(index)) {
        Trace("Key%d is not defined!\n", index);
        return FALSE;
    }
    if (record != nullptr) {
        *record = &m_aKeys[index].Key;
    }
    if (length != nullptr) {
        *length = m_aKeys[index].Key.Length;
    }
    return TRUE;
}

int CNICProfilePrivacy::GetDefaultKeyIndex() const {
    return FindTransmitKey(m_aKeys);
}

BOOL CNICProfilePrivacy::SetDefaultKeyIndex(int index) {
    if (!IsKeyDefined(index)) {
        Trace("error: key index is invalid!\n");
        return FALSE;
    }
    MarkTransmitKey(m_aKeys, index);
    return TRUE;
}

BOOL CNICProfilePrivacy::GetKeyString(int index, BOOL* ascii, std::string& text) const {
    // text is cleared first so that every failure leaves it empty.
    text.clear();
    if (!IsValidIndex(index)) {
        Trace("error: key index is invalid!\n");
        return FALSE;
    }
    if (!IsKeyDefined(index)) {
        Trace("error: key[%d] bit size is invalid!\n", index);
        return FALSE;
    }
    const NICWEPKey& record = m_aKeys[index];
    text = KeyBytesText(record.ASCII, record.Key.KeyMaterial, record.Key.KeyLength);
    if (ascii != nullptr) {
        *ascii = record.ASCII;
    }
    return TRUE;
}

BOOL CNICProfilePrivacy::SetKey(int index, BOOL ascii, std::string_view text) {
    if (!IsValidIndex(index)) {
        Trace("error: key index is invalid!\n");
        return FALSE;
    }
    const long long bits = KeyTextBits(ascii, text);
    // Empty text gives 0 bits and passes; the key is then stored with length 0, which IsKeyDefined
    // treats as undefined.
    if (bits != 0 && !IsValidKeyBits(bits)) {
        Trace("error: key bit size (%lld) is invalid\n", bits);
        return FALSE;
    }
    // Any explicit key, even at another index, ends pass phrase mode.
    m_nPassPhraseKeyBitSize = 0;
    const std::string bytes = KeyTextBytes(ascii, text);
    NICWEPKey& record = m_aKeys[index];
    record.ASCII = ascii ? TRUE : FALSE;
    record.Key.KeyLength = static_cast<ULONG>(bytes.size());
    // Zeroed before the copy so that no bytes of a longer earlier key remain.
    std::memset(record.Key.KeyMaterial, 0, sizeof record.Key.KeyMaterial);
    std::memcpy(record.Key.KeyMaterial, bytes.data(), bytes.size());
    return TRUE;
}

BOOL CNICProfilePrivacy::GetPassPhrase(std::string& text, int* bits) const {
    // Outside pass phrase mode this returns FALSE with empty text and 0 bits.
    if (!InPassPhraseMode()) {
        text.clear();
        if (bits != nullptr) {
            *bits = 0;
        }
        return FALSE;
    }
    text = m_strPassPhrase;
    if (bits != nullptr) {
        *bits = m_nPassPhraseKeyBitSize;
    }
    return TRUE;
}

BOOL CNICProfilePrivacy::SetPassPhrase(std::string_view text, int bits) {
    if (!IsValidKeyBits(bits)) {
        Trace("error: the key bit size is invalid!\n");
        return FALSE;
    }
    // The phrase is kept even when no keys come from it.
    m_strPassPhrase = std::string(text);
    std::string generated = GenerateKeys(text, bits);
    HexToBytes(generated);
    // No generated bytes (empty phrase, failed digest, or a size other than 40 and 104): every key
    // is emptied, pass phrase mode is left, and the call still returns TRUE.
    if (generated.empty()) {
        Trace("warning: not pass phrass string\n");
        m_nPassPhraseKeyBitSize = 0;
        for (NICWEPKey& record : m_aKeys) {
            record.ASCII = FALSE;
            record.Key.KeyLength = 0;
            std::memset(record.Key.KeyMaterial, 0, sizeof record.Key.KeyMaterial);
        }
        return TRUE;
    }
    m_nPassPhraseKeyBitSize = bits;
    const size_t keyLength = static_cast<size_t>(bits / 8);
    for (int i = 0; i < kWEPKeyCount; ++i) {
        NICWEPKey& record = m_aKeys[i];
        record.ASCII = FALSE;
        record.Key.KeyLength = static_cast<ULONG>(keyLength);
        std::memset(record.Key.KeyMaterial, 0, sizeof record.Key.KeyMaterial);
        // Key i takes keyLength bytes from offset i * keyLength, wrapping round the generated
        // bytes. For 40 bits the keys start at 0, 5, 10 and 15; for 104 bits the 13 digest bytes
        // give offset 0 each time, so every key is the same. Transmit bits are left as they were.
        const size_t offset = (i * keyLength) % generated.size();
        for (size_t b = 0; b < keyLength; ++b) {
            record.Key.KeyMaterial[b] =
                static_cast<UCHAR>(generated[(offset + b) % generated.size()]);
        }
    }
    return TRUE;
}

BOOL CNICProfilePrivacy::SetAuthenticationMode(int mode) {
    // Only 0 to 2 are accepted here, but Load sets the mode without this check.
    if (mode < 0 || mode > 2) {
        Trace("Invalid AuthMode!\n");
        return FALSE;
    }
    m_nAuthenticationMode = mode;
    return TRUE;
}

int CNICProfilePrivacy::GetAuthenticationMode() const {
    // Reports 0 while no key exists, whatever mode is set.
    return HasKey() ? m_nAuthenticationMode : 0;
}

BOOL CNICProfilePrivacy::Save(const std::string& path) {
    // With no key, nothing is written and the part counts as saved; Load then finds no
    // DefaultKeyID and leaves the keys alone.
    if (!HasKey()) {
        return TRUE;
    }
    HiveTransaction transaction;
    CRegistry registry;
    registry.SetRootKey(HKEY_CURRENT_USER);
    if (!registry.OpenKey(path, TRUE)) {
        return FALSE;
    }
    BOOL ok = TRUE;
    ok = registry.SetDWORD(kDefaultKeyIdValue, static_cast<DWORD>(GetDefaultKeyIndex())) && ok;
    ok = registry.SetDWORD(kAuthenticationModeValue, static_cast<DWORD>(m_nAuthenticationMode)) &&
         ok;
    // Pass phrase mode stores the phrase and its bit size instead of the keys, and Load
    // regenerates the keys from them.
    if (InPassPhraseMode()) {
        ok = registry.SetString(kPassPhraseValue, m_strPassPhrase) && ok;
        ok = registry.SetDWORD(kPassPhraseBitsValue, static_cast<DWORD>(m_nPassPhraseKeyBitSize)) &&
             ok;
    } else {
        for (int i = 0; i < kWEPKeyCount; ++i) {
            BOOL ascii = FALSE;
            std::string text;
            // Only defined keys are written, as text with a type value of 1 for ASCII and 0 for
            // hex.
            if (GetKeyString(i, &ascii, text)) {
                ok = registry.SetString(KeyValueName(i), text) && ok;
                ok = registry.SetDWORD(KeyTypeValueName(i), ascii ? 1 : 0) && ok;
            }
        }
    }
    if (!ok)
        return FALSE;  // the transaction rolls back
    return transaction.Commit();
}

BOOL CNICProfilePrivacy::Load(const std::string& path) {
    CRegistry registry;
    registry.SetRootKey(HKEY_CURRENT_USER);
    // Load does not reset first: without DefaultKeyID nothing is read and the keys stay as they
    // were.
    if (!registry.OpenKeyReadOnly(path)) {
        return FALSE;
    }
    if (!registry.ValueExists(kDefaultKeyIdValue)) {
        return TRUE;
    }
    // Pass phrase mode needs both of its values; otherwise the explicit keys are read, each
    // needing both its text and its type.
    if (registry.ValueExists(kPassPhraseBitsValue) && registry.ValueExists(kPassPhraseValue)) {
        const int bits = static_cast<int>(registry.GetDWORD(kPassPhraseBitsValue));
        SetPassPhrase(registry.GetString(kPassPhraseValue), bits);
    } else {
        for (int i = 0; i < kWEPKeyCount; ++i) {
            const std::string name = KeyValueName(i);
            const std::string typeName = KeyTypeValueName(i);
            if (registry.ValueExists(name) && registry.ValueExists(typeName)) {
                SetKey(i, registry.GetDWORD(typeName) != 0 ? TRUE : FALSE,
                       registry.GetString(name));
            }
        }
    }
    // Set after the keys, because only a defined key can take the transmit bit; a failure here is
    // only traced.
    SetDefaultKeyIndex(static_cast<int>(registry.GetDWORD(kDefaultKeyIdValue)));
    if (registry.ValueExists(kAuthenticationModeValue)) {
        m_nAuthenticationMode = static_cast<int>(registry.GetDWORD(kAuthenticationModeValue));
    }
    return TRUE;
}

void CNICProfilePrivacy::Copy(const CNICProfilePrivacy& other) {
    if (this != &other) {
        *this = other;
    }
}

// Compares the mode and, for each key, its index with the transmit bit, its length and its bytes;
// pass phrase text and ASCII flags are not compared.
bool CNICProfilePrivacy::operator==(const CNICProfilePrivacy& other) const {
    if (m_nAuthenticationMode != other.m_nAuthenticationMode) {
        return false;
    }
    for (int i = 0; i < kWEPKeyCount; ++i) {
        const NDIS_802_11_WEP& a = m_aKeys[i].Key;
        const NDIS_802_11_WEP& b = other.m_aKeys[i].Key;
        if (a.KeyIndex != b.KeyIndex || a.KeyLength != b.KeyLength) {
            return false;
        }
        // The compared length is capped at the buffer size, so a stored length larger than
        // KeyMaterial never reads past it.
        const size_t length = std::min<size_t>(a.KeyLength, sizeof a.KeyMaterial);
        if (std::memcmp(a.KeyMaterial, b.KeyMaterial, length) != 0) {
            return false;
        }
    }
    return true;
}
