/*
 * Implements the base adapter object. Attach binds it to a notify window and a registry key,
 * derives the service name, profile path and driver version, may start a supplicant, and arms two
 * timers. OnTimer serves those timers: it refreshes status or scans, and re-arms when the
 * process-wide periods change. Notify sends events to the window while notification is on;
 * otherwise it records them as bits, which EnableNotify replays. Copies of the current profile and
 * MAC address are taken under m_SharedStateMutex.
 */
#include "adapter/nic.h"

#include <algorithm>

#include "adapter/adapter_service_name.h"
#include "adapter/app_identity.h"
#include "adapter/driver_file.h"
#include "adapter/model_catalogue.h"
#include "config/registry.h"
#include "platform/case_fold.h"
#include "platform/clock.h"
#include "platform/ip_helper.h"
#include "platform/os_version.h"
#include "platform/trace.h"

namespace {

// Periods in milliseconds, atomic so setters and timer-driven readers do not race. Each attached
// adapter picks up a change on its next tick.
std::atomic<DWORD> g_statusPeriod{kDefaultNICStatusPeriod};
std::atomic<DWORD> g_scanPeriod{kDefaultNICScanPeriod};

}  // namespace

void SetNICStatusPeriod(DWORD ms) {
    g_statusPeriod = ms;
}
DWORD GetNICStatusPeriod() {
    return g_statusPeriod;
}
void SetNICScanPeriod(DWORD ms) {
    g_scanPeriod = ms;
}
DWORD GetNICScanPeriod() {
    return g_scanPeriod;
}

// Starts m_dwLastConfigTick 1000 ms before construction. DWORD arithmetic wraps, so a tick count
// below 1000 still gives the right difference.
CNIC::CNIC() : m_dwLastConfigTick(GetTickCount() - 1000) {}

CNIC::~CNIC() {
    // The supplicant was built from *this, so it is stopped and released while this object is
    // still whole.
    if (m_pSupplicant) {
        m_pSupplicant->Stop();
        m_pSupplicant.reset();
    }
    // No timer may reach a half-destroyed adapter object.
    m_Wnd.KillTimer(kNICStatusTimerId);
    m_Wnd.KillTimer(kNICScanTimerId);
}

BOOL CNIC::IsRadioOn() {
    Trace("error: Inherited IsRadioOn must overwrite this member, and do not call me.");
    return FALSE;
}

BOOL CNIC::SetRadio(BOOL) {
    Trace("error: Inherited SetRadio must overwrite this member, and do not call me.");
    return FALSE;
}

BOOL CNIC::SaveProfileToDriver(const CNICProfile& profile) {
    // The base writes the profile into the adapter's registry key in WPA form and returns FALSE
    // regardless.
    CNICProfileWPA wpa(profile);
    wpa.SaveToAdapterKey(m_strRegistryKey);
    return FALSE;
}

BOOL CNIC::IsSupportedRate(BYTE rate) {
    return std::find(m_auchSupportedRate.begin(), m_auchSupportedRate.end(), rate) !=
                   m_auchSupportedRate.end()
               ? TRUE
               : FALSE;
}

BOOL CNIC::IsActive() {
    return m_bActive;
}

BOOL CNIC::Attach(HWND parent, const std::string& registryKey, BOOL bTakeOverFromWZC) {
    // A null or dead parent is rejected before any member changes.
    if (parent == 0 || !IsWindow(parent))
        return FALSE;
    m_hNotifyWnd = parent;

    // The window is created on the first Attach only; a later Attach reuses it and just reparents
    // it.
    if (!m_Wnd.Exists() && !m_Wnd.Create(nullptr, parent))
        return FALSE;
    m_Wnd.SetParent(parent);

    m_strRegistryKey = registryKey;
    SetAdapter(registryKey);

    // Must come before the profile path, which ends with it, and before IsAdapterRegistered, which
    // matches on it.
    m_strServiceName = AdapterServiceNameFromKey(registryKey);
    SetDeviceName(m_strServiceName);

    // Example: with service name "0003" this gives "\Software\<registry key>\netpanel\0003" under
    // the default program name.
    m_strProfilePath =
        "\\Software\\" + GetAppRegistryKey() + "\\" + GetAppName() + "\\" + m_strServiceName;
    SetProfilePath(m_strProfilePath.c_str());

    std::string driverFile;
    GetDriverFilePath(registryKey, driverFile);
    // If no driver path is found, m_strDriverVersion stays empty.
    GetFileVersionString(driverFile, m_strDriverVersion);

    if (bTakeOverFromWZC)
        SetWZCControl(FALSE);

    // A supplicant is made at most once per object, and only for catalogue rows with supplicant
    // set. The code 0 that the base GetModelType returns has no row, so it gets none.
    if (!m_pSupplicant && IsNICModelWithSupplicant(GetModelType())) {
        if (SupplicantFactory factory = GetSupplicantFactory()) {
            m_pSupplicant = factory(*this);
            // A factory that returns null, or a supplicant whose Start fails, leaves the adapter
            // without one. Attach still succeeds.
            if (!m_pSupplicant || !m_pSupplicant->Start()) {
                Trace("<Warning> Init WPASupplicant failed!");
                if (m_pSupplicant)
                    m_pSupplicant->Stop();
                m_pSupplicant.reset();
            }
        }
    }

    // The armed period is remembered so OnTimer can spot a later change of the process-wide
    // setting.
    m_nStatusPeriod = GetNICStatusPeriod();
    m_Wnd.SetTimer(kNICStatusTimerId, m_nStatusPeriod);
    m_nScanPeriod = GetNICScanPeriod();
    m_Wnd.SetTimer(kNICScanTimerId, m_nScanPeriod);

    // One status refresh now, rather than waiting a full status period.
    UpdateStatus();
    return TRUE;
}

int CNIC::GetModelType() {
    return 0;
}

BOOL CNIC::IsAdapterRegistered() {
    IpHelper* helper = CurrentIpHelper();
    // With no IP helper, or before Attach has set a service name, the adapter counts as not
    // registered.
    if (helper == nullptr || m_strServiceName.empty())
        return FALSE;
    std::vector<IpAdapterInfo> adapters;
    std::vector<IpInterfaceInfo> interfaces;
    if (!helper->GetAdaptersInfo(&adapters) || !helper->GetInterfaceInfo(&interfaces))
        return FALSE;
    // Registered means an IP adapter with this service name whose index also appears among the
    // interfaces. A failing helper call counts as not registered.
    for (const IpAdapterInfo& adapter : adapters) {
        if (adapter.adapterName != m_strServiceName)
            continue;
        for (const IpInterfaceInfo& entry : interfaces) {
            if (entry.index == adapter.index)
                return TRUE;
        }
    }
    return FALSE;
}

void CNIC::Notify(DWORD code) {
    // Loaded once, so IsWindow and SendMessage act on the same handle.
    const HWND target = m_hNotifyWnd.load();
    if (m_bNotify.load() && IsWindow(target)) {
        SendMessage(target, WM_NIC_NOTIFY, kNICNotifyParam, static_cast<LPARAM>(code));
    } else {
        // Undelivered events keep one bit per code, so a code raised several times while off is
        // replayed once.
        m_dwPendingEvents.fetch_or(NICEventBit(code));
    }
}

BOOL CNIC::EnableNotify(BOOL enable) {
    if (!m_Wnd.Exists()) {
        Trace("error: Attach me firstly!!!");
        return FALSE;
    }
    // Any nonzero value becomes TRUE, so the comparison with the stored flag is exact.
    enable = enable ? TRUE : FALSE;
    if (enable == m_bNotify.load())
        return TRUE;
    m_bNotify = enable;
    // Taken before delivery: an event that cannot be delivered now is recorded again, not lost.
    const DWORD pending = m_dwPendingEvents.exchange(0);
    if (enable) {
        // Replays the recorded events lowest code first. Each goes out by SendMessage, which
        // returns only after the window has handled it.
        for (DWORD n = 0; n < 32; ++n) {
            if (pending & (1u << n))
                Notify(kNICEventFirst + n);
        }
    }
    return TRUE;
}

void CNIC::AddSample(DWORD tx, DWORD rx) {
    // Each sample raises kNICEventThroughput, which is recorded as pending when notification is
    // off.
    CNICThroughput::AddSample(tx, rx);
    Notify(kNICEventThroughput);
}

BOOL CNIC::LoadCurrentProfile(CNICProfile* out) {
    if (out != nullptr)
        out->LoadFromAdapterKey(m_strRegistryKey);
    return TRUE;
}

BOOL CNIC::IsValidChannel(BYTE channel) {
    return std::find(m_aSupportedChannel.begin(), m_aSupportedChannel.end(), channel) !=
                   m_aSupportedChannel.end()
               ? TRUE
               : FALSE;
}

void CNIC::OnTimer(UINT_PTR id) {
    if (id == kNICStatusTimerId) {
        // A changed period is applied on the next tick, so the old period runs out once more
        // before the new one takes effect.
        if (const DWORD period = GetNICStatusPeriod(); period != m_nStatusPeriod) {
            m_nStatusPeriod = period;
            m_Wnd.SetTimer(kNICStatusTimerId, period);
        }
        UpdateStatus();
    } else if (id == kNICScanTimerId) {
        if (const DWORD period = GetNICScanPeriod(); period != m_nScanPeriod) {
            m_nScanPeriod = period;
            m_Wnd.SetTimer(kNICScanTimerId, period);
        }
        ScanStep();
    } else {
        CNICWnd::OnTimer(id);
    }
}

void CNIC::ScanStep() {
    const DWORD now = GetTickCount();
    // Scans only while active and at least kNICScanMinGapMs after the last scan. The unsigned
    // subtraction stays correct across a wrap of the tick counter.
    if (!m_bActive || now - GetLastScanTick() < kNICScanMinGapMs)
        return;
    ScanBSS();
    // The BSS list held before this scan request is marked stale.
    SetBSSListStale(TRUE);
    SetLastScanTick(now);
}

BOOL CNIC::GetDescription(std::string& out, BOOL bWithName) {
    out.clear();
    const bool nt4 = GetOSFamily() == kOSWinNT4;
    CRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (m_strRegistryKey.empty() || !reg.OpenKeyReadOnly(m_strRegistryKey))
        return FALSE;
    // NT 4 keeps the text in VendorDesc and other families in DriverDesc. A missing value gives
    // FALSE with out empty.
    const std::string description = reg.GetString(nt4 ? "VendorDesc" : "DriverDesc");
    if (description.empty())
        return FALSE;
    if (!bWithName) {
        out = description;
        return TRUE;
    }
    // On NT 4 the label is the service name; elsewhere it is the key's last four characters, or
    // the whole key if it is shorter. On 2000/XP this differs from the service name, which there
    // is NetCfgInstanceId. Example: "[0003] Some Adapter".
    const std::string name =
        nt4 ? m_strServiceName
            : m_strRegistryKey.substr(m_strRegistryKey.size() -
                                      std::min<std::size_t>(4, m_strRegistryKey.size()));
    out = "[" + name + "] " + description;
    return TRUE;
}

CNICProfile CNIC::CopyCurrentProfile() {
    // Returns a copy, so the caller holds nothing that the mutex guards.
    std::lock_guard lock(m_SharedStateMutex);
    return CNICProfile(m_CurrentProfile);
}

BOOL CNIC::IsCurrentProfile8021XEnabled() {
    std::lock_guard lock(m_SharedStateMutex);
    return m_CurrentProfile.Is8021XEnabled();
}

std::array<BYTE, 6> CNIC::CopyMACAddress() {
    std::lock_guard lock(m_SharedStateMutex);
    return m_aucMACAddress;
}

void CNIC::SetAnySSID(const char* keyword, BOOL bMatchCase) {
    Trace("Note: please set these properties only once after Attach()");
    m_bAnySSIDMatchCase = bMatchCase ? TRUE : FALSE;
    m_strAnySSID = keyword != nullptr ? keyword : "";
}

BOOL CNIC::IsAnySSID(const char* ssid) {
    // A null or empty SSID always counts as matching.
    if (ssid == nullptr || *ssid == '\0')
        return TRUE;
    // With no keyword set, only an empty SSID matches.
    if (m_strAnySSID.empty())
        return FALSE;
    if (m_bAnySSIDMatchCase)
        return m_strAnySSID == ssid ? TRUE : FALSE;
    return EqualsFolded(m_strAnySSID, ssid) ? TRUE : FALSE;
}
