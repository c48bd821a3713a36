// CNIC: the object that stands for one wireless adapter, and the base of every model class. It
// joins the request channel, the static and dynamic properties, the IP settings, the throughput
// history, the profile store and the scan list, owns a hidden child window whose two timers drive
// the once-a-second status cycle, applies profiles, probes the stored profiles when the link is
// lost, and tells the user interface about every change through one window message (nic_events.h).
// Everything runs on the thread of the message loop the adapter object was attached on.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "adapter/nic_available_bss.h"
#include "adapter/nic_dynamic_property.h"
#include "adapter/nic_events.h"
#include "adapter/nic_io_control.h"
#include "adapter/nic_ip_setting.h"
#include "adapter/nic_static_property.h"
#include "adapter/nic_throughput.h"
#include "adapter/nic_wnd.h"
#include "adapter/wpa_supplicant.h"
#include "config/nic_profile.h"
#include "config/nic_profile_manager.h"
#include "platform/win_types.h"

// Timers of the hidden window.
inline constexpr UINT_PTR kNICStatusTimerId = 0x696E6F4D;
inline constexpr UINT_PTR kNICScanTimerId = 0x696E6F4E;
inline constexpr DWORD kDefaultNICStatusPeriod = 1000;
inline constexpr DWORD kDefaultNICScanPeriod = 60000;
// No scan starts within this time of the last one.
inline constexpr DWORD kNICScanMinGapMs = 5000;
// Applying a profile resets the adapter for this long; applications meanwhile are deferred.
inline constexpr DWORD kNICResetWindowMs = 2900;
// Back-off of the try-each-in-turn search.
inline constexpr DWORD kProbeIntervalStart = 6000;
inline constexpr DWORD kProbeIntervalMax = 30000;
inline constexpr DWORD kProbeIntervalMin = 3000;
// Disassociating waits this long for the adapter to drop the link.
inline constexpr DWORD kDisassociateWaitMs = 1000;
// Stopping the wireless zero configuration service waits at most this long.
inline constexpr DWORD kWZCStopTimeoutMs = 30000;
// Bit of "ControlFlags" that hands the adapter to wireless zero configuration.
inline constexpr DWORD kWZCControlFlag = 0x8000;
// Length of the random SSID that takes the adapter off every network.
inline constexpr int kRandomSSIDLength = 32;

// Process-wide timer periods, read when the timers are armed and again at every tick (a changed
// value re-arms the timer at its next tick).
void SetNICStatusPeriod(DWORD ms);
DWORD GetNICStatusPeriod();
void SetNICScanPeriod(DWORD ms);
DWORD GetNICScanPeriod();

class CNIC : public CNICWnd,
             public CNICIOControl,
             public CNICStaticProperty,
             public CNICDynamicProperty,
             public CNICIPSetting,
             public CNICThroughput,
             public CNICProfileManager,
             public CNICAvailableBSS {
  public:
    CNIC();
    // Stops and deletes the supplicant, then the bases go in reverse order (the request channel
    // closes the adapter).
    ~CNIC() override;

    // Virtual operations of the adapter object, in their slot order.
    virtual BOOL IsRadioOn();
    virtual BOOL SetRadio(BOOL on);
    // The base writes the profile's WPA part under the adapter's key and answers FALSE; models
    // write the profile into their driver's registry parameters.
    virtual BOOL SaveProfileToDriver(const CNICProfile& profile);
    virtual BOOL IsSupportedRate(BYTE rate);
    virtual BOOL IsActive();
    // parent: the window that receives the notifications; registryKey: the adapter's key below
    // HKEY_LOCAL_MACHINE as enumeration found it. Models call the base first.
    virtual BOOL Attach(HWND parent, const std::string& registryKey, BOOL bTakeOverFromWZC);
    virtual int GetModelType();
    // The status cycle; returns 0.
    virtual int UpdateStatus();
    virtual BOOL ScanBSS();
    virtual BOOL UpdateAvailableBSS();
    virtual BOOL QueryAssociationInformation();
    virtual BOOL SetAuthenticationAndEncryption(const CNICProfile& profile);
    // WEP keys and modes; only inside the reset window that ConfigNIC has just opened.
    virtual BOOL ConfigNICPrivacy(CNICProfile& profile);
    virtual BOOL IsResetting();
    // Opens the reset window and applies the IP part of the current profile. Models disassociate,
    // call this base, and then write the current profile into their driver.
    virtual BOOL ConfigNIC();
    virtual BOOL Disassociate();

    // Overrides of the bases.
    BOOL IsAdapterRegistered() override;
    void Notify(DWORD code) override;
    BOOL UpdateThroughput() override;
    void AddSample(DWORD tx, DWORD rx) override;
    BOOL LoadCurrentProfile(CNICProfile* out) override;
    BOOL SetCurrentProfile(const CNICProfile& profile, BOOL bSaveToDriver) override;
    BOOL IsValidChannel(BYTE channel) override;
    void OnTimer(UINT_PTR id) override;

    // Notifications: sent while enabled, else kept as pending bits and delivered in bit order when
    // enabled again. FALSE before Attach created the window.
    BOOL EnableNotify(BOOL enable);
    BOOL IsNotifyEnabled() const { return m_bNotify.load(); }
    DWORD GetPendingEvents() const { return m_dwPendingEvents.load(); }

    // "DriverDesc" ("VendorDesc" on NT 4) of the adapter key; with bWithName "[<name>] <desc>".
    BOOL GetDescription(std::string& out, BOOL bWithName);

    // For the supplicant's worker thread: a copy of the profile in force and of the MAC address
    // as the last liveness probe read it, both taken under the adapter's lock.
    CNICProfile CopyCurrentProfile();
    BOOL IsCurrentProfile8021XEnabled();
    std::array<BYTE, 6> CopyMACAddress();

    // The keyword that stands for any SSID in a profile (null clears it).
    void SetAnySSID(const char* keyword, BOOL bMatchCase);
    BOOL IsAnySSID(const char* ssid);

    // Profile application and probing.
    // SetCurrentProfile under the name the model classes use for re-applying a profile.
    BOOL ApplyProfile(const CNICProfile& profile, BOOL bSaveToDriver) {
        return SetCurrentProfile(profile, bSaveToDriver);
    }
    // Marks stored profile index as being applied and applies it; FALSE while resetting.
    BOOL ApplyProbe(int index);
    // Wireless zero configuration's hold on this adapter (Windows XP only; FALSE elsewhere).
    BOOL GetWZCControl();
    BOOL SetWZCControl(BOOL on);

    // Accessors.
    BOOL GetWZCControlState() const { return m_bWZCControl; }
    CWPASupplicant* GetSupplicant() const { return m_pSupplicant.get(); }
    HWND GetNotifyWnd() const { return m_hNotifyWnd.load(); }
    const std::string& GetRegistryKey() const { return m_strRegistryKey; }
    const std::string& GetServiceName() const { return m_strServiceName; }
    const std::string& GetProfileRegistryPath() const { return m_strProfilePath; }
    DWORD GetStatusPeriod() const { return m_nStatusPeriod; }
    DWORD GetScanPeriod() const { return m_nScanPeriod; }
    BOOL IsUpdateDynamic() const { return m_bUpdateDynamic; }
    void SetUpdateDynamic(BOOL on) { m_bUpdateDynamic = on ? TRUE : FALSE; }
    BOOL IsLaterConfig() const { return m_bLaterConfig; }
    DWORD GetLastConfigTick() const { return m_dwLastConfigTick; }
    DWORD GetProbeInterval() const { return m_nProbeInterval; }

  protected:
    // The profile NIC type is the model type.
    int ProfileNICType() override { return GetModelType(); }

    // One probing step of the profile policy; TRUE when any status mark changed.
    BOOL ProbeProfiles();
    // Marks every stored profile against the live association and the scan list.
    BOOL ComputeMarks();
    // Applies the profile the marks call for; TRUE when one was applied.
    BOOL ChooseProbe();
    // The scan step of the scan timer.
    void ScanStep();
    // Stops a service and waits for it to stop (at most timeout ms); TRUE once it is stopped.
    static BOOL StopServiceAndWait(const std::string& name, DWORD timeout);

    std::atomic<HWND> m_hNotifyWnd{0};
    std::string m_strRegistryKey;
    std::string m_strServiceName;
    std::string m_strProfilePath;
    DWORD m_nStatusPeriod = 0;
    DWORD m_nScanPeriod = 0;
    BOOL m_bUpdateDynamic = TRUE;
    std::atomic<BOOL> m_bNotify{FALSE};
    std::atomic<DWORD> m_dwPendingEvents{0};
    // Read by the supplicant's worker thread through IsActive().
    std::atomic<BOOL> m_bActive{FALSE};
    BOOL m_bWZCControl = FALSE;
    BOOL m_bLaterConfig = FALSE;
    DWORD m_dwLastConfigTick;
    BOOL m_bInProbe = FALSE;
    std::unique_ptr<CWPASupplicant> m_pSupplicant;
    // Guards the current profile and the MAC address against the supplicant's reads (the adapter
    // object's own thread writes them).
    std::mutex m_SharedStateMutex;
    // Probing state.
    DWORD m_nProbeInterval = kProbeIntervalStart;
    int m_nEnabledProfiles = 0;
    int m_iFirstAvailable = -1;
    int m_iCurrentMatch = -1;
    int m_iConnectedMatch = -1;
    BOOL m_bCurrentUnseen = FALSE;
    BOOL m_bAnySSIDMatchCase = FALSE;
    std::string m_strAnySSID;

  private:
    // The "ControlFlags" bit as last read, and the registry stamp and service name it was read
    // under: the status cycle reads it again only when the registry may have changed.
    BOOL m_bWZCFlagRead = FALSE;
    std::uint64_t m_wzcFlagStamp = 0;
    std::string m_strWZCFlagServiceName;
};
