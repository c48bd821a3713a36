// The RM-415B driver: an 802.11b driver that keeps its radio configuration in one 55-byte device
// record (the program reads it, changes its fields and writes it back whole; the driver refuses a
// record whose reserved bytes differ from its own), scans and lists networks through its own
// requests (46-byte entries with the signal in percent), reports a version record, its regulatory
// domain and an 80-byte statistics block, and reads its start-up settings from underscore-named
// parameters. Query-sets are queries whose buffer carries the new value.
#pragma once

#include <array>
#include <cstdint>

#include "sim/driver_emulator.h"

namespace rm415b {

inline constexpr DWORD OID_CONFIGURATION = 0xFF000002;
inline constexpr DWORD OID_RADIO = 0xFF000017;
inline constexpr DWORD OID_SCAN = 0xFF010004;
inline constexpr DWORD OID_SCAN_RESULTS = 0xFF010005;
inline constexpr DWORD OID_SCAN_STATE = 0xFF010006;
inline constexpr DWORD OID_VERSION = 0xFF01000A;
inline constexpr DWORD OID_STATISTICS = 0xFF01000C;
inline constexpr DWORD OID_CLEAR_STATISTICS = 0xFF01000D;
inline constexpr DWORD OID_DOMAIN = 0xFF01000E;

inline constexpr DWORD kRecordSize = 55;
inline constexpr DWORD kEntrySize = 46;
inline constexpr DWORD kMaxEntries = 30;
inline constexpr DWORD kVersionSize = 13;
inline constexpr DWORD kStatisticsSize = 80;
// The driver's own bytes at the end of the device record (calibration data).
inline constexpr DWORD kReservedAt = 51;
inline constexpr std::array<BYTE, 4> kReserved = {0x5A, 0x41, 0x15, 0xB0};

// Scan states.
inline constexpr DWORD kScanIdle = 0;
inline constexpr DWORD kScanBusy = 1;
inline constexpr DWORD kScanReady = 2;

// The percentage the driver reports for a signal in dBm (-100 dBm and below 0, -50 and above 100).
BYTE PercentOfRssi(int dbm);

}  // namespace rm415b

class Rm415bEmulator final : public DriverEmulator {
  public:
    void LoadParameters(SimDriver& driver) override;
    std::optional<NdisRequestResult> Request(SimDriver& driver, bool query, DWORD oid, BYTE* buffer,
                                             DWORD length) override;
    bool Hears(const SimDriver& driver, const NetworkDesc& net) const override;

    BYTE rateCode() const { return rateCode_; }
    BYTE preamble() const { return preamble_; }

  private:
    NdisRequestResult QueryRecord(const SimDriver& driver, BYTE* buffer, DWORD length) const;
    NdisRequestResult SetRecord(SimDriver& driver, const BYTE* buffer, DWORD length);
    NdisRequestResult QueryScanResults(const SimDriver& driver, BYTE* buffer, DWORD length) const;
    NdisRequestResult QueryStatistics(const SimDriver& driver, BYTE* buffer, DWORD length) const;
    bool ChannelAllowed(int channel) const;

    BYTE domain_ = 0x10;
    BYTE rateCode_ = 4;
    BYTE preamble_ = 0;
    std::uint64_t txBase_ = 0;
    std::uint64_t rxBase_ = 0;
};
