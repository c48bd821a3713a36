// RegistryKey: one open registry key, closed when the object goes. Small typed reads and writes for
// the platform's own stores (service table, network configuration), which keep their records in
// the machine hive. Every call reports a registry error code.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/registry_api.h"
#include "platform/win_types.h"

class RegistryKey {
  public:
    RegistryKey() = default;
    ~RegistryKey();
    RegistryKey(RegistryKey&& other) noexcept;
    RegistryKey& operator=(RegistryKey&& other) noexcept;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    LONG Open(HKEY parent, const std::string& path, REGSAM access = KEY_READ);
    LONG Create(HKEY parent, const std::string& path);
    void Close();
    bool IsOpen() const { return key_ != HKEY_NULL; }
    HKEY Handle() const { return key_; }

    // Reads: nullopt when the value is missing, has another type or does not fit maxBytes.
    std::optional<std::string> QueryString(const char* name, DWORD maxBytes = 4096) const;
    std::optional<DWORD> QueryDword(const char* name) const;
    std::optional<std::vector<std::string>> QueryMultiString(const char* name,
                                                             DWORD maxBytes = 65536) const;

    LONG SetString(const char* name, const std::string& text, DWORD type = REG_SZ);
    LONG SetDword(const char* name, DWORD value);
    LONG SetMultiString(const char* name, const std::vector<std::string>& texts);
    LONG DeleteValue(const char* name);

    // Names of the direct subkeys, in the registry's order.
    std::vector<std::string> SubKeyNames() const;

  private:
    HKEY key_ = HKEY_NULL;
};

// Deletes a key with everything below it; ERROR_FILE_NOT_FOUND when it does not exist.
LONG DeleteKeyTree(HKEY parent, const std::string& path);
