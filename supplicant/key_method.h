// CKeyMethod: one EAP method or the pre-shared key, with the credentials it hands to the 802.1X
// client library for one adapter. A key method is made per authentication attempt from the
// profile in force (CreateKeyMethod), and configures the adapter before authentication starts and
// again whenever the library asks for credentials.
#pragma once

#include <functional>
#include <string>

#include "platform/ac_client/ac_client_api.h"
#include "platform/win_types.h"
#include "supplicant/ac_client_library.h"
#include "supplicant/certificate.h"
#include "supplicant/key_method_credentials.h"

// Options the PEAP, TTLS and TLS calls receive unchanged.
inline constexpr int kKeyMethodOptionA = 1;
inline constexpr int kKeyMethodOptionB = 0;
inline constexpr int kKeyMethodOptionC = 3;

class CKeyMethod {
  public:
    explicit CKeyMethod(int methodCode) : m_nMethodCode(methodCode) {}
    virtual ~CKeyMethod() = default;
    CKeyMethod(const CKeyMethod&) = delete;
    CKeyMethod& operator=(const CKeyMethod&) = delete;

    // Virtual operations in their slot order.
    // Tells the library whether this is WPA, then hands it the credentials; FALSE when the
    // library rejects them (or there is no library).
    virtual BOOL Configure(AC_HANDLE adapter) = 0;
    // Whether the key method has what its method needs; the base: an identity.
    virtual BOOL HasCredentials() const { return m_strIdentity.empty() ? FALSE : TRUE; }

    // Takes the credentials, selects the certificates by thumbprint, and answers HasCredentials.
    BOOL SetCredentials(const KeyMethodCredentials& credentials);

    void SetWPA(BOOL wpa) { m_bWPA = wpa ? TRUE : FALSE; }
    BOOL GetWPA() const { return m_bWPA; }
    int GetMethodCode() const { return m_nMethodCode; }
    const std::string& GetIdentity() const { return m_strIdentity; }
    const std::string& GetDomain() const { return m_strDomain; }
    const CCertificate& GetClientCertificate() const { return m_ClientCertificate; }
    const CCertificate& GetCACertificate() const { return m_CACertificate; }

  protected:
    // AcContextConfigWpa, then credentialCall on the bound library. The result is the credential
    // call's success; with bothMustSucceed the WPA call must succeed as well.
    BOOL ConfigureWith(AC_HANDLE adapter,
                       const std::function<AC_HANDLE(const AcClientLibrary&)>& credentialCall,
                       bool bothMustSucceed);
    // The tunnelled methods (PEAP, TTLS) hand over the same ten arguments, each through its own
    // credential call.
    using TunnelledCredentialsCall = decltype(AcClientLibrary::ContextConfigPeapCredentialsA);
    BOOL ConfigureTunnelled(AC_HANDLE adapter, TunnelledCredentialsCall AcClientLibrary::*call,
                            bool bothMustSucceed);
    // A selected certificate as the credential calls receive it (null when none is selected).
    static const AcCertificate* ToAcCertificate(const CCertificate& certificate,
                                                AcCertificate* storage);

    BOOL m_bWPA = FALSE;
    int m_nMethodCode;
    std::string m_strInnerUserName;
    std::string m_strInnerPassword;
    std::string m_strIdentity;
    std::string m_strPassword;
    std::string m_strDomain;
    CCertificate m_ClientCertificate;
    CCertificate m_CACertificate;
    int m_nOptionA = kKeyMethodOptionA;
    int m_nOptionB = kKeyMethodOptionB;
    int m_nOptionC = kKeyMethodOptionC;
    std::string m_strPreSharedKey;
    BOOL m_bPreSharedKeyBinary = FALSE;
    int m_nPreSharedKeyLength = 0;
};
