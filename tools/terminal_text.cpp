/*
 * Makes text printable on a terminal by copying it byte by byte and replacing each control byte
 * with a four-character escape. All other bytes pass through unchanged.
 */
#include "tools/terminal_text.h"

#include <cstdio>

namespace {

void AppendEscape(std::string* out, unsigned char byte) {
    char escape[5];
    std::snprintf(escape, sizeof escape, "\\x%02X", byte);
    out->append(escape);
}

}  // namespace

std::string TerminalText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            AppendEscape(&out, byte);
        } else if (byte == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // A C1 control is the pair C2 80 to C2 9F. Both bytes are escaped and i moves past the
            // second, so C2 9B becomes \xC2\x9B.
            AppendEscape(&out, byte);
            AppendEscape(&out, static_cast<unsigned char>(text[++i]));
        } else {
            out += text[i];
        }
    }
    return out;
}
