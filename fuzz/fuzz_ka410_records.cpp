// Feeds arbitrary bytes to the KA-410 record decoders: the same input is read as a status block, a
// statistics block, a band list and a configuration record. Besides memory safety it checks what
// the decoders promise: fields come from their offsets, texts stay within their fields, and a
// decoded configuration record encodes and decodes to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "models/ka410/ka410_records.h"
#include "platform/le_bytes.h"

namespace {

// std::abort makes the fuzzer record the current input as a failing case.
void Check(bool condition) {
    if (!condition)
        std::abort();
}

// Every record member must survive the encode and decode trip; each is compared with its own ==.
bool SameRecord(const KA410ConfigRecord& a, const KA410ConfigRecord& b) {
    return a.dwVersion == b.dwVersion && a.strCardId == b.strCardId && a.aucSSID == b.aucSSID &&
           a.dwBssType == b.dwBssType && a.dwPowerMode == b.dwPowerMode &&
           a.dwPrivacy == b.dwPrivacy && a.dwDefaultKey == b.dwDefaultKey &&
           a.aaucKey == b.aaucKey && a.adwKeyLength == b.adwKeyLength &&
           a.dwTxPowerLevel == b.dwTxPowerLevel && a.ucQoS == b.ucQoS &&
           a.dwAdHocChannel == b.dwAdHocChannel && a.dwBandMask == b.dwBandMask &&
           a.dwPreamble == b.dwPreamble && a.dwWPAInUse == b.dwWPAInUse &&
           a.dwAuthentication == b.dwAuthentication && a.dwCipher == b.dwCipher;
}

void StatusBlock(std::span<const std::uint8_t> bytes) {
    KA410StatusBlock block;
    const bool ok = DecodeKA410StatusBlock(bytes, block) != FALSE;
    // Decoding must succeed exactly when a whole status block is present, and shorter input must
    // be refused.
    Check(ok == (bytes.size() >= kKA410StatusSize));
    if (!ok)
        return;
    DWORD word = 0;
    // The channel word is read again straight from its wire offset to show the decoder took it
    // from there.
    LEReader(bytes).U32(offsetof(KA410StatusBlockWire, Channel), word);
    Check(block.dwChannel == word);
    LEReader(bytes).U32(offsetof(KA410StatusBlockWire, RegulatoryWord), word);
    // The regulatory domain is the upper 16 bits of its word: 0x00300000 gives 0x30.
    Check(block.RegulatoryDomain() == word >> 16);
    Check(block.strSSID.size() <= 32);
    // The SSID stops at its first NUL and stays within the 32-byte field.
    Check(block.strSSID.find('\0') == std::string::npos);
}

void StatisticsBlock(std::span<const std::uint8_t> bytes) {
    KA410StatisticsBlock block;
    const bool ok = DecodeKA410StatisticsBlock(bytes, block) != FALSE;
    Check(ok == (bytes.size() >= kKA410StatisticsSize));
    if (!ok)
        return;
    const LEReader reader(bytes);
    // The block is a run of 64-bit little-endian counters, low word first; offset 8 joins bytes
    // 8..11 as low and 12..15 as high.
    for (std::size_t offset = 0; offset < kKA410StatisticsSize; offset += 8) {
        DWORD low = 0;
        DWORD high = 0;
        reader.U32(offset, low);
        reader.U32(offset + 4, high);
        Check(block.At(offset) == (static_cast<ULONGLONG>(high) << 32 | low));
    }
}

void BandList(std::span<const std::uint8_t> bytes) {
    const std::vector<KA410BandEntry> entries = DecodeKA410BandList(bytes);
    // One entry per whole entry size; trailing bytes that fill no whole entry are left out.
    Check(entries.size() == bytes.size() / kKA410BandEntrySize);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        DWORD word = 0;
        LEReader(bytes).U32(i * kKA410BandEntrySize + offsetof(KA410BandEntryWire, Channel), word);
        Check(entries[i].dwChannel == word);
        // The BSSID starts at the first byte of each entry.
        Check(entries[i].aucBSSID[0] == bytes[i * kKA410BandEntrySize]);
    }
}

void ConfigRecord(std::span<const std::uint8_t> bytes) {
    DWORD version = 0;
    // The version needs only the first four bytes, far fewer than a whole record.
    Check((DecodeKA410ConfigVersion(bytes, version) != FALSE) == (bytes.size() >= 4));
    KA410ConfigRecord record;
    const bool ok = DecodeKA410ConfigRecord(bytes, record) != FALSE;
    // A record as short as version 3 is accepted.
    Check(ok == (bytes.size() >= kKA410ConfigSizeV3));
    if (!ok)
        return;
    // The full decode must agree with the version-only read.
    Check(record.dwVersion == version);
    Check(record.strCardId.size() < kKA410CardIdTextSize);
    Check(record.aucSSID.size() <= 32);
    const std::vector<BYTE> encoded = EncodeKA410ConfigRecord(record);
    // The encoder always writes the version 4 size, even for a record decoded from version 3
    // bytes, and that output must decode back to the same record.
    Check(encoded.size() == kKA410ConfigSizeV4);
    KA410ConfigRecord again;
    Check(DecodeKA410ConfigRecord(encoded, again) != FALSE);
    Check(SameRecord(record, again));
}

}  // namespace

// Each decoder reads the same bytes on its own, so one input tests all four.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    StatusBlock(bytes);
    StatisticsBlock(bytes);
    BandList(bytes);
    ConfigRecord(bytes);
    return 0;
}
