/*
 * Wraps one open registry key handle that moves but never copies and is closed when the object is
 * destroyed or reopened. Typed reads ask for a value's size first, reject it when too large or of
 * the wrong type, then read it into a buffer of that size. Writes build the byte layout the value
 * type needs. `DeleteKeyTree` uses `Open`, `SubKeyNames` and `Close` to remove a key depth-first.
 */
#include "platform/registry_key.h"

#include <utility>

RegistryKey::~RegistryKey() {
    Close();
}

RegistryKey::RegistryKey(RegistryKey&& other) noexcept
    : key_(std::exchange(other.key_, HKEY_NULL)) {}

RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept {
    // A self-move would otherwise close the very handle it is about to keep.
    if (this != &other) {
        Close();
        key_ = std::exchange(other.key_, HKEY_NULL);
    }
    return *this;
}

LONG RegistryKey::Open(HKEY parent, const std::string& path, REGSAM access) {
    // Any handle already held is released first, so reopening the same object does not leak the
    // earlier key.
    Close();
    return RegOpenKeyExA(parent, path.c_str(), access, &key_);
}

LONG RegistryKey::Create(HKEY parent, const std::string& path) {
    Close();
    return RegCreateKeyExA(parent, path.c_str(), KEY_ALL_ACCESS, &key_, nullptr);
}

void RegistryKey::Close() {
    if (key_ != HKEY_NULL)
        RegCloseKey(key_);
    // Resetting to `HKEY_NULL` makes `Close` safe to call repeatedly, including from the
    // destructor after an explicit close.
    key_ = HKEY_NULL;
}

std::optional<std::string> RegistryKey::QueryString(const char* name, DWORD maxBytes) const {
    DWORD type = 0;
    DWORD size = 0;
    // The first call passes no buffer and only learns the type and byte size; values over
    // `maxBytes` are refused before anything is allocated.
    if (RegQueryValueExA(key_, name, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ) || size > maxBytes)
        return std::nullopt;
    std::string text(size, '\0');
    if (RegQueryValueExA(key_, name, &type, reinterpret_cast<BYTE*>(text.data()), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    // The second call may report fewer bytes than the first, so the string is trimmed to what was
    // actually read. For example, a stored "abc\0" of 4 bytes ends as "abc".
    text.resize(size);
    // Stored strings usually carry their terminator; a text ends at its first NUL.
    if (const auto end = text.find('\0'); end != std::string::npos)
        text.resize(end);
    return text;
}

std::optional<DWORD> RegistryKey::QueryDword(const char* name) const {
    DWORD type = 0;
    BYTE data[4] = {};
    DWORD size = sizeof data;
    if (RegQueryValueExA(key_, name, &type, data, &size) != ERROR_SUCCESS || type != REG_DWORD ||
        size != sizeof data)
        return std::nullopt;
    // The four bytes are joined low byte first, so {0x78,0x56,0x34,0x12} gives 0x12345678.
    return static_cast<DWORD>(data[0] | data[1] << 8 | data[2] << 16 |
                              static_cast<DWORD>(data[3]) << 24);
}

std::optional<std::vector<std::string>> RegistryKey::QueryMultiString(const char* name,
                                                                      DWORD maxBytes) const {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key_, name, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_MULTI_SZ || size > maxBytes)
        return std::nullopt;
    std::string block(size, '\0');
    if (RegQueryValueExA(key_, name, &type, reinterpret_cast<BYTE*>(block.data()), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    block.resize(size);
    std::vector<std::string> texts;
    std::size_t start = 0;
    while (start < block.size()) {
        std::size_t end = block.find('\0', start);
        if (end == std::string::npos)
            end = block.size();
        // An empty entry ends the parse. For example, "a\0bc\0\0" of 6 bytes gives {"a","bc"}, and
        // a block without a final NUL still yields its last entry.
        if (end == start)
            break;  // the empty string that ends the list
        texts.emplace_back(block.substr(start, end - start));
        start = end + 1;
    }
    return texts;
}

LONG RegistryKey::SetString(const char* name, const std::string& text, DWORD type) {
    // The size counts the terminating NUL, so "abc" is stored as 4 bytes.
    return RegSetValueExA(key_, name, type, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1));
}

LONG RegistryKey::SetDword(const char* name, DWORD value) {
    // Low byte first, the same order that `QueryDword` reassembles.
    const BYTE data[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                          static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
    return RegSetValueExA(key_, name, REG_DWORD, data, sizeof data);
}

LONG RegistryKey::SetMultiString(const char* name, const std::vector<std::string>& texts) {
    std::string block;
    for (const std::string& text : texts) {
        block += text;
        block += '\0';
    }
    // The extra NUL ends the list: {"a","bc"} is written as "a\0bc\0\0" (6 bytes), and an empty
    // vector as a single NUL that reads back as an empty list.
    block += '\0';
    return RegSetValueExA(key_, name, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(block.data()),
                          static_cast<DWORD>(block.size()));
}

LONG RegistryKey::DeleteValue(const char* name) {
    return RegDeleteValueA(key_, name);
}

std::vector<std::string> RegistryKey::SubKeyNames() const {
    std::vector<std::string> names;
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD length = sizeof name;
        // Enumeration stops at the first index that does not succeed, which includes the end of
        // the list.
        if (RegEnumKeyExA(key_, index, name, &length) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, length);
    }
    return names;
}

LONG DeleteKeyTree(HKEY parent, const std::string& path) {
    RegistryKey key;
    if (const LONG result = key.Open(parent, path, KEY_ALL_ACCESS); result != ERROR_SUCCESS)
        return result;
    // All child names are collected before any are deleted, so removing keys does not shift the
    // indices being enumerated.
    for (const std::string& child : key.SubKeyNames()) {
        if (const LONG result = DeleteKeyTree(key.Handle(), child); result != ERROR_SUCCESS)
            return result;
    }
    // The handle is closed before the key itself is deleted; its children have already gone.
    key.Close();
    return RegDeleteKeyA(parent, path.c_str());
}
