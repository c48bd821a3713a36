// CRegistry: the one registry wrapper. A cursor with a root key (HKEY_LOCAL_MACHINE unless set)
// and at most one open current key on which every value operation acts. A path beginning with a
// backslash is absolute below the root; any other path is relative to the current key, or to the
// root when none is open. Failures are results only (FALSE, -1, 0, empty text).
#pragma once

#include <cstdarg>
#include <list>
#include <string>

#include "platform/win_types.h"

using CStringList = std::list<std::string>;

// Value type codes at the interface (mapped to and from the registry's types).
enum RegistryValueType : int {
    kRegUnknown = 0,
    kRegString = 1,
    kRegExpandString = 2,
    kRegMultiString = 3,
    kRegDword = 4,
    kRegBinary = 5,
};

struct RegistryValueInfo {
    int type = kRegUnknown;
    DWORD size = 0;
};

class CRegistry {
  public:
    CRegistry() = default;
    virtual ~CRegistry();
    CRegistry(const CRegistry&) = delete;
    CRegistry& operator=(const CRegistry&) = delete;

    // Cursor and keys.
    void SetRootKey(HKEY root);
    HKEY GetRootKey() const { return m_hRootKey; }
    void Close();
    BOOL OpenKey(const std::string& path, BOOL create);
    BOOL OpenKeyReadOnly(const std::string& path) { return OpenKey(path, FALSE); }
    BOOL CreateKey(const std::string& path);
    BOOL KeyExists(const std::string& path);
    BOOL DeleteKey(const std::string& path);
    void GetSubKeyNames(CStringList& out);
    void GetValueNames(CStringList& out);
    HKEY GetCurrentKey() const { return m_hCurrentKey; }
    const std::string& GetCurrentPath() const { return m_strCurrentPath; }

    // Values of the current key.
    LONG QueryValue(const std::string& name, void* buffer, DWORD size, int* type);
    LONG SetValue(const std::string& name, const void* data, DWORD size, int type);
    BOOL GetValueInfo(const std::string& name, RegistryValueInfo& info);
    BOOL ValueExists(const std::string& name);
    LONG GetValueSize(const std::string& name);
    std::string GetString(const std::string& name, std::string& out);
    std::string GetString(const std::string& name);
    BOOL SetString(const std::string& name, const std::string& text);
    BOOL SetExpandString(const std::string& name, const std::string& text);
    LONG GetMultiString(const std::string& name, std::string& out);
    BOOL SetMultiString(const std::string& name, const char* data, DWORD length);
    BOOL SetDWORD(const std::string& name, DWORD value);
    DWORD GetDWORD(const std::string& name);
    BOOL SetBool(const std::string& name, BOOL value);
    BOOL GetBool(const std::string& name);
    BOOL SetDouble(const std::string& name, double value);
    double GetDouble(const std::string& name);
    BOOL SetBinary(const std::string& name, const void* data, DWORD size);
    DWORD GetBinary(const std::string& name, void* buffer, DWORD bufferSize);
    BOOL DeleteValue(const std::string& name);
    void SetNumbersAsStrings(BOOL on) { m_bNumbersAsStrings = on; }
    BOOL GetNumbersAsStrings() const { return m_bNumbersAsStrings; }

    // Copy and rename (whole trees); the current key is restored afterwards.
    BOOL CopyValue(HKEY from, HKEY to, const std::string& name);
    BOOL CopyValues(HKEY from, HKEY to);
    BOOL CopyKeys(HKEY from, HKEY to);
    BOOL RenameKey(const std::string& oldPath, const std::string& newPath, BOOL deleteOld);
    BOOL RenameValue(const std::string& oldName, const std::string& newName);

  private:
    // The key a path is opened below (path rule), and the path relative to it.
    HKEY BaseKeyFor(const std::string& path, std::string* relative) const;

    HKEY m_hRootKey = HKEY_LOCAL_MACHINE;
    HKEY m_hCurrentKey = HKEY_NULL;
    std::string m_strCurrentPath;
    BOOL m_bNumbersAsStrings = FALSE;
};

// The exception type of this component; no CRegistry operation raises it.
class CRegistryException {
  public:
    explicit CRegistryException(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual ~CRegistryException();
    // FALSE if buffer is null or the message does not fit with its NUL; never truncates.
    virtual BOOL GetErrorMessage(char* buffer, UINT max, UINT* helpContext = nullptr) const;
    const std::string& Message() const { return m_strMessage; }

  private:
    std::string m_strMessage;
};
