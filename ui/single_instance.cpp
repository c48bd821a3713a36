/*
 * Acquire turns a name into a lock file path, opens it and takes a non-blocking exclusive flock;
 * the open descriptor stays in m_nFd, so the lock lasts until the destructor closes it.
 */
#include "ui/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/trace.h"

CSingleInstance::~CSingleInstance() {
    if (m_nFd >= 0)
        ::close(m_nFd);
}

std::filesystem::path CSingleInstance::RuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Only an absolute path is taken; otherwise a per-user folder under the temporary directory is
    // used.
    if (runtime != nullptr && runtime[0] == '/')
        return runtime;
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec)
        folder = "/tmp";
    folder /= "netpanel-" + std::to_string(::getuid());
    // An existing folder is accepted; any other failure is only traced.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        Trace("warning: cannot create %s\n", folder.c_str());
    return folder;
}

CSingleInstance::Result CSingleInstance::Acquire(const std::string& name,
                                                 const std::filesystem::path& folder) {
    if (m_nFd >= 0)
        return Result::kAcquired;
    // The name becomes one file name: no folder separators.
    std::string file = name;
    // For example "a/b" becomes "a_b.lock".
    for (char& c : file)
        if (c == '/')
            c = '_';
    m_Path = (folder.empty() ? RuntimeFolder() : folder) / (file + ".lock");
    const int fd = ::open(m_Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        Trace("error: cannot open the instance lock %s\n", m_Path.c_str());
        return Result::kFailed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved before close, which may overwrite errno; only EWOULDBLOCK means another process
        // holds the lock.
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? Result::kAlreadyRunning : Result::kFailed;
    }
    m_nFd = fd;
    return Result::kAcquired;
}
