// The request channel of one adapter: the name of its device, an open handle to it, and the query
// and set requests of one OID carried over the NDIS request library. A base of the adapter object.
#pragma once

#include <memory>
#include <string>

#include "platform/auto_reset_event.h"
#include "platform/ndis_request.h"
#include "platform/win_types.h"

class CNICIOControl {
  public:
    CNICIOControl();
    virtual ~CNICIOControl();
    CNICIOControl(const CNICIOControl&) = delete;
    CNICIOControl& operator=(const CNICIOControl&) = delete;

    // The base answers FALSE: the adapter object knows how to find its adapter in the platform's
    // IP adapter list. Consulted before opening on Windows 98 only.
    virtual BOOL IsAdapterRegistered();

    // name is the adapter's service name; the NT family reaches it as "\Device\<name>".
    void SetDeviceName(const std::string& name);
    const std::string& GetDeviceName() const { return m_strDeviceName; }

    BOOL MacOpen();
    void MacClose();
    BOOL IsOpen() const { return m_hAdapter != INVALID_HANDLE_VALUE; }

    // One query (bQuery TRUE) or set of oid with the caller's buffer. On success *pulBytes gets the
    // bytes written or read; on a short buffer it gets the bytes needed and the call fails.
    BOOL NdisRequest(DWORD oid, void* pBuffer, ULONG ulLength, ULONG* pulBytes, BOOL bQuery);
    // The buffer length the driver asks for oid, or 0 when it names none (or 64 KiB or more).
    ULONG GetRequiredLength(DWORD oid, BOOL bQuery);
    BOOL QueryAddress(DWORD oid, BYTE address[6]);
    BOOL SetULong(DWORD oid, const ULONG* pValue);
    // The liveness probe: opens the device when closed, reads its address, closes it on failure.
    BOOL ReadCurrentAddress(BYTE address[6]);

  protected:
    std::string m_strDeviceName;
    HANDLE m_hAdapter = INVALID_HANDLE_VALUE;

  private:
    std::unique_ptr<AutoResetEvent> m_pEvent;
    W32N_OVERLAPPED m_Overlapped{};
    W32N_REQUEST m_RequestBlock{};
};
