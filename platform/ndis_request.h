// The NDIS request library: open a wireless adapter's device by name, pass it query and set
// requests of one OID, close it. Requests reach the driver through one of two transports: an
// endpoint in this process (the embedded simulator), or a Unix socket to a running `wlansim serve`.
//
// Choosing the transport (the most recent call wins):
//   W32N_SetInProcessEndpoint(&machine)   requests go to that endpoint, in this process;
//   W32N_UseSocketTransport("/path")      requests go to the simulator serving that socket.
// When neither was called, NETPANEL_DRIVER=unix:PATH selects the socket; otherwise every open
// fails. Switching transports retires the handles opened through the previous one: their requests
// fail and closing them is harmless.
#pragma once

#include <cstddef>
#include <string>

#include "platform/auto_reset_event.h"
#include "platform/ndis_endpoint.h"
#include "platform/win_types.h"

inline constexpr DWORD NdisRequestQueryInformation = 0;
inline constexpr DWORD NdisRequestSetInformation = 1;

// The request record handed to W32N_MakeNdisRequest. Field order is the platform's: an untouched
// word, a reserved area, then the NDIS request proper (type, OID, buffer pointer, buffer length,
// bytes written or read, bytes needed), then an area the library owns. With 4-byte pointers the
// offsets are 20/24/28/32/36/40 and the record is 556 bytes. With 8-byte pointers the buffer
// pointer is aligned to 32, which moves the three counts that follow it to 40/44/48; the record
// keeps its 512-byte library area and so grows to 568 bytes.
struct W32N_REQUEST {
    DWORD Header;                   // not touched by callers or the library
    BYTE Reserved[16];              // zero
    DWORD RequestType;              // NdisRequestQueryInformation or NdisRequestSetInformation
    DWORD Oid;                      //
    void* InformationBuffer;        // the caller's buffer
    DWORD InformationBufferLength;  // its length in bytes
    DWORD BytesWritten;             // query: bytes written; set: bytes read (library fills)
    DWORD BytesNeeded;              // bytes needed when the buffer is too short (library fills)
    BYTE LibraryArea[512];          // zero; the library keeps nothing here
};

static_assert(offsetof(W32N_REQUEST, Reserved) == 4);
static_assert(offsetof(W32N_REQUEST, RequestType) == 20);
static_assert(offsetof(W32N_REQUEST, Oid) == 24);
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(W32N_REQUEST, InformationBuffer) == 28);
static_assert(offsetof(W32N_REQUEST, InformationBufferLength) == 32);
static_assert(offsetof(W32N_REQUEST, BytesWritten) == 36);
static_assert(offsetof(W32N_REQUEST, BytesNeeded) == 40);
static_assert(sizeof(W32N_REQUEST) == 556);
#else
static_assert(offsetof(W32N_REQUEST, InformationBuffer) == 32);
static_assert(offsetof(W32N_REQUEST, InformationBufferLength) == 40);
static_assert(offsetof(W32N_REQUEST, BytesWritten) == 44);
static_assert(offsetof(W32N_REQUEST, BytesNeeded) == 48);
static_assert(sizeof(W32N_REQUEST) == 568);
#endif

// The overlapped record passed with every request. Requests always complete before
// W32N_MakeNdisRequest returns, so the library never signals or waits on the event.
struct W32N_OVERLAPPED {
    std::uintptr_t Internal = 0;
    std::uintptr_t InternalHigh = 0;
    DWORD Offset = 0;
    DWORD OffsetHigh = 0;
    AutoResetEvent* hEvent = nullptr;
};

// Opens the named device. Returns a non-zero handle, or 0 when the device is absent or the
// simulator cannot be reached.
HANDLE W32N_OpenAdapterA(const char* deviceName);

// Carries the request in *request to the device. Returns NDIS_STATUS_SUCCESS (0) with BytesWritten
// filled, or a failure status; a short buffer leaves the needed length in BytesNeeded. The request
// completes before the call returns, whatever wait says. A dead simulator fails the request with
// NDIS_STATUS_ADAPTER_REMOVED.
DWORD W32N_MakeNdisRequest(HANDLE adapter, W32N_REQUEST* request, W32N_OVERLAPPED* overlapped,
                           BOOL wait);

// Closes the handle. Unknown and already closed handles are ignored.
BOOL W32N_CloseAdapter(HANDLE adapter);

// Transport selection (see the top of this file). The endpoint is not owned: pass nullptr before
// it is destroyed.
void W32N_SetInProcessEndpoint(NdisEndpoint* endpoint);
void W32N_UseSocketTransport(const std::string& socketPath);
// Forgets any choice made through the two calls above, so the environment decides again.
void W32N_ResetTransport();
// With the socket transport: whether the simulator answers (one round trip); FALSE with the
// reason in *error. TRUE for the in-process endpoint.
bool W32N_CheckTransport(std::string* error);

// The transport choice in force, for scopes that put it back: none (the environment decides), an
// in-process endpoint, or a socket path. Setting the choice in force again keeps open handles.
struct W32N_TransportChoice {
    bool chosen = false;
    NdisEndpoint* inProcess = nullptr;
    std::string socketPath;  // set: the socket transport
};
W32N_TransportChoice W32N_GetTransportChoice();
void W32N_SetTransportChoice(const W32N_TransportChoice& choice);

// The socket path named by NETPANEL_DRIVER=unix:PATH, or empty.
std::string W32N_SocketPathFromEnvironment();
