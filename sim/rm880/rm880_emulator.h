// The RM-880 driver: an 802.11b driver that takes most settings through the standard requests
// (its thresholds reach 2432) and answers a vendor set 0xFF10B901-0xFF10B909: a BCD driver date,
// the firmware word, the regulatory region, link quality, radio, 64-bit byte counters, preamble
// and transmit rate. Its start-up WEP keys are binary values described by a "KeyInfo" mask.
#pragma once

#include "sim/driver_emulator.h"

namespace rm880 {

inline constexpr DWORD OID_DRIVER_DATE = 0xFF10B901;
inline constexpr DWORD OID_FIRMWARE = 0xFF10B902;
inline constexpr DWORD OID_REGION = 0xFF10B903;
inline constexpr DWORD OID_LINK_QUALITY = 0xFF10B904;
inline constexpr DWORD OID_RADIO = 0xFF10B905;
inline constexpr DWORD OID_RX_BYTES = 0xFF10B906;
inline constexpr DWORD OID_TX_BYTES = 0xFF10B907;
inline constexpr DWORD OID_PREAMBLE = 0xFF10B908;
inline constexpr DWORD OID_TX_RATE = 0xFF10B909;

inline constexpr DWORD kMaxThreshold = 2432;

// The driver date of "YYYY-MM-DD" as the driver reports it (BCD: year in bits 0-15, day in
// 16-23, month in 24-31).
DWORD BcdDate(const std::string& isoDate);
// The region (1-6) the driver reports for a description's regulatory domain; 0 when unknown.
DWORD RegionOfDescription(const std::string& regulatoryDomainJson);

}  // namespace rm880

class Rm880Emulator final : public DriverEmulator {
  public:
    void LoadParameters(SimDriver& driver) override;
    std::optional<NdisRequestResult> Request(SimDriver& driver, bool query, DWORD oid, BYTE* buffer,
                                             DWORD length) override;
    bool Hears(const SimDriver& driver, const NetworkDesc& net) const override;

    DWORD rate() const { return rate_; }
    DWORD preamble() const { return preamble_; }

  private:
    DWORD region_ = 1;
    DWORD rate_ = 22;
    DWORD preamble_ = 0;
};
