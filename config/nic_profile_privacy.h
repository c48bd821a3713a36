// CNICProfilePrivacy: the WEP part of a profile. Five WEP keys (one of them the transmit key), the
// 802.11 authentication mode and an optional pass phrase from which the keys are generated. The
// key records are NDIS WEP records, so they go to the driver as they are.
#pragma once

#include <string>
#include <string_view>

#include "config/ndis_keys.h"
#include "platform/win_types.h"

inline constexpr int kWEPKeyCount = 5;
inline constexpr ULONG kWEPRecordLength = sizeof(NDIS_802_11_WEP);

// Key helpers shared with the WPA part.
// Bits of a key typed as text: 8 per ASCII character, 4 per hex digit.
long long KeyTextBits(BOOL ascii, std::string_view text);
// The key bytes of a key typed as text (hex digits of either case; other characters count as 0).
std::string KeyTextBytes(BOOL ascii, std::string_view text);
// The text of key bytes: as they are for an ASCII key, else uppercase hex digits.
std::string KeyBytesText(BOOL ascii, const UCHAR* bytes, size_t length);

// Key bytes generated from a pass phrase, as uppercase hex: 20 bytes (four 5-byte keys) for 40
// bits, 13 bytes for 104 bits; "" for an empty pass phrase or any other size.
std::string GenerateKeys(std::string_view passPhrase, int bits);

class CNICProfilePrivacy {
  public:
    CNICProfilePrivacy();
    virtual ~CNICProfilePrivacy() = default;
    CNICProfilePrivacy(const CNICProfilePrivacy&) = default;
    CNICProfilePrivacy& operator=(const CNICProfilePrivacy&) = default;

    // TRUE in pass phrase mode or when at least one key is defined.
    virtual BOOL HasKey() const;
    virtual BOOL IsKeyDefined(int index) const;
    // The NDIS record of a defined key and its Length (48).
    virtual BOOL GetKey(int index, NDIS_802_11_WEP** record, ULONG* length);
    virtual CNICProfilePrivacy* GetPrivacy() { return this; }
    // The first key marked as transmit key, or -1.
    virtual int GetDefaultKeyIndex() const;
    // Marks a defined key as the transmit key (and no other).
    virtual BOOL SetDefaultKeyIndex(int index);
    virtual BOOL GetKeyString(int index, BOOL* ascii, std::string& text) const;
    // Sets (or, with an empty text, undefines) a key typed as ASCII or hex text; ends pass phrase
    // mode.
    virtual BOOL SetKey(int index, BOOL ascii, std::string_view text);
    virtual BOOL GetPassPhrase(std::string& text, int* bits) const;
    // Generates all five keys from a pass phrase (40 or 104 bits).
    virtual BOOL SetPassPhrase(std::string_view text, int bits);
    // Writes this part into HKEY_CURRENT_USER + path.
    virtual BOOL Save(const std::string& path);
    virtual BOOL Load(const std::string& path);

    BOOL SetAuthenticationMode(int mode);
    // The mode while a key exists, else 0 (open).
    int GetAuthenticationMode() const;
    void ClearKeys();
    // Defaults: automatic authentication, no keys; the pass phrase text is kept.
    void SetPrivacyDefaults();

    void Copy(const CNICProfilePrivacy& other);
    bool operator==(const CNICProfilePrivacy& other) const;
    bool operator!=(const CNICProfilePrivacy& other) const { return !(*this == other); }

    const NICWEPKey& GetKeyRecord(int index) const { return m_aKeys[index]; }

  private:
    static bool IsValidIndex(int index) { return index >= 0 && index < kWEPKeyCount; }
    void ResetKey(int index);
    BOOL InPassPhraseMode() const;

    int m_nAuthenticationMode = 2;
    int m_nPassPhraseKeyBitSize = 0;
    std::string m_strPassPhrase;
    NICWEPKey m_aKeys[kWEPKeyCount];
};
