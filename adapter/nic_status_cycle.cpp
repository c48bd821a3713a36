// The status cycle and the reads it makes of the adapter.
#include <algorithm>
#include <span>
#include <vector>

#include "adapter/ndis_oids.h"
#include "adapter/nic.h"
#include "platform/registry_api.h"
#include "platform/trace.h"

namespace {

// A frame counter answer: 4 or 8 bytes, of which the low 32 bits count.
bool QueryCounter(CNICIOControl& channel, DWORD oid, DWORD* out) {
    BYTE buffer[8] = {};
    ULONG bytes = 0;
    if (!channel.NdisRequest(oid, buffer, sizeof buffer, &bytes, TRUE) ||
        (bytes != 4 && bytes != 8)) {
        return false;
    }
    *out = static_cast<DWORD>(buffer[0]) | static_cast<DWORD>(buffer[1]) << 8 |
           static_cast<DWORD>(buffer[2]) << 16 | static_cast<DWORD>(buffer[3]) << 24;
    return true;
}

}  // namespace

int CNIC::UpdateStatus() {
    // The cycle reads the same settings every second (WZC flags, TCP/IP values): they come from the
    // hive's read cache unless something changed them since the last cycle.
    HiveReadScope registryReads;

    // 1. Wireless zero configuration's hold on the adapter.
    const BOOL wzc = GetWZCControl();
    if (wzc != m_bWZCControl) {
        m_bWZCControl = wzc;
        Notify(kNICEventWZCControl);
    }

    // 2. The liveness probe (opens the adapter on first success, closes it on failure).
    // Read into a local first: the supplicant's thread copies the address under the lock.
    std::array<BYTE, 6> address = m_aucMACAddress;
    BOOL ok = ReadCurrentAddress(address.data());
    {
        std::lock_guard lock(m_SharedStateMutex);
        m_aucMACAddress = address;
    }
    const DWORD oldMedia = m_MediaState;

    // 3. Just reachable: an adapter whose statics cannot be read counts as not active.
    if (ok && !m_bActive) {
        ok = UpdateStaticStatus();
        if (ok)
            Notify(kNICEventStatic);
    }

    // 4. Throughput and dynamic status.
    BOOL changed = FALSE;
    if (ok && m_bUpdateDynamic) {
        UpdateThroughput();
        if (!UpdateDynamicStatus(&changed))
            CNICDynamicProperty::Reset();
    } else {
        AddSample(0, 0);
    }

    // 5. A lost adapter shows as disconnected, once.
    if (!ok) {
        if (m_MediaState != NdisMediaStateDisconnected) {
            m_MediaState = NdisMediaStateDisconnected;
            changed = TRUE;
            Trace("Force m_MediaState to NdisMediaStateDisconnected");
        }
        CNICDynamicProperty::Reset();
    }

    // 6. Activity changes.
    if (m_bActive != ok) {
        m_bActive = ok;
        changed = TRUE;
        SetBSSListStale(TRUE);
        Trace("NIC \"%s\" is %s\n", m_strServiceName.c_str(), ok ? "actived" : "inactived");
    }

    // 7.
    if (changed)
        Notify(kNICEventDynamic);

    // 8. The scan list on a stale mark or a fresh connection, or the deferred configuration once
    // the reset window is over.
    if (!m_bLaterConfig || IsResetting()) {
        const bool connectedNow =
            oldMedia != NdisMediaStateConnected && m_MediaState == NdisMediaStateConnected;
        if (((m_bActive && IsBSSListStale()) || connectedNow) && UpdateAvailableBSS()) {
            SetBSSListStale(FALSE);
            Notify(kNICEventBSSList);
        }
    } else {
        ConfigNIC();
    }

    // 9. IP settings (raises its own event).
    UpdateIPSetting();

    // 10. Probing, never re-entered from a notification handler.
    if (!m_bInProbe) {
        m_bInProbe = TRUE;
        if (ProbeProfiles())
            Notify(kNICEventProfileMarks);
        m_bInProbe = FALSE;
    }
    return 0;
}

BOOL CNIC::ScanBSS() {
    const ULONG value = 0;
    return SetULong(OID_802_11_BSSID_LIST_SCAN, &value);
}

BOOL CNIC::UpdateAvailableBSS() {
    const ULONG needed = GetRequiredLength(OID_802_11_BSSID_LIST, TRUE);
    if (needed < kBssidListHeaderSize)
        return FALSE;
    std::vector<BYTE> buffer(needed, 0);
    ULONG written = 0;
    if (!NdisRequest(OID_802_11_BSSID_LIST, buffer.data(), needed, &written, TRUE)) {
        ClearBSSList();
        return FALSE;
    }
    const std::size_t used = std::min<std::size_t>(written, buffer.size());
    const std::span<const BYTE> answer(buffer.data(), used);
    ULONG count = 0;
    std::span<const BYTE> items;
    if (used >= kBssidListHeaderSize) {
        count = static_cast<ULONG>(answer[0]) | static_cast<ULONG>(answer[1]) << 8 |
                static_cast<ULONG>(answer[2]) << 16 | static_cast<ULONG>(answer[3]) << 24;
        items = answer.subspan(kBssidListHeaderSize);
    }
    if (QueryAssociationInformation()) {
        UpdateBSSListEx(count, items);
    } else {
        UpdateBSSList(count, items);
    }
    return written > 0 ? TRUE : FALSE;
}

BOOL CNIC::QueryAssociationInformation() {
    const ULONG needed = GetRequiredLength(OID_802_11_ASSOCIATION_INFORMATION, TRUE);
    std::vector<BYTE> buffer(std::max<ULONG>(needed, 1), 0);
    ULONG bytes = 0;
    return NdisRequest(OID_802_11_ASSOCIATION_INFORMATION, buffer.data(), needed, &bytes, TRUE);
}

BOOL CNIC::UpdateThroughput() {
    DWORD tx = 0;
    DWORD rx = 0;
    if (!QueryCounter(*this, OID_GEN_XMIT_OK, &tx)) {
        Trace("Get OID_GEN_XMIT_OK fails\n");
        return FALSE;
    }
    if (!QueryCounter(*this, OID_GEN_RCV_OK, &rx)) {
        Trace("Get OID_GEN_RCV_OK fails\n");
        return FALSE;
    }
    SetCounters(tx, rx);
    return TRUE;
}
