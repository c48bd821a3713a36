// The vendor records of the KA-410 (Atheros-based) driver: the configuration record the model sets
// in one request, the status block, the statistics block and the per-BSS band list. Each has a wire
// layout struct (fixed by static_asserts) and a decoded form; bytes from the driver are decoded
// field by field with bounds checks, never cast.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "platform/win_types.h"

// Vendor OIDs of the driver.
inline constexpr DWORD OID_KA410_RADIO = 0xFF300000;
inline constexpr DWORD OID_KA410_CONFIGURATION = 0xFF300001;
inline constexpr DWORD OID_KA410_STATUS = 0xFF100004;
inline constexpr DWORD OID_KA410_STATISTICS = 0xFF00001E;
inline constexpr DWORD OID_KA410_BAND_LIST = 0xFF000019;
inline constexpr DWORD OID_KA410_OUTDOOR = 0xFF100301;

inline constexpr std::size_t kKA410CardIdTextSize = 37;  // 36 characters and the NUL
inline constexpr std::size_t kKA410KeySlotSize = 16;
inline constexpr int kKA410KeySlots = 5;  // keys 0-3 and the unique key

// The configuration record as the driver reads it (little-endian; all reserved bytes zero).
// Version 3 drivers take the first 440 bytes, version 4 drivers all 452.
struct KA410ConfigRecordWire {
    DWORD Version;
    char CardId[kKA410CardIdTextSize];
    BYTE Ssid[32];
    BYTE Pad1[3];
    DWORD SsidLength;
    DWORD BssType;  // 1 infrastructure, 2 ad hoc
    DWORD PowerMode;
    DWORD Privacy;
    DWORD DefaultKey;
    BYTE KeyMaterial[kKA410KeySlots][kKA410KeySlotSize];
    DWORD KeyLength[kKA410KeySlots];
    BYTE Reserved1[140];
    DWORD Always2;
    DWORD TxPowerLevel;
    BYTE QoS;
    BYTE Pad2[3];
    DWORD AdHocChannel;  // MHz << 16 | band code
    DWORD BandMask;      // NetBand bits
    DWORD Preamble;
    BYTE Reserved2[80];
    DWORD WPAInUse;        // version 4 only
    DWORD Authentication;  // version 4 only
    DWORD Cipher;          // version 4 only
};
static_assert(sizeof(KA410ConfigRecordWire) == 452);
static_assert(offsetof(KA410ConfigRecordWire, CardId) == 4);
static_assert(offsetof(KA410ConfigRecordWire, Ssid) == 41);
static_assert(offsetof(KA410ConfigRecordWire, SsidLength) == 76);
static_assert(offsetof(KA410ConfigRecordWire, BssType) == 80);
static_assert(offsetof(KA410ConfigRecordWire, PowerMode) == 84);
static_assert(offsetof(KA410ConfigRecordWire, Privacy) == 88);
static_assert(offsetof(KA410ConfigRecordWire, DefaultKey) == 92);
static_assert(offsetof(KA410ConfigRecordWire, KeyMaterial) == 96);
static_assert(offsetof(KA410ConfigRecordWire, KeyLength) == 176);
static_assert(offsetof(KA410ConfigRecordWire, Always2) == 336);
static_assert(offsetof(KA410ConfigRecordWire, TxPowerLevel) == 340);
static_assert(offsetof(KA410ConfigRecordWire, QoS) == 344);
static_assert(offsetof(KA410ConfigRecordWire, AdHocChannel) == 348);
static_assert(offsetof(KA410ConfigRecordWire, BandMask) == 352);
static_assert(offsetof(KA410ConfigRecordWire, Preamble) == 356);
static_assert(offsetof(KA410ConfigRecordWire, WPAInUse) == 440);
static_assert(offsetof(KA410ConfigRecordWire, Authentication) == 444);
static_assert(offsetof(KA410ConfigRecordWire, Cipher) == 448);

inline constexpr std::size_t kKA410ConfigSizeV3 = offsetof(KA410ConfigRecordWire, WPAInUse);
inline constexpr std::size_t kKA410ConfigSizeV4 = sizeof(KA410ConfigRecordWire);
static_assert(kKA410ConfigSizeV3 == 440);

// The decoded configuration record.
struct KA410ConfigRecord {
    DWORD dwVersion = 0;
    std::string strCardId;      // at most 36 characters travel
    std::vector<BYTE> aucSSID;  // at most 32 bytes travel
    DWORD dwBssType = 0;
    DWORD dwPowerMode = 0;
    DWORD dwPrivacy = 0;
    DWORD dwDefaultKey = 0;
    std::array<std::array<BYTE, kKA410KeySlotSize>, kKA410KeySlots> aaucKey{};
    std::array<DWORD, kKA410KeySlots> adwKeyLength{};
    DWORD dwTxPowerLevel = 0;
    BYTE ucQoS = 0;
    DWORD dwAdHocChannel = 0;
    DWORD dwBandMask = 0;
    DWORD dwPreamble = 0;
    DWORD dwWPAInUse = 0;
    DWORD dwAuthentication = 0;
    DWORD dwCipher = 0;
};

// The 452 bytes of the record (the version 4 layout; a version 3 request sends the first 440). The
// field at offset 336 is always 2. A card identifier or SSID longer than its field is cut.
std::vector<BYTE> EncodeKA410ConfigRecord(const KA410ConfigRecord& record);
// Decodes a record of at least 440 bytes; the version 4 fields only when 452 bytes are given.
BOOL DecodeKA410ConfigRecord(std::span<const BYTE> bytes, KA410ConfigRecord& out);
// The version word of a configuration answer; FALSE when fewer than 4 bytes came.
BOOL DecodeKA410ConfigVersion(std::span<const BYTE> bytes, DWORD& version);

// The status block (272 bytes; only the fields the program uses are named).
struct KA410StatusBlockWire {
    BYTE Reserved1[92];
    DWORD TxRate;  // Mb/s, 5 meaning 5.5
    DWORD RawSignal;
    BYTE Reserved2[24];
    DWORD SecondRate;
    BYTE Reserved3[4];
    DWORD Channel;  // MHz in the low half, channel flags in the high half; 0 = not operating
    BYTE Reserved4[4];
    DWORD Connected;
    DWORD PowerMode;
    BYTE Bssid[6];
    char Ssid[34];  // NUL-terminated, at most 32 characters used
    DWORD Privacy;
    DWORD AdHoc;
    BYTE Reserved5[24];
    DWORD RegulatoryWord;  // high 16 bits: the regulatory domain code
    BYTE Reserved6[36];
    DWORD SupportedBands;  // NetBand bits
    BYTE Reserved7[8];
};
static_assert(sizeof(KA410StatusBlockWire) == 272);
static_assert(offsetof(KA410StatusBlockWire, TxRate) == 92);
static_assert(offsetof(KA410StatusBlockWire, RawSignal) == 96);
static_assert(offsetof(KA410StatusBlockWire, SecondRate) == 124);
static_assert(offsetof(KA410StatusBlockWire, Channel) == 132);
static_assert(offsetof(KA410StatusBlockWire, Connected) == 140);
static_assert(offsetof(KA410StatusBlockWire, PowerMode) == 144);
static_assert(offsetof(KA410StatusBlockWire, Bssid) == 148);
static_assert(offsetof(KA410StatusBlockWire, Ssid) == 154);
static_assert(offsetof(KA410StatusBlockWire, Privacy) == 188);
static_assert(offsetof(KA410StatusBlockWire, AdHoc) == 192);
static_assert(offsetof(KA410StatusBlockWire, RegulatoryWord) == 220);
static_assert(offsetof(KA410StatusBlockWire, SupportedBands) == 260);

inline constexpr std::size_t kKA410StatusSize = sizeof(KA410StatusBlockWire);

struct KA410StatusBlock {
    DWORD dwTxRate = 0;
    DWORD dwRawSignal = 0;
    DWORD dwSecondRate = 0;
    DWORD dwChannel = 0;
    DWORD dwConnected = 0;
    DWORD dwPowerMode = 0;
    std::array<BYTE, 6> aucBSSID{};
    std::string strSSID;
    DWORD dwPrivacy = 0;
    DWORD dwAdHoc = 0;
    DWORD dwRegulatoryWord = 0;
    DWORD dwSupportedBands = 0;

    WORD ChannelMHz() const { return static_cast<WORD>(dwChannel & 0xFFFF); }
    WORD ChannelFlags() const { return static_cast<WORD>(dwChannel >> 16); }
    WORD RegulatoryDomain() const { return static_cast<WORD>(dwRegulatoryWord >> 16); }
};

// Decodes a status block; FALSE unless all 272 bytes are there.
BOOL DecodeKA410StatusBlock(std::span<const BYTE> bytes, KA410StatusBlock& out);

// The statistics block: 21 64-bit counters, named by the program through their byte offsets.
inline constexpr std::size_t kKA410StatisticsSize = 168;
inline constexpr std::size_t kKA410StatisticsCounters = kKA410StatisticsSize / 8;

struct KA410StatisticsBlock {
    std::array<ULONGLONG, kKA410StatisticsCounters> aullCounter{};

    // The counter at a byte offset of the block (a multiple of 8 below 168).
    ULONGLONG At(std::size_t offset) const { return aullCounter[offset / 8]; }
    ULONGLONG& At(std::size_t offset) { return aullCounter[offset / 8]; }
};

// Byte offsets of the counters the program uses.
inline constexpr std::size_t kKA410TxFragments = 0;
inline constexpr std::size_t kKA410TxMulticast = 8;
inline constexpr std::size_t kKA410TxBytes = 32;
inline constexpr std::size_t kKA410TxRetries = 48;
inline constexpr std::size_t kKA410TxFailed = 56;
inline constexpr std::size_t kKA410RxFragments = 72;
inline constexpr std::size_t kKA410RxMulticast = 80;
inline constexpr std::size_t kKA410RxBytes = 104;
inline constexpr std::size_t kKA410RxDuplicates = 128;
inline constexpr std::size_t kKA410RtsSuccess = 136;
inline constexpr std::size_t kKA410TxFailedOther = 160;

// Decodes a statistics block; FALSE unless all 168 bytes are there.
BOOL DecodeKA410StatisticsBlock(std::span<const BYTE> bytes, KA410StatisticsBlock& out);

// One 72-byte entry of the band list.
struct KA410BandEntryWire {
    BYTE Bssid[6];
    BYTE Reserved1[50];
    DWORD Channel;  // MHz in the low half, channel flags in the high half
    BYTE Reserved2[12];
};
static_assert(sizeof(KA410BandEntryWire) == 72);
static_assert(offsetof(KA410BandEntryWire, Channel) == 56);

inline constexpr std::size_t kKA410BandEntrySize = sizeof(KA410BandEntryWire);

struct KA410BandEntry {
    std::array<BYTE, 6> aucBSSID{};
    DWORD dwChannel = 0;

    WORD MHz() const { return static_cast<WORD>(dwChannel & 0xFFFF); }
    WORD Flags() const { return static_cast<WORD>(dwChannel >> 16); }
};

// The whole entries among the bytes (bytes / 72 of them; a trailing partial entry is dropped).
std::vector<KA410BandEntry> DecodeKA410BandList(std::span<const BYTE> bytes);
