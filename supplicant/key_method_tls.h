// CKeyMethodTLS: the key method of TLS: an identity and a client certificate from the personal
// store.
#pragma once

#include "config/nic_profile_wpa.h"
#include "supplicant/key_method.h"

class CKeyMethodTLS : public CKeyMethod {
  public:
    CKeyMethodTLS() : CKeyMethod(kKeyMethodTLS) {}

    BOOL Configure(AC_HANDLE adapter) override;
    BOOL HasCredentials() const override;
};
