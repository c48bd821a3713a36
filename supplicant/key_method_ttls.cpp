#include "supplicant/key_method_ttls.h"

BOOL CKeyMethodTTLS::Configure(AC_HANDLE adapter) {
    AcCertificate ca;
    AcCertificate client;
    const AcCertificate* caHandle = ToAcCertificate(m_CACertificate, &ca);
    const AcCertificate* clientHandle = ToAcCertificate(m_ClientCertificate, &client);
    return ConfigureWith(
        adapter,
        [&](const AcClientLibrary& library) {
            return library.ContextConfigTTLSCredentialsA(
                adapter, m_strIdentity.c_str(), caHandle, clientHandle, m_nOptionC,
                m_strInnerUserName.c_str(), m_strInnerPassword.c_str(), m_strDomain.c_str(),
                m_nOptionA, m_nOptionB);
        },
        false);
}

BOOL CKeyMethodTTLS::HasCredentials() const {
    return m_strIdentity.empty() || m_strDomain.empty() ? FALSE : TRUE;
}
