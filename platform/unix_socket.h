// Small blocking helpers over Unix stream sockets, used by the request library's socket transport
// and by the simulator's server. Every wait is bounded by a timeout; no call raises SIGPIPE.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Owns one file descriptor.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { Reset(); }

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    int Release();
    void Reset(int fd = -1);

  private:
    int fd_ = -1;
};

// Connects to the socket at path. Invalid on failure.
UniqueFd ConnectUnixSocket(const std::string& path);

// True when path fits a Unix socket address.
bool IsUsableSocketPath(const std::string& path);

// Writes all bytes, waiting at most timeoutMs for the peer to take each part.
bool SendAll(int fd, const std::uint8_t* data, std::size_t size, int timeoutMs);

// Reads exactly size bytes, waiting at most timeoutMs for each part. False on EOF, error or
// timeout.
bool ReceiveExactly(int fd, std::uint8_t* data, std::size_t size, int timeoutMs);
