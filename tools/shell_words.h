// The word splitting of `netpanelctl shell` lines: words split at blanks, quoted with '...' or
// "..." (inside double quotes, \" and \\ stand for the character).
#pragma once

#include <optional>
#include <string>
#include <vector>

// The words of a line; nullopt for an unterminated quote.
std::optional<std::vector<std::string>> SplitShellWords(const std::string& line);
