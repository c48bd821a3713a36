// CKeyMethodPEAP: the key method of PEAP (GTC and MSCHAPv2 inside): an outer identity, the
// certificates, and the tunnelled user name and password.
#pragma once

#include "config/nic_profile_wpa.h"
#include "supplicant/key_method.h"

class CKeyMethodPEAP : public CKeyMethod {
  public:
    CKeyMethodPEAP() : CKeyMethod(kKeyMethodPEAPMSCHAPv2) {}

    BOOL Configure(AC_HANDLE adapter) override;
};
