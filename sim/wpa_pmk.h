// The pairwise master key of a WPA pre-shared key: PBKDF2-HMAC-SHA1 of the passphrase, salted
// with the SSID, 4096 rounds, 32 bytes; a key given as 64 hex digits is the PMK itself.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

using WpaPmk = std::array<std::uint8_t, 32>;

// Of an ASCII passphrase (8 to 63 printable characters); nullopt for any other length.
std::optional<WpaPmk> PmkOfPassphrase(std::string_view passphrase,
                                      const std::vector<std::uint8_t>& ssid);

// Of a network's `psk` setting: 64 hex digits as they are, else a passphrase.
std::optional<WpaPmk> PmkOfNetworkKey(std::string_view psk, const std::vector<std::uint8_t>& ssid);
