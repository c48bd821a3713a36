// KeyMethodCredentials: what a key method takes from the WPA part of a profile. The pre-shared key
// holds bytes when it is binary (32 of them, zero bytes included), text otherwise.
#pragma once

#include <string>

#include "platform/win_types.h"

struct KeyMethodCredentials {
    std::string innerUserName;
    std::string innerPassword;
    std::string identity;
    std::string password;
    std::string clientCertificateName;  // SHA-1 thumbprint in uppercase hex
    std::string caCertificateName;      // SHA-1 thumbprint in uppercase hex
    std::string domain;
    std::string preSharedKey;
    BOOL bPreSharedKeyBinary = FALSE;
};
