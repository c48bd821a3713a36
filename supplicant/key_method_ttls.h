// CKeyMethodTTLS: the key method of TTLS: an outer identity in a domain, the certificates, and the
// tunnelled user name and password.
#pragma once

#include "config/nic_profile_wpa.h"
#include "supplicant/key_method.h"

class CKeyMethodTTLS : public CKeyMethod {
  public:
    CKeyMethodTTLS() : CKeyMethod(kKeyMethodTTLS) {}

    BOOL Configure(AC_HANDLE adapter) override;
    BOOL HasCredentials() const override;
};
