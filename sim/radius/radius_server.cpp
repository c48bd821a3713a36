/*
 * Starts a local RADIUS server program in a private folder and keeps it running until the
 * RadiusServer is destroyed. The folder holds the user file, a server certificate, a clients file
 * with a random shared secret, and the configuration. Start tries up to three free loopback UDP
 * ports, since a port picked by FreeUdpPort may be taken before the server binds it. A reader
 * thread in Parts drains the server's output, marks it ready on a fixed marker, keeps the last
 * lines for error messages, and signals the condition variable Start waits on. Destruction stops
 * the process, joins the reader, then removes the folder.
 */
#include "sim/radius/radius_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "platform/hex_text.h"
#include "platform/trace.h"
#include "sim/radius/child_process.h"
#include "sim/radius/private_temp_folder.h"
#include "sim/radius/throwaway_server_key.h"

namespace {

// A line containing this text marks the server as ready.
constexpr char kReadyMarker[] = "AP-ENABLED";
// Only the last 8 output lines are kept, for the error message.
constexpr std::size_t kKeptLines = 8;
constexpr int kPortAttempts = 3;

// A UDP port on the loopback address that is free now (the kernel picks it).
std::uint16_t FreeUdpPort() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    // sin_port stays 0 from the value initialization, so bind lets the kernel pick a port, which
    // getsockname reads back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    std::uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    // 0 means no port could be had; the socket is closed, so the port is free again but not
    // reserved.
    return port;
}

std::string RandomSecret() {
    char bytes[16] = {};
    std::size_t filled = 0;
    // getrandom may return fewer bytes than asked, so each call continues where the last stopped.
    while (filled < sizeof bytes) {
        const ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got <= 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    // The 16 bytes go into the clients file as lowercase hex text.
    return HexText(std::string_view(bytes, sizeof bytes), HexCase::kLower);
}

bool Has(const RadiusUser& user, EapPeerMethod method) {
    for (const EapPeerMethod m : user.methods) {
        if (m == method)
            return true;
    }
    return false;
}

bool AnyUserHas(const std::vector<RadiusUser>& users, EapPeerMethod method) {
    for (const RadiusUser& user : users) {
        if (Has(user, method))
            return true;
    }
    return false;
}

// Files are named relative to the folder, since the server runs there; the client CA line is added
// only when a client CA was given.
std::string Configuration(const RadiusServerSetup& setup, std::uint16_t port) {
    std::string config =
        "driver=none\n"
        "logger_stdout=-1\n"
        "logger_stdout_level=2\n"
        "eap_server=1\n"
        "eap_user_file=users\n"
        "radius_server_clients=clients\n"
        "radius_server_ipv6=0\n";
    config += "radius_server_auth_port=" + std::to_string(port) + "\n";
    // The server certificate is always server.p12 with an empty password, whether copied or made
    // here.
    config += "private_key=server.p12\nprivate_key_passwd=\n";
    if (!setup.clientCa.empty())
        config += "ca_cert=client_ca\n";
    return config;
}

}  // namespace

// State shared by Start, the reader thread and RadiusServer; ready, ended and lastLines are read
// and written only under mutex.
struct RadiusServer::Parts {
    std::unique_ptr<PrivateTempFolder> folder;
    std::unique_ptr<ChildProcess> process;
    std::thread reader;
    std::mutex mutex;
    std::condition_variable changed;
    bool ready = false;
    bool ended = false;
    std::deque<std::string> lastLines;  // for the error message of a server that did not start

    // Reads the server's output until it closes, so the server never blocks on a full pipe.
    void Read() {
        std::string line;
        const auto forever = std::chrono::steady_clock::time_point::max();
        // There is no deadline: the loop ends only when the child's output closes, as it does once
        // Stop terminates the child.
        while (process->ReadLine(forever, &line) == ChildProcess::ReadResult::kLine) {
            std::lock_guard lock(mutex);
            if (line.find(kReadyMarker) != std::string::npos)
                ready = true;
            lastLines.push_back(line);
            if (lastLines.size() > kKeptLines)
                lastLines.pop_front();
            changed.notify_all();
        }
        // ended is set and announced under the lock, so a waiting Start, or Running, sees that the
        // server's output has ended.
        std::lock_guard lock(mutex);
        ended = true;
        changed.notify_all();
    }

    // Terminate comes before join, because the reader returns only once the output closes; the
    // process is released only after the reader is done with it.
    void Stop() {
        if (process)
            process->Terminate(1000);
        if (reader.joinable())
            reader.join();
        process.reset();
    }

    // The kept lines joined by " | ": lines a and b give "a | b".
    std::string Tail() {
        std::lock_guard lock(mutex);
        std::string text;
        for (const std::string& line : lastLines) {
            if (!text.empty())
                text += " | ";
            text += line;
        }
        return text;
    }
};

// Empty when the identity can stand unescaped between the user file's double quotes; otherwise
// what is wrong with it.
std::string RadiusServer::IdentityProblem(const std::string& identity) {
    if (identity.empty())
        return "empty";
    for (const char c : identity) {
        if (c == '"')
            return "holds a double quote";
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return "holds a control character";
    }
    return {};
}

// A user bob with MD5 and PEAP and password pw gives the line "bob" MD5,PEAP followed by pw in
// hex. Next comes the line * PEAP, then "bob" MSCHAPV2 followed by pw in hex and [2].
std::string RadiusServer::UserFile(const std::vector<RadiusUser>& users) {
    // Phase 1 (the identity in the clear): each user with the methods it may start; passwords in
    // hex, so any byte may be in them. Then any outer identity may open a tunnel, and phase 2
    // (marked [2]) holds the names and passwords checked inside it.
    std::string file;
    for (const RadiusUser& user : users) {
        std::string methods;
        const auto add = [&](EapPeerMethod method, std::string_view name) {
            if (!Has(user, method))
                return;
            if (!methods.empty())
                methods += ',';
            methods += name;
        };
        // Methods are listed in this fixed order, whatever order user.methods has.
        add(EapPeerMethod::kMd5, "MD5");
        add(EapPeerMethod::kTls, "TLS");
        add(EapPeerMethod::kPeap, "PEAP");
        add(EapPeerMethod::kTtls, "TTLS");
        // A user with no method gets no line in either phase.
        if (methods.empty())
            continue;
        file += "\"" + user.identity + "\" " + methods;
        // Only MD5 needs the password in phase 1; tunnel users' passwords appear only in phase 2.
        if (Has(user, EapPeerMethod::kMd5))
            file += " " + HexText(user.password, HexCase::kLower);
        file += "\n";
    }
    std::string tunnels;
    // The wildcard line is written once, listing the tunnel methods that any user has.
    if (AnyUserHas(users, EapPeerMethod::kPeap))
        tunnels = "PEAP";
    if (AnyUserHas(users, EapPeerMethod::kTtls))
        tunnels += tunnels.empty() ? "TTLS" : ",TTLS";
    if (!tunnels.empty())
        file += "* " + tunnels + "\n";
    for (const RadiusUser& user : users) {
        std::string inner;
        if (Has(user, EapPeerMethod::kPeap))
            inner = "MSCHAPV2";
        if (Has(user, EapPeerMethod::kTtls))
            inner += inner.empty() ? "TTLS-MSCHAPV2" : ",TTLS-MSCHAPV2";
        if (!inner.empty())
            file += "\"" + user.identity + "\" " + inner + " " +
                    HexText(user.password, HexCase::kLower) + " [2]\n";
    }
    return file;
}

RadiusServer::RadiusServer(std::unique_ptr<Parts> parts) : m_parts(std::move(parts)) {}

// The process is stopped before the folder it runs in is removed.
RadiusServer::~RadiusServer() {
    m_parts->Stop();
    m_parts->folder.reset();
}

const std::filesystem::path& RadiusServer::folder() const {
    return m_parts->folder->path();
}

int RadiusServer::pid() const {
    // 0 once the process has been released, or if it never was set.
    return m_parts->process ? m_parts->process->pid() : 0;
}

bool RadiusServer::Running() {
    std::lock_guard lock(m_parts->mutex);
    return !m_parts->ended;
}

std::unique_ptr<RadiusServer> RadiusServer::Start(const RadiusServerSetup& setup,
                                                  std::string* error,
                                                  const RadiusServerOptions& options) {
    // fail sets *error, traces it and returns null; on each early return the local folder is
    // removed by its destructor.
    const auto fail = [error](const std::string& why) {
        *error = "the RADIUS server did not start: " + why;
        Trace("%s\n", error->c_str());
        return nullptr;
    };
    // Identities are checked before any folder is made, since the user file puts them between
    // quotes unescaped.
    for (const RadiusUser& user : setup.users) {
        if (const std::string problem = IdentityProblem(user.identity); !problem.empty())
            return fail("user identity \"" + user.identity + "\" " + problem);
    }
    std::string why;
    auto folder = PrivateTempFolder::Create("netpanel-radius", &why);
    if (!folder)
        return fail(why);
    if (!folder->Write("users", UserFile(setup.users), &why))
        return fail(why);
    // A given server PKCS#12 is copied; otherwise a throwaway one for the name radius.invalid is
    // made.
    if (!setup.serverPkcs12.empty()) {
        if (!folder->Copy(setup.serverPkcs12, "server.p12", &why))
            return fail(why);
    } else {
        const std::string made = MakeThrowawayServerPkcs12("radius.invalid");
        if (made.empty())
            return fail("cannot make a server certificate");
        if (!folder->Write("server.p12", made, &why))
            return fail(why);
    }
    if (!setup.clientCa.empty() && !folder->Copy(setup.clientCa, "client_ca", &why))
        return fail(why);
    RadiusEndpoint endpoint;
    endpoint.secret = RandomSecret();
    if (!folder->Write("clients", "127.0.0.1/32 " + endpoint.secret + "\n", &why))
        return fail(why);

    // The port is free when picked but may be taken before the server binds it: then the server
    // exits at once and another port is tried.
    for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
        endpoint.port = FreeUdpPort();
        if (endpoint.port == 0)
            return fail("no free UDP port on 127.0.0.1");
        // The configuration is rewritten on each attempt with the new port.
        if (!folder->Write("hostapd.conf", Configuration(setup, endpoint.port), &why))
            return fail(why);
        auto parts = std::make_unique<Parts>();
        parts->process =
            ChildProcess::Spawn({options.program, "hostapd.conf"}, &why, folder->path());
        if (!parts->process)
            return fail(why);
        // The thread gets a raw pointer; Stop's join, on every path, ends the thread before Parts
        // is destroyed.
        Parts* raw = parts.get();
        parts->reader = std::thread([raw] { raw->Read(); });
        bool ready = false;
        bool ended = false;
        {
            std::unique_lock lock(parts->mutex);
            // Waits up to startTimeoutMs for the marker or the end of output, whichever comes
            // first.
            parts->changed.wait_for(lock, std::chrono::milliseconds(options.startTimeoutMs),
                                    [&] { return parts->ready || parts->ended; });
            ready = parts->ready;
            ended = parts->ended;
        }
        // Both flags are copied under the lock; a server that printed the marker but has already
        // ended counts as failed.
        if (ready && !ended) {
            // The folder moves into Parts only on success, so it lives exactly as long as the
            // server.
            parts->folder = std::move(folder);
            auto server = std::make_unique<RadiusServer>(std::move(parts));
            server->m_endpoint = endpoint;
            Trace("RADIUS server ready on 127.0.0.1:%u\n", static_cast<unsigned>(endpoint.port));
            return server;
        }
        const std::string tail = parts->Tail();
        parts->Stop();
        // Still running without the marker means a timeout, and no other port is tried.
        if (!ended) {
            return fail(options.program + " was not ready within " +
                        std::to_string(options.startTimeoutMs) + " ms");
        }
        // An exit whose kept lines mention radius_server_init or bind is taken for a port already
        // in use and retried on a new port; any other exit, or the third such, fails with the
        // output.
        const bool portTaken = tail.find("radius_server_init") != std::string::npos ||
                               tail.find("bind") != std::string::npos;
        if (!portTaken || attempt + 1 == kPortAttempts)
            return fail(options.program + " exited: " + (tail.empty() ? "no output" : tail));
    }
    return fail("no port could be bound");
}
