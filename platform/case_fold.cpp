/*
 * Applies the ASCII-only folding of FoldCase to whole strings and compares names byte by byte, so
 * no locale takes part.
 */
#include "platform/case_fold.h"

std::string FoldCase(std::string_view text) {
    std::string folded(text);
    for (char& c : folded)
        c = FoldCase(c);
    return folded;
}

std::string UpperCase(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        c = UpperCaseChar(c);
    return upper;
}

bool EqualsFolded(std::string_view a, std::string_view b) {
    // Folding never changes length, so strings of different sizes never match.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i]))
            return false;
    }
    return true;
}

bool StartsWithFolded(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsFolded(text.substr(0, prefix.size()), prefix);
}
