// CNICKA410: the Atheros-based KA-410 adapter (model type 6). Its driver takes a whole
// configuration in one vendor request (the configuration record), reports its state in a vendor
// status block and its counters in a vendor statistics block, and keeps its start-up settings under
// lower-case parameter names in the driver key, with WEP keys enciphered by the card identifier.
#pragma once

#include <array>
#include <string>

#include "adapter/model_catalogue.h"
#include "models/ka410/ka410_records.h"
#include "models/nic_model_driver.h"

inline constexpr int kModelTypeKA410 = kNICModelKA410;

class CNICKA410 : public CNICModelDriver {
  public:
    CNICKA410();
    ~CNICKA410() override = default;

    BOOL IsRadioOn() override;
    BOOL SetRadio(BOOL on) override;
    BOOL SaveProfileToDriver(const CNICProfile& profile) override;
    BOOL Attach(HWND parent, const std::string& registryKey, BOOL bTakeOverFromWZC) override;
    int GetModelType() override { return kModelTypeKA410; }
    BOOL UpdateAvailableBSS() override;
    BOOL ConfigNIC() override;
    BOOL Disassociate() override;

    BOOL UpdateStaticStatus() override;
    BOOL UpdateDynamicStatus(BOOL* changed) override;
    BOOL UpdateThroughput() override;
    BOOL LoadCurrentProfile(CNICProfile* out) override;
    BOOL LoadDefaultProfile(CNICProfile* out) override;

    // A copy of the last statistics block read.
    std::array<BYTE, kKA410StatisticsSize> GetLastStatistics() const { return m_aucStatistics168; }
    DWORD GetConfigVersion() const { return m_dwConfigVersion; }
    const std::string& GetCardId() const { return m_strCardId; }

  private:
    BOOL QueryStatusBlock(KA410StatusBlock& block);
    // Loads "CardCfgId", replacing a missing or unusable one with a new identifier.
    void LoadCardId();
    KA410ConfigRecord BuildConfigRecord(const CNICProfile& profile);
    void FillSecurity(const CNICProfile& profile, KA410ConfigRecord& record);

    DWORD m_dwConfigVersion = 0;
    std::string m_strCardId;
    std::array<BYTE, kKA410StatisticsSize> m_aucStatistics168{};
};
