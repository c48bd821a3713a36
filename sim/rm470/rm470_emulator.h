// The RM-470 driver: an 802.11b driver answering the standard requests plus vendor codes inside
// the 802.11 range (link quality, radio, channel, regulatory domain, the SSID of a hidden network,
// the ad hoc channel). A hidden access point is joined only after the program named its SSID with
// the hidden-network record and offered its BSSID. Start-up settings use TI-style names.
#pragma once

#include <vector>

#include "sim/driver_emulator.h"
#include "sim/machine_description.h"

namespace rm470 {

inline constexpr DWORD OID_LINK_QUALITY = 0x0D02011D;
inline constexpr DWORD OID_RADIO = 0x0D02011E;
inline constexpr DWORD OID_CHANNEL = 0x0D02011F;
inline constexpr DWORD OID_DOMAIN = 0x0D020120;
inline constexpr DWORD OID_HIDDEN_SSID = 0x0D020122;
inline constexpr DWORD OID_ADHOC_CHANNEL = 0x0D020123;
inline constexpr DWORD kHiddenSsidSize = 39;

// The link quality byte for a signal: this driver does not stop at 100.
BYTE LinkQualityOfRssi(int dbm);

}  // namespace rm470

class Rm470Emulator final : public DriverEmulator {
  public:
    void LoadParameters(SimDriver& driver) override;
    std::optional<NdisRequestResult> Request(SimDriver& driver, bool query, DWORD oid, BYTE* buffer,
                                             DWORD length) override;
    bool Hears(const SimDriver& driver, const NetworkDesc& net) const override;
    bool MayJoin(const SimDriver& driver, const NetworkDesc& net) const override;

    const std::vector<BYTE>& hiddenSsid() const { return hiddenSsid_; }
    const std::vector<MacAddress>& offeredBssids() const { return offered_; }

  private:
    bool ChannelAllowed(int channel) const;

    BYTE domain_ = 0x10;
    std::vector<BYTE> hiddenSsid_;
    std::vector<MacAddress> offered_;
};
