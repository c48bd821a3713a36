#include "supplicant/key_method_peap.h"

BOOL CKeyMethodPEAP::Configure(AC_HANDLE adapter) {
    // Both the WPA call and the credential call must succeed.
    return ConfigureTunnelled(adapter, &AcClientLibrary::ContextConfigPeapCredentialsA, true);
}
