/*
 * Turns a file's version resource into four dotted numbers. It first maps the Windows path to a
 * filesystem path; an empty path, an unmappable path or an unreadable file leaves out empty.
 */
#include <cstdio>

#include "adapter/driver_file.h"
#include "platform/file_version.h"
#include "platform/system_paths.h"

void GetFileVersionString(const std::string& path, std::string& out) {
    out.clear();
    if (path.empty())
        return;
    const std::filesystem::path file = MapWindowsPath(path);
    VS_FIXEDFILEINFO info{};
    if (file.empty() || !GetFileFixedInfo(file, info))
        return;
    char text[32];
    std::snprintf(text, sizeof(text), "%d.%d.%d.%d", static_cast<int>(info.dwFileVersionMS >> 16),
                  static_cast<int>(info.dwFileVersionMS & 0xFFFF),
                  static_cast<int>(info.dwFileVersionLS >> 16),
                  static_cast<int>(info.dwFileVersionLS & 0xFFFF));
    out = text;
}
