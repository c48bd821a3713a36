/*
 * Runs a program with a pipe for its output and waits on it or stops it. Spawn finds the program
 * with FindProgram, creates the pipe, starts the child with standard input from /dev/null and
 * standard output and error both written to the pipe, and keeps only the read end. ReadLine splits
 * the pipe's bytes into lines through the m_pending buffer and the m_skipping flag. WaitExit,
 * Terminate and the destructor all reap through Reaped, which stores the status after the first
 * successful wait so the pid is waited for only once.
 */
#include "sim/radius/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace {

// Past deadlines give 0, which makes poll return at once; the cap of 60000 keeps the count within
// the int that poll takes.
int MillisecondsUntil(ChildProcess::Deadline deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
        return 0;
    return left.count() > 60000 ? 60000 : static_cast<int>(left.count());
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::Spawn(const std::vector<std::string>& argv,
                                                  std::string* error,
                                                  const std::filesystem::path& workingFolder) {
    if (argv.empty()) {
        *error = "no program to run";
        return nullptr;
    }
    const auto program = FindProgram(argv[0]);
    if (!program) {
        *error = "cannot run " + argv[0] + ": not found";
        return nullptr;
    }
    int pipeFds[2];
    // Both ends are close-on-exec, so the child keeps only the descriptors that dup2 copies onto 1
    // and 2.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        *error = std::string("cannot create a pipe: ") + std::strerror(errno);
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    if (!workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // posix_spawn takes non-const char pointers; they point into argv's strings, which outlive the
    // call.
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int failed =
        ::posix_spawn(&pid, program->c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (failed != 0) {
        ::close(pipeFds[0]);
        *error = "cannot run " + argv[0] + ": " + std::strerror(failed);
        return nullptr;
    }
    // -1 when pidfd_open fails; WaitExit then checks again every 2 ms instead of waiting on the
    // descriptor.
    const int exitFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    return std::make_unique<ChildProcess>(Started{pid, pipeFds[0], exitFd});
}

std::optional<std::filesystem::path> ChildProcess::FindProgram(const std::string& name) {
    if (name.empty())
        return std::nullopt;
    const auto executable = [](const std::filesystem::path& file) {
        return ::access(file.c_str(), X_OK) == 0 && !std::filesystem::is_directory(file);
    };
    if (name.find('/') != std::string::npos) {
        if (executable(name))
            return std::filesystem::path(name);
        return std::nullopt;
    }
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    folders += ":/usr/local/sbin:/usr/sbin:/sbin";
    std::size_t start = 0;
    // Using <= lets the loop reach a final empty segment; empty segments are skipped, so "a::b"
    // tries only a and b.
    while (start <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string folder = folders.substr(start, end - start);
        if (!folder.empty() && executable(std::filesystem::path(folder) / name))
            return std::filesystem::path(folder) / name;
        start = end + 1;
    }
    return std::nullopt;
}

// Terminate returns at once when the child has already been reaped, so this only waits for a child
// that is still running.
ChildProcess::~ChildProcess() {
    Terminate(500);
    ::close(m_output);
    if (m_exitFd >= 0)
        ::close(m_exitFd);
}

ChildProcess::ReadResult ChildProcess::ReadLine(Deadline deadline, std::string* line,
                                                std::size_t maxLineBytes) {
    for (;;) {
        // Serve a complete line already read, dropping the tail of an overlong one.
        const std::size_t newline = m_pending.find('\n');
        if (newline != std::string::npos) {
            const bool skipped = m_skipping;
            m_skipping = false;
            if (!skipped) {
                // A newline at or beyond maxLineBytes still ends the line, but only the first
                // maxLineBytes bytes are returned.
                line->assign(m_pending, 0, newline < maxLineBytes ? newline : maxLineBytes);
                m_pending.erase(0, newline + 1);
                return ReadResult::kLine;
            }
            m_pending.erase(0, newline + 1);
            continue;
        }
        // With maxLineBytes 4096 and 5000 bytes but no newline, the first 4096 bytes are returned;
        // the remaining 904 bytes, and anything after them up to the next newline, are dropped.
        if (m_pending.size() >= maxLineBytes && !m_skipping) {
            line->assign(m_pending, 0, maxLineBytes);
            m_pending.clear();
            m_skipping = true;
            return ReadResult::kLine;
        }
        // While skipping, bytes with no newline are discarded at once, so the buffer never holds
        // more than one read's worth.
        if (m_skipping)
            m_pending.clear();
        if (m_eof) {
            // Text left without a newline at end of file is returned as a last line; the next call
            // returns kEnd.
            if (m_pending.empty() || m_skipping)
                return ReadResult::kEnd;
            line->swap(m_pending);
            m_pending.clear();
            return ReadResult::kLine;
        }
        pollfd watch{m_output, POLLIN, 0};
        const int ready = ::poll(&watch, 1, MillisecondsUntil(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return ReadResult::kTimeout;
        char buffer[4096];
        const ssize_t got = ::read(m_output, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // A zero-byte read and any read error other than EINTR both count as end of output.
        if (got <= 0)
            m_eof = true;
        else
            m_pending.append(buffer, static_cast<std::size_t>(got));
    }
}

bool ChildProcess::Reaped(int* status, int flags) {
    if (m_exited) {
        *status = m_status;
        return true;
    }
    pid_t done;
    do {
        done = ::waitpid(m_pid, &m_status, flags);
    } while (done < 0 && errno == EINTR);
    // ECHILD means the pid can no longer be waited for, so it is treated as exited.
    if (done == m_pid || (done < 0 && errno == ECHILD)) {
        m_exited = true;
        *status = m_status;
        return true;
    }
    return false;
}

std::optional<int> ChildProcess::WaitExit(Deadline deadline) {
    int status = 0;
    for (;;) {
        if (Reaped(&status, WNOHANG))
            return status;
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        // The poll result is not checked; the loop tests Reaped and the deadline again either way.
        if (m_exitFd >= 0) {
            // The pidfd turns readable when the child exits: no polling interval.
            pollfd watch{m_exitFd, POLLIN, 0};
            ::poll(&watch, 1, MillisecondsUntil(deadline));
        } else {
            // Without pidfds waitpid has no timeout; look again shortly.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
}

int ChildProcess::Terminate(int graceMs) {
    int status = 0;
    if (Reaped(&status, WNOHANG))
        return status;
    ::kill(m_pid, SIGTERM);
    if (auto exited =
            WaitExit(std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs)))
        return *exited;
    ::kill(m_pid, SIGKILL);
    // After SIGKILL the wait blocks with no WNOHANG, so the call returns only once the child has
    // been reaped.
    Reaped(&status, 0);
    return status;
}
