// The TI-family driver of the PT-510 and of the serial family (RM-410 and its siblings), from the
// driver's side: standard 802.11 requests plus the vendor requests (versions, channel list, rate,
// ad hoc channel, throughput mode, radio, media state, link quality, tally block), and for the
// serial drivers the item interface and their bit-coded rates. It reads its start-up settings from
// its driver key in the coding of its kind, and tunes only to the channels of its region.
#pragma once

#include <string>
#include <vector>

#include "sim/driver_emulator.h"
#include "sim/machine_description.h"

namespace ti_driver {

inline constexpr DWORD OID_DRIVER_TEXT = 0xFF030000;
inline constexpr DWORD OID_FIRMWARE = 0xFF020196;
inline constexpr DWORD OID_CHANNEL_LIST = 0xFF01019A;
inline constexpr DWORD OID_CURRENT_CHANNEL = 0xFF030026;
inline constexpr DWORD OID_CURRENT_RATE = 0xFF01019B;
inline constexpr DWORD OID_MEDIA_STATE = 0xFF010199;
inline constexpr DWORD OID_LINK_QUALITY = 0xFF02019E;
inline constexpr DWORD OID_TALLY = 0xFF030018;
inline constexpr DWORD OID_TX_RATE = 0xFF01019C;
inline constexpr DWORD OID_ADHOC_FREQUENCY = 0xFF03002D;
inline constexpr DWORD OID_NITRO_TIME = 0xFF030123;
inline constexpr DWORD OID_RADIO_STATE = 0xFF030020;
inline constexpr DWORD OID_RADIO = 0xFF030021;
inline constexpr DWORD OID_ITEM_QUERY = 0xFF030001;
inline constexpr DWORD OID_ITEM_SET = 0xFF030008;
inline constexpr DWORD OID_RATE_BITS = 0xFF03000F;
inline constexpr DWORD OID_SIGNAL_LEVEL = 0xFF02019F;
inline constexpr DWORD OID_TX_RATE_BITS = 0xFF030010;
inline constexpr DWORD OID_JOIN = 0xFF020198;

inline constexpr DWORD kTallySize = 176;
inline constexpr DWORD kItemQuerySize = 504;
inline constexpr DWORD kItemSetSize = 64;

inline constexpr DWORD ITEM_DOMAIN = 0xFD11;
inline constexpr DWORD ITEM_SSID = 0xFD41;
inline constexpr DWORD ITEM_ADHOC_CHANNEL = 0x04050101;
inline constexpr DWORD ITEM_POWER_MODE = 0x01010108;
inline constexpr DWORD ITEM_FRAGMENTATION = 0x02010105;
inline constexpr DWORD ITEM_RTS = 0x02010102;

}  // namespace ti_driver

class TiEmulator final : public DriverEmulator {
  public:
    // Settings beyond what the driver frame's state holds.
    struct Settings {
        DWORD dataRate = 0;   // PT-510: 500 kb/s units, 0 = automatic
        DWORD rateBits = 15;  // serial: bit-coded rates allowed
        DWORD nitroTime = 0;
        DWORD preamble = 0;    // as read: "LongPreamble" (PT-510) or "PreambleMode" (serial)
        bool isAlpha = false;  // the keys were typed as characters
        DWORD joinRequests = 0;
    };

    explicit TiEmulator(bool serial) : serial_(serial) {}

    void LoadParameters(SimDriver& driver) override;
    std::optional<NdisRequestResult> Request(SimDriver& driver, bool query, DWORD oid, BYTE* buffer,
                                             DWORD length) override;
    bool Hears(const SimDriver& driver, const NetworkDesc& net) const override;

    bool serial() const { return serial_; }
    const Settings& settings() const { return settings_; }
    WORD domain() const { return domain_; }
    const std::vector<int>& channels() const { return channels_; }

  private:
    void ReadRegion(const SimDriver& driver);
    void ReadKeys(SimDriver& driver);
    bool Allowed(int channel) const;
    NdisRequestResult QueryItem(const SimDriver& driver, BYTE* buffer, DWORD length) const;
    NdisRequestResult SetItem(SimDriver& driver, BYTE* buffer, DWORD length);
    std::vector<BYTE> TallyBlock(const SimDriver& driver) const;
    // The rate in use, in 500 kb/s units (0 while not associated).
    DWORD CurrentRate(const SimDriver& driver) const;
    // The link level 0-15 of the network joined.
    DWORD LinkLevel(const SimDriver& driver) const;

    bool serial_;
    Settings settings_;
    WORD domain_ = 0x10;
    std::vector<int> channels_;
};
