/*
 * Helpers for Unix stream sockets. UniqueFd closes its descriptor on destruction or Reset, and
 * ConnectUnixSocket returns one connected to a path. SendAll and ReceiveExactly move a whole
 * buffer with non-blocking calls, polling with the timeout whenever the socket would block; EINTR
 * is retried throughout.
 */
#include "platform/unix_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    // The self check keeps a self-move from closing the descriptor it would then keep.
    if (this != &other)
        Reset(other.Release());
    return *this;
}

int UniqueFd::Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void UniqueFd::Reset(int fd) {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
}

bool IsUsableSocketPath(const std::string& path) {
    // The length must stay below sun_path's size so the zeroed address keeps a terminating NUL; an
    // embedded NUL would cut the path short.
    return !path.empty() && path.size() < sizeof(sockaddr_un::sun_path) &&
           path.find('\0') == std::string::npos;
}

UniqueFd ConnectUnixSocket(const std::string& path) {
    if (!IsUsableSocketPath(path))
        return {};
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.Valid())
        return {};
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    int rc;
    do {
        rc = ::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
        return {};
    return fd;
}

namespace {

// True once the events are ready; false on timeout or on a poll error. An interrupted poll
// restarts with the full timeout.
bool WaitFor(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    for (;;) {
        const int rc = ::poll(&p, 1, timeoutMs);
        if (rc > 0)
            return true;
        if (rc == 0)
            return false;
        if (errno != EINTR)
            return false;
    }
}

}  // namespace

// timeoutMs bounds each wait, not the whole transfer, so a peer that takes a few bytes per wait
// can stretch the call well past it. MSG_NOSIGNAL turns a closed peer into a false return instead
// of SIGPIPE.
bool SendAll(int fd, const std::uint8_t* data, std::size_t size, int timeoutMs) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitFor(fd, POLLOUT, timeoutMs))
                return false;
            continue;
        }
        // A zero-byte send or any other error ends with false, and the bytes already sent are not
        // reported.
        return false;
    }
    return true;
}

bool ReceiveExactly(int fd, std::uint8_t* data, std::size_t size, int timeoutMs) {
    while (size > 0) {
        const ssize_t n = ::recv(fd, data, size, MSG_DONTWAIT);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        // The peer closed the connection before size bytes arrived; whatever was read stays in
        // data.
        if (n == 0)
            return false;  // peer closed
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!WaitFor(fd, POLLIN, timeoutMs))
                return false;
            continue;
        }
        return false;
    }
    return true;
}
