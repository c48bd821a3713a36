// Small text helpers shared by the profile parts, the model drivers and the adapter object: hex
// conversion of key bytes in place (lenient, on top of platform/hex_text.h) and random texts.
#pragma once

#include <string>
#include <string_view>

#include "platform/hex_text.h"
#include "platform/win_types.h"

// The uppercase hex character of the low four bits of value.
char HexDigit(int value);
// 0..15 for a hex digit (either case), 0 for any other character.
int HexValue(char c);
// In place: each byte becomes two uppercase hex digits, most significant first.
void BytesToHex(std::string& text);
// In place: each pair of digits becomes one byte (non-digits count as 0); an odd last digit is
// dropped.
void HexToBytes(std::string& text);
// IsHexText (every character 0-9, a-f or A-F; an empty text is hex) comes from
// platform/hex_text.h with the other hex helpers.
// length characters, each 'A' + RandomNumber() % 57 (so 'A'..'y'). A negative length gives "".
std::string RandomText(int length);
