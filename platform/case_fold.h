// Case-insensitive names, folded the way the registry folds key and value names: only the ASCII
// letters A-Z and a-z are paired, every other byte (digits, punctuation, bytes of other character
// sets) stands for itself, whatever locale the process runs in. Hive lookups, matching ids,
// service names, file names of the simulated drive and certificate names all compare this way.
#pragma once

#include <string>
#include <string_view>

// c in lower case when it is an ASCII capital, else c.
constexpr char FoldCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
// c in upper case when it is an ASCII small letter, else c.
constexpr char UpperCaseChar(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The folded form of text: two names are the same name when their folded forms are equal.
std::string FoldCase(std::string_view text);
// text with its ASCII small letters in upper case.
std::string UpperCase(std::string_view text);
bool EqualsFolded(std::string_view a, std::string_view b);
bool StartsWithFolded(std::string_view text, std::string_view prefix);
