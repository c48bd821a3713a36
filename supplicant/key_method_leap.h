// CKeyMethodLEAP: the key method of LEAP: an identity and a password.
#pragma once

#include "config/nic_profile_wpa.h"
#include "supplicant/key_method.h"

class CKeyMethodLEAP : public CKeyMethod {
  public:
    CKeyMethodLEAP() : CKeyMethod(kKeyMethodLEAP) {}

    BOOL Configure(AC_HANDLE adapter) override;
    BOOL HasCredentials() const override;
};
