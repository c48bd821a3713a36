/*
 * Configures LEAP with the identity and password; both must be non-empty, and a failed WPA call
 * alone does not fail Configure.
 */
#include "supplicant/key_method_leap.h"

BOOL CKeyMethodLEAP::Configure(AC_HANDLE adapter) {
    return ConfigureWith(
        adapter,
        [&](const AcClientLibrary& library) {
            return library.ContextConfigLeapCredentialsA(adapter, m_strIdentity.c_str(),
                                                         m_strPassword.c_str());
        },
        false);
}

BOOL CKeyMethodLEAP::HasCredentials() const {
    return m_strIdentity.empty() || m_strPassword.empty() ? FALSE : TRUE;
}
