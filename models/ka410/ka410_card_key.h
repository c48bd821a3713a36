// The KA-410 card identifier and the WEP key enciphering keyed by it. The driver keeps a UUID text
// under "CardCfgId" of its key and expects every WEP key (in its configuration record and in its
// registry parameters) enciphered with Blowfish keyed by that text.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win_types.h"

inline constexpr std::size_t kKA410CardIdLength = 36;

// The key bytes enciphered in ECB mode, zero-padded to a multiple of 8 bytes; each 8-byte block is
// two little-endian 32-bit words. Empty for an empty key or an empty identifier.
std::vector<BYTE> EncipherKA410Key(std::span<const BYTE> key, std::string_view cardId);
// The same as upper-case hex text (the registry form).
std::string EncipherKA410KeyHex(std::span<const BYTE> key, std::string_view cardId);

// A new random UUID text of 36 characters (version 4 form, lower case).
std::string GenerateKA410CardId();
// TRUE for an identifier the driver can use: 36 printable characters, so that it fits the record's
// field with its NUL.
BOOL IsValidKA410CardId(std::string_view id);
