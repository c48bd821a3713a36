// The TI-family driver interface that the PT-510 and the serial family share: vendor request codes,
// the items of the serial drivers' item interface, and bounds-checked decoders and encoders of the
// records these drivers exchange (tally block, item records, channel list).
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/win_types.h"

// Vendor requests. A query-set is issued as a query whose 4-byte buffer carries the new value.
inline constexpr DWORD OID_TI_DRIVER_TEXT = 0xFF030000;      // query, the driver's date text
inline constexpr DWORD OID_TI_FIRMWARE = 0xFF020196;         // query 4
inline constexpr DWORD OID_TI_CHANNEL_LIST = 0xFF01019A;     // query, up to 128: kHz values
inline constexpr DWORD OID_TI_CURRENT_CHANNEL = 0xFF030026;  // query 1
inline constexpr DWORD OID_TI_CURRENT_RATE = 0xFF01019B;     // query 4, else 2 (500 kb/s units)
inline constexpr DWORD OID_TI_MEDIA_STATE = 0xFF010199;      // query 4, else 2: 1 = connected
inline constexpr DWORD OID_TI_LINK_QUALITY = 0xFF02019E;     // query 1: 0-15
inline constexpr DWORD OID_TI_TALLY = 0xFF030018;            // query 176
inline constexpr DWORD OID_TI_TX_RATE = 0xFF01019C;          // set 2, then set 4
inline constexpr DWORD OID_TI_ADHOC_FREQUENCY = 0xFF03002D;  // query-set 4, kHz
inline constexpr DWORD OID_TI_NITRO_TIME = 0xFF030123;       // query-set 4
inline constexpr DWORD OID_TI_RADIO_STATE = 0xFF030020;      // query 4
inline constexpr DWORD OID_TI_RADIO = 0xFF030021;            // query-set 4: 1 on, 0 off
// The serial drivers' additions.
inline constexpr DWORD OID_TI_ITEM_QUERY = 0xFF030001;    // query 504
inline constexpr DWORD OID_TI_ITEM_SET = 0xFF030008;      // set 64
inline constexpr DWORD OID_TI_RATE_BITS = 0xFF03000F;     // query 4, else 2: bit-coded rate
inline constexpr DWORD OID_TI_SIGNAL_LEVEL = 0xFF02019F;  // query 1: 0-15
inline constexpr DWORD OID_TI_TX_RATE_BITS = 0xFF030010;  // set 4, else 2: bit-coded rate
inline constexpr DWORD OID_TI_JOIN = 0xFF020198;          // set 1

inline constexpr ULONG kTITallySize = 176;
inline constexpr ULONG kTIChannelListMax = 128;
inline constexpr ULONG kTIItemQuerySize = 504;
inline constexpr ULONG kTIItemSetSize = 64;
inline constexpr WORD kTIItemQueryMarker = 0xFB;
inline constexpr std::size_t kTIItemQueryData = 4;
inline constexpr std::size_t kTIItemSetStatus = 4;
inline constexpr std::size_t kTIItemSetLength = 8;
inline constexpr std::size_t kTIItemSetData = 12;

// Items of the item interface.
inline constexpr DWORD kTIItemRegulatoryDomain = 0xFD11;
inline constexpr DWORD kTIItemSSID = 0xFD41;
inline constexpr DWORD kTIItemAdHocChannel = 0x04050101;   // 1 byte
inline constexpr DWORD kTIItemPowerMode = 0x01010108;      // 1 byte
inline constexpr DWORD kTIItemFragmentation = 0x02010105;  // 2 bytes
inline constexpr DWORD kTIItemRTS = 0x02010102;            // 2 bytes

// Byte offsets of the 32-bit counters of the tally block.
inline constexpr std::size_t kTITallyTxMulticast = 4;
inline constexpr std::size_t kTITallyTxFragments = 8;
inline constexpr std::size_t kTITallyTxBytes = 12;
inline constexpr std::size_t kTITallyFailed = 36;
inline constexpr std::size_t kTITallyRxMulticast = 44;
inline constexpr std::size_t kTITallyRxFragments = 48;
inline constexpr std::size_t kTITallyRxBytes = 52;
inline constexpr std::size_t kTITallyFCSErrors = 60;
inline constexpr std::size_t kTITallyRetry = 96;
inline constexpr std::size_t kTITallyMultipleRetry = 100;
inline constexpr std::size_t kTITallyDuplicates = 128;
inline constexpr std::size_t kTITallyRTSSuccess = 132;
inline constexpr std::size_t kTITallyRTSFailure = 136;
inline constexpr std::size_t kTITallyACKFailure = 140;

// The tally block as the driver answered it.
struct TITallyBlock {
    std::array<BYTE, kTITallySize> raw{};
    // The 32-bit counter at a byte offset (0 outside the block).
    DWORD At(std::size_t offset) const;
};
// TRUE when bytes hold exactly one tally block.
BOOL DecodeTITallyBlock(std::span<const BYTE> bytes, TITallyBlock& out);

// The frequency list of the channel request: the channel of each kHz value and the mask of the
// channels found (bit channel - 1). nullopt unless the answer is a non-zero multiple of 4 bytes of
// at most 128.
struct TIChannelList {
    std::vector<BYTE> channels;  // non-zero channels, in the driver's order
    DWORD mask = 0;
};
std::optional<TIChannelList> DecodeTIChannelList(std::span<const BYTE> bytes);
// The regulatory domain of a channel mask (its low 16 bits); nullopt for a mask no domain has.
std::optional<WORD> TIDomainOfChannelMask(DWORD mask);

// Firmware version text of the firmware request's value: bytes 2.1.0.3.
std::string TIFirmwareText(DWORD value);

// Bit-coded rates of the serial drivers: 1 = 1 Mb/s, 2 = 2, 4 = 5.5, 8 = 11, 15 = all.
inline constexpr DWORD kTIAllRatesBits = 15;
// The bit code of a rate in 500 kb/s units (0 for none of the four).
DWORD TIRateBitsOfRate(BYTE rate);
// The rate of a bit code (0 for any other code).
BYTE TIRateOfRateBits(DWORD bits);

// Item interface records.
std::vector<BYTE> EncodeTIItemQuery(DWORD item);
// The data of an item query answer, cut to its announced length; nullopt when the length is 0 or
// runs past the bytes answered.
std::optional<std::span<const BYTE>> DecodeTIItemAnswer(std::span<const BYTE> answer);
// An item set record with 1 or 2 data bytes (value little-endian) and status 0.
std::vector<BYTE> EncodeTIItemSet(DWORD item, DWORD value, DWORD length);
// TRUE when the set record's status reads 0 after the request.
BOOL TIItemSetSucceeded(std::span<const BYTE> record);
// The SSID of the SSID item's data: a 16-bit length, then the bytes; nullopt above 32 bytes or past
// the data.
std::optional<std::string> DecodeTISSIDItem(std::span<const BYTE> data);
