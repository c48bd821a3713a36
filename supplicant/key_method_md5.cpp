/*
 * Configures EAP-MD5 with the identity and password; both must be non-empty, and a failed WPA call
 * alone does not fail Configure.
 */
#include "supplicant/key_method_md5.h"

BOOL CKeyMethodMD5::Configure(AC_HANDLE adapter) {
    return ConfigureWith(
        adapter,
        [&](const AcClientLibrary& library) {
            return library.ContextConfigMd5CredentialsA(adapter, m_strIdentity.c_str(),
                                                        m_strPassword.c_str());
        },
        false);
}

BOOL CKeyMethodMD5::HasCredentials() const {
    return m_strIdentity.empty() || m_strPassword.empty() ? FALSE : TRUE;
}
