// Feeds arbitrary lines to the shell's word splitter. Every word must come from the line (no byte
// appears that the line lacks), and quoting each word again must split back to the same words.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/shell_words.h"

namespace {

std::string Requote(const std::string& word) {
    std::string quoted = "\"";
    for (const char c : word) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    const auto words = SplitShellWords(line);
    if (!words)
        return 0;
    std::string again;
    std::size_t total = 0;
    for (const auto& word : *words) {
        total += word.size();
        for (const char c : word) {
            if (line.find(c) == std::string::npos)
                std::abort();
        }
        again += Requote(word) + " ";
    }
    if (total > line.size())
        std::abort();
    const auto back = SplitShellWords(again);
    if (!back || *back != *words)
        std::abort();
    return 0;
}
