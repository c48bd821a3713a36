/*
 * Hands the pre-shared key to the library through ConfigureWith, and reports whether a key is
 * held.
 */
#include "supplicant/key_method_psk.h"

BOOL CKeyMethodPSK::Configure(AC_HANDLE adapter) {
    return ConfigureWith(
        adapter,
        [&](const AcClientLibrary& library) {
            // A binary key passes its raw bytes with the stored length rather than stopping at a
            // terminator. A text key goes to the library as a C string.
            if (m_bPreSharedKeyBinary) {
                return library.ContextConfigWpaPskBinary(
                    adapter, reinterpret_cast<const uint8_t*>(m_strPreSharedKey.data()),
                    static_cast<uint32_t>(m_nPreSharedKeyLength));
            }
            return library.ContextConfigWpaPskAscii(adapter, m_strPreSharedKey.c_str());
        },
        false);
}

BOOL CKeyMethodPSK::HasCredentials() const {
    return !m_strPreSharedKey.empty() && m_nPreSharedKeyLength != 0 ? TRUE : FALSE;
}
