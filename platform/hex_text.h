// Hex digits in text: key bytes, registry export lines, machine descriptions, thumbprints. One
// reading of a digit (0-9, a-f, A-F, nothing else) and one way of writing them for everyone.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class HexCase { kUpper, kLower };

// 0..15 for a hex digit of either case, -1 for any other character.
int HexDigitValue(char c);
// The digit of the low four bits of value.
char HexDigitChar(unsigned value, HexCase letters = HexCase::kUpper);
// Two digits per byte, most significant first.
std::string HexText(std::span<const std::uint8_t> bytes, HexCase letters = HexCase::kUpper);
std::string HexText(std::string_view bytes, HexCase letters = HexCase::kUpper);
// True when every character is a hex digit; an empty text counts as hex.
bool IsHexText(std::string_view text);
// Pairs of digits to bytes. False (out untouched) on an odd length or a non-hex character.
bool ParseHexBytes(std::string_view text, std::vector<std::uint8_t>* out);
// One to eight digits to a 32-bit number. False (out untouched) on anything else.
bool ParseHexNumber(std::string_view text, std::uint32_t* out);
