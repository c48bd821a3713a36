// CNICRM880: the 802.11b RM-880 adapter (model type 8). Its driver takes the channel through the
// standard configuration record and the thresholds, power mode, SSID and WEP keys through the
// standard requests; a vendor set 0xFF10B901-0xFF10B909 carries the driver date, firmware,
// region, link quality, radio, byte counters, preamble and transmit rate. A configuration runs
// every step even after a failure and is not deferred.
#pragma once

#include "models/nic_model_driver.h"
#include "models/rm880/rm880_values.h"

inline constexpr int kModelTypeRM880 = 8;

class CNICRM880 : public CNICModelDriver {
  public:
    CNICRM880() = default;
    ~CNICRM880() override = default;

    BOOL IsRadioOn() override;
    BOOL SetRadio(BOOL on) override;
    BOOL SaveProfileToDriver(const CNICProfile& profile) override;
    BOOL Attach(HWND parent, const std::string& registryKey, BOOL bTakeOverFromWZC) override;
    int GetModelType() override { return kModelTypeRM880; }
    BOOL ConfigNIC() override;

    BOOL UpdateStaticStatus() override;
    BOOL UpdateDynamicStatus(BOOL* changed) override;
    BOOL UpdateThroughput() override;
    BOOL LoadCurrentProfile(CNICProfile* out) override;
    BOOL LoadDefaultProfile(CNICProfile* out) override;

  private:
    BOOL QueryULong(DWORD oid, DWORD& value);
    // The low 32 bits of an 8-byte counter.
    BOOL QueryCounter(DWORD oid, DWORD& value);
    BOOL SetSSID(const CNICProfile& profile);
    BOOL SetChannel(BYTE channel);
    void ProbeEncryption();
    void ReadParams(const std::string& subkey, CNICProfile& profile);
};
