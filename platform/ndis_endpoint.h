// What the request channel talks to: a set of devices, each answering NDIS query and set requests
// of one OID. The simulated machine implements it in-process; the socket transport forwards the
// same calls to a running wlansim.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/win_types.h"

// Request results as the driver reports them.
inline constexpr DWORD NDIS_STATUS_SUCCESS = 0x00000000;
inline constexpr DWORD NDIS_STATUS_FAILURE = 0xC0000001;
inline constexpr DWORD NDIS_STATUS_INVALID_LENGTH = 0xC0010014;
inline constexpr DWORD NDIS_STATUS_BUFFER_TOO_SHORT = 0xC0010016;
inline constexpr DWORD NDIS_STATUS_INVALID_OID = 0xC0010017;
inline constexpr DWORD NDIS_STATUS_ADAPTER_REMOVED = 0xC0010018;
inline constexpr DWORD NDIS_STATUS_NOT_SUPPORTED = 0xC00000BB;
inline constexpr DWORD NDIS_STATUS_INVALID_DATA = 0xC0010015;

struct NdisRequestResult {
    DWORD status = NDIS_STATUS_FAILURE;
    DWORD bytesWritten = 0;  // query: bytes written into the buffer; set: bytes read from it
    DWORD bytesNeeded = 0;   // when the buffer was too short (or the set too small)
};

class NdisEndpoint {
  public:
    virtual ~NdisEndpoint() = default;

    // Opens the device by its name ("\Device\{GUID}", "\Device\Service", "0003"). Returns a
    // non-zero device token, or 0 when no such device is present (absent or unplugged).
    virtual std::uint64_t OpenDevice(const std::string& deviceName) = 0;
    virtual void CloseDevice(std::uint64_t device) = 0;

    // One query (query = true) or set of oid. For a query, buffer has bufferLength bytes to be
    // filled; for a set, it holds bufferLength bytes of input. Never writes past bufferLength.
    virtual NdisRequestResult Request(std::uint64_t device, bool query, DWORD oid, BYTE* buffer,
                                      DWORD bufferLength) = 0;
};
