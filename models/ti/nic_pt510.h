// CNICPT510: the 802.11b/g PT-510 adapter (model type 5). Its TI-family driver takes most settings
// through the standard 802.11 requests and the rest (transmit rate, ad hoc channel, throughput
// mode, radio, counters, versions) through vendor requests; its start-up settings live in the
// driver key under TI parameter names.
#pragma once

#include "models/ti/nic_ti_family.h"

inline constexpr int kModelTypePT510 = 5;

class CNICPT510 : public CNICTIFamily {
  public:
    CNICPT510();
    ~CNICPT510() override = default;

    BOOL IsRadioOn() override;
    BOOL Attach(HWND parent, const std::string& registryKey, BOOL bTakeOverFromWZC) override;
    int GetModelType() override { return kModelTypePT510; }
    BOOL ConfigNIC() override;

    BOOL UpdateStaticStatus() override;
    BOOL UpdateDynamicStatus(BOOL* changed) override;
    BOOL UpdateThroughput() override;

    // Transmit and receive error counts; -1 and FALSE when the driver does not answer.
    BOOL GetErrorCounts(LONG& tx, LONG& rx);
    DWORD GetCreationTick() const { return m_dwCreationTick; }

  private:
    BOOL ReadChannelList();

    DWORD m_dwCreationTick = 0;
};
