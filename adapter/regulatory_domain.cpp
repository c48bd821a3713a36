/*
 * Looks up regulatory domain codes in a fixed table for their channel masks and names, and expands
 * a mask into channel numbers.
 */
#include "adapter/regulatory_domain.h"

#include <string_view>

#include "platform/trace.h"

namespace {

struct RegulatoryDomain {
    BYTE code;
    WORD channelMask;
    std::string_view name;
    std::string_view description;
};

constexpr RegulatoryDomain kDomains[] = {
    {0x10, 0x07FF, "FCC", "USA"},
    {0x20, 0x07FF, "DOC", "Canada"},
    {0x30, 0x1FFF, "ETSI", "most of Europe"},
    {0x31, 0x0600, "SPAIN", "Spain"},
    {0x32, 0x1E00, "FRANCE", "France"},
    {0x40, 0x3FFF, "MKK", "Japan"},
    {0x41, 0x3FFF, "MKK", "Japan"},
    {0x42, 0x3FFF, "ARIB", "Japan"},
};

constexpr const RegulatoryDomain* FindDomain(WORD code) {
    for (const RegulatoryDomain& domain : kDomains) {
        // Only the low byte is compared, so 0x0130 finds the 0x30 entry; the first match is
        // returned.
        if (domain.code == (code & 0xFF))
            return &domain;
    }
    return nullptr;
}

}  // namespace

WORD GetChannelMask(WORD code) {
    if (const RegulatoryDomain* domain = FindDomain(code))
        return domain->channelMask;
    Trace("error: unknown Regulator Domain: %02x\n", code);
    // An unknown code allows channels 1-14 rather than none.
    return kAllChannelsMask;
}

BOOL GetDomainName(WORD code, std::string& out) {
    const RegulatoryDomain* domain = FindDomain(code);
    // An unknown code also empties out, so a caller never keeps an earlier name.
    out = domain != nullptr ? std::string(domain->name) : std::string();
    return domain != nullptr ? TRUE : FALSE;
}

BOOL GetDomainDescription(WORD code, std::string& out) {
    const RegulatoryDomain* domain = FindDomain(code);
    out = domain != nullptr ? std::string(domain->description) : std::string();
    return domain != nullptr ? TRUE : FALSE;
}

std::vector<BYTE> ChannelsOfMask(WORD mask) {
    std::vector<BYTE> channels;
    // All 16 bits are scanned, so bits 14 and 15 would give channels 15 and 16; 0x0600 gives 10
    // and 11.
    for (int bit = 0; bit < 16; ++bit) {
        if (mask & (1u << bit))
            channels.push_back(static_cast<BYTE>(bit + 1));
    }
    return channels;
}
