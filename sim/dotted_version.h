// "a.b.c.d" version texts of machine descriptions as the four numbers a driver reports.
#pragma once

#include <array>
#include <cstdlib>
#include <string>

#include "platform/win_types.h"

// The four numbers of text; missing or unreadable parts are 0, each part is cut to 16 bits.
inline std::array<WORD, 4> ParseDottedVersion(const std::string& text) {
    std::array<WORD, 4> parts{};
    const char* at = text.c_str();
    for (std::size_t i = 0; i < parts.size() && *at != '\0'; ++i) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(at, &end, 10);
        if (end == at)
            break;
        parts[i] = static_cast<WORD>(value);
        at = *end == '.' ? end + 1 : end;
    }
    return parts;
}
