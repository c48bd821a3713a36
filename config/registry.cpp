/*
 * Wraps the Windows registry calls in CRegistry, which keeps a root key, one open current key and
 * that key's path. Value reads and writes act on the current key, and key paths resolve through
 * BaseKeyFor. Helpers in the anonymous namespace list names, read whole values with a retry, and
 * walk trees to delete or copy them. DeleteKey, RenameKey and RenameValue group their steps in a
 * HiveTransaction and commit it only after every step succeeds. Numbers are stored as four-byte
 * DWORDs, or as decimal text when m_bNumbersAsStrings is set. CRegistryException holds a
 * printf-style formatted message.
 */
#include "config/registry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/case_fold.h"
#include "platform/le_bytes.h"
#include "platform/registry_api.h"
#include "platform/trace.h"

namespace {

// Pairs the class's own type codes with registry types; the table is searched in both directions.
struct TypeMapping {
    int code;
    DWORD registryType;
};

constexpr TypeMapping kTypeMap[] = {
    {kRegString, REG_SZ},   {kRegExpandString, REG_EXPAND_SZ}, {kRegMultiString, REG_MULTI_SZ},
    {kRegDword, REG_DWORD}, {kRegBinary, REG_BINARY},
};

// Registry depth limit: also stops a copy of a key into its own subtree from running forever.
constexpr int kMaxTreeDepth = 512;

// A code not in the table becomes REG_NONE, so SetValue with such a code writes an untyped value.
DWORD RegistryTypeOf(int code) {
    for (const TypeMapping& entry : kTypeMap) {
        if (entry.code == code)
            return entry.registryType;
    }
    return REG_NONE;
}

// A registry type not in the table, such as REG_QWORD, is reported as kRegUnknown.
int CodeOfRegistryType(DWORD type) {
    for (const TypeMapping& entry : kTypeMap) {
        if (entry.registryType == type)
            return entry.code;
    }
    return kRegUnknown;
}

// Closes a key opened here, whatever the path out.
class KeyHolder {
  public:
    KeyHolder() = default;
    ~KeyHolder() { Reset(); }
    KeyHolder(const KeyHolder&) = delete;
    KeyHolder& operator=(const KeyHolder&) = delete;
    // Closes any key already held before handing out the slot, so reusing a holder does not leak a
    // handle.
    HKEY* Receive() {
        Reset();
        return &key_;
    }
    HKEY get() const { return key_; }
    // Can be called any number of times; after the first call the holder holds HKEY_NULL.
    void Reset() {
        if (key_ != HKEY_NULL)
            RegCloseKey(key_);
        key_ = HKEY_NULL;
    }

  private:
    HKEY key_ = HKEY_NULL;
};

// Reads a whole value (type and bytes); FALSE if it is missing or cannot be read.
bool ReadWholeValue(HKEY key, const std::string& name, DWORD* type, std::vector<BYTE>* data) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD size = 0;
        if (RegQueryValueExA(key, name.c_str(), type, nullptr, &size) != ERROR_SUCCESS)
            return false;
        // The buffer is sized from the first query; on success it is trimmed to the byte count
        // actually returned.
        data->assign(size, 0);
        DWORD got = size;
        LONG rc = RegQueryValueExA(key, name.c_str(), type, data->data(), &got);
        if (rc == ERROR_SUCCESS) {
            data->resize(got);
            return true;
        }
        if (rc != ERROR_MORE_DATA)
            return false;  // it grew in between: read again
    }
    return false;
}

// Leading decimal digits with an optional sign and leading blanks, as atol reads them; the result
// wraps to 32 bits instead of overflowing.
long ParseLeadingDecimal(const std::string& text) {
    // For example, "  -12abc" skips the blanks, reads the sign and 12, stops at 'a', and gives
    // -12; "4294967297" wraps to 1; text with no digits gives 0.
    std::size_t i = 0;
    // The blank set is the space plus tab through carriage return, the same set isspace uses in
    // the C locale.
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
    // The negation is done in unsigned arithmetic so it wraps instead of overflowing. For example,
    // "-2147483648" accumulates 2147483648 and ends as INT32_MIN.
    if (negative)
        value = 0u - value;
    return static_cast<std::int32_t>(value);
}

// The count and the longest name come from RegQueryInfoKeyA. If that query fails the list is
// empty, and enumeration stops at the first failure, returning the names gathered so far.
std::vector<std::string> SubKeyNamesOf(HKEY key) {
    std::vector<std::string> names;
    DWORD count = 0;
    DWORD longest = 0;
    if (RegQueryInfoKeyA(key, &count, &longest, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return names;
    std::vector<char> buffer(2 * static_cast<std::size_t>(longest) + 1);
    for (DWORD i = 0; i < count; ++i) {
        DWORD length = static_cast<DWORD>(buffer.size());
        if (RegEnumKeyExA(key, i, buffer.data(), &length) != ERROR_SUCCESS)
            break;
        names.emplace_back(buffer.data(), length);
    }
    return names;
}

// Works like SubKeyNamesOf but for value names; a failure again yields a shorter or empty list,
// not an error.
std::vector<std::string> ValueNamesOf(HKEY key) {
    std::vector<std::string> names;
    DWORD count = 0;
    DWORD longest = 0;
    if (RegQueryInfoKeyA(key, nullptr, nullptr, &count, &longest, nullptr) != ERROR_SUCCESS)
        return names;
    std::vector<char> buffer(2 * static_cast<std::size_t>(longest) + 1);
    for (DWORD i = 0; i < count; ++i) {
        DWORD length = static_cast<DWORD>(buffer.size());
        if (RegEnumValueA(key, i, buffer.data(), &length, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        names.emplace_back(buffer.data(), length);
    }
    return names;
}

// Deletes name below parent with everything under it, children from the last index down. The walk
// keeps its own stack of open keys instead of recursing, so no depth of tree is too deep for it.
bool DeleteTree(HKEY parent, const std::string& name) {
    // remaining counts the children not yet visited; they are taken from the back of children.
    struct Level {
        HKEY key;
        std::string name;
        std::vector<std::string> children;
        std::size_t remaining;
    };
    // Closes every key still open when a failed step returns early.
    struct Levels {
        std::vector<Level> open;
        ~Levels() {
            for (Level& level : open)
                RegCloseKey(level.key);
        }
    } levels;
    auto enter = [&levels](HKEY under, const std::string& child) {
        HKEY key = HKEY_NULL;
        if (RegOpenKeyExA(under, child.c_str(), KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
            return false;
        std::vector<std::string> children = SubKeyNamesOf(key);
        const std::size_t count = children.size();
        levels.open.push_back({key, child, std::move(children), count});
        return true;
    };
    if (!enter(parent, name))
        return false;
    while (!levels.open.empty()) {
        // top is fetched again on each round because the push_back in enter can move the vector's
        // elements.
        Level& top = levels.open.back();
        if (top.remaining > 0) {
            const std::string child = top.children[--top.remaining];
            if (!enter(top.key, child))
                return false;
            continue;
        }
        // The name is copied before pop_back destroys the Level. The key is closed and then
        // deleted through its owner: the next level down, or the caller's parent for the first
        // key.
        const std::string done = top.name;
        RegCloseKey(top.key);
        levels.open.pop_back();
        HKEY owner = levels.open.empty() ? parent : levels.open.back().key;
        if (RegDeleteKeyA(owner, done.c_str()) != ERROR_SUCCESS)
            return false;
    }
    return true;
}

// Copies each child's values and then its children before moving to the next sibling; the
// KeyHolders close both keys on every return. Any depth beyond kMaxTreeDepth fails the whole copy.
bool CopyKeysAt(CRegistry& registry, HKEY from, HKEY to, int depth) {
    if (depth > kMaxTreeDepth)
        return false;
    for (const std::string& name : SubKeyNamesOf(from)) {
        KeyHolder source;
        KeyHolder target;
        if (RegOpenKeyExA(from, name.c_str(), KEY_READ, source.Receive()) != ERROR_SUCCESS)
            return false;
        if (RegCreateKeyExA(to, name.c_str(), KEY_ALL_ACCESS, target.Receive(), nullptr) !=
            ERROR_SUCCESS)
            return false;
        if (!registry.CopyValues(source.get(), target.get()))
            return false;
        if (!CopyKeysAt(registry, source.get(), target.get(), depth + 1))
            return false;
    }
    return true;
}

// Whether path names a key below (or equal to) ancestor; names compare case-insensitively.
bool IsInside(const std::string& path, const std::string& ancestor) {
    // For example, with ancestor "A\B", the path "a\b\c" is inside, while "A\BC" is not, because
    // the character after the prefix is 'C' rather than a backslash. An empty ancestor contains
    // every path.
    if (!StartsWithFolded(path, ancestor))
        return false;
    return path.size() == ancestor.size() || ancestor.empty() || path[ancestor.size()] == '\\';
}

}  // namespace

// Only the current key is closed; the root key is left as it is.
CRegistry::~CRegistry() {
    Close();
}

// Changing the root closes the current key, because its path was relative to the old root; setting
// the same root again keeps it open.
void CRegistry::SetRootKey(HKEY root) {
    if (root == m_hRootKey)
        return;
    m_hRootKey = root;
    Close();
}

void CRegistry::Close() {
    if (m_hCurrentKey != HKEY_NULL)
        RegCloseKey(m_hCurrentKey);
    m_hCurrentKey = HKEY_NULL;
    m_strCurrentPath.clear();
}

// The path rule: a leading backslash makes the path absolute below the root (the backslash is
// dropped); otherwise the path is relative to the current key, or to the root when none is open.
HKEY CRegistry::BaseKeyFor(const std::string& path, std::string* relative) const {
    if (!path.empty() && path[0] == '\\') {
        *relative = path.substr(1);
        return m_hRootKey;
    }
    *relative = path;
    // For example, with "A" open, "Sub" resolves to A\Sub while "\Sub" resolves to Sub directly
    // under the root.
    return m_hCurrentKey != HKEY_NULL ? m_hCurrentKey : m_hRootKey;
}

BOOL CRegistry::OpenKey(const std::string& path, BOOL create) {
    std::string relative;
    HKEY base = BaseKeyFor(path, &relative);
    HKEY opened = HKEY_NULL;
    LONG rc = ERROR_FILE_NOT_FOUND;
    // Creating needs a non-empty relative path. A key opened without create, or reached by the
    // read-only fallback when create fails, has KEY_READ access only.
    if (create && !relative.empty()) {
        DWORD disposition = 0;
        rc = RegCreateKeyExA(base, relative.c_str(), KEY_ALL_ACCESS, &opened, &disposition);
        if (rc == ERROR_SUCCESS && disposition == REG_CREATED_NEW_KEY)
            Trace("\nCreate KEY : %s\n", relative.c_str());
        if (rc != ERROR_SUCCESS)
            rc = RegOpenKeyExA(base, relative.c_str(), KEY_READ, &opened);
    } else {
        rc = RegOpenKeyExA(base, relative.c_str(), KEY_READ, &opened);
    }
    if (rc != ERROR_SUCCESS) {
        Trace("\nOpen or Create KEY : [%s] Failed.", path.c_str());
        return FALSE;
    }
    // The recorded path follows the open. For example, with "A" current, OpenKey("B") records
    // "A\B", and OpenKey("\C") records "C".
    const bool relativeToCurrent = path.empty() || path[0] != '\\';
    std::string newPath;
    if (relativeToCurrent && m_hCurrentKey != HKEY_NULL) {
        // An empty path reopens the current key; its path stays as it was.
        newPath = relative.empty() ? m_strCurrentPath : m_strCurrentPath + "\\" + relative;
    } else {
        newPath = relative;
    }
    // The old key is closed only after the new one has opened, so a failed OpenKey leaves the
    // previous current key and path in place.
    Close();
    m_hCurrentKey = opened;
    m_strCurrentPath = std::move(newPath);
    return TRUE;
}

// Leaves the current key unchanged; the new handle is closed as soon as the key exists.
BOOL CRegistry::CreateKey(const std::string& path) {
    std::string relative;
    HKEY base = BaseKeyFor(path, &relative);
    KeyHolder key;
    if (RegCreateKeyExA(base, relative.c_str(), KEY_ALL_ACCESS, key.Receive(), nullptr) !=
        ERROR_SUCCESS) {
        Trace("\nCreateKey %s failed!", path.c_str());
        return FALSE;
    }
    return TRUE;
}

// Asks for KEY_ALL_ACCESS, so a key that exists but cannot be opened with full access reports as
// absent.
BOOL CRegistry::KeyExists(const std::string& path) {
    std::string relative;
    HKEY base = BaseKeyFor(path, &relative);
    KeyHolder key;
    return RegOpenKeyExA(base, relative.c_str(), KEY_ALL_ACCESS, key.Receive()) == ERROR_SUCCESS;
}

BOOL CRegistry::DeleteKey(const std::string& path) {
    std::string relative;
    HKEY base = BaseKeyFor(path, &relative);
    // The root itself (an empty path) is never deleted. A missing key fails before any
    // transaction starts, so it does not spoil a caller's enclosing one. The whole subtree goes in
    // one transaction, so a failure half way leaves it as it was.
    if (relative.empty() || !KeyExists(path)) {
        Trace("\nDelete Key [%s] Failed.", path.c_str());
        return FALSE;
    }
    HiveTransaction transaction;
    if (!DeleteTree(base, relative) || !transaction.Commit()) {
        Trace("\nDelete Key [%s] Failed.", path.c_str());
        return FALSE;
    }
    return TRUE;
}

// out is cleared first, so it never holds names from an earlier call.
void CRegistry::GetSubKeyNames(CStringList& out) {
    out.clear();
    for (std::string& name : SubKeyNamesOf(m_hCurrentKey))
        out.push_back(std::move(name));
}

void CRegistry::GetValueNames(CStringList& out) {
    out.clear();
    for (std::string& name : ValueNamesOf(m_hCurrentKey))
        out.push_back(std::move(name));
}

// Returns the number of bytes read, or -1 on any failure, including a buffer too small for the
// value.
LONG CRegistry::QueryValue(const std::string& name, void* buffer, DWORD size, int* type) {
    DWORD registryType = REG_NONE;
    DWORD got = size;
    LONG rc = RegQueryValueExA(m_hCurrentKey, name.c_str(), &registryType,
                               static_cast<BYTE*>(buffer), &got);
    if (rc != ERROR_SUCCESS) {
        Trace("Query %s Failed!\n", name.c_str());
        return -1;
    }
    if (type != nullptr)
        *type = CodeOfRegistryType(registryType);
    return static_cast<LONG>(got);
}

// Returns the raw registry status code, unlike the BOOL wrappers built on it.
LONG CRegistry::SetValue(const std::string& name, const void* data, DWORD size, int type) {
    LONG rc = RegSetValueExA(m_hCurrentKey, name.c_str(), RegistryTypeOf(type),
                             static_cast<const BYTE*>(data), size);
    if (rc != ERROR_SUCCESS)
        Trace("\nSet [Path:%s] %s Failed!", m_strCurrentPath.c_str(), name.c_str());
    return rc;
}

// A size-only query: no data is read, and the type is translated into the class's code.
BOOL CRegistry::GetValueInfo(const std::string& name, RegistryValueInfo& info) {
    DWORD type = REG_NONE;
    DWORD size = 0;
    if (RegQueryValueExA(m_hCurrentKey, name.c_str(), &type, nullptr, &size) != ERROR_SUCCESS)
        return FALSE;
    info.type = CodeOfRegistryType(type);
    info.size = size;
    return TRUE;
}

BOOL CRegistry::ValueExists(const std::string& name) {
    RegistryValueInfo info;
    return GetValueInfo(name, info);
}

LONG CRegistry::GetValueSize(const std::string& name) {
    RegistryValueInfo info;
    return GetValueInfo(name, info) ? static_cast<LONG>(info.size) : -1;
}

// Reads the whole value whatever its type, but cuts only REG_SZ and REG_EXPAND_SZ at the first
// NUL. For example, a stored "abc\0" gives "abc", while a binary value keeps all its bytes. A
// missing or empty value gives "".
std::string CRegistry::GetString(const std::string& name, std::string& out) {
    out.clear();
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    if (!ReadWholeValue(m_hCurrentKey, name, &type, &data) || data.empty())
        return out;
    out.assign(data.begin(), data.end());
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        std::size_t end = out.find('\0');
        if (end != std::string::npos)
            out.resize(end);
    }
    return out;
}

std::string CRegistry::GetString(const std::string& name) {
    std::string out;
    return GetString(name, out);
}

// The size includes the terminating NUL, so "abc" is written as 4 bytes.
BOOL CRegistry::SetString(const std::string& name, const std::string& text) {
    return SetValue(name, text.c_str(), static_cast<DWORD>(text.size() + 1), kRegString) ==
           ERROR_SUCCESS;
}

BOOL CRegistry::SetExpandString(const std::string& name, const std::string& text) {
    return SetValue(name, text.c_str(), static_cast<DWORD>(text.size() + 1), kRegExpandString) ==
           ERROR_SUCCESS;
}

// Returns -1 unless the value is a non-empty REG_MULTI_SZ; otherwise out keeps every separating
// NUL and the byte count is returned.
LONG CRegistry::GetMultiString(const std::string& name, std::string& out) {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    if (!ReadWholeValue(m_hCurrentKey, name, &type, &data) || type != REG_MULTI_SZ || data.empty())
        return -1;
    out.assign(data.begin(), data.end());
    return static_cast<LONG>(data.size());
}

BOOL CRegistry::SetMultiString(const std::string& name, const char* data, DWORD length) {
    // length bytes and the closing NUL, which is written here rather than read past the caller's
    // data.
    std::vector<char> bytes(data, data + length);
    bytes.push_back('\0');
    return SetValue(name, bytes.data(), length + 1, kRegMultiString) == ERROR_SUCCESS;
}

// In text mode the value is printed as signed, so 4294967295 is stored as "-1", which
// ParseLeadingDecimal reads back as 0xFFFFFFFF. Otherwise four bytes are stored, low byte first,
// which is the order GetDWORD reassembles.
BOOL CRegistry::SetDWORD(const std::string& name, DWORD value) {
    if (m_bNumbersAsStrings) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
        return SetString(name, text);
    }
    const auto bytes = U32Bytes(value);
    return SetValue(name, bytes.data(), bytes.size(), kRegDword) == ERROR_SUCCESS;
}

// A missing value, or one too large for four bytes, gives 0, the same result as a stored 0.
DWORD CRegistry::GetDWORD(const std::string& name) {
    if (m_bNumbersAsStrings)
        return static_cast<DWORD>(ParseLeadingDecimal(GetString(name)));
    BYTE bytes[4] = {0, 0, 0, 0};
    if (QueryValue(name, bytes, sizeof bytes, nullptr) < 0)
        return 0;
    return static_cast<DWORD>(bytes[0]) | static_cast<DWORD>(bytes[1]) << 8 |
           static_cast<DWORD>(bytes[2]) << 16 | static_cast<DWORD>(bytes[3]) << 24;
}

// Stores the BOOL unchanged as a DWORD; GetBool folds any nonzero value to TRUE.
BOOL CRegistry::SetBool(const std::string& name, BOOL value) {
    return SetDWORD(name, value);
}

BOOL CRegistry::GetBool(const std::string& name) {
    return GetDWORD(name) != 0 ? TRUE : FALSE;
}

// Stores the double's bytes in machine order as a binary value; GetDouble accepts only a value of
// exactly sizeof(double) bytes and otherwise returns 0.0.
BOOL CRegistry::SetDouble(const std::string& name, double value) {
    BYTE bytes[sizeof(double)];
    std::memcpy(bytes, &value, sizeof bytes);
    return SetBinary(name, bytes, sizeof bytes);
}

double CRegistry::GetDouble(const std::string& name) {
    BYTE bytes[sizeof(double)] = {};
    if (GetValueSize(name) != static_cast<LONG>(sizeof bytes))
        return 0.0;
    if (QueryValue(name, bytes, sizeof bytes, nullptr) != static_cast<LONG>(sizeof bytes))
        return 0.0;
    double value = 0.0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

BOOL CRegistry::SetBinary(const std::string& name, const void* data, DWORD size) {
    return SetValue(name, data, size, kRegBinary) == ERROR_SUCCESS;
}

// Returns the stored size whether or not anything was copied. It copies only binary or untyped
// values, and only into a buffer at least that large, so a null buffer asks for the size alone.
DWORD CRegistry::GetBinary(const std::string& name, void* buffer, DWORD bufferSize) {
    RegistryValueInfo info;
    if (!GetValueInfo(name, info))
        return 0;
    if ((info.type == kRegBinary || info.type == kRegUnknown) && buffer != nullptr &&
        bufferSize >= info.size)
        QueryValue(name, buffer, bufferSize, nullptr);
    return info.size;
}

BOOL CRegistry::DeleteValue(const std::string& name) {
    return RegDeleteValueA(m_hCurrentKey, name.c_str()) == ERROR_SUCCESS;
}

BOOL CRegistry::CopyValue(HKEY from, HKEY to, const std::string& name) {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    if (!ReadWholeValue(from, name, &type, &data))
        return FALSE;
    // Empty values are copied too: skipping them would lose them when a key is moved.
    return RegSetValueExA(to, name.c_str(), type, data.data(), static_cast<DWORD>(data.size())) ==
           ERROR_SUCCESS;
}

// Stops at the first failure; values already copied stay in the target.
BOOL CRegistry::CopyValues(HKEY from, HKEY to) {
    for (const std::string& name : ValueNamesOf(from)) {
        if (!CopyValue(from, to, name)) {
            Trace("\nCopy values failed.");
            return FALSE;
        }
    }
    return TRUE;
}

// Copies subkeys only, not the source key's own values; RenameKey calls CopyValues first for
// those.
BOOL CRegistry::CopyKeys(HKEY from, HKEY to) {
    if (!CopyKeysAt(*this, from, to, 0)) {
        Trace("\nCopy Key Failed!");
        return FALSE;
    }
    return TRUE;
}

BOOL CRegistry::RenameKey(const std::string& oldPath, const std::string& newPath, BOOL deleteOld) {
    if (!KeyExists(oldPath) || KeyExists(newPath)) {
        Trace("\nOld key not exists or new key exists!");
        return FALSE;
    }
    std::string oldRelative;
    std::string newRelative;
    HKEY oldBase = BaseKeyFor(oldPath, &oldRelative);
    HKEY newBase = BaseKeyFor(newPath, &newRelative);
    // Paths are compared only when both resolve to the same base key. For example, moving "\A" to
    // "\A\B" is refused.
    if (oldBase == newBase && IsInside(newRelative, oldRelative)) {
        Trace("\nCopy Key Failed!");
        return FALSE;  // a key cannot move into its own subtree
    }
    // The move is one transaction: a failure (or a crash) leaves the old key alone.
    HiveTransaction transaction;
    KeyHolder source;
    KeyHolder target;
    if (RegOpenKeyExA(oldBase, oldRelative.c_str(), KEY_READ, source.Receive()) != ERROR_SUCCESS ||
        RegCreateKeyExA(newBase, newRelative.c_str(), KEY_ALL_ACCESS, target.Receive(), nullptr) !=
            ERROR_SUCCESS) {
        Trace("\nOpen or Create KEY : [%s] Failed.", newPath.c_str());
        return FALSE;
    }
    if (!CopyValues(source.get(), target.get()) || !CopyKeys(source.get(), target.get()))
        return FALSE;
    source.Reset();
    target.Reset();
    // An empty old path, which would be the root itself, is never deleted; with deleteOld FALSE
    // the rename leaves a copy under the new name.
    if (deleteOld && (oldRelative.empty() || !DeleteTree(oldBase, oldRelative))) {
        Trace("\nDelete Key [%s] Failed.", oldPath.c_str());
        return FALSE;
    }
    return transaction.Commit();
}

BOOL CRegistry::RenameValue(const std::string& oldName, const std::string& newName) {
    // The existence checks and the read happen before the transaction; the delete and the rewrite
    // run inside it, and it commits only if both succeed.
    if (!ValueExists(oldName) || ValueExists(newName))
        return FALSE;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    if (!ReadWholeValue(m_hCurrentKey, oldName, &type, &data))
        return FALSE;
    HiveTransaction transaction;
    if (RegDeleteValueA(m_hCurrentKey, oldName.c_str()) != ERROR_SUCCESS ||
        RegSetValueExA(m_hCurrentKey, newName.c_str(), type, data.data(),
                       static_cast<DWORD>(data.size())) != ERROR_SUCCESS)
        return FALSE;
    return transaction.Commit();
}

CRegistryException::CRegistryException(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    // The first vsnprintf only measures the message; the copy made with va_copy is needed because
    // a va_list cannot be reused after that call. A zero or negative length leaves the message
    // empty.
    int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length > 0) {
        std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, again);
        m_strMessage.assign(buffer.data(), static_cast<std::size_t>(length));
    }
    va_end(again);
}

CRegistryException::~CRegistryException() = default;

BOOL CRegistryException::GetErrorMessage(char* buffer, UINT max, UINT* helpContext) const {
    if (helpContext != nullptr)
        *helpContext = 0;
    // The buffer must have room for the message plus its NUL: a 10-character message needs max of
    // at least 11. Otherwise the result is FALSE and the buffer is left untouched.
    if (buffer == nullptr || m_strMessage.size() >= max)
        return FALSE;
    std::memcpy(buffer, m_strMessage.c_str(), m_strMessage.size() + 1);
    return TRUE;
}
