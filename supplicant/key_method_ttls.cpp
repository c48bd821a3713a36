/*
 * TTLS goes through the shared tunnelled path. Credentials count as present only with both an
 * identity and a domain.
 */
#include "supplicant/key_method_ttls.h"

BOOL CKeyMethodTTLS::Configure(AC_HANDLE adapter) {
    return ConfigureTunnelled(adapter, &AcClientLibrary::ContextConfigTTLSCredentialsA, false);
}

BOOL CKeyMethodTTLS::HasCredentials() const {
    return m_strIdentity.empty() || m_strDomain.empty() ? FALSE : TRUE;
}
