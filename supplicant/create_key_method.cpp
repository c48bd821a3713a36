/*
 * Builds the key method for a profile's WPA part. NewKeyMethod picks the class by method code,
 * FillCredentials copies into a KeyMethodCredentials record the profile fields that method uses,
 * and SetCredentials on the new object takes the record and reports whether it is complete. Any
 * failure returns null, so the caller gets either a method holding its credentials or nothing.
 * Both PEAP variants share CKeyMethodPEAP.
 */
#include "supplicant/create_key_method.h"

#include <algorithm>
#include <cctype>

#include "config/text_helpers.h"
#include "platform/trace.h"
#include "supplicant/key_method_leap.h"
#include "supplicant/key_method_md5.h"
#include "supplicant/key_method_peap.h"
#include "supplicant/key_method_psk.h"
#include "supplicant/key_method_tls.h"
#include "supplicant/key_method_ttls.h"

namespace {

// A binary pre-shared key is 64 hex digits, 32 bytes.
constexpr std::size_t kBinaryPSKDigits = 64;

// "None" and an unrecognized code both return null, but only the unrecognized code is traced as an
// error, as eight hex digits.
std::unique_ptr<CKeyMethod> NewKeyMethod(int method) {
    switch (method) {
        case kKeyMethodLEAP:
            return std::make_unique<CKeyMethodLEAP>();
        case kKeyMethodPEAPGTC:
        case kKeyMethodPEAPMSCHAPv2:
            return std::make_unique<CKeyMethodPEAP>();
        case kKeyMethodTLS:
            return std::make_unique<CKeyMethodTLS>();
        case kKeyMethodTTLS:
            return std::make_unique<CKeyMethodTTLS>();
        case kKeyMethodMD5:
            return std::make_unique<CKeyMethodMD5>();
        case kKeyMethodPSK:
            return std::make_unique<CKeyMethodPSK>();
        case kKeyMethodNone:
            Trace("No dynamic key method used.\n");
            return nullptr;
        default:
            Trace("ERROR: Unrecognized key obtaining method: 0x%08X\n",
                  static_cast<unsigned>(method));
            return nullptr;
    }
}

// The record of the key method; FALSE when a binary key is not made of hex digits.
bool FillCredentials(const CNICProfileWPA& wpa, KeyMethodCredentials& record) {
    // Each case fills only the fields its method uses and leaves the rest empty; PEAP-GTC copies
    // nothing from the profile.
    switch (wpa.GetKeyMethod()) {
        case kKeyMethodLEAP:
        case kKeyMethodMD5:
            Trace("Preparing for %s authentication.\n",
                  wpa.GetKeyMethod() == kKeyMethodLEAP ? "LEAP" : "MD5");
            record.identity = wpa.GetUserName();
            record.password = wpa.GetPassword();
            return true;
        case kKeyMethodPEAPGTC:
            Trace("Preparing for PEAP-GTC authentication.\n");
            return true;
        case kKeyMethodPEAPMSCHAPv2:
        case kKeyMethodTTLS:
            Trace("Preparing for %s authentication.\n",
                  wpa.GetKeyMethod() == kKeyMethodTTLS ? "TTLS" : "PEAP-MSCHAPv2");
            // The tunnelled methods send the login name as the identity, while the profile's user
            // name and password go to the inner fields.
            record.identity = wpa.GetLoginName();
            record.domain = wpa.GetDomainName();
            record.caCertificateName = wpa.GetCAName();
            record.innerUserName = wpa.GetUserName();
            record.innerPassword = wpa.GetPassword();
            return true;
        case kKeyMethodTLS:
            Trace("Preparing for TLS authentication.\n");
            record.identity = wpa.GetLoginName();
            record.clientCertificateName = wpa.GetCertificateName();
            record.caCertificateName = wpa.GetCAName();
            record.domain = wpa.GetDomainName();
            return true;
        case kKeyMethodPSK: {
            Trace("Preparing for PSK authentication.\n");
            std::string key;
            // A failed passphrase read gives an empty key rather than a failure, so a text key may
            // reach SetCredentials empty.
            if (!wpa.GetPSKPassphrase(key))
                key.clear();
            if (wpa.IsPSKBinary()) {
                // A stored text that is not 64 hex digits would turn into a wrong key: none at all.
                if (key.size() != kBinaryPSKDigits || !IsHexText(key)) {
                    Trace("ERROR: The binary pre-shared key is not %zu hex digits.\n",
                          kBinaryPSKDigits);
                    return false;
                }
                // The digits are uppercased before HexToBytes rewrites the 64 digits in place as
                // 32 bytes, so lowercase digits in the profile give the same key.
                std::transform(key.begin(), key.end(), key.begin(),
                               [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
                HexToBytes(key);
                record.bPreSharedKeyBinary = TRUE;
            }
            // A text key is kept exactly as read from the profile.
            record.preSharedKey = std::move(key);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

std::unique_ptr<CKeyMethod> CreateKeyMethod(const CNICProfileWPA& wpa) {
    std::unique_ptr<CKeyMethod> method = NewKeyMethod(wpa.GetKeyMethod());
    if (!method)
        return nullptr;
    KeyMethodCredentials record;
    // A bad binary key short-circuits before SetCredentials runs. Both failures share one trace,
    // and the half-built method is destroyed on return.
    if (!FillCredentials(wpa, record) || !method->SetCredentials(record)) {
        Trace("Failed to setCredentials()\n");
        return nullptr;
    }
    return method;
}
