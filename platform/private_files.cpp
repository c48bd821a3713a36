/*
 * Creates files through open with O_CREAT and mode 0600, and folders through mkdir with 0700,
 * reporting failures in a reason text that carries strerror.
 */
#include "platform/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

int OpenPrivate(const std::filesystem::path& path, int flags, std::string* reason) {
    // Mode 0600 applies only when the file is created; an existing file keeps its mode, and the
    // umask can only clear bits from it.
    const int fd = ::open(path.c_str(), flags | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 && reason != nullptr)
        *reason = "cannot create " + path.string() + ": " + std::strerror(errno);
    return fd;
}

}  // namespace

bool CreatePrivateFolders(const std::filesystem::path& folder, std::string* reason) {
    if (folder.empty())
        return true;
    std::filesystem::path built;
    // Builds the path one component at a time, and an existing entry counts as success here, so
    // the final stat catches a path that ends in a non-folder.
    for (const auto& part : folder) {
        built /= part;
        if (::mkdir(built.c_str(), 0700) == 0 || errno == EEXIST)
            continue;
        if (reason != nullptr)
            *reason = "cannot create folder " + built.string() + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        if (reason != nullptr)
            *reason = folder.string() + " is not a folder";
        return false;
    }
    return true;
}

FILE* OpenPrivateFile(const std::filesystem::path& path, const char* mode, std::string* reason) {
    // Only the first character of mode is read: anything not starting with 'a' truncates.
    const bool append = mode[0] == 'a';
    const int fd = OpenPrivate(path, O_WRONLY | (append ? O_APPEND : O_TRUNC), reason);
    if (fd < 0)
        return nullptr;
    FILE* file = ::fdopen(fd, append ? "a" : "w");
    if (file == nullptr) {
        if (reason != nullptr)
            *reason = "cannot open " + path.string() + ": " + std::strerror(errno);
        ::close(fd);
    }
    return file;
}

bool CreatePrivateFile(const std::filesystem::path& path, std::string* reason) {
    // No O_TRUNC, so an existing file keeps its contents.
    const int fd = OpenPrivate(path, O_WRONLY, reason);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// reason must be non-null here. lstat does not follow links, so a symbolic link is refused, as is
// a folder owned by another user or one with any group or other permission bit.
bool EnsureOwnPrivateFolder(const std::filesystem::path& folder, std::string* reason) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        *reason = "cannot create folder " + folder.string() + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid() || (info.st_mode & 0077) != 0) {
        *reason = folder.string() + " is not a private folder of this user";
        return false;
    }
    return true;
}
