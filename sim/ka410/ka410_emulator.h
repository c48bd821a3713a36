// The KA-410 driver: standard 802.11 requests plus its vendor requests — radio, the configuration
// record (versions 3 and 4) that carries a whole configuration in one set, the status block, the
// statistics block, the per-network band list and the outdoor mode. It keeps its start-up
// configuration under lower-case parameter names in its driver key, WEP keys enciphered with the
// card identifier ("CardCfgId"), and tunes only to the channels of its regulatory domain.
#pragma once

#include <string>
#include <vector>

#include "sim/driver_emulator.h"
#include "sim/ka410/ka410_regulatory.h"
#include "sim/machine_description.h"

namespace ka410 {

inline constexpr DWORD OID_RADIO = 0xFF300000;
inline constexpr DWORD OID_CONFIGURATION = 0xFF300001;
inline constexpr DWORD OID_STATUS = 0xFF100004;
inline constexpr DWORD OID_STATISTICS = 0xFF00001E;
inline constexpr DWORD OID_BAND_LIST = 0xFF000019;
inline constexpr DWORD OID_OUTDOOR = 0xFF100301;

inline constexpr DWORD kConfigSizeV3 = 440;
inline constexpr DWORD kConfigSizeV4 = 452;
inline constexpr DWORD kStatusSize = 272;
inline constexpr DWORD kStatisticsSize = 168;
inline constexpr DWORD kBandEntrySize = 72;

// Byte offsets of the configuration record.
namespace cfg {
inline constexpr DWORD kVersion = 0;
inline constexpr DWORD kCardId = 4;  // 37 bytes: text and its NUL
inline constexpr DWORD kCardIdSize = 37;
inline constexpr DWORD kSsid = 41;  // 32 bytes, not terminated
inline constexpr DWORD kSsidLength = 76;
inline constexpr DWORD kBssType = 80;  // 1 infrastructure, 2 ad hoc
inline constexpr DWORD kPowerMode = 84;
inline constexpr DWORD kPrivacy = 88;
inline constexpr DWORD kDefaultKey = 92;
inline constexpr DWORD kKeys = 96;  // 5 slots of 16 bytes: keys 0-3, then the unique key
inline constexpr DWORD kKeySlotSize = 16;
inline constexpr DWORD kKeyLengths = 176;    // 5 x 4 bytes, plain key lengths
inline constexpr DWORD kMarker = 336;        // always 2
inline constexpr DWORD kTxPower = 340;       // level 0 (full) .. 4
inline constexpr DWORD kQos = 344;           // one byte
inline constexpr DWORD kAdhocChannel = 348;  // MHz << 16 | band code
inline constexpr DWORD kBandMask = 352;      // NetBand bits
inline constexpr DWORD kPreamble = 356;
inline constexpr DWORD kWpaInUse = 440;  // version 4 only
inline constexpr DWORD kAuth = 444;
inline constexpr DWORD kCipher = 448;
}  // namespace cfg

// Byte offsets of the status block.
namespace status {
inline constexpr DWORD kTxRate = 92;     // Mb/s, 5 meaning 5.5
inline constexpr DWORD kRawSignal = 96;  // dBm + 95
inline constexpr DWORD kRxRate = 124;
inline constexpr DWORD kChannel = 132;  // MHz | channel flags << 16; 0 = not operating
inline constexpr DWORD kConnected = 140;
inline constexpr DWORD kPowerMode = 144;
inline constexpr DWORD kBssid = 148;
inline constexpr DWORD kSsid = 154;  // NUL-terminated
inline constexpr DWORD kPrivacy = 188;
inline constexpr DWORD kAdhoc = 192;
inline constexpr DWORD kRegulatory = 220;  // domain << 16
inline constexpr DWORD kBands = 260;       // supported-band bits
}  // namespace status

// NetBand bits (the band mask of the record and of the "NetBand" parameter).
inline constexpr DWORD kNetBandA = 0x01;
inline constexpr DWORD kNetBandATurbo = 0x02;
inline constexpr DWORD kNetBandB = 0x04;
inline constexpr DWORD kNetBandG = 0x08;
inline constexpr DWORD kNetBandGTurbo = 0x10;

// The regulatory domain code of an adapter description ("16", "\"0x10\""); 0x10 when it gives
// none the driver understands.
DWORD DomainOfDescription(const std::string& regulatoryDomainJson);

}  // namespace ka410

class Ka410Emulator final : public DriverEmulator {
  public:
    // The settings of the record beyond what the driver frame's state holds.
    struct Settings {
        std::string cardId;  // as last read from the driver key
        DWORD bandMask = 0;  // 0: every band
        DWORD txPowerLevel = 0;
        BYTE qos = 0;
        DWORD preamble = 2;
        DWORD adhocChannelWord = 0;
        DWORD wpaInUse = 0;
        DWORD authCode = 0;
        DWORD cipherCode = 1;
        DWORD outdoor = 0;
        std::vector<BYTE> uniqueKey;
        BYTE keyLengths[5] = {};
    };

    void LoadParameters(SimDriver& driver) override;
    std::optional<NdisRequestResult> Request(SimDriver& driver, bool query, DWORD oid, BYTE* buffer,
                                             DWORD length) override;
    bool Hears(const SimDriver& driver, const NetworkDesc& net) const override;
    bool MayJoin(const SimDriver& driver, const NetworkDesc& net) const override;

    const Settings& settings() const { return settings_; }

  private:
    NdisRequestResult QueryConfiguration(SimDriver& driver, BYTE* buffer, DWORD length) const;
    NdisRequestResult SetConfiguration(SimDriver& driver, const BYTE* buffer, DWORD length);
    NdisRequestResult QueryStatus(const SimDriver& driver, BYTE* buffer, DWORD length) const;
    NdisRequestResult QueryStatistics(const SimDriver& driver, BYTE* buffer, DWORD length) const;
    NdisRequestResult QueryBandList(const SimDriver& driver, BYTE* buffer, DWORD length) const;
    void ReadDomain(const SimDriver& driver);
    // Whether the regulatory domain lets the radio use a centre frequency.
    bool Allowed(int mhz) const;
    DWORD ChannelFlags(Band band) const;

    Settings settings_;
    DWORD version_ = 4;
    DWORD domain_ = 0x10;
    Ka410Channels channels_;
};
