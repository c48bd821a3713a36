/*
 * Keeps one process-wide Library: the chosen transport (an endpoint it does not own, or a socket
 * client it owns) and a table from the handles given to callers to the device tokens of the
 * endpoint that opened them. The transport is picked lazily by Current, from NETPANEL_DRIVER, on
 * the first use after a reset. Each switch bumps a generation counter and each handle records the
 * generation it was opened under, so requests on handles of an earlier transport get
 * NDIS_STATUS_ADAPTER_REMOVED and closing them never reaches the new endpoint. Every entry point
 * holds the library mutex across its endpoint call.
 */
#include "platform/ndis_request.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/ndis_socket_client.h"

namespace {

struct OpenHandle {
    std::uint64_t transport;  // generation of the transport that opened it
    std::uint64_t device;
};

// Process-wide state of the library. One mutex covers the table and every call into the transport:
// requests on one adapter must never overlap, and the simulator behind either transport answers
// one request at a time anyway.
struct Library {
    std::mutex mutex;
    bool chosen = false;  // false: the environment decides on the next open
    NdisEndpoint* inProcess = nullptr;
    std::unique_ptr<NdisSocketClient> socket;
    // Bumped by Switch and compared with OpenHandle::transport to retire older handles.
    std::uint64_t generation = 1;
    std::map<HANDLE, OpenHandle> handles;
    // Handles count up from 1, so 0 stays the failure value and a closed handle's number is not
    // issued again.
    HANDLE nextHandle = 1;

    NdisEndpoint* Current() {
        // The environment is read once per reset; after that the choice stays until a setter or
        // W32N_ResetTransport runs.
        if (!chosen) {
            chosen = true;
            inProcess = nullptr;
            const std::string path = W32N_SocketPathFromEnvironment();
            socket = path.empty() ? nullptr : std::make_unique<NdisSocketClient>(path);
        }
        // Switch clears both transports and each setter fills at most one, so at most one of them
        // is ever set here.
        if (socket)
            return socket.get();
        return inProcess;
    }

    void Switch() {
        // Handle table entries are kept: they stay until closed, under the older generation.
        ++generation;
        socket.reset();
        inProcess = nullptr;
    }
};

Library& TheLibrary() {
    static Library library;
    return library;
}

}  // namespace

std::string W32N_SocketPathFromEnvironment() {
    const char* value = std::getenv("NETPANEL_DRIVER");
    if (value == nullptr)
        return {};
    constexpr std::string_view kPrefix = "unix:";
    const std::string_view text(value);
    // "unix:/tmp/sim.sock" gives "/tmp/sim.sock"; any other value gives an empty path, so Current
    // finds no transport and opens fail.
    if (!text.starts_with(kPrefix))
        return {};
    return std::string(text.substr(kPrefix.size()));
}

void W32N_SetInProcessEndpoint(NdisEndpoint* endpoint) {
    Library& lib = TheLibrary();
    std::lock_guard lock(lib.mutex);
    lib.Switch();
    lib.chosen = true;
    lib.inProcess = endpoint;
}

void W32N_UseSocketTransport(const std::string& socketPath) {
    Library& lib = TheLibrary();
    std::lock_guard lock(lib.mutex);
    lib.Switch();
    lib.chosen = true;
    lib.socket = std::make_unique<NdisSocketClient>(socketPath);
}

void W32N_ResetTransport() {
    Library& lib = TheLibrary();
    std::lock_guard lock(lib.mutex);
    lib.Switch();
    lib.chosen = false;
}

W32N_TransportChoice W32N_GetTransportChoice() {
    Library& lib = TheLibrary();
    std::lock_guard lock(lib.mutex);
    W32N_TransportChoice choice;
    choice.chosen = lib.chosen;
    choice.inProcess = lib.inProcess;
    if (lib.socket)
        choice.socketPath = lib.socket->SocketPath();
    return choice;
}

void W32N_SetTransportChoice(const W32N_TransportChoice& choice) {
    Library& lib = TheLibrary();
    std::lock_guard lock(lib.mutex);
    const std::string current = lib.socket ? lib.socket->SocketPath() : std::string();
    // An unchanged choice returns before Switch, so the generation, and with it every open handle,
    // stays valid.
    if (lib.chosen == choice.chosen && lib.inProcess == choice.inProcess &&
        current == choice.socketPath) {
        return;
    }
    lib.Switch();
    lib.chosen = choice.chosen;
    if (!choice.chosen)
        return;
    // An empty socket path means the in-process endpoint, which may be null.
    if (!choice.socketPath.empty())
        lib.socket = std::make_unique<NdisSocketClient>(choice.socketPath);
    else
        lib.inProcess = choice.inProcess;
}

bool W32N_CheckTransport(std::string* error) {
    Library& lib = TheLibrary();
    std::lock_guard lock(lib.mutex);
    // Current forces the lazy choice, so a check before any open probes the socket named by the
    // environment.
    lib.Current();
    // Without a socket client (in-process endpoint or no transport) the check reports true.
    if (!lib.socket || lib.socket->Probe())
        return true;
    *error = lib.socket->LastError();
    return false;
}

HANDLE W32N_OpenAdapterA(const char* deviceName) {
    if (deviceName == nullptr || *deviceName == '\0')
        return 0;
    Library& lib = TheLibrary();
    std::lock_guard lock(lib.mutex);
    NdisEndpoint* endpoint = lib.Current();
    if (endpoint == nullptr)
        return 0;
    const std::uint64_t device = endpoint->OpenDevice(deviceName);
    if (device == 0)
        return 0;
    const HANDLE handle = lib.nextHandle++;
    lib.handles[handle] = OpenHandle{lib.generation, device};
    return handle;
}

DWORD W32N_MakeNdisRequest(HANDLE adapter, W32N_REQUEST* request, W32N_OVERLAPPED* overlapped,
                           BOOL wait) {
    (void)overlapped;  // every request completes before the call returns
    (void)wait;
    if (request == nullptr)
        return NDIS_STATUS_INVALID_DATA;
    // The counts are cleared before any check, so every failure return leaves them zero.
    request->BytesWritten = 0;
    request->BytesNeeded = 0;
    if (request->RequestType != NdisRequestQueryInformation &&
        request->RequestType != NdisRequestSetInformation) {
        return NDIS_STATUS_NOT_SUPPORTED;
    }
    // A null buffer is accepted only with a zero length.
    if (request->InformationBuffer == nullptr && request->InformationBufferLength != 0) {
        return NDIS_STATUS_INVALID_DATA;
    }

    Library& lib = TheLibrary();
    std::lock_guard lock(lib.mutex);
    const auto it = lib.handles.find(adapter);
    if (it == lib.handles.end())
        return NDIS_STATUS_INVALID_DATA;
    NdisEndpoint* endpoint = lib.Current();
    // Stale generation or no transport at all: the adapter is reported removed, not invalid.
    if (it->second.transport != lib.generation || endpoint == nullptr) {
        return NDIS_STATUS_ADAPTER_REMOVED;
    }
    const NdisRequestResult result = endpoint->Request(
        it->second.device, request->RequestType == NdisRequestQueryInformation, request->Oid,
        static_cast<BYTE*>(request->InformationBuffer), request->InformationBufferLength);
    request->BytesWritten = result.bytesWritten;
    request->BytesNeeded = result.bytesNeeded;
    return result.status;
}

BOOL W32N_CloseAdapter(HANDLE adapter) {
    Library& lib = TheLibrary();
    std::lock_guard lock(lib.mutex);
    const auto it = lib.handles.find(adapter);
    if (it == lib.handles.end())
        return FALSE;
    // Copied before the erase, which invalidates it.
    const OpenHandle open = it->second;
    lib.handles.erase(it);
    NdisEndpoint* endpoint = lib.Current();
    // Retired handles are only dropped from the table; the current endpoint never sees their
    // device tokens.
    if (open.transport == lib.generation && endpoint != nullptr)
        endpoint->CloseDevice(open.device);
    return TRUE;
}
