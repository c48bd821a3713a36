/*
 * Converts registry trees to and from the registry editor's text format. Export opens a read
 * snapshot, walks one key depth-first and writes each key as a bracketed header line, then its
 * values as name=data lines, then its subkeys. Import decodes the file bytes to single-byte text
 * and parses every line into a list of Change records without touching the registry. Only then
 * does it apply that list inside one HiveTransaction, which it commits only when every change
 * succeeded. Either side accepts only the roots listed in kRoots.
 */
#include "config/registry_text.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "config/registry.h"
#include "platform/case_fold.h"
#include "platform/hex_text.h"
#include "platform/le_bytes.h"
#include "platform/registry_api.h"

namespace {

// The first non-blank line of an import must equal one of these two after trimming, compared
// case-sensitively. The version 5 header also makes hex string data be read as UTF-16LE, and
// export always writes that header.
constexpr std::string_view kVersion5Header = "Windows Registry Editor Version 5.00";
constexpr std::string_view kVersion4Header = "REGEDIT4";
constexpr const char* kLineEnd = "\r\n";
// The editor breaks a hex line after the comma that takes it to this many characters.
constexpr std::size_t kHexLineLimit = 77;
// Upper limit on the length of one backslash-separated component of an imported key path; an empty
// component is refused as well.
constexpr std::size_t kMaxKeyNameLength = 255;

// Pairs a root handle with its name in key headers. kRoots is searched by name on import and by
// handle in RegistryRootName.
struct RootName {
    HKEY root;
    std::string_view name;
};
constexpr RootName kRoots[] = {
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"},
    {HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
};

// Data of these types is exported widened to two bytes per character and, under the version 5
// header, narrowed back on import.
bool IsWideStringType(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// ---- export ----

std::string Quote(std::string_view text) {
    // Backslash and double quote get a backslash before them, the only two escapes ParseQuoted
    // accepts, so a"b\c is written as "a\"b\\c".
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// A REG_SZ that reads back identically from "text" form: one closing NUL, none inside, no breaks.
bool FitsStringForm(const std::string& data) {
    // For example, "ab" followed by one NUL fits. "a\0b\0", a value holding "\r\n" and empty data,
    // which has no closing NUL, do not fit and are written in hex(N) form instead.
    if (data.empty() || data.back() != '\0')
        return false;
    std::string_view body(data.data(), data.size() - 1);
    return body.find('\0') == std::string_view::npos && !HasLineBreak(body);
}

// Writes the bytes as lowercase two-digit hex joined by commas, ending a full line with a
// backslash and going on in a line indented by two spaces. With the six-character prefix "@=hex:",
// the first line reaches 78 characters after 24 bytes and breaks there. Each continuation line
// starts at 2 characters and breaks after 25 bytes, at exactly 77.
void AppendHex(std::string* out, std::string prefix, const std::string& bytes) {
    std::string line = std::move(prefix);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        line.push_back(HexDigitChar(b >> 4, HexCase::kLower));
        line.push_back(HexDigitChar(b, HexCase::kLower));
        // Leaving before the comma and the limit check means the last byte has no trailing comma,
        // and a continuation mark is always followed by at least one more byte.
        if (i + 1 == bytes.size())
            break;
        line.push_back(',');
        if (line.size() >= kHexLineLimit) {
            out->append(line).append("\\").append(kLineEnd);
            line = "  ";
        }
    }
    out->append(line).append(kLineEnd);
}

// Chooses the form for one value: quoted text for a plain REG_SZ, dword: for four-byte REG_DWORD
// data and hex: for REG_BINARY. Everything else, including a REG_DWORD of another size, is written
// as hex(N): with N the type number in lowercase hex. The default value, whose name is empty, is
// written as @.
std::string ValueLine(const std::string& name, DWORD type, const std::string& data) {
    std::string head = (name.empty() ? std::string("@") : Quote(name)) + "=";
    std::string out;
    if (type == REG_SZ && FitsStringForm(data)) {
        out = head + Quote(std::string_view(data.data(), data.size() - 1)) + kLineEnd;
    } else if (type == REG_DWORD && data.size() == 4) {
        auto byte = [&](int i) { return static_cast<DWORD>(static_cast<unsigned char>(data[i])); };
        // Bytes are combined low byte first, so the stored bytes 78 56 34 12 are written as
        // dword:12345678.
        const DWORD value = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
        char text[16];
        std::snprintf(text, sizeof text, "dword:%08x", value);
        out = head + text + kLineEnd;
    } else if (type == REG_BINARY) {
        AppendHex(&out, head + "hex:", data);
    } else {
        char kind[24];
        std::snprintf(kind, sizeof kind, "hex(%x):", type);
        std::string bytes;
        // String data is held here as single bytes, and each gets a zero byte after it so the hex
        // reads as UTF-16LE. ParseData narrows that form back under the version 5 header.
        if (IsWideStringType(type)) {
            for (char c : data) {
                bytes.push_back(c);
                bytes.push_back('\0');
            }
        } else {
            bytes = data;
        }
        AppendHex(&out, head + kind, bytes);
    }
    return out;
}

// Appends one key and, recursively, its subtree to text, where header is the full path starting
// with the root name. Any read failure, or a name holding a line break, stops the export and sets
// error. By then text may already hold part of the output; ExportRegistryText discards it.
bool ExportKey(HKEY key, const std::string& header, std::string* text, std::string* error,
               int depth) {
    if (HasLineBreak(header)) {
        *error = "a key name with a line break cannot be written as text: " + header;
        return false;
    }
    text->append("[" + header + "]").append(kLineEnd);
    DWORD subKeys = 0, longestKey = 0, values = 0, longestName = 0, largest = 0;
    if (RegQueryInfoKeyA(key, &subKeys, &longestKey, &values, &longestName, &largest) !=
        ERROR_SUCCESS) {
        *error = "cannot read key " + header;
        return false;
    }
    // One extra character for the terminating NUL written after a name; the buffer is shared by
    // value and subkey enumeration.
    std::vector<char> name(static_cast<std::size_t>(std::max(longestKey, longestName)) + 1);
    std::string data;
    for (DWORD i = 0; i < values; ++i) {
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD type = 0;
        // Reset before each call because size is the buffer size going in and the data length
        // coming out.
        data.assign(largest, '\0');
        DWORD size = largest;
        if (RegEnumValueA(key, i, name.data(), &nameLength, &type,
                          reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS) {
            *error = "cannot read the values of " + header;
            return false;
        }
        // The buffer is trimmed to the length the call reported, so ValueLine sees exactly the
        // stored bytes.
        data.resize(size);
        std::string valueName(name.data(), nameLength);
        if (HasLineBreak(valueName)) {
            *error = "a value name with a line break cannot be written as text in " + header;
            return false;
        }
        text->append(ValueLine(valueName, type, data));
    }
    text->append(kLineEnd);
    // A key deeper than kMaxKeyDepth below the exported key, which is depth 0, fails the export
    // after its header and values have been appended, whether or not it has subkeys.
    if (depth > kMaxKeyDepth) {
        *error = "the tree is too deep below " + header;
        return false;
    }
    for (DWORD i = 0; i < subKeys; ++i) {
        DWORD nameLength = static_cast<DWORD>(name.size());
        if (RegEnumKeyExA(key, i, name.data(), &nameLength) != ERROR_SUCCESS) {
            *error = "cannot read the subkeys of " + header;
            return false;
        }
        HKEY child = HKEY_NULL;
        std::string childName(name.data(), nameLength);
        if (RegOpenKeyExA(key, childName.c_str(), KEY_READ, &child) != ERROR_SUCCESS) {
            *error = "cannot open " + header + "\\" + childName;
            return false;
        }
        // The child is closed before the result is checked, so a failure deeper down still
        // releases its handle.
        bool ok = ExportKey(child, header + "\\" + childName, text, error, depth + 1);
        RegCloseKey(child);
        if (!ok)
            return false;
    }
    return true;
}

// ---- import ----

enum class Action { kKey, kDeleteKey, kSetValue, kDeleteValue };

// One parsed entry of the file. Key headers carry the root and path. Value lines carry the name, a
// registry type code and the data bytes exactly as they will be stored. line is the 1-based line
// where the entry begins, reported when parsing or applying fails.
struct Change {
    Action action;
    int line;
    HKEY root;
    std::string path;
    std::string name;
    DWORD type = REG_NONE;
    std::string data;
};

struct ParseError {
    int line;
    std::string text;
};

// The file's bytes as single-byte text: UTF-16LE (with its mark) is narrowed, a UTF-8 mark dropped.
std::string DecodeFile(std::string_view data) {
    // For example, the bytes FF FE 41 00 decode to "A". A UTF-16 unit above 0xFF becomes '?', and
    // an odd final byte is dropped. Data without a byte-order mark is kept byte for byte.
    if (data.size() >= 2 && static_cast<unsigned char>(data[0]) == 0xFF &&
        static_cast<unsigned char>(data[1]) == 0xFE) {
        std::string out;
        out.reserve(data.size() / 2);
        for (std::size_t i = 2; i + 1 < data.size(); i += 2) {
            const unsigned unit = static_cast<unsigned char>(data[i]) |
                                  static_cast<unsigned>(static_cast<unsigned char>(data[i + 1]))
                                      << 8;
            out.push_back(unit <= 0xFF ? static_cast<char>(unit) : '?');
        }
        return out;
    }
    if (data.substr(0, 3) == "\xEF\xBB\xBF")
        data.remove_prefix(3);
    return std::string(data);
}

// Strips spaces and tabs at both ends and carriage returns at the end only, which removes a stray
// CR left before a line break.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// A quoted string with \\ and \" escapes, starting at text[*pos] == '"'; *pos ends after it.
bool ParseQuoted(std::string_view text, std::size_t* pos, std::string* out, std::string* why) {
    out->clear();
    for (std::size_t i = *pos + 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') {
            *pos = i + 1;
            return true;
        }
        if (c == '\\') {
            // A backslash before any character other than a backslash or quote, or at the very end
            // of the text, is an error. So "a\nb" inside quotes is refused rather than kept
            // literally.
            if (i + 1 >= text.size() || (text[i + 1] != '\\' && text[i + 1] != '"')) {
                *why = "unknown escape in a quoted string";
                return false;
            }
            c = text[++i];
        }
        out->push_back(c);
    }
    *why = "unterminated quoted string";
    return false;
}

// Expects a line that has already been trimmed.
bool IsBlankOrComment(std::string_view line) {
    return line.empty() || line[0] == ';' || line[0] == '#';
}

// Cuts a comment and a continuation mark off one line of hex data; true when it continues.
bool CutHexLine(std::string* line) {
    const std::size_t comment = line->find_first_of(";#");
    if (comment != std::string::npos)
        line->erase(comment);
    *line = std::string(Trim(*line));
    if (line->empty() || line->back() != '\\')
        return false;
    line->pop_back();
    return true;
}

// Parses comma-separated hex bytes, so "01, 2,ff" gives 01 02 ff. An empty list gives no bytes,
// and one trailing comma after at least one byte is accepted, so joined continuation lines parse.
// Each item may have at most two hex digits, so "123" is refused.
bool ParseHexByteList(std::string_view list, std::string* out, std::string* why) {
    out->clear();
    list = Trim(list);
    if (list.empty())
        return true;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = list.find(',', start);
        std::string_view item = Trim(list.substr(start, comma - start));
        const bool last = comma == std::string_view::npos;
        if (item.empty() && last && start > 0)
            return true;  // a trailing comma
        DWORD value = 0;
        if (item.size() > 2 || !ParseHexNumber(item, &value)) {
            *why = "bad hex byte '" + std::string(item) + "'";
            return false;
        }
        out->push_back(static_cast<char>(value));
        if (last)
            return true;
        start = comma + 1;
    }
}

// The data after '=' of a value line.
bool ParseData(std::string_view text, bool version5, Change* change, std::string* why) {
    text = Trim(text);
    // A lone "-" after the equals sign deletes the value; the change's type and data stay at their
    // defaults.
    if (text == "-") {
        change->action = Action::kDeleteValue;
        return true;
    }
    change->action = Action::kSetValue;
    if (!text.empty() && text[0] == '"') {
        std::size_t pos = 0;
        if (!ParseQuoted(text, &pos, &change->data, why))
            return false;
        if (!Trim(text.substr(pos)).empty()) {
            *why = "text after the closing quote";
            return false;
        }
        change->type = REG_SZ;
        // The data keeps a closing NUL, the same ending FitsStringForm requires of exported REG_SZ
        // data.
        change->data.push_back('\0');
        return true;
    }
    if (text.substr(0, 6) == "dword:") {
        DWORD value = 0;
        if (!ParseHexNumber(Trim(text.substr(6)), &value)) {
            *why = "bad dword value";
            return false;
        }
        change->type = REG_DWORD;
        const auto bytes = U32Bytes(value);
        change->data.assign(bytes.begin(), bytes.end());
        return true;
    }
    if (text.substr(0, 3) != "hex") {
        *why = "unknown value data";
        return false;
    }
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        *why = "missing ':' after hex";
        return false;
    }
    // The text between "hex" and the first colon: empty for hex: and "(2)" for hex(2):, where the
    // number in the parentheses is read as hex into the type. Anything else, such as "hexx:", is
    // refused.
    std::string_view kind = text.substr(3, colon - 3);
    change->type = REG_BINARY;
    if (!kind.empty()) {
        if (kind.size() < 3 || kind.front() != '(' || kind.back() != ')' ||
            !ParseHexNumber(kind.substr(1, kind.size() - 2), &change->type)) {
            *why = "bad value type '" + std::string(kind) + "'";
            return false;
        }
    }
    std::string bytes;
    if (!ParseHexByteList(text.substr(colon + 1), &bytes, why))
        return false;
    // Under the version 5 header, string data is UTF-16LE and is narrowed pair by pair: 41,00
    // gives 'A', and a pair with a nonzero high byte gives '?'. REGEDIT4 data is kept byte for
    // byte.
    if (version5 && IsWideStringType(change->type)) {
        if (bytes.size() % 2 != 0) {
            *why = "UTF-16 string data of odd length";
            return false;
        }
        change->data.clear();
        for (std::size_t i = 0; i < bytes.size(); i += 2)
            change->data.push_back(bytes[i + 1] == '\0' ? bytes[i] : '?');
    } else {
        change->data = std::move(bytes);
    }
    // String data written without its terminating NUL is stored with one, as the editor does.
    if ((change->type == REG_SZ || change->type == REG_EXPAND_SZ || change->type == REG_MULTI_SZ) &&
        (change->data.empty() || change->data.back() != '\0'))
        change->data.push_back('\0');
    return true;
}

bool ParseKeyHeader(std::string_view text, Change* change, std::string* why) {
    // The last ']' closes the header, so brackets earlier in a key name stay in the path; only
    // spaces or tabs may follow it.
    std::size_t close = text.rfind(']');
    if (close == std::string_view::npos || !Trim(text.substr(close + 1)).empty()) {
        *why = "a key line must end with ']'";
        return false;
    }
    std::string_view path = text.substr(1, close - 1);
    change->action = Action::kKey;
    if (!path.empty() && path[0] == '-') {
        change->action = Action::kDeleteKey;
        path.remove_prefix(1);
    }
    while (!path.empty() && path.back() == '\\')
        path.remove_suffix(1);  // "[HKEY_CURRENT_USER\Software\\]" names Software
    // The root is the text before the first backslash, matched against kRoots with EqualsFolded.
    // "HKEY_CURRENT_USER\Software\Foo" gives root HKEY_CURRENT_USER and path "Software\Foo".
    std::string_view rootName = path.substr(0, path.find('\\'));
    change->root = HKEY_NULL;
    for (const RootName& root : kRoots) {
        if (EqualsFolded(rootName, root.name))
            change->root = root.root;
    }
    if (change->root == HKEY_NULL) {
        *why = "unknown or unsupported root key '" + std::string(rootName) + "'";
        return false;
    }
    path.remove_prefix(rootName.size());
    if (!path.empty())
        path.remove_prefix(1);  // the backslash after the root
    change->path = std::string(path);
    // "[-HKEY_CURRENT_USER]" names a whole root and is refused, while "[HKEY_CURRENT_USER]" is
    // accepted with an empty path. The depth limit below applies only to keys being created, so a
    // delete header of any depth parses.
    if (change->action == Action::kDeleteKey && change->path.empty()) {
        *why = "a whole hive cannot be deleted";
        return false;
    }
    if (!change->path.empty()) {
        std::size_t start = 0;
        int depth = 0;
        for (;;) {
            std::size_t cut = change->path.find('\\', start);
            std::size_t length = (cut == std::string::npos ? change->path.size() : cut) - start;
            // A path with two backslashes in a row holds an empty component and is refused, as is
            // any component longer than kMaxKeyNameLength.
            if (length == 0 || length > kMaxKeyNameLength) {
                *why = "bad key path";
                return false;
            }
            ++depth;
            if (cut == std::string::npos)
                break;
            start = cut + 1;
        }
        // The store keeps no deeper keys, and refusing them here names the reason.
        if (depth > kMaxKeyDepth && change->action == Action::kKey) {
            *why = "the key lies " + std::to_string(depth) + " levels deep; keys may lie at most " +
                   std::to_string(kMaxKeyDepth) + " levels below their root";
            return false;
        }
    }
    return true;
}

// Turns the whole text into changes in file order, or stops at the first bad line with its 1-based
// number and reason in error. Nothing is applied while parsing, and each value line is tied to the
// key header seen most recently.
bool Parse(const std::string& text, std::vector<Change>* changes, ParseError* error) {
    // Lines end in CR LF, LF or a bare CR.
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(std::string_view(text).substr(start, end - start));
        // A CR LF pair counts as one break. A text ending in a break yields a final empty line,
        // which is skipped as blank.
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    std::size_t i = 0;
    while (i < lines.size() && Trim(lines[i]).empty())
        ++i;
    const std::string_view header = i < lines.size() ? Trim(lines[i]) : std::string_view{};
    const bool version5 = header == kVersion5Header;
    if (!version5 && header != kVersion4Header) {
        *error = {static_cast<int>(i < lines.size() ? i + 1 : 1),
                  "not registry-editor text (the first line must be \"" +
                      std::string(kVersion5Header) + "\" or \"" + std::string(kVersion4Header) +
                      "\")"};
        return false;
    }
    // Marks that no key header has been seen yet, so a value line at this point is an error.
    constexpr std::size_t kNoKey = static_cast<std::size_t>(-1);
    std::size_t key = kNoKey;  // index of the key header in force
    for (++i; i < lines.size(); ++i) {
        const int lineNumber = static_cast<int>(i + 1);
        std::string logical(Trim(lines[i]));
        if (IsBlankOrComment(logical))
            continue;
        std::string why;
        Change change;
        change.line = lineNumber;
        if (logical[0] == '[') {
            if (!ParseKeyHeader(logical, &change, &why)) {
                *error = {lineNumber, why};
                return false;
            }
            changes->push_back(std::move(change));
            key = changes->size() - 1;
            continue;
        }
        // A value: "name"=data or @=data; hex data may continue over lines ending in '\'.
        std::size_t pos = 0;
        if (logical[0] == '@') {
            pos = 1;
        } else if (logical[0] == '"') {
            if (!ParseQuoted(logical, &pos, &change.name, &why)) {
                *error = {lineNumber, why};
                return false;
            }
        } else {
            *error = {lineNumber, "expected a key in [] or a value name"};
            return false;
        }
        std::size_t equals = logical.find_first_not_of(" \t", pos);
        if (equals == std::string::npos || logical[equals] != '=') {
            *error = {lineNumber, "expected '=' after the value name"};
            return false;
        }
        std::string data = logical.substr(equals + 1);
        // Only hex data may span lines; a quoted string or a dword must fit on its own line.
        if (Trim(data).substr(0, 3) == "hex") {
            // Hex data continues over lines ending in '\\' (a comment may follow it); blank and
            // comment lines inside the value are skipped, and the file may end after a '\\'.
            bool continues = CutHexLine(&data);
            while (continues) {
                // Moves the outer index past every consumed line, so parsing resumes after the
                // value's last line. Errors still report lineNumber, the line where the value
                // began.
                while (++i < lines.size() && IsBlankOrComment(Trim(lines[i]))) {
                }
                if (i >= lines.size())
                    break;
                std::string next(Trim(lines[i]));
                continues = CutHexLine(&next);
                data.append(next);
            }
        }
        // A value under a [-...] header is refused, so in Apply each value change follows a
        // created key and is written to it.
        if (key == kNoKey || (*changes)[key].action != Action::kKey) {
            *error = {lineNumber, key == kNoKey ? "a value before the first key"
                                                : "a value under a key being deleted"};
            return false;
        }
        if (!ParseData(data, version5, &change, &why)) {
            *error = {lineNumber, why};
            return false;
        }
        // Apply does not read these for values; it writes through the handle opened for the
        // preceding key header.
        change.root = (*changes)[key].root;
        change.path = (*changes)[key].path;
        changes->push_back(std::move(change));
    }
    return true;
}

// Applies the parsed changes; the caller's transaction makes them land together.
bool Apply(const std::vector<Change>& changes, RegistryImportResult* result) {
    // Handle of the key opened by the latest key header; every value change writes to it. It is
    // closed on each new header, on failure and at the end.
    HKEY current = HKEY_NULL;
    // Closes the open key and records the failing line and reason. Counters already raised are
    // left as they are; ImportRegistryText clears them.
    auto fail = [&](const Change& change, const std::string& why) {
        if (current != HKEY_NULL)
            RegCloseKey(current);
        result->line = change.line;
        result->error = why;
        return false;
    };
    for (const Change& change : changes) {
        switch (change.action) {
            case Action::kKey: {
                if (current != HKEY_NULL)
                    RegCloseKey(current);
                current = HKEY_NULL;
                // Opens the key or creates it. Each key header adds one to keys, whether the key
                // was new or already there.
                LONG rc = RegCreateKeyExA(change.root, change.path.c_str(), KEY_ALL_ACCESS,
                                          &current, nullptr);
                if (rc != ERROR_SUCCESS)
                    return fail(change, "cannot create the key: " + RegistryErrorText(rc));
                ++result->keys;
                break;
            }
            case Action::kDeleteKey: {
                CRegistry registry;
                registry.SetRootKey(change.root);
                // The leading backslash makes the path absolute below the root set just before. A
                // key that does not exist is skipped and not counted, so deleting an absent key is
                // no error.
                if (registry.KeyExists("\\" + change.path)) {
                    if (!registry.DeleteKey("\\" + change.path)) {
                        return fail(change, IsHiveReadOnly(change.root)
                                                ? "cannot delete the key: " +
                                                      RegistryErrorText(ERROR_ACCESS_DENIED)
                                                : std::string("cannot delete the key"));
                    }
                    ++result->deleted;
                }
                break;
            }
            case Action::kSetValue: {
                LONG rc = RegSetValueExA(current, change.name.c_str(), change.type,
                                         reinterpret_cast<const BYTE*>(change.data.data()),
                                         static_cast<DWORD>(change.data.size()));
                if (rc != ERROR_SUCCESS)
                    return fail(change, "cannot set the value: " + RegistryErrorText(rc));
                ++result->values;
                break;
            }
            case Action::kDeleteValue: {
                LONG rc = RegDeleteValueA(current, change.name.c_str());
                // A value that is already absent is not an error and is not counted in deleted.
                if (rc == ERROR_SUCCESS) {
                    ++result->deleted;
                } else if (rc != ERROR_FILE_NOT_FOUND) {
                    return fail(change, "cannot delete the value: " + RegistryErrorText(rc));
                }
                break;
            }
        }
    }
    if (current != HKEY_NULL)
        RegCloseKey(current);
    return true;
}

}  // namespace

// Gives the header name for a root handle, or an empty string for any root not in kRoots;
// ExportRegistryText treats the empty string as an error.
std::string RegistryRootName(HKEY root) {
    for (const RootName& entry : kRoots) {
        if (entry.root == root)
            return std::string(entry.name);
    }
    return {};
}

// path is relative to root, and an empty path exports the whole root. On success text receives the
// version 5 header, an empty line and the exported tree; on failure text is left unchanged and
// error says why.
bool ExportRegistryText(HKEY root, const std::string& path, std::string* text, std::string* error) {
    const std::string rootName = RegistryRootName(root);
    if (rootName.empty()) {
        *error = "unknown root key";
        return false;
    }
    // One consistent state of the tree, without keeping writers of other processes waiting.
    HiveTransaction snapshot(HiveTransaction::kRead);
    HKEY key = HKEY_NULL;
    bool ok = RegOpenKeyExA(root, path.c_str(), KEY_READ, &key) == ERROR_SUCCESS;
    std::string out = std::string(kVersion5Header) + kLineEnd + kLineEnd;
    if (!ok) {
        *error = "no such key: " + rootName + (path.empty() ? "" : "\\" + path);
    } else {
        ok = ExportKey(key, rootName + (path.empty() ? "" : "\\" + path), &out, error, 0);
        RegCloseKey(key);
    }
    snapshot.Commit();  // only read: ends the snapshot without failing an enclosing scope
    if (ok)
        *text = std::move(out);
    return ok;
}

RegistryImportResult ImportRegistryText(std::string_view data) {
    RegistryImportResult result;
    std::vector<Change> changes;
    ParseError error;
    // Parsing ends before the transaction exists, so a bad line leaves the registry untouched;
    // result.line and result.error come from the parse.
    if (!Parse(DecodeFile(data), &changes, &error)) {
        result.line = error.line;
        result.error = error.text;
        return result;
    }
    HiveTransaction transaction;
    if (!Apply(changes, &result)) {
        // Apply may have counted some changes before it failed; zeroing them reports that none
        // took effect.
        result.keys = result.values = result.deleted = 0;
        return result;  // the transaction rolls back
    }
    if (!transaction.Commit()) {
        result.keys = result.values = result.deleted = 0;
        result.error = "the changes could not be committed";
        return result;
    }
    result.ok = true;
    return result;
}
