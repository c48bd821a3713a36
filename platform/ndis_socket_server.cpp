/*
 * Serves the simulator's NDIS endpoint to the clients of a Unix socket on one background thread.
 * Start prepares the listening socket and a wake pipe and then launches Run, which polls the pipe,
 * the listener and every client. Received bytes are buffered and turned into replies by
 * ProcessInput; the replies are queued in the client's output and written out by Flush. Every
 * endpoint, action and authenticator call runs under machineMutex_, which is shared with the rest
 * of the simulator. An authenticator frame that is not answered at once becomes the client's
 * pending call, which ResumePending retries at the time the authenticator asks for, while that
 * client's later input waits.
 */
#include "platform/ndis_socket_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <limits>

#include "platform/clock.h"
#include "platform/ndis_socket_protocol.h"
#include "platform/trace.h"

using ndis_wire::Message;
using ndis_wire::MessageType;

namespace {

// One best-effort write for a connection that is about to be closed (its error reply).
void SendErrorAndForget(int fd, std::uint32_t id, const char* text) {
    // MSG_DONTWAIT makes a full socket buffer drop the reply instead of blocking the server
    // thread, and MSG_NOSIGNAL stops a closed peer from raising SIGPIPE.
    Message m;
    m.type = MessageType::kErrorReply;
    m.id = id;
    m.text = text;
    const auto frame = ndis_wire::Encode(m);
    if (!frame.empty())
        (void)::send(fd, frame.data(), frame.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

// An encoding failure appends nothing. Callers detect this by comparing the output size before and
// after the call and then drop the client.
void Queue(std::vector<std::uint8_t>& output, const Message& reply) {
    const auto bytes = ndis_wire::Encode(reply);
    output.insert(output.end(), bytes.begin(), bytes.end());
}

}  // namespace

// authenticator may be null; ProcessInput then answers each authenticator message with an empty
// frame.
NdisSocketServer::NdisSocketServer(NdisEndpoint& endpoint, std::mutex& machineMutex,
                                   NdisActionHandler onAction, AuthenticatorEndpoint* authenticator)
    : endpoint_(endpoint),
      machineMutex_(machineMutex),
      onAction_(std::move(onAction)),
      authenticator_(authenticator) {}

NdisSocketServer::~NdisSocketServer() {
    Stop();
}

bool NdisSocketServer::Start(const std::string& path, std::string* error) {
    // Every failure resets the listening socket, so a failed Start leaves no socket open.
    auto fail = [&](std::string text) {
        if (error)
            *error = std::move(text);
        listen_.Reset();
        return false;
    };
    if (thread_.joinable())
        return fail("already serving " + path_);
    if (!IsUsableSocketPath(path))
        return fail("unusable socket path: " + path);

    struct stat st {};
    // lstat does not follow a symlink at the path. If an existing socket accepts a connection, a
    // live server owns it. If it refuses, the socket is stale and is unlinked so bind can reuse
    // the path.
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode))
            return fail(path + " exists and is not a socket");
        if (ConnectUnixSocket(path).Valid())
            return fail("a simulator already serves " + path);
        ::unlink(path.c_str());  // left behind by a server that died
    }

    listen_.Reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listen_.Valid())
        return fail(std::string("socket: ") + std::strerror(errno));
    // The socket file takes the socket's mode at bind: restrict it before the file appears, so it
    // is never reachable by others, and again after in case the system ignored the first.
    ::fchmod(listen_.Get(), 0600);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // address was zero-initialised, so every byte after the copied path is zero.
    std::memcpy(address.sun_path, path.data(), path.size());
    if (::bind(listen_.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        return fail("bind " + path + ": " + std::strerror(errno));
    }
    ::chmod(path.c_str(), 0600);
    // The inode and device of the file just bound are recorded, so Stop can later tell whether the
    // file at the path is still this server's.
    if (::listen(listen_.Get(), 16) != 0 || ::lstat(path.c_str(), &st) != 0) {
        ::unlink(path.c_str());
        return fail("listen " + path + ": " + std::strerror(errno));
    }
    socketInode_ = st.st_ino;
    socketDevice_ = st.st_dev;

    int pipeFds[2];
    // Run polls the read end of this pipe, and Stop writes a byte to the write end to end the
    // loop.
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        ::unlink(path.c_str());
        return fail(std::string("pipe: ") + std::strerror(errno));
    }
    wakeRead_.Reset(pipeFds[0]);
    wakeWrite_.Reset(pipeFds[1]);
    path_ = path;
    // The thread starts last, after every member that Run reads has been set.
    thread_ = std::thread([this] { Run(); });
    return true;
}

void NdisSocketServer::Stop() {
    if (!thread_.joinable())
        return;
    const char byte = 1;
    // The write is retried on EINTR so the wake byte is not lost and join below cannot wait
    // forever.
    while (::write(wakeWrite_.Get(), &byte, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
    // After the join the server thread no longer touches clients_, so clients are dropped here on
    // the caller's thread. Every device each client still holds gets closed.
    for (auto& client : clients_)
        DropClient(client);
    clients_.clear();
    listen_.Reset();
    wakeRead_.Reset();
    wakeWrite_.Reset();
    // Remove the socket file only if it is still ours (a later server may have replaced it).
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0 && st.st_ino == socketInode_ &&
        st.st_dev == socketDevice_) {
        ::unlink(path_.c_str());
    }
}

// The mutex is taken only when there are devices to close. Resetting the fd marks the client as
// gone; Run erases such clients only after its loop, so calling this mid-iteration keeps the
// indexes valid.
void NdisSocketServer::DropClient(Client& client) {
    if (!client.devices.empty()) {
        std::lock_guard lock(machineMutex_);
        for (auto device : client.devices)
            endpoint_.CloseDevice(device);
    }
    client.devices.clear();
    client.fd.Reset();
}

// Writes as much as the socket accepts without blocking. A would-block stops the loop and keeps
// the rest queued. A send error or a zero-byte send returns false, which drops the client.
bool NdisSocketServer::Flush(Client& client) {
    while (client.Pending() != 0) {
        const ssize_t n = ::send(client.fd.Get(), client.output.data() + client.outputSent,
                                 client.Pending(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            client.outputSent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            return false;
        }
    }
    if (client.Pending() == 0) {
        client.output.clear();
        client.outputSent = 0;
    } else if (client.outputSent > kMaxPendingOutput) {
        // Keep the queue from growing by what was already written.
        client.output.erase(client.output.begin(),
                            client.output.begin() + static_cast<std::ptrdiff_t>(client.outputSent));
        client.outputSent = 0;
    }
    return true;
}

void NdisSocketServer::Run() {
    // fds[0] is the wake pipe, fds[1] the listener and fds[i + 2] client i. This mapping holds
    // because clients_ is changed only after the client loop.
    std::vector<pollfd> fds;
    for (;;) {
        fds.clear();
        fds.push_back({wakeRead_.Get(), POLLIN, 0});
        fds.push_back({listen_.Get(), POLLIN, 0});
        for (auto& client : clients_) {
            short events = 0;
            // A client that does not take its replies is not read from: it waits on its own
            // socket buffer, while everyone else is served. Nor is one whose call waits.
            if (client.Pending() < kMaxPendingOutput && !client.pending)
                events |= POLLIN;
            if (client.Pending() != 0)
                events |= POLLOUT;
            fds.push_back({client.fd.Get(), events, 0});
        }
        // Blocks indefinitely unless a pending call is due to be retried; see PollTimeoutMs.
        if (::poll(fds.data(), fds.size(), PollTimeoutMs()) < 0) {
            if (errno == EINTR)
                continue;
            Trace("wlansim: poll failed: %s", std::strerror(errno));
            return;
        }
        // Any event on the wake pipe ends the thread; Stop does the remaining cleanup.
        if (fds[0].revents != 0)
            return;

        const std::uint64_t now = CurrentClock().NowMs();
        for (std::size_t i = 0; i < clients_.size(); ++i) {
            const short events = fds[i + 2].revents;
            Client& client = clients_[i];
            bool keep = true;
            // A due call is resumed even when the socket has no events. Once it is answered,
            // frames that arrived in the meantime are processed and the replies are sent.
            if (client.pending && client.pending->retryAtMs <= now)
                keep = ResumePending(client) && ProcessInput(client) && Flush(client);
            if (events == 0 || !keep) {
                if (!keep)
                    DropClient(client);
                continue;
            }
            if (events & POLLOUT) {
                // Taking replies may let frames that were held back be answered.
                keep = Flush(client) && ProcessInput(client) && Flush(client);
            }
            // POLLHUP and POLLERR also lead to a recv, whose 0 or error result then drops the
            // client.
            if (keep && (events & (POLLIN | POLLHUP | POLLERR)) &&
                client.Pending() < kMaxPendingOutput) {
                // At most 16 KiB is read per round; poll reports the rest again in the next round.
                std::array<std::uint8_t, 16384> chunk;
                const ssize_t n = ::recv(client.fd.Get(), chunk.data(), chunk.size(), MSG_DONTWAIT);
                if (n > 0) {
                    client.input.insert(client.input.end(), chunk.begin(), chunk.begin() + n);
                    keep = ProcessInput(client) && Flush(client);
                } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                    keep = false;
                }
            }
            if (!keep)
                DropClient(client);
        }
        // Removes the clients whose fd was reset by DropClient during the loop.
        std::erase_if(clients_, [](const Client& c) { return !c.fd.Valid(); });

        if (fds[1].revents & POLLIN) {
            // One connection is accepted per round, and poll reports the next one. A connection
            // over kMaxClients gets an error reply and is not kept.
            UniqueFd fd(::accept4(listen_.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            if (fd.Valid()) {
                if (clients_.size() >= kMaxClients) {
                    SendErrorAndForget(fd.Get(), 0, "too many clients");
                } else {
                    clients_.push_back(Client{std::move(fd), {}, {}, 0, {}, std::nullopt});
                }
            }
        }
    }
}

// Example: the nearest retry at 1500 ms with now at 1200 ms gives 300. An overdue retry gives 0.
// The 60000 ms cap keeps the int cast from overflowing.
int NdisSocketServer::PollTimeoutMs() const {
    std::optional<std::uint64_t> nearest;
    for (const Client& client : clients_) {
        if (client.pending && (!nearest || client.pending->retryAtMs < *nearest))
            nearest = client.pending->retryAtMs;
    }
    if (!nearest)
        return -1;
    const std::uint64_t now = CurrentClock().NowMs();
    return *nearest <= now ? 0 : static_cast<int>(std::min<std::uint64_t>(*nearest - now, 60000));
}

bool NdisSocketServer::ResumePending(Client& client) {
    PendingCall& call = *client.pending;
    const std::uint64_t now = CurrentClock().NowMs();
    // Milliseconds since the call arrived, clamped to the uint32 range Step takes. Example:
    // started at 1000, now 1250, gives 250.
    const auto elapsed = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(now - call.startMs, std::numeric_limits<std::uint32_t>::max()));
    AuthenticatorStep step;
    {
        std::lock_guard lock(machineMutex_);
        step = authenticator_->Step(call.frame, elapsed);
    }
    // No reply yet, so the call is rescheduled: a retryInMs of 100 at now 1250 sets retryAtMs to
    // 1350. An empty reply with no retry is sent as an empty frame.
    if (step.reply.empty() && step.retryInMs != 0) {
        call.retryAtMs = now + step.retryInMs;
        return true;
    }
    Message reply;
    reply.version = call.version;
    reply.id = call.id;
    reply.type = MessageType::kAuthenticatorReply;
    reply.data = std::move(step.reply);
    // Cleared before queueing, so ProcessInput may read this client's next frames.
    client.pending.reset();
    const std::size_t before = client.output.size();
    Queue(client.output, reply);
    // false when the reply failed to encode, which makes the caller drop the client.
    return client.output.size() != before;
}

// Answers whole frames from the front of input until one is incomplete, a call becomes pending,
// the output reaches kMaxPendingOutput or a reply fails to encode. Consumed bytes are erased once
// at the end. Returns false when the client must be dropped.
bool NdisSocketServer::ProcessInput(Client& client) {
    std::size_t used = 0;
    bool keep = true;
    while (keep && !client.pending && client.Pending() < kMaxPendingOutput) {
        const auto frame =
            ndis_wire::NextFrame(std::span<const std::uint8_t>(client.input).subspan(used));
        if (frame.status == ndis_wire::FrameResult::kNeedMore)
            break;
        const auto& message = frame.message;
        // A malformed frame, or a reply type sent by a client, ends the connection. message is
        // empty when the frame is malformed, so the error reply then carries id 0.
        if (frame.status == ndis_wire::FrameResult::kMalformed ||
            !ndis_wire::IsClientMessage(message->type)) {
            // Replies already queued go first, so the client sees every answer it was owed.
            if (Flush(client) && client.Pending() == 0)
                SendErrorAndForget(client.fd.Get(), message ? message->id : 0, "malformed message");
            return false;
        }
        used += frame.size;

        Message reply;
        reply.version = message->version;
        reply.id = message->id;
        switch (message->type) {
            case MessageType::kOpen: {
                reply.type = MessageType::kOpenReply;
                std::lock_guard lock(machineMutex_);
                // OpenDevice returns 0 for an absent device. Only nonzero devices are recorded, so
                // DropClient closes exactly the devices this client opened.
                reply.device = endpoint_.OpenDevice(message->text);
                if (reply.device != 0)
                    client.devices.insert(reply.device);
                break;
            }
            case MessageType::kClose: {
                reply.type = MessageType::kCloseReply;
                // Only devices this client opened are closed; any other device number just gets
                // the empty close reply.
                if (client.devices.erase(message->device) != 0) {
                    std::lock_guard lock(machineMutex_);
                    endpoint_.CloseDevice(message->device);
                }
                break;
            }
            case MessageType::kRequest: {
                reply.type = MessageType::kRequestReply;
                // A device this client did not open is answered without ever reaching the
                // endpoint.
                if (!client.devices.contains(message->device)) {
                    reply.status = NDIS_STATUS_ADAPTER_REMOVED;
                    break;
                }
                // A copy of the sent bytes serves as the caller's buffer, and an empty one is
                // passed as nullptr. Only a query sends the buffer back.
                std::vector<std::uint8_t> buffer = message->data;
                NdisRequestResult result;
                {
                    std::lock_guard lock(machineMutex_);
                    result = endpoint_.Request(message->device, message->query, message->oid,
                                               buffer.empty() ? nullptr : buffer.data(),
                                               message->bufferLength);
                }
                reply.status = result.status;
                reply.written = result.bytesWritten;
                reply.needed = result.bytesNeeded;
                if (message->query)
                    reply.data = std::move(buffer);
                break;
            }
            case MessageType::kAction: {
                reply.type = MessageType::kActionReply;
                if (!onAction_) {
                    reply.text = "this simulator takes no actions";
                    break;
                }
                // The lock is inside the try, so the mutex is already released when the catch
                // runs.
                try {
                    std::lock_guard lock(machineMutex_);
                    const NdisActionResult result = onAction_(message->text);
                    reply.ok = result.ok;
                    reply.text = result.message;
                } catch (const std::exception& e) {
                    reply.ok = false;
                    reply.text = e.what();
                }
                // Truncated so Encode does not refuse an overlong message, which would drop the
                // client.
                if (reply.text.size() > ndis_wire::kMaxText)
                    reply.text.resize(ndis_wire::kMaxText);
                break;
            }
            case MessageType::kAuthenticator: {
                reply.type = MessageType::kAuthenticatorReply;
                if (authenticator_ == nullptr)
                    break;  // an empty frame back: no authenticator here
                // retryAtMs starts at 0, and ResumePending steps the call right away. continue
                // skips the Queue below because ResumePending queues its own reply, and the loop
                // stops while the call is still pending.
                client.pending = PendingCall{message->id, message->version, message->data,
                                             CurrentClock().NowMs(), 0};
                keep = ResumePending(client);
                continue;
            }
            default:
                break;
        }
        const std::size_t before = client.output.size();
        Queue(client.output, reply);
        // An encoding failure leaves the output unchanged and ends the connection.
        keep = client.output.size() != before;
    }
    // A partial frame stays at the front of input for the next recv to complete.
    client.input.erase(client.input.begin(), client.input.begin() + used);
    return keep;
}
