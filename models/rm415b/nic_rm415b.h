// CNICRM415B: the 802.11b RM-415B adapter (model type 3). Its driver keeps the whole radio
// configuration in one 55-byte device configuration record that is read, changed and written
// back; it scans, lists networks, reports versions, its regulatory domain and statistics through
// its own vendor requests, and keeps its start-up settings under underscore-style names.
#pragma once

#include <array>

#include "models/nic_model_driver.h"
#include "models/rm415b/rm415b_records.h"

inline constexpr int kModelTypeRM415B = 3;

class CNICRM415B : public CNICModelDriver {
  public:
    CNICRM415B() = default;
    ~CNICRM415B() override = default;

    BOOL IsRadioOn() override;
    BOOL SetRadio(BOOL on) override;
    BOOL SaveProfileToDriver(const CNICProfile& profile) override;
    BOOL Attach(HWND parent, const std::string& registryKey, BOOL bTakeOverFromWZC) override;
    int GetModelType() override { return kModelTypeRM415B; }
    BOOL ScanBSS() override;
    BOOL UpdateAvailableBSS() override;
    BOOL ConfigNIC() override;

    BOOL UpdateStaticStatus() override;
    BOOL UpdateDynamicStatus(BOOL* changed) override;
    BOOL UpdateThroughput() override;
    BOOL LoadCurrentProfile(CNICProfile* out) override;
    BOOL LoadDefaultProfile(CNICProfile* out) override;

    // The statistics view: reads the driver's statistics block into the kept copy, and clears the
    // driver's counters.
    BOOL GetStatistics();
    BOOL ClearStatistics();
    const std::array<BYTE, kRM415BStatisticsSize>& GetStatisticsBlock() const {
        return m_aucStatistics80;
    }

  private:
    BOOL QueryConfig(RM415BConfigRecord& record);
    // The statistics block into out; FALSE unless the whole block came.
    BOOL QueryStatistics(std::array<BYTE, kRM415BStatisticsSize>& out);

    std::array<BYTE, kRM415BScanBufferSize> m_aucScanBuffer{};
    std::array<BYTE, kRM415BStatisticsSize> m_aucStatistics80{};
};
