// Text output of netpanelctl for a terminal. SSIDs come from the air and names from stored data, so
// control characters in them are shown as escapes instead of reaching the terminal, where they
// could recolour the screen, retitle the window or forge lines.
#pragma once

#include <string>
#include <string_view>

// `text` with C0 controls, DEL and the C1 controls (encoded as UTF-8) written as "\xHH" (the bytes
// of a C1 control each escaped). For people, not for parsing: scripts use --json.
std::string TerminalText(std::string_view text);
