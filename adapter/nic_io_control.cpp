/*
 * Opens an adapter's device by name and carries single OID queries and sets to it. MacOpen must
 * succeed before NdisRequest and GetRequiredLength do anything. Every request reuses one request
 * block and one overlapped block with its event, so one object carries one request at a time, and
 * GetRequiredLength reads the block the probe left behind.
 */
#include "adapter/nic_io_control.h"

#include <cstring>
#include <new>

#include "adapter/ndis_oids.h"
#include "platform/os_version.h"
#include "platform/trace.h"

namespace {

// The largest answer a query is sized for: room for a scan list of thousands of networks (a busy
// hall has hundreds), and the most the simulator's socket channel carries. A driver that asks for
// more is taken as broken, and the trace says so.
constexpr ULONG kMaxRequiredLength = 4 * 1024 * 1024;

}  // namespace

CNICIOControl::CNICIOControl() {
    std::memset(&m_RequestBlock, 0, sizeof(m_RequestBlock));
    // If the event cannot be allocated, the overlapped block is left with a null event handle.
    try {
        m_pEvent = std::make_unique<AutoResetEvent>();
        m_pEvent->Reset();
    } catch (const std::bad_alloc&) {
        Trace("warning: Could Not Create Event");
    }
    m_Overlapped.hEvent = m_pEvent.get();
}

CNICIOControl::~CNICIOControl() {
    MacClose();
    m_Overlapped.hEvent = nullptr;
    m_pEvent.reset();
}

BOOL CNICIOControl::IsAdapterRegistered() {
    Trace("error: Inherited IsAdapterRegistered must overwrite this member, and do not call me.");
    return FALSE;
}

void CNICIOControl::SetDeviceName(const std::string& name) {
    if (name.empty())
        return;
    m_strDeviceName = IsNTFamily(GetOSFamily()) ? "\\Device\\" + name : name;
}

BOOL CNICIOControl::MacOpen() {
    if (GetOSFamily() == kOSWin98 && !IsAdapterRegistered()) {
        Trace("Driver has not register to NDIS, so later open");
        return FALSE;
    }
    if (m_hAdapter == INVALID_HANDLE_VALUE) {
        if (m_strDeviceName.empty())
            return FALSE;
        const HANDLE handle = W32N_OpenAdapterA(m_strDeviceName.c_str());
        // A zero handle is stored as INVALID_HANDLE_VALUE, so IsOpen and every other check test a
        // single closed value.
        m_hAdapter = handle == 0 ? INVALID_HANDLE_VALUE : handle;
    } else {
        // Opening an already open device keeps the handle and still returns TRUE.
        Trace("error: NIC has been opened");
    }
    return m_hAdapter != INVALID_HANDLE_VALUE;
}

void CNICIOControl::MacClose() {
    if (m_hAdapter == INVALID_HANDLE_VALUE)
        return;
    W32N_CloseAdapter(m_hAdapter);
    m_hAdapter = INVALID_HANDLE_VALUE;
}

BOOL CNICIOControl::NdisRequest(DWORD oid, void* pBuffer, ULONG ulLength, ULONG* pulBytes,
                                BOOL bQuery) {
    if (m_hAdapter == INVALID_HANDLE_VALUE) {
        Trace("warning: MacOpen firstly");
        return FALSE;
    }
    m_RequestBlock.RequestType = bQuery ? NdisRequestQueryInformation : NdisRequestSetInformation;
    m_RequestBlock.Oid = oid;
    m_RequestBlock.InformationBuffer = pBuffer;
    m_RequestBlock.InformationBufferLength = ulLength;
    m_RequestBlock.BytesWritten = 0;
    m_RequestBlock.BytesNeeded = 0;
    const DWORD status = W32N_MakeNdisRequest(m_hAdapter, &m_RequestBlock, &m_Overlapped, TRUE);
    if (status == NDIS_STATUS_SUCCESS) {
        if (pulBytes)
            *pulBytes = m_RequestBlock.BytesWritten;
        return TRUE;
    }
    // On failure, *pulBytes is written only when the driver reported a needed length; otherwise it
    // keeps the caller's value.
    if (m_RequestBlock.BytesNeeded != 0) {
        if (pulBytes)
            *pulBytes = m_RequestBlock.BytesNeeded;
        Trace("Buffer is too short, Request %u bytes, there are only %u bytes",
              m_RequestBlock.BytesNeeded, ulLength);
    }
    return FALSE;
}

ULONG CNICIOControl::GetRequiredLength(DWORD oid, BOOL bQuery) {
    if (m_hAdapter == INVALID_HANDLE_VALUE) {
        Trace("warning: MacOpen firstly");
        return 0;
    }
    // A one-byte buffer makes a driver with a longer answer fail and report BytesNeeded. For
    // example, a need of 1200 bytes returns 1200, a need of 5 MiB is traced and returns 0, and a
    // failure naming no length returns 0.
    BYTE probe[1] = {0};
    ULONG bytes = 0;
    const BOOL ok = NdisRequest(oid, probe, sizeof(probe), &bytes, bQuery);
    const ULONG needed = m_RequestBlock.BytesNeeded;
    if ((ok || needed != 0) && needed <= kMaxRequiredLength)
        return needed;
    if (needed > kMaxRequiredLength) {
        Trace("warning: OID 0x%08X needs %lu bytes, over the limit of %lu; not read", oid,
              static_cast<unsigned long>(needed), static_cast<unsigned long>(kMaxRequiredLength));
    }
    return 0;
}

BOOL CNICIOControl::QueryAddress(DWORD oid, BYTE address[6]) {
    ULONG bytes = 0;
    // A read that returns fewer than 6 bytes counts as a failure.
    return NdisRequest(oid, address, 6, &bytes, TRUE) && bytes == 6;
}

BOOL CNICIOControl::SetULong(DWORD oid, const ULONG* pValue) {
    if (pValue == nullptr)
        return FALSE;
    // The value is copied into a local because NdisRequest takes a non-const buffer.
    ULONG value = *pValue;
    ULONG bytes = 0;
    return NdisRequest(oid, &value, sizeof(value), &bytes, FALSE);
}

BOOL CNICIOControl::ReadCurrentAddress(BYTE address[6]) {
    if (m_hAdapter == INVALID_HANDLE_VALUE && !MacOpen())
        return FALSE;
    if (QueryAddress(OID_802_3_CURRENT_ADDRESS, address))
        return TRUE;
    // The device is closed on failure, so the next probe opens it again.
    MacClose();
    return FALSE;
}
