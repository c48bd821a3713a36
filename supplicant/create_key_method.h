// CreateKeyMethod: the key method of a profile's WPA part, filled with its credentials; none when
// the profile uses no dynamic key method or lacks what its method needs.
#pragma once

#include <memory>

#include "config/nic_profile_wpa.h"
#include "supplicant/key_method.h"

std::unique_ptr<CKeyMethod> CreateKeyMethod(const CNICProfileWPA& wpa);
