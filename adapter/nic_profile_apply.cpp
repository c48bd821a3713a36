// Applying a profile to the adapter: the reset window, the deferred configuration, the WEP and WPA
// settings, and wireless zero configuration's hold on the adapter.
#include <algorithm>
#include <vector>

#include "adapter/ndis_oids.h"
#include "adapter/nic.h"
#include "config/registry.h"
#include "platform/clock.h"
#include "platform/os_version.h"
#include "platform/registry_api.h"
#include "platform/service_control.h"
#include "platform/trace.h"

namespace {

// The status of this service and the adapter's ControlFlags value decide whether wireless zero
// configuration holds the adapter; SetWZCControl stops and restarts it around the registry write.
constexpr char kWZCService[] = "WZCSVC";
// The adapter's service name is appended to this base to form the interface key that holds
// ControlFlags.
constexpr char kWZCInterfaces[] = "\\SOFTWARE\\Microsoft\\WZCSVC\\Parameters\\Interfaces\\";
constexpr DWORD kWEPStatusRetryMs = 100;
// Header of an NDIS_802_11_WEP request before the key bytes (Length, KeyIndex, KeyLength).
constexpr ULONG kWEPRequestHeader = 12;
constexpr DWORD kWEPEnabled = 0;   // Ndis802_11WEPEnabled
constexpr DWORD kWEPDisabled = 1;  // Ndis802_11WEPDisabled
// Polling a stopping service: a tenth of its wait hint, within these bounds.
constexpr DWORD kServicePollMinMs = 100;
// Services whose wait hint is above this bound are polled at the fixed longer interval instead of
// a tenth of the hint.
constexpr DWORD kServiceLongHintMs = 30000;
constexpr DWORD kServiceLongHintPollMs = 3000;

// Appends value least significant byte first; for example 25 appends 0x19, 0x00, 0x00, 0x00.
void PutU32(std::vector<BYTE>& out, ULONG value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<BYTE>(value >> shift));
}

}  // namespace

// The unsigned subtraction keeps the elapsed time right across a GetTickCount wraparound; an
// inactive adapter always counts as resetting.
BOOL CNIC::IsResetting() {
    if (m_bActive && GetTickCount() - m_dwLastConfigTick > kNICResetWindowMs)
        return FALSE;
    return TRUE;
}

// Returns TRUE only when ConfigNIC ran; during the reset window the profile is still stored, and
// m_bLaterConfig makes the status cycle configure the adapter once the window is over.
BOOL CNIC::SetCurrentProfile(const CNICProfile& profile, BOOL bSaveToDriver) {
    if (IsResetting() && GetProfilePolicy() != 0)
        return FALSE;
    // A copy: the caller's profile may be a list entry that the store moves.
    const CNICProfile applied(profile);
    {
        // The store is changed under the mutex the supplicant's thread also takes for shared
        // state.
        std::lock_guard lock(m_SharedStateMutex);
        CNICProfileManager::SetCurrentProfile(applied, bSaveToDriver);
    }
    if (bSaveToDriver) {
        // The WPA settings go to the adapter key before the profile is saved to the driver.
        CNICProfileWPA wpa(applied);
        wpa.SaveToAdapterKey(m_strRegistryKey);
        SaveProfileToDriver(applied);
    }
    // Checked again because the first test lets a zero policy through even while resetting.
    if (IsResetting()) {
        m_bLaterConfig = TRUE;
        const DWORD now = GetTickCount();
        Trace("NIC is reseting, later config NIC with the profile(%u - %u = %u)\n", now,
              m_dwLastConfigTick, now - m_dwLastConfigTick);
        return FALSE;
    }
    ConfigNIC();
    return TRUE;
}

// Stamping m_dwLastConfigTick opens a new reset window, so IsResetting is TRUE again right after a
// successful call.
BOOL CNIC::ConfigNIC() {
    if (IsResetting()) {
        m_bLaterConfig = TRUE;
        Trace("NIC is reseting, later config NIC with the profile\n");
        return FALSE;
    }
    m_dwLastConfigTick = GetTickCount();
    m_bLaterConfig = FALSE;
    // When ApplyIPSetting reports a device restart, the supplicant is not signalled and FALSE is
    // returned.
    if (ApplyIPSetting(&GetCurrentProfile()))
        return FALSE;  // the device restarts with the new settings
    if (m_pSupplicant && m_pSupplicant->IsSupported())
        m_pSupplicant->Signal(kSupplicantReconfigure);
    return TRUE;
}

// Refuses outside the reset window, so it only acts on the configuration path that just stamped
// m_dwLastConfigTick.
BOOL CNIC::ConfigNICPrivacy(CNICProfile& profile) {
    if (!IsResetting()) {
        Trace("error : ConfigNICPrivacy is only provided for ConfigNIC()\n");
        return FALSE;
    }
    // For each of the four key slots: remove it when privacy is off or the profile defines no key
    // there, otherwise add the stored key; a failed removal is ignored, a failed add returns
    // FALSE.
    for (ULONG index = 0; index < 4; ++index) {
        if (!profile.m_bUsePrivacy || !profile.IsKeyDefined(static_cast<int>(index))) {
            SetULong(OID_802_11_REMOVE_WEP, &index);
            continue;
        }
        NDIS_802_11_WEP* record = nullptr;
        ULONG length = 0;
        // A record whose KeyLength exceeds KeyMaterial is skipped so the copy below stays inside
        // the record.
        if (!profile.GetKey(static_cast<int>(index), &record, &length) || record == nullptr ||
            record->KeyLength > sizeof(record->KeyMaterial)) {
            Trace("error: impossible!!! GetPrivacyKeyBuf(%d) fail.\n", static_cast<int>(index));
            continue;
        }
        // The request carries exactly the key: its length field counts the header and the key.
        const ULONG requestLength = record->KeyLength + kWEPRequestHeader;
        // A 13-byte key gives a 25-byte request: the fields 25, the key index and 13, then the 13
        // key bytes.
        std::vector<BYTE> request;
        request.reserve(requestLength);
        PutU32(request, requestLength);
        PutU32(request, record->KeyIndex);
        PutU32(request, record->KeyLength);
        request.insert(request.end(), record->KeyMaterial, record->KeyMaterial + record->KeyLength);
        ULONG bytes = 0;
        if (!NdisRequest(OID_802_11_ADD_WEP, request.data(), requestLength, &bytes, FALSE))
            return FALSE;
    }

    // One retry after 100 ms; a second failure returns FALSE before the authentication mode is
    // set.
    const ULONG wepStatus = profile.m_bUsePrivacy ? kWEPEnabled : kWEPDisabled;
    if (!SetULong(OID_802_11_WEP_STATUS, &wepStatus)) {
        Sleep(kWEPStatusRetryMs);
        if (!SetULong(OID_802_11_WEP_STATUS, &wepStatus)) {
            Trace("warning: set WEP status fail!!!\n");
            return FALSE;
        }
    }
    const ULONG authMode = static_cast<ULONG>(profile.GetAuthenticationMode());
    // A failed authentication mode write is only traced; the result stays TRUE.
    if (!SetULong(OID_802_11_AUTHENTICATION_MODE, &authMode))
        Trace("warning: set authentication mode fail!!!\n");
    return TRUE;
}

// Stops at the first failed write, so the encryption status is left alone when the authentication
// mode is refused.
BOOL CNIC::SetAuthenticationAndEncryption(const CNICProfile& profile) {
    const ULONG authMode = static_cast<ULONG>(profile.GetWPAAuthenticationMode());
    if (!SetULong(OID_802_11_AUTHENTICATION_MODE, &authMode))
        return FALSE;
    const ULONG encryption = static_cast<ULONG>(profile.GetEncryptionStatus());
    return SetULong(OID_802_11_WEP_STATUS, &encryption);
}

// An adapter already disconnected succeeds without a request; after a disassociation the calling
// thread sleeps kDisassociateWaitMs.
BOOL CNIC::Disassociate() {
    if (m_MediaState == NdisMediaStateDisconnected)
        return TRUE;
    const ULONG value = 0;
    if (!SetULong(OID_802_11_DISASSOCIATE, &value))
        return FALSE;
    Sleep(kDisassociateWaitMs);
    return TRUE;
}

// Returns TRUE even when SetCurrentProfile defers or refuses the profile; the stored entry is
// marked current first.
BOOL CNIC::ApplyProbe(int index) {
    if (IsResetting()) {
        Trace("Later try to apply again!\n");
        return FALSE;
    }
    if (index < 0 || index >= GetProfileCount())
        return FALSE;
    CNICProfile& stored = GetProfile(index);
    stored.m_eStatus = kProfileCurrent;
    Trace("(%d)Probing \"%s\"\n", index, stored.m_strSSID.c_str());
    SetCurrentProfile(stored, TRUE);
    return TRUE;
}

BOOL CNIC::GetWZCControl() {
    if (GetOSFamily() != kOSWinXP)
        return FALSE;
    ServiceControl* services = CurrentServiceControl();
    if (services == nullptr)
        return FALSE;
    SERVICE_STATUS status;
    if (services->QueryServiceStatus(kWZCService, &status) != NO_ERROR ||
        status.dwCurrentState != SERVICE_RUNNING) {
        return FALSE;
    }
    const std::uint64_t stamp = RegistryReadStamp();
    // The flag read before is reused while the registry read stamp is nonzero and unchanged and
    // the service name is the same; a zero stamp always rereads.
    if (stamp != 0 && stamp == m_wzcFlagStamp && m_strServiceName == m_strWZCFlagServiceName)
        return m_bWZCFlagRead;
    m_wzcFlagStamp = stamp;
    m_strWZCFlagServiceName = m_strServiceName;
    // Cleared before the open, so a missing key or empty service name leaves FALSE cached for this
    // stamp.
    m_bWZCFlagRead = FALSE;
    CRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (m_strServiceName.empty() || !reg.OpenKeyReadOnly(kWZCInterfaces + m_strServiceName))
        return FALSE;
    m_bWZCFlagRead = (reg.GetDWORD("ControlFlags") & kWZCControlFlag) != 0 ? TRUE : FALSE;
    return m_bWZCFlagRead;
}

// When the flag already has the wanted value nothing is touched; otherwise only the
// kWZCControlFlag bit changes, and the result follows StartService even if the key could not be
// opened.
BOOL CNIC::SetWZCControl(BOOL on) {
    if (GetOSFamily() != kOSWinXP)
        return FALSE;
    // Normalised so any nonzero argument compares equal to the TRUE that GetWZCControl returns.
    on = on ? TRUE : FALSE;
    if (GetWZCControl() == on)
        return TRUE;
    ServiceControl* services = CurrentServiceControl();
    if (services == nullptr)
        return FALSE;
    SERVICE_STATUS status;
    if (services->QueryServiceStatus(kWZCService, &status) != NO_ERROR)
        return FALSE;
    if (!StopServiceAndWait(kWZCService, kWZCStopTimeoutMs))
        return FALSE;
    CRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!m_strServiceName.empty() && reg.OpenKey(kWZCInterfaces + m_strServiceName, TRUE)) {
        DWORD flags = reg.GetDWORD("ControlFlags");
        flags = on ? (flags | kWZCControlFlag) : (flags & ~kWZCControlFlag);
        reg.SetDWORD("ControlFlags", flags);
        reg.Close();
    }
    return services->StartService(kWZCService) == NO_ERROR ? TRUE : FALSE;
}

BOOL CNIC::StopServiceAndWait(const std::string& name, DWORD timeout) {
    ServiceControl* services = CurrentServiceControl();
    if (services == nullptr)
        return FALSE;
    SERVICE_STATUS status;
    if (services->QueryServiceStatus(name, &status) != NO_ERROR)
        return FALSE;
    if (status.dwCurrentState == SERVICE_STOPPED)
        return TRUE;
    // A stop already pending is waited for without sending another stop request.
    if (status.dwCurrentState != SERVICE_STOP_PENDING &&
        services->StopService(name, &status) != NO_ERROR) {
        return FALSE;
    }
    const DWORD start = GetTickCount();
    for (;;) {
        if (status.dwCurrentState == SERVICE_STOPPED)
            return TRUE;
        // A tenth of the hint, never zero, so that the wait always makes progress.
        const DWORD hint = status.dwWaitHint;
        // A hint of 5000 ms polls every 500 ms, 500 ms every 100 ms, and 40000 ms every 3000 ms.
        Sleep(hint > kServiceLongHintMs ? kServiceLongHintPollMs
                                        : std::max(hint / 10, kServicePollMinMs));
        if (services->QueryServiceStatus(name, &status) != NO_ERROR)
            return FALSE;
        if (status.dwCurrentState == SERVICE_STOPPED)
            return TRUE;
        // The timeout is checked only after a poll, so the wait can exceed it by up to one poll
        // interval.
        if (GetTickCount() - start > timeout)
            return FALSE;
    }
}
