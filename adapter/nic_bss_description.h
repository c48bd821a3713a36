// CNICBSSDescription: one network of the scan list. The driver's NDIS_WLAN_BSSID_EX record (up to
// 392 bytes of it) plus what the program derives from it: channel, radio type, when it was seen and
// the WPA offer found in its information elements.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "adapter/ndis_wlan.h"
#include "adapter/radio_conversions.h"
#include "platform/win_types.h"

// Bytes of a driver record an entry keeps, and the room that leaves for information elements.
inline constexpr std::size_t kBSSRecordSize = 392;
inline constexpr std::size_t kBSSIEAreaSize = kBSSRecordSize - kWlanBssidExFixedSize;

// Radio type bits (the same bits as the adapter's wireless-mode mask).
inline constexpr DWORD kRadioFH = 1;
inline constexpr DWORD kRadio11b = 2;
inline constexpr DWORD kRadio11g = 4;
inline constexpr DWORD kRadio11a = 8;

// WPA authentication and cipher masks.
inline constexpr DWORD kWPAAuth8021X = 4;
inline constexpr DWORD kWPAAuthPSK = 8;
inline constexpr DWORD kWPAAuthAdHoc = 16;
inline constexpr DWORD kWPACipherTKIP = 2;
inline constexpr DWORD kWPACipherAES = 4;

class CNICBSSDescription : public NDIS_WLAN_BSSID_EX {
  public:
    CNICBSSDescription();
    virtual ~CNICBSSDescription() = default;
    CNICBSSDescription(const CNICBSSDescription&) = default;
    CNICBSSDescription& operator=(const CNICBSSDescription&) = default;

    // Updates the entry from a decoded plain item: its 104 bytes replace the first 104 of the
    // record (the rest stays), then the derived fields are recomputed (no WPA offer).
    void UpdateFromPlain(const NDIS_WLAN_BSSID_EX& item, DWORD now);
    // Updates the entry from a decoded extended item and its information elements (the record keeps
    // what fits; IELength is limited to the bytes kept), then the derived fields.
    void UpdateFromExtended(const NDIS_WLAN_BSSID_EX& item, std::span<const BYTE> ies, DWORD now);

    // The information elements kept (IELength bytes).
    std::span<const BYTE> GetIEs() const {
        return std::span<const BYTE>(m_aucIEArea).first(IELength);
    }

    // The elements; the base's one-byte IEs placeholder is not used.
    std::array<BYTE, kBSSIEAreaSize> m_aucIEArea{};
    BYTE m_ucChannel = 0;  // 0 for frequency hopping
    DWORD m_dwRadioType = 0;
    DWORD m_dwFirstSeen = 0;
    DWORD m_dwLastSeen = 0;
    BOOL m_bWPA = FALSE;
    DWORD m_dwWPAAuthMask = 0;
    DWORD m_dwWPACipherMask = 0;

  private:
    void UpdateDerived(DWORD now);
    void ReadWPAElement();
};
