// CKeyMethodPSK: the key method of The pre-shared key: 32 bytes when binary, else the passphrase
// text.
#pragma once

#include "config/nic_profile_wpa.h"
#include "supplicant/key_method.h"

class CKeyMethodPSK : public CKeyMethod {
  public:
    CKeyMethodPSK() : CKeyMethod(kKeyMethodPSK) {}

    BOOL Configure(AC_HANDLE adapter) override;
    BOOL HasCredentials() const override;
};
