/*
 * Gives the library the TLS identity, both certificates and the domain for one adapter.
 * Credentials count as present only with an identity and a client certificate handle.
 */
#include "supplicant/key_method_tls.h"

BOOL CKeyMethodTLS::Configure(AC_HANDLE adapter) {
    AcCertificate ca;
    AcCertificate client;
    // ca and client give ToAcCertificate storage on this frame, which stays alive for the whole
    // ConfigureWith call below.
    const AcCertificate* caHandle = ToAcCertificate(m_CACertificate, &ca);
    const AcCertificate* clientHandle = ToAcCertificate(m_ClientCertificate, &client);
    return ConfigureWith(
        adapter,
        [&](const AcClientLibrary& library) {
            return library.ContextConfigTLSCredentialsA(adapter, m_strIdentity.c_str(), caHandle,
                                                        clientHandle, m_strDomain.c_str(),
                                                        m_nOptionA, m_nOptionB);
        },
        false);
}

BOOL CKeyMethodTLS::HasCredentials() const {
    return !m_strIdentity.empty() && m_ClientCertificate.GetHandle() != nullptr ? TRUE : FALSE;
}
