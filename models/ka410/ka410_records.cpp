/*
 * Converts the driver's vendor records between raw bytes and decoded structs. Every field is
 * located with offsetof on the wire layout structs, so the static_asserted offsets are the one
 * place positions are defined. Encoding writes little-endian values into a zeroed 452-byte buffer.
 * Decoding reads through an LEReader. The configuration, status and statistics decoders return
 * FALSE before touching out when the buffer is shorter than their minimum size.
 */
#include "models/ka410/ka410_records.h"

#include <algorithm>

#include "platform/le_bytes.h"

namespace {

using Wire = KA410ConfigRecordWire;

ULONGLONG ReadU64(const LEReader& reader, std::size_t offset) {
    // The low word comes first: low 0x10 and high 0x1 combine to 0x0000000100000010.
    DWORD low = 0;
    DWORD high = 0;
    reader.U32(offset, low);
    reader.U32(offset + 4, high);
    return static_cast<ULONGLONG>(high) << 32 | low;
}

// Text of at most max bytes from offset, ending at the first NUL.
std::string ReadText(const LEReader& reader, std::size_t offset, std::size_t max) {
    std::string text;
    for (std::size_t i = 0; i < max; ++i) {
        BYTE c = 0;
        // A failed read past the end of the buffer ends the text just as a NUL does, so the result
        // never exceeds max or the bytes available.
        if (!reader.U8(offset + i, c) || c == 0)
            break;
        text.push_back(static_cast<char>(c));
    }
    return text;
}

}  // namespace

std::vector<BYTE> EncodeKA410ConfigRecord(const KA410ConfigRecord& record) {
    // Zero-filling makes every reserved and padding byte 0. It also supplies the card identifier's
    // terminating NUL, since at most 36 characters are copied into the 37-byte field.
    std::vector<BYTE> out(kKA410ConfigSizeV4, 0);
    PutU32(out, offsetof(Wire, Version), record.dwVersion);
    // The identifier keeps its terminating NUL inside the field.
    const std::size_t idLength = std::min(record.strCardId.size(), kKA410CardIdTextSize - 1);
    PutBytes(out, offsetof(Wire, CardId), record.strCardId.data(), idLength);
    // A 40-byte SSID is cut to 32 bytes and SsidLength records 32, so the length never exceeds the
    // bytes sent.
    const std::size_t ssidLength = std::min<std::size_t>(record.aucSSID.size(), sizeof(Wire::Ssid));
    PutBytes(out, offsetof(Wire, Ssid), record.aucSSID.data(), ssidLength);
    PutU32(out, offsetof(Wire, SsidLength), static_cast<DWORD>(ssidLength));
    PutU32(out, offsetof(Wire, BssType), record.dwBssType);
    PutU32(out, offsetof(Wire, PowerMode), record.dwPowerMode);
    PutU32(out, offsetof(Wire, Privacy), record.dwPrivacy);
    PutU32(out, offsetof(Wire, DefaultKey), record.dwDefaultKey);
    for (int i = 0; i < kKA410KeySlots; ++i) {
        // All 16 bytes of each slot are copied whatever the key length. Slot i sits at offset 96 +
        // 16*i and its length at 176 + 4*i.
        PutBytes(out, offsetof(Wire, KeyMaterial) + i * kKA410KeySlotSize, record.aaucKey[i].data(),
                 kKA410KeySlotSize);
        PutU32(out, offsetof(Wire, KeyLength) + i * 4, record.adwKeyLength[i]);
    }
    PutU32(out, offsetof(Wire, Always2), 2);
    PutU32(out, offsetof(Wire, TxPowerLevel), record.dwTxPowerLevel);
    // QoS is a single byte; the three padding bytes after it stay zero.
    out[offsetof(Wire, QoS)] = record.ucQoS;
    PutU32(out, offsetof(Wire, AdHocChannel), record.dwAdHocChannel);
    PutU32(out, offsetof(Wire, BandMask), record.dwBandMask);
    PutU32(out, offsetof(Wire, Preamble), record.dwPreamble);
    PutU32(out, offsetof(Wire, WPAInUse), record.dwWPAInUse);
    PutU32(out, offsetof(Wire, Authentication), record.dwAuthentication);
    PutU32(out, offsetof(Wire, Cipher), record.dwCipher);
    return out;
}

BOOL DecodeKA410ConfigVersion(std::span<const BYTE> bytes, DWORD& version) {
    return LEReader(bytes).U32(0, version) ? TRUE : FALSE;
}

BOOL DecodeKA410ConfigRecord(std::span<const BYTE> bytes, KA410ConfigRecord& out) {
    const LEReader reader(bytes);
    if (!reader.Has(0, kKA410ConfigSizeV3))
        return FALSE;
    KA410ConfigRecord record;
    reader.U32(offsetof(Wire, Version), record.dwVersion);
    record.strCardId = ReadText(reader, offsetof(Wire, CardId), kKA410CardIdTextSize - 1);
    DWORD ssidLength = 0;
    reader.U32(offsetof(Wire, SsidLength), ssidLength);
    // The stored length is clamped to the field, so a corrupt length of 300 reads only 32 SSID
    // bytes.
    ssidLength = std::min<DWORD>(ssidLength, sizeof(Wire::Ssid));
    const auto ssid = reader.Sub(offsetof(Wire, Ssid), ssidLength);
    record.aucSSID.assign(ssid.begin(), ssid.end());
    reader.U32(offsetof(Wire, BssType), record.dwBssType);
    reader.U32(offsetof(Wire, PowerMode), record.dwPowerMode);
    reader.U32(offsetof(Wire, Privacy), record.dwPrivacy);
    reader.U32(offsetof(Wire, DefaultKey), record.dwDefaultKey);
    for (int i = 0; i < kKA410KeySlots; ++i) {
        reader.Bytes(offsetof(Wire, KeyMaterial) + i * kKA410KeySlotSize, record.aaucKey[i].data(),
                     kKA410KeySlotSize);
        reader.U32(offsetof(Wire, KeyLength) + i * 4, record.adwKeyLength[i]);
    }
    reader.U32(offsetof(Wire, TxPowerLevel), record.dwTxPowerLevel);
    reader.U8(offsetof(Wire, QoS), record.ucQoS);
    reader.U32(offsetof(Wire, AdHocChannel), record.dwAdHocChannel);
    reader.U32(offsetof(Wire, BandMask), record.dwBandMask);
    reader.U32(offsetof(Wire, Preamble), record.dwPreamble);
    // Version 3 records end before these; they stay 0.
    reader.U32(offsetof(Wire, WPAInUse), record.dwWPAInUse);
    reader.U32(offsetof(Wire, Authentication), record.dwAuthentication);
    reader.U32(offsetof(Wire, Cipher), record.dwCipher);
    // Out is assigned only after every read, so it never holds a half-decoded record.
    out = std::move(record);
    return TRUE;
}

BOOL DecodeKA410StatusBlock(std::span<const BYTE> bytes, KA410StatusBlock& out) {
    using S = KA410StatusBlockWire;
    const LEReader reader(bytes);
    if (!reader.Has(0, kKA410StatusSize))
        return FALSE;
    KA410StatusBlock block;
    reader.U32(offsetof(S, TxRate), block.dwTxRate);
    reader.U32(offsetof(S, RawSignal), block.dwRawSignal);
    reader.U32(offsetof(S, SecondRate), block.dwSecondRate);
    reader.U32(offsetof(S, Channel), block.dwChannel);
    reader.U32(offsetof(S, Connected), block.dwConnected);
    reader.U32(offsetof(S, PowerMode), block.dwPowerMode);
    reader.Bytes(offsetof(S, Bssid), block.aucBSSID.data(), block.aucBSSID.size());
    // The field is 34 bytes, but at most 32 characters are taken, stopping at the first NUL.
    block.strSSID = ReadText(reader, offsetof(S, Ssid), 32);
    reader.U32(offsetof(S, Privacy), block.dwPrivacy);
    reader.U32(offsetof(S, AdHoc), block.dwAdHoc);
    reader.U32(offsetof(S, RegulatoryWord), block.dwRegulatoryWord);
    reader.U32(offsetof(S, SupportedBands), block.dwSupportedBands);
    out = std::move(block);
    return TRUE;
}

BOOL DecodeKA410StatisticsBlock(std::span<const BYTE> bytes, KA410StatisticsBlock& out) {
    const LEReader reader(bytes);
    if (!reader.Has(0, kKA410StatisticsSize))
        return FALSE;
    for (std::size_t i = 0; i < kKA410StatisticsCounters; ++i)
        out.aullCounter[i] = ReadU64(reader, i * 8);
    return TRUE;
}

std::vector<KA410BandEntry> DecodeKA410BandList(std::span<const BYTE> bytes) {
    const LEReader reader(bytes);
    // Integer division drops any partial tail: 150 bytes give two entries, and the last 6 bytes
    // are ignored.
    std::vector<KA410BandEntry> entries(bytes.size() / kKA410BandEntrySize);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t base = i * kKA410BandEntrySize;
        // Only the BSSID and the channel word at offset 56 are taken from each 72-byte entry.
        reader.Bytes(base + offsetof(KA410BandEntryWire, Bssid), entries[i].aucBSSID.data(), 6);
        reader.U32(base + offsetof(KA410BandEntryWire, Channel), entries[i].dwChannel);
    }
    return entries;
}
