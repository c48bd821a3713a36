// Small text helpers shared by the profile parts, the model drivers and the adapter object: hex
// conversion of key bytes and random texts.
#pragma once

#include <string>
#include <string_view>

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
// TRUE when every character is 0-9, a-f or A-F; an empty text counts as hex.
BOOL IsHexText(std::string_view text);
// length characters, each 'A' + RandomNumber() % 57 (so 'A'..'y'). A negative length gives "".
std::string RandomText(int length);
