// A program run without a shell: posix_spawnp with an argument vector, standard input from
// /dev/null, standard output and error into one pipe that the owner reads line by line under a
// deadline. The destructor ends the program (SIGTERM, then SIGKILL) and reaps it, so no child
// outlives its owner.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ChildProcess {
  public:
    using Deadline = std::chrono::steady_clock::time_point;

    // Starts argv[0] (a name is searched as FindProgram does) with the arguments, in workingFolder
    // when one is given. Null with *error set when it cannot be started (no such program, no pipe).
    static std::unique_ptr<ChildProcess> Spawn(const std::vector<std::string>& argv,
                                               std::string* error,
                                               const std::filesystem::path& workingFolder = {});
    ~ChildProcess();

    // The executable file of a program name: a name with a slash as it is, else the first match
    // on PATH, then in the system folders a user's PATH often leaves out (/usr/local/sbin,
    // /usr/sbin, /sbin: servers such as hostapd live there). None when there is no such file.
    static std::optional<std::filesystem::path> FindProgram(const std::string& name);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    enum class ReadResult { kLine, kEnd, kTimeout };
    // The next line of output without its newline. A line longer than maxLineBytes is cut to that
    // length (the rest of it is skipped), so a runaway line cannot grow memory. kEnd when the
    // program closed its output, kTimeout when the deadline passed first.
    ReadResult ReadLine(Deadline deadline, std::string* line, std::size_t maxLineBytes = 4096);

    // Ends the program: SIGTERM, up to graceMs for it to exit, then SIGKILL. Returns its exit
    // status as waitpid gives it. Idempotent.
    int Terminate(int graceMs = 1000);
    // Waits for the program to exit on its own until the deadline; its status, none on timeout.
    std::optional<int> WaitExit(Deadline deadline);

    pid_t pid() const { return m_pid; }

    struct Started {  // only Spawn makes one
        pid_t pid;
        int outputFd;
        int exitFd;  // readable once the child has exited (a pidfd), -1 when the kernel has none
    };
    explicit ChildProcess(const Started& started)
        : m_pid(started.pid), m_output(started.outputFd), m_exitFd(started.exitFd) {}

  private:
    bool Reaped(int* status, int flags);

    pid_t m_pid;
    int m_output;
    int m_exitFd;
    bool m_exited = false;
    int m_status = 0;
    std::string m_pending;    // bytes read past the last line returned
    bool m_skipping = false;  // inside an overlong line, dropping bytes up to its newline
    bool m_eof = false;
};
