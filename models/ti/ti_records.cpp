/*
 * Decodes and encodes the byte records the TI-family drivers exchange, reading little-endian
 * values through LEReader, which checks each offset against the buffer. Frequency answers become
 * channel numbers and a bit mask, and a fixed table maps that mask to a regulatory domain. A
 * second table converts rates between 500 kb/s units and the serial drivers' bit codes. Item
 * records are built zero-filled at fixed sizes, and item answers come back as spans into the
 * caller's buffer, so that buffer must outlive them.
 */
#include "models/ti/ti_records.h"

#include <cstdio>

#include "adapter/radio_conversions.h"
#include "platform/le_bytes.h"

namespace {

struct DomainOfMask {
    WORD mask;
    WORD domain;
};

// The channel sets the TI drivers report, and the domain each stands for.
constexpr DomainOfMask kDomainsOfMasks[] = {
    {0x07FF, 0x10},  // 1-11
    {0x0600, 0x31},  // 10-11
    {0x1E00, 0x32},  // 10-13
    {0x1FFF, 0x30},  // 1-13
    {0x3FFF, 0x41},  // 1-14
};

struct RateBits {
    BYTE rate;
    DWORD bits;
};

// Rates in 500 kb/s units paired with bit codes: 11 (5.5 Mb/s) maps to 4, and a combined code such
// as 15 matches no row, so it converts to 0.
constexpr RateBits kRateBits[] = {{2, 1}, {4, 2}, {11, 4}, {22, 8}};

}  // namespace

DWORD TITallyBlock::At(std::size_t offset) const {
    // Starts at 0 so that an offset past the block yields 0.
    DWORD value = 0;
    LEReader(raw).U32(offset, value);
    return value;
}

BOOL DecodeTITallyBlock(std::span<const BYTE> bytes, TITallyBlock& out) {
    // The size must match exactly, and out is left untouched when it does not.
    if (bytes.size() != kTITallySize)
        return FALSE;
    std::copy(bytes.begin(), bytes.end(), out.raw.begin());
    return TRUE;
}

std::optional<TIChannelList> DecodeTIChannelList(std::span<const BYTE> bytes) {
    if (bytes.empty() || bytes.size() % 4 != 0 || bytes.size() > kTIChannelListMax)
        return std::nullopt;
    const LEReader reader(bytes);
    TIChannelList list;
    // An 8-byte answer holds two kHz values; a value whose channel comes out as 0 is skipped and
    // sets no bit.
    for (std::size_t offset = 0; offset + 4 <= bytes.size(); offset += 4) {
        DWORD kHz = 0;
        reader.U32(offset, kHz);
        const BYTE channel = ChannelFromFrequency(kHz);
        if (channel == 0)
            continue;
        list.channels.push_back(channel);
        // Channels beyond 32 have no bit; they never match a domain's mask anyway.
        if (channel <= 32)
            list.mask |= 1u << (channel - 1);
    }
    return list;
}

std::optional<WORD> TIDomainOfChannelMask(DWORD mask) {
    // Only the low 16 bits are compared, so bits for channels 17-32 are ignored; channels 1-11
    // give 0x07FF, which matches the first row.
    const WORD low = static_cast<WORD>(mask & 0xFFFF);
    for (const DomainOfMask& entry : kDomainsOfMasks) {
        if (entry.mask == low)
            return entry.domain;
    }
    return std::nullopt;
}

std::string TIFirmwareText(DWORD value) {
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", (value >> 16) & 0xFF, (value >> 8) & 0xFF,
                  value & 0xFF, (value >> 24) & 0xFF);
    return text;
}

DWORD TIRateBitsOfRate(BYTE rate) {
    for (const RateBits& entry : kRateBits) {
        if (entry.rate == rate)
            return entry.bits;
    }
    return 0;
}

BYTE TIRateOfRateBits(DWORD bits) {
    for (const RateBits& entry : kRateBits) {
        if (entry.bits == bits)
            return entry.rate;
    }
    return 0;
}

std::vector<BYTE> EncodeTIItemQuery(DWORD item) {
    std::vector<BYTE> record(kTIItemQuerySize, 0);
    PutU16(record, 0, kTIItemQueryMarker);
    PutU16(record, 2, static_cast<WORD>(item));
    return record;
}

std::optional<std::span<const BYTE>> DecodeTIItemAnswer(std::span<const BYTE> answer) {
    const LEReader reader(answer);
    WORD length = 0;
    // The length sits in the first two bytes and the data starts at byte 4; the span returned
    // points into answer.
    if (!reader.U16(0, length) || length == 0 || !reader.Has(kTIItemQueryData, length))
        return std::nullopt;
    return reader.Sub(kTIItemQueryData, length);
}

std::vector<BYTE> EncodeTIItemSet(DWORD item, DWORD value, DWORD length) {
    std::vector<BYTE> record(kTIItemSetSize, 0);
    PutU32(record, 0, item);
    PutU32(record, kTIItemSetStatus, 0);
    PutU32(record, kTIItemSetLength, length);
    // At most 4 value bytes are stored: value 0x0102 with length 2 puts 02 01 at byte 12.
    StoreLE(record, kTIItemSetData, value, std::min<DWORD>(length, 4));
    return record;
}

BOOL TIItemSetSucceeded(std::span<const BYTE> record) {
    // Starts non-zero so that a record too short to hold a status counts as failed.
    DWORD status = 1;
    return LEReader(record).U32(kTIItemSetStatus, status) && status == 0 ? TRUE : FALSE;
}

std::optional<std::string> DecodeTISSIDItem(std::span<const BYTE> data) {
    const LEReader reader(data);
    WORD length = 0;
    // A length of 0 passes these checks and yields an empty SSID.
    if (!reader.U16(0, length) || length > 32 || !reader.Has(2, length))
        return std::nullopt;
    const std::span<const BYTE> ssid = reader.Sub(2, length);
    return std::string(ssid.begin(), ssid.end());
}
