/*
 * Derives the 32-byte WPA pairwise master key. PmkOfNetworkKey takes 64 hex digits as the key
 * itself and passes anything else to PmkOfPassphrase, which runs OpenSSL's PBKDF2-HMAC-SHA1 with
 * the SSID as salt.
 */
#include "sim/wpa_pmk.h"

#include <openssl/evp.h>

#include <cctype>

std::optional<WpaPmk> PmkOfPassphrase(std::string_view passphrase,
                                      const std::vector<std::uint8_t>& ssid) {
    if (passphrase.size() < 8 || passphrase.size() > 63 || ssid.size() > 32)
        return std::nullopt;
    WpaPmk pmk{};
    if (PKCS5_PBKDF2_HMAC_SHA1(passphrase.data(), static_cast<int>(passphrase.size()), ssid.data(),
                               static_cast<int>(ssid.size()), 4096, static_cast<int>(pmk.size()),
                               pmk.data()) != 1) {
        return std::nullopt;
    }
    return pmk;
}

std::optional<WpaPmk> PmkOfNetworkKey(std::string_view psk, const std::vector<std::uint8_t>& ssid) {
    if (psk.size() == 64) {
        WpaPmk pmk{};
        auto digit = [](char c) -> int {
            if (c >= '0' && c <= '9')
                return c - '0';
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        };
        bool hex = true;
        for (std::size_t i = 0; hex && i < pmk.size(); ++i) {
            // Each byte takes two digits, high nibble first: "3f" gives 3*16+15 = 63.
            const int high = digit(psk[2 * i]), low = digit(psk[2 * i + 1]);
            hex = high >= 0 && low >= 0;
            pmk[i] = static_cast<std::uint8_t>(high * 16 + low);
        }
        if (hex)
            return pmk;
    }
    // A 64-character string with a non-hex digit ends up here and gets nullopt, because a
    // passphrase stops at 63.
    return PmkOfPassphrase(psk, ssid);
}
