// CNICStaticProperty: what is known about an adapter that does not change while it stays plugged
// in. Model classes fill it in UpdateStaticStatus; the pages only read it.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/win_types.h"

class CNICStaticProperty {
  public:
    CNICStaticProperty() = default;
    virtual ~CNICStaticProperty() = default;

    virtual CNICStaticProperty& GetStaticProperty() { return *this; }
    // Reads the adapter's static properties; models supply it. TRUE when they could be read.
    virtual BOOL UpdateStaticStatus();

    std::array<BYTE, 6> m_aucMACAddress{};  // written by every liveness probe
    WORD m_wRegulatoryDomain = 0;
    DWORD m_dwRegulatoryWord = 0;  // raw country word; its high 16 bits are the domain
    DWORD m_dwWirelessMode = 0;    // 0x02 802.11b, 0x04 802.11g (dual-band: 0x08, 0x10, 0x40)
    BOOL m_bModelFlag = FALSE;
    BOOL m_bWPACapable = FALSE;
    std::vector<DWORD> m_aSupportedEncryption;  // WEP status values the driver accepted
    std::string m_strDriverVersion;             // "%d.%d.%d.%d" of the driver file
    std::string m_strDriverText;
    std::string m_strFirmwareVersion;
    std::vector<BYTE> m_aSupportedChannel;
    std::vector<BYTE> m_auchSupportedRate;  // 500 kbit/s units, basic-rate bit removed
    std::vector<DWORD> m_aSupportedKeyLength;
    std::array<BOOL, 5> m_abCapability{};
};
