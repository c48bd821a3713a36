// CSingleInstance: the program's named mutex. A lock file in $XDG_RUNTIME_DIR (or a private folder
// under the temporary directory when that is not set) named by the mutex text, held with an
// exclusive advisory lock for the life of the process; the system drops the lock when the process
// ends, however it ends.
#pragma once

#include <filesystem>
#include <string>

class CSingleInstance {
  public:
    CSingleInstance() = default;
    ~CSingleInstance();
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;

    enum class Result { kAcquired, kAlreadyRunning, kFailed };
    // Takes the lock named name in folder (default: the runtime folder).
    Result Acquire(const std::string& name, const std::filesystem::path& folder = {});
    const std::filesystem::path& GetPath() const { return m_Path; }

    static std::filesystem::path RuntimeFolder();

  private:
    int m_nFd = -1;
    std::filesystem::path m_Path;
};
