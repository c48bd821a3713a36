// Helpers for hive tests: a scratch folder and a full textual dump of a hive.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/registry_api.h"

// A fresh folder under the system temporary folder, removed with everything in it at the end.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "hivetest-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data()) != nullptr)
            path_ = buffer.data();
    }
    ~ScratchFolder() {
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Every key (in enumeration order), value name, type and byte below key, one a line.
inline void DumpKey(HKEY key, const std::string& path, std::string* out) {
    out->append("[" + path + "]\n");
    for (DWORD i = 0;; ++i) {
        char name[512];
        DWORD nameLength = sizeof name;
        DWORD type = 0;
        BYTE data[4096];
        DWORD size = sizeof data;
        if (RegEnumValueA(key, i, name, &nameLength, &type, data, &size) != ERROR_SUCCESS)
            break;
        char head[64];
        std::snprintf(head, sizeof head, " type %u size %u:", type, size);
        out->append(std::string(name, nameLength) + head);
        for (DWORD b = 0; b < size; ++b) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02x", data[b]);
            out->append(hex);
        }
        out->push_back('\n');
    }
    for (DWORD i = 0;; ++i) {
        char name[512];
        DWORD nameLength = sizeof name;
        if (RegEnumKeyExA(key, i, name, &nameLength) != ERROR_SUCCESS)
            break;
        HKEY child = HKEY_NULL;
        if (RegOpenKeyExA(key, name, KEY_READ, &child) != ERROR_SUCCESS)
            continue;
        DumpKey(child, path + "\\" + std::string(name, nameLength), out);
        RegCloseKey(child);
    }
}

inline std::string DumpHive(HKEY root) {
    std::string out;
    DumpKey(root, root == HKEY_LOCAL_MACHINE ? "HKLM" : "HKCU", &out);
    return out;
}
