// CNICRMSerial: the serial family of 802.11b adapters (model type 2). Its TI-family driver answers
// the PT-510's vendor requests and adds an item interface for settings without a request of their
// own; it answers slowly on the 9x family, so after a failed read the class leaves the adapter
// alone for a while there.
#pragma once

#include <string>
#include <vector>

#include "models/ti/nic_ti_family.h"

inline constexpr int kModelTypeRMSerial = 2;
// On the 9x family a failed status or counter read is not repeated within this time.
inline constexpr DWORD kRMSerialBackOffMs = 10000;

class CNICRMSerial : public CNICTIFamily {
  public:
    CNICRMSerial();
    ~CNICRMSerial() override = default;

    // The family's model strings, in one process-wide list built on first use.
    static const std::vector<std::string>& ModelStrings();

    BOOL IsRadioOn() override;
    BOOL Attach(HWND parent, const std::string& registryKey, BOOL bTakeOverFromWZC) override;
    int GetModelType() override { return kModelTypeRMSerial; }
    BOOL UpdateAvailableBSS() override;
    BOOL ConfigNIC() override;

    BOOL UpdateStaticStatus() override;
    BOOL UpdateDynamicStatus(BOOL* changed) override;
    BOOL UpdateThroughput() override;

    const TITallyBlock& GetLastTallyBlock() const { return m_LastTally; }

  private:
    // A failure mark of the back-off: set when a read failed on the 9x family.
    struct BackOff {
        bool bSet = false;
        DWORD dwTick = 0;
        // TRUE while the last failure is less than the back-off time ago.
        bool Waiting();
        void Fail();
    };

    // Item interface: a 32- or 16-bit item read, and an item set of 1 or 2 bytes.
    std::optional<DWORD> ReadItem(DWORD item, ULONG bits, DWORD* raw = nullptr);
    std::optional<std::string> ReadSSIDItem();
    BOOL SetItem(DWORD item, DWORD value, DWORD length);
    BOOL ReadRegulatoryDomain();
    void WriteAuthentAlgOfAdapter();

    BackOff m_StatusBackOff;
    BackOff m_CounterBackOff;
    TITallyBlock m_LastTally;
};
