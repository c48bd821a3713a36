// The RM-415B driver's vendor records: the 55-byte device configuration record, the 46-byte scan
// entries, the version record and the statistics block, with the value codings the model needs
// (transmit-rate codes, the regulatory domain's channels). Decoding is bounds-checked; a record
// too short for its fixed layout is refused.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "platform/win_types.h"

inline constexpr DWORD OID_RM415B_CONFIGURATION = 0xFF000002;
inline constexpr DWORD OID_RM415B_RADIO = 0xFF000017;
inline constexpr DWORD OID_RM415B_SCAN = 0xFF010004;
inline constexpr DWORD OID_RM415B_SCAN_RESULTS = 0xFF010005;
inline constexpr DWORD OID_RM415B_SCAN_STATE = 0xFF010006;
inline constexpr DWORD OID_RM415B_VERSION = 0xFF01000A;
inline constexpr DWORD OID_RM415B_STATISTICS = 0xFF01000C;
inline constexpr DWORD OID_RM415B_CLEAR_STATISTICS = 0xFF01000D;
inline constexpr DWORD OID_RM415B_DOMAIN = 0xFF01000E;

inline constexpr std::size_t kRM415BConfigSize = 55;
inline constexpr std::size_t kRM415BScanEntrySize = 46;
inline constexpr std::size_t kRM415BScanEntries = 30;
inline constexpr std::size_t kRM415BScanBufferSize = kRM415BScanEntrySize * kRM415BScanEntries;
inline constexpr std::size_t kRM415BVersionSize = 13;
inline constexpr std::size_t kRM415BStatisticsSize = 80;
inline constexpr DWORD kRM415BScanReady = 2;
inline constexpr BYTE kRM415BLinkConnected = 5;
inline constexpr BYTE kRM415BRateAuto = 4;

// Byte offsets of the device configuration record.
namespace rm415b_config {
inline constexpr std::size_t kNetworkMode = 0;
inline constexpr std::size_t kChannel = 1;
inline constexpr std::size_t kSSID = 2;
inline constexpr std::size_t kSSIDLength = 34;
inline constexpr std::size_t kRate = 35;
inline constexpr std::size_t kPowerMode = 36;
inline constexpr std::size_t kPreamble = 37;
inline constexpr std::size_t kFragment = 38;
inline constexpr std::size_t kRTS = 40;
inline constexpr std::size_t kBSSID = 42;
inline constexpr std::size_t kLinkState = 48;
inline constexpr std::size_t kSignal = 49;
inline constexpr std::size_t kLinkQuality = 50;
}  // namespace rm415b_config

// The device configuration record. The raw bytes are kept whole, so that the bytes the model does
// not own go back to the driver exactly as they came.
struct RM415BConfigRecord {
    std::array<BYTE, kRM415BConfigSize> bytes{};

    BYTE NetworkMode() const { return bytes[rm415b_config::kNetworkMode]; }
    BYTE Channel() const { return bytes[rm415b_config::kChannel]; }
    BYTE RateCode() const { return bytes[rm415b_config::kRate]; }
    BYTE LinkState() const { return bytes[rm415b_config::kLinkState]; }
    BYTE Signal() const { return bytes[rm415b_config::kSignal]; }
    BYTE LinkQuality() const { return bytes[rm415b_config::kLinkQuality]; }
    // At most 32 bytes, whatever the length byte claims.
    std::string SSID() const;
    std::array<BYTE, 6> BSSID() const;

    void SetSSID(const std::string& ssid);
    void SetU16(std::size_t offset, WORD value);
};

// A record from a driver answer: FALSE when fewer than 55 bytes came.
BOOL DecodeRM415BConfig(std::span<const BYTE> answer, RM415BConfigRecord& out);

// Transmit-rate codes: 0 = 1 Mb/s, 1 = 2, 2 = 5.5, 3 = 11, 4 = automatic.
// The code a profile's TXRate (500 kb/s units, 0 automatic) is sent as; FALSE for other rates.
BOOL RM415BRateCodeOfRate(BYTE rate, BYTE& code);
// The rate a code reports in the dynamic status (automatic runs at 11 Mb/s); 0 for other codes.
BYTE RM415BRateOfCode(BYTE code);
// The "Rate" driver parameter and back: TXRate 0 -> 4, 2 -> 0, 4 -> 1, 11 -> 2, 22 -> 3, other
// rates -> 4; and 0 -> 2, 1 -> 4, 2 -> 11, 3 -> 22, anything else -> 0.
DWORD RM415BRateParamOfRate(BYTE rate);
BYTE RM415BRateOfParam(DWORD param);

// The consecutive channels of a regulatory domain code; FALSE (and no channels) for an unknown
// code.
BOOL RM415BDomainChannels(BYTE domain, std::vector<BYTE>& channels);

// "%d.%d.%d.%d" of the version record's four 16-bit numbers; FALSE for a short record.
BOOL DecodeRM415BVersion(std::span<const BYTE> answer, std::string& text);

// The scan results as plain 104-byte NDIS_WLAN_BSSID records (one per whole 46-byte entry, at
// most 30), and their count.
struct RM415BScanList {
    ULONG count = 0;
    std::vector<BYTE> records;
};
RM415BScanList ConvertRM415BScanResults(std::span<const BYTE> answer);
// A scan entry's signal byte (percent, signed) in dBm: percent limited to 0-100, x 190 / 100 - 200.
LONG RM415BSignalToDBm(BYTE signal);
