// The KA-410 driver's WEP key cipher: Blowfish in ECB mode keyed with the card identifier text,
// each 8-byte block taken as two 32-bit little-endian words (left word first). The driver keeps
// its keys enciphered this way in its registry parameters and receives them so in its
// configuration record.
#pragma once

#include <string>
#include <vector>

#include "platform/win_types.h"

// Deciphers data (whole 8-byte blocks; a trailing partial block is ignored). Empty when the card
// identifier is empty.
std::vector<BYTE> Ka410DecipherKey(const std::string& cardId, const std::vector<BYTE>& data);
