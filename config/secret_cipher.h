// The text cipher for secrets kept in the registry (passwords, pre-shared keys, unique keys):
// Blowfish under a fixed key phrase, written as uppercase hex followed by a marker.
#pragma once

#include <string>
#include <string_view>

#include "platform/win_types.h"

// Appended to every enciphered text.
inline constexpr std::string_view kSecretMarker = "BFBFFBFBF";
// The longest enciphered text: 64 bytes as 128 hex digits, plus the marker.
inline constexpr size_t kMaxSecretText = 137;

// "" for "", the text itself (stored in clear) when it has 64 characters or more, otherwise the
// zero-padded text enciphered, as uppercase hex, plus the marker.
std::string EncryptSecret(std::string_view plain);

// TRUE when text has the form EncryptSecret produces: odd length, only 0-9 and A-F, and the first
// marker starting exactly 9 characters before the end.
BOOL IsEncipheredSecret(std::string_view text);

// The plain text of an enciphered text, up to its first zero byte. Anything else (not recognised,
// longer than kMaxSecretText, or not a whole number of cipher blocks) is returned unchanged.
std::string DecryptSecret(std::string_view stored);
