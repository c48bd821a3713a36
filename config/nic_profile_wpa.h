// CNICProfileWPA: the WPA/802.1X part of a profile. Whether WPA and 802.1X are on, the key method,
// the authentication mode and encryption status to request, the credentials of the method and an
// optional static unique key. Stored in the profile's key with every secret enciphered, and
// mirrored under the adapter's key for the settings in force.
#pragma once

#include <string>
#include <string_view>

#include "config/ndis_keys.h"
#include "platform/win_types.h"

class CRegistry;

inline constexpr int kWPAKeyCount = 4;

// Key methods ("WPAType").
enum WPAKeyMethod : int {
    kKeyMethodNone = 0,
    kKeyMethodLEAP = 1,
    kKeyMethodPEAPGTC = 2,
    kKeyMethodPEAPMSCHAPv2 = 3,
    kKeyMethodTLS = 4,
    kKeyMethodTTLS = 5,
    kKeyMethodMD5 = 6,
    kKeyMethodPSK = 7,
};

class CNICProfileWPA {
  public:
    CNICProfileWPA();
    virtual ~CNICProfileWPA() = default;
    CNICProfileWPA(const CNICProfileWPA&) = default;
    CNICProfileWPA& operator=(const CNICProfileWPA&) = default;

    // The profile's key below HKEY_CURRENT_USER. Save writes nothing unless IsValid.
    virtual BOOL Load(const std::string& path);
    virtual BOOL Save(const std::string& path);
    // The adapter's key below HKEY_LOCAL_MACHINE: the settings in force. Saving first removes the
    // values an earlier key method may have left there; it does not test IsValid.
    BOOL LoadFromAdapterKey(const std::string& path);
    BOOL SaveToAdapterKey(const std::string& path);

    void SetWPADefaults();
    BOOL IsValid() const;

    BOOL SetKeyMethod(int method);
    int GetKeyMethod() const { return m_nKeyMethod; }
    BOOL SetWPAAuthenticationMode(int mode);
    int GetWPAAuthenticationMode() const { return m_nWPAAuthenticationMode; }
    BOOL SetEncryptionStatus(int status);
    int GetEncryptionStatus() const { return m_nWPAEncryptionStatus; }

    // 8..64 characters; 64 characters must be hex digits (a binary key).
    BOOL SetPSKPassphrase(std::string_view text);
    BOOL GetPSKPassphrase(std::string& text) const;
    BOOL IsPSKBinary() const { return m_bPSKBinary; }
    int GetPSKLength() const { return m_nPSKLength; }

    BOOL SetWPAKey(int index, BOOL ascii, std::string_view text);
    BOOL GetWPAKeyString(int index, BOOL* ascii, std::string& text) const;
    BOOL IsWPAKeyDefined(int index) const;
    BOOL SetDefaultWPAKeyIndex(int index);
    int GetDefaultWPAKeyIndex() const;
    BOOL SetUniqueKey(BOOL ascii, std::string_view text);
    BOOL GetUniqueKey(BOOL* ascii, std::string& text) const;
    BOOL GetUseUniqueKey() const { return m_bUseUniqueKey; }
    const NICWPAKey& GetWPAKeyRecord(int index) const { return m_aKeys[index]; }

    BOOL IsWPAEnabled() const { return m_bWPAEnabled; }
    void SetWPAEnabled(BOOL on) { m_bWPAEnabled = on ? TRUE : FALSE; }
    BOOL Is8021XEnabled() const { return m_b8021XEnabled; }
    void Set8021XEnabled(BOOL on) { m_b8021XEnabled = on ? TRUE : FALSE; }
    BOOL GetVerifyCertAuth() const { return m_bVerifyCertAuth; }
    void SetVerifyCertAuth(BOOL on) { m_bVerifyCertAuth = on ? TRUE : FALSE; }

    const std::string& GetUserName() const { return m_strUserName; }
    void SetUserName(std::string_view text) { m_strUserName = text; }
    const std::string& GetPassword() const { return m_strPassword; }
    void SetPassword(std::string_view text) { m_strPassword = text; }
    const std::string& GetCertificateName() const { return m_strCertificateName; }
    void SetCertificateName(std::string_view text) { m_strCertificateName = text; }
    const std::string& GetCAName() const { return m_strCAName; }
    void SetCAName(std::string_view text) { m_strCAName = text; }
    const std::string& GetDomainName() const { return m_strDomainName; }
    void SetDomainName(std::string_view text) { m_strDomainName = text; }
    const std::string& GetLoginName() const { return m_strLoginName; }
    void SetLoginName(std::string_view text) { m_strLoginName = text; }

    void Copy(const CNICProfileWPA& other);
    bool operator==(const CNICProfileWPA& other) const;
    bool operator!=(const CNICProfileWPA& other) const { return !(*this == other); }

  private:
    static bool IsValidIndex(int index) { return index >= 0 && index < kWPAKeyCount; }
    void ResetKeys();
    BOOL SaveUnder(HKEY root, const std::string& path, BOOL clearOld);
    BOOL LoadUnder(HKEY root, const std::string& path);
    BOOL WriteValues(CRegistry& registry) const;

    BOOL m_bVerifyCertAuth = TRUE;
    BOOL m_bWPAEnabled = FALSE;
    BOOL m_b8021XEnabled = FALSE;
    BOOL m_bPSKBinary = FALSE;
    std::string m_strUserName;
    std::string m_strPassword;
    std::string m_strCertificateName;
    std::string m_strCAName;
    std::string m_strDomainName;
    std::string m_strLoginName;
    BOOL m_bUseUniqueKey = FALSE;
    int m_nWPAAuthenticationMode = 5;
    std::string m_strPSKPassphrase;
    int m_nPSKLength = 0;
    int m_nKeyMethod = kKeyMethodNone;
    NICWPAKey m_aKeys[kWPAKeyCount];
    int m_nWPAEncryptionStatus = 5;
};
