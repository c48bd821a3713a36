// CKeyMethodMD5: the key method of EAP-MD5: an identity and a password.
#pragma once

#include "config/nic_profile_wpa.h"
#include "supplicant/key_method.h"

class CKeyMethodMD5 : public CKeyMethod {
  public:
    CKeyMethodMD5() : CKeyMethod(kKeyMethodMD5) {}

    BOOL Configure(AC_HANDLE adapter) override;
    BOOL HasCredentials() const override;
};
