/*
 * SetCredentials copies a KeyMethodCredentials record into the members and selects the client and
 * CA certificates. Configuration runs through ConfigureWith, which finds the bound library, sends
 * the WPA flag and then one credential call, and reduces each returned handle to a BOOL with
 * AcReleaseResult. ConfigureTunnelled builds the ten-argument call shared by the tunnelled methods
 * through a member pointer, and ToAcCertificate converts a selected certificate into the form
 * those calls take. SetCredentials must run before Configure, which reads only the members.
 */
#include "supplicant/key_method.h"

#include <algorithm>

#include "platform/trace.h"
#include "supplicant/ac_call.h"

BOOL CKeyMethod::SetCredentials(const KeyMethodCredentials& credentials) {
    m_strInnerUserName = credentials.innerUserName;
    m_strInnerPassword = credentials.innerPassword;
    m_strIdentity = credentials.identity;
    m_strPassword = credentials.password;
    m_strDomain = credentials.domain;
    // A certificate that is not found is only traced, and the method goes on without it. An empty
    // name clears the selection and succeeds, so it is never traced.
    if (!m_ClientCertificate.Select(credentials.clientCertificateName, FALSE) &&
        !credentials.clientCertificateName.empty())
        Trace("Client certificate %s not found.\n", credentials.clientCertificateName.c_str());
    if (!m_CACertificate.Select(credentials.caCertificateName, TRUE) &&
        !credentials.caCertificateName.empty())
        Trace("CA certificate %s not found.\n", credentials.caCertificateName.c_str());
    // Without a name of its own the user is known by the client certificate's e-mail name.
    if (m_strIdentity.empty() && m_ClientCertificate.GetHandle() != nullptr) {
        std::string email;
        if (m_ClientCertificate.GetEmailName(email))
            m_strIdentity = email;
    }
    // The options are reset to their constants on every call, whatever they held before.
    m_nOptionA = kKeyMethodOptionA;
    m_nOptionB = kKeyMethodOptionB;
    m_nOptionC = kKeyMethodOptionC;
    m_strPreSharedKey = credentials.preSharedKey;
    m_bPreSharedKeyBinary = credentials.bPreSharedKeyBinary ? TRUE : FALSE;
    // The length of the bytes held, so a binary key is whole whatever byte values it contains.
    m_nPreSharedKeyLength = static_cast<int>(m_strPreSharedKey.size());
    return HasCredentials();
}

BOOL CKeyMethod::ConfigureWith(
    AC_HANDLE adapter, const std::function<AC_HANDLE(const AcClientLibrary&)>& credentialCall,
    bool bothMustSucceed) {
    const AcClientLibrary* library = GetAcClientLibrary();
    // Without a library nothing is sent, and the trace text is the same one a rejected credential
    // call produces.
    if (library == nullptr) {
        Trace("Failed to getCredentials()\n");
        return FALSE;
    }
    // Both calls are always made, the WPA call first, before either result is checked.
    const BOOL wpa = AcReleaseResult(*library, library->ContextConfigWpa(adapter, m_bWPA));
    const BOOL credentials = AcReleaseResult(*library, credentialCall(*library));
    if (!credentials || !wpa)
        Trace("Failed to getCredentials()\n");
    // Example: WPA call FALSE and credential call TRUE gives TRUE when bothMustSucceed is false
    // (LEAP, MD5) and FALSE when it is true (PEAP).
    return credentials && (wpa || !bothMustSucceed) ? TRUE : FALSE;
}

BOOL CKeyMethod::ConfigureTunnelled(AC_HANDLE adapter,
                                    TunnelledCredentialsCall AcClientLibrary::*call,
                                    bool bothMustSucceed) {
    // ca and client live in this frame and the handles point into them, so they stay valid only
    // while the call below runs.
    AcCertificate ca;
    AcCertificate client;
    const AcCertificate* caHandle = ToAcCertificate(m_CACertificate, &ca);
    const AcCertificate* clientHandle = ToAcCertificate(m_ClientCertificate, &client);
    return ConfigureWith(
        adapter,
        [&](const AcClientLibrary& library) {
            return (library.*call)(adapter, m_strIdentity.c_str(), caHandle, clientHandle,
                                   m_nOptionC, m_strInnerUserName.c_str(),
                                   m_strInnerPassword.c_str(), m_strDomain.c_str(), m_nOptionA,
                                   m_nOptionB);
        },
        bothMustSucceed);
}

// storage is zeroed first, so the bytes past the copied length read as zero.
const AcCertificate* CKeyMethod::ToAcCertificate(const CCertificate& certificate,
                                                 AcCertificate* storage) {
    const CertificateBlob* blob = certificate.GetHandle();
    if (blob == nullptr)
        return nullptr;
    *storage = AcCertificate{};
    // The copy is capped at storage's byte array, even when the blob's length is larger.
    const DWORD length = std::min<DWORD>(blob->length, sizeof storage->bytes);
    storage->length = length;
    std::copy_n(blob->bytes.begin(), length, storage->bytes);
    return storage;
}
