// CNICDynamicProperty: what the status cycle re-reads from the adapter every second. Model classes
// fill it in UpdateDynamicStatus; Reset returns it to "nothing known" when the adapter is lost.
#pragma once

#include <array>
#include <string>

#include "adapter/ndis_wlan.h"
#include "adapter/radio_conversions.h"
#include "platform/win_types.h"

class CNICDynamicProperty {
  public:
    CNICDynamicProperty() = default;
    virtual ~CNICDynamicProperty() = default;

    virtual CNICDynamicProperty& GetDynamicProperty() { return *this; }
    // Reads the adapter's dynamic state; models supply it. Sets *changed when any field changed and
    // returns TRUE when the adapter could be read.
    virtual BOOL UpdateDynamicStatus(BOOL* changed);

    // Back to the values of an adapter that cannot be read; model fields and the channel, rate,
    // network mode, authentication and power modes keep their values.
    void Reset();

    // Stores the RSSI (clamped to -200..-10), the signal derived from it and the link quality
    // (capped at 100); signal and quality are 0 unless the network mode is infrastructure. TRUE
    // when any of the three changed.
    BOOL SetSignal(LONG rssi, DWORD linkQuality);
    // Stores the network mode when it is one of ad hoc, infrastructure, auto. TRUE when it changed.
    BOOL SetNetworkMode(DWORD mode);
    // Stores the BSSID when it is a unicast address. TRUE when it changed.
    BOOL SetBSSID(const BYTE* bssid);

    LONG m_lRSSI = kMinRSSI;
    DWORD m_dwModelWord1 = 0;
    DWORD m_dwModelWord2 = 0;
    BYTE m_ucCurrentChannel = 0;
    BYTE m_ucCurrentTxRate = 0;  // 500 kbit/s units
    BYTE m_ucModelByte = 0;
    DWORD m_MediaState = NdisMediaStateDisconnected;
    BOOL m_bPrivacyOn = FALSE;
    DWORD m_dwNetworkMode = Ndis802_11IBSS;
    std::string m_strSSID;
    std::array<BYTE, 6> m_aucBSSID{};
    BYTE m_ucSignal = 0;       // percent
    BYTE m_ucLinkQuality = 0;  // percent
    DWORD m_dwModelWord3 = 0;
    DWORD m_dwWEPStatus = 1;
    DWORD m_dwAuthenticationMode = 0;
    DWORD m_dwPowerMode = 0;
};
