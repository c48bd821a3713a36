// CNICRM470: the 802.11b RM-470 adapter (model type 4). Its driver answers the standard requests
// plus vendor codes inside the 802.11 range. It joins access points that hide their SSID (the SSID
// record, then each hidden access point's BSSID), retries automatic authentication a bounded
// number of times, and re-applies the profile once the first scan has produced results.
#pragma once

#include <vector>

#include "config/nic_profile.h"
#include "models/nic_model_driver.h"
#include "models/rm470/rm470_hidden_bss.h"

inline constexpr int kModelTypeRM470 = 4;
// Window timer that scans until results exist and then re-applies the profile.
inline constexpr UINT_PTR kRM470ScanTimerId = 222;
inline constexpr DWORD kRM470ScanTimerPeriod = 3000;
// Automatic authentication tries shared and open this many times before it gives up.
inline constexpr int kRM470AutoAuthAttempts = 2;

class CNICRM470 : public CNICModelDriver {
  public:
    CNICRM470() = default;
    ~CNICRM470() override = default;

    BOOL IsRadioOn() override;
    BOOL SetRadio(BOOL on) override;
    BOOL SaveProfileToDriver(const CNICProfile& profile) override;
    BOOL Attach(HWND parent, const std::string& registryKey, BOOL bTakeOverFromWZC) override;
    int GetModelType() override { return kModelTypeRM470; }
    BOOL ConfigNIC() override;
    void OnTimer(UINT_PTR id) override;

    BOOL UpdateStaticStatus() override;
    BOOL UpdateDynamicStatus(BOOL* changed) override;
    BOOL UpdateThroughput() override;
    BOOL LoadCurrentProfile(CNICProfile* out) override;
    BOOL LoadDefaultProfile(CNICProfile* out) override;

    // Whether no network of the scan list carries this SSID (the scan list is refreshed first).
    BOOL IsHiddenNetwork(const std::string& ssid);
    // The BSSIDs of the hidden infrastructure networks of the driver's list; their count.
    int UpdateHiddenBSSD(std::vector<BSSIDBytes>& list);
    int GetAutoAuthCount() const { return m_nAutoAuthCount; }

  private:
    BOOL QueryULong(DWORD oid, DWORD& value);
    BOOL SetSSID(const CNICProfile& profile);
    BOOL JoinHidden(const CNICProfile& profile);

    CNICProfile m_LastProfile{kModelTypeRM470};
    int m_nAutoAuthCount = 0;
};
