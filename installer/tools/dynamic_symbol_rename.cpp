/*
 * Overwrites one dynamic symbol's name in its string table and recomputes the System V hash
 * buckets and chains from all dynamic symbols. RenameDynamicSymbol runs RenameInPlace on a copy.
 * RenameInPlace reads the ELF header, bounds-checks each section header, and finds the dynamic
 * symbol table, its string table and the hash table. It then checks that the old name is unique
 * and shares no bytes with another name, and patches. Because the new name has the same length,
 * every name keeps its offset, so only the hash table has to change.
 */
#include "installer/tools/dynamic_symbol_rename.h"

#include <cstring>
#include <span>

#include "platform/le_bytes.h"

namespace {

constexpr std::uint32_t kShtHash = 5;
constexpr std::uint32_t kShtDynsym = 11;
constexpr std::uint32_t kShtGnuHash = 0x6FFFFFF6;
constexpr std::size_t kSymbolSize = 24;         // Elf64_Sym
constexpr std::size_t kSectionHeaderSize = 64;  // Elf64_Shdr

struct Section {
    std::uint32_t type = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint32_t link = 0;
};

// Two little-endian 32-bit reads, low word first; false when either falls outside the image.
bool U64(const LEReader& reader, std::size_t offset, std::uint64_t& out) {
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    if (!reader.U32(offset, low) || !reader.U32(offset + 4, high))
        return false;
    out = static_cast<std::uint64_t>(high) << 32 | low;
    return true;
}

// The NUL-terminated name at offset of a string table, or false when it runs past the table.
bool NameAt(std::span<const std::uint8_t> table, std::uint32_t offset, std::string_view* name) {
    if (offset >= table.size())
        return false;
    const auto* start = reinterpret_cast<const char*>(table.data()) + offset;
    // The search covers only the bytes left in the table, so an unterminated last name is refused
    // rather than read past.
    const void* end = std::memchr(start, 0, table.size() - offset);
    if (end == nullptr)
        return false;
    *name = std::string_view(start, static_cast<const char*>(end) - start);
    return true;
}

bool Fail(std::string* error, const char* message) {
    *error = message;
    return false;
}

}  // namespace

std::uint32_t ElfHash(std::string_view name) {
    std::uint32_t hash = 0;
    for (const char c : name) {
        // Each character shifts the hash left four bits and is added; the top nibble is folded
        // into bits 4-7 and then cleared, so the hash stays below 2^28. For "ab": 0x61, then 0x610
        // + 0x62 = 0x672.
        hash = (hash << 4) + static_cast<std::uint8_t>(c);
        const std::uint32_t high = hash & 0xF0000000u;
        if (high != 0)
            hash ^= high >> 24;
        hash &= ~high;
    }
    return hash;
}

namespace {

bool RenameInPlace(std::vector<std::uint8_t>& image, std::string_view from, std::string_view to,
                   std::string* error) {
    // Equal length keeps every string table offset, and the table's size, valid after the
    // overwrite.
    if (from.size() != to.size() || from.empty() || to.find('\0') != std::string_view::npos)
        return Fail(error, "the names must be of equal, non-zero length");
    const LEReader reader(image);
    // ELF magic, then class 2 (64-bit) and data encoding 1 (little-endian).
    static constexpr std::uint8_t kMagic[] = {0x7F, 'E', 'L', 'F', 2, 1};
    if (!reader.Has(0, 64) || std::memcmp(image.data(), kMagic, sizeof kMagic) != 0)
        return Fail(error, "not a 64-bit little-endian ELF file");
    std::uint64_t sectionTable = 0;
    std::uint16_t entrySize = 0;
    std::uint16_t count = 0;
    // e_shoff is read at 0x28, e_shentsize at 0x3A and e_shnum at 0x3C; an entry shorter than 64
    // bytes could not hold the fields read below.
    if (!U64(reader, 0x28, sectionTable) || !reader.U16(0x3A, entrySize) ||
        !reader.U16(0x3C, count) || entrySize < kSectionHeaderSize)
        return Fail(error, "bad section header table");
    std::vector<Section> sections(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (sectionTable > image.size())
            return Fail(error, "section header table out of the file");
        const std::size_t at = static_cast<std::size_t>(sectionTable) + i * entrySize;
        Section& section = sections[i];
        // Reads sh_type at +4, sh_offset at +0x18, sh_size at +0x20 and sh_link at +0x28 of each
        // header.
        if (!reader.U32(at + 4, section.type) || !U64(reader, at + 0x18, section.offset) ||
            !U64(reader, at + 0x20, section.size) || !reader.U32(at + 0x28, section.link))
            return Fail(error, "section header out of the file");
        // SHT_NOBITS sections occupy no bytes of the file, so only the other sections must lie
        // inside it.
        if (section.type != 8 /* no bits */ &&
            (section.offset > image.size() || section.size > image.size() - section.offset))
            return Fail(error, "section out of the file");
    }
    const Section* dynsym = nullptr;
    const Section* hash = nullptr;
    // Only the System V table is rebuilt below, so a GNU hash table would go on indexing the old
    // name; such images are refused.
    for (const Section& section : sections) {
        if (section.type == kShtDynsym)
            dynsym = &section;
        else if (section.type == kShtHash)
            hash = &section;
        else if (section.type == kShtGnuHash)
            return Fail(error, "the GNU hash table is not supported (link with --hash-style=sysv)");
    }
    if (dynsym == nullptr || hash == nullptr || dynsym->link >= sections.size())
        return Fail(error, "no dynamic symbol table with a hash table");
    // The dynamic symbol table's sh_link is the index of its string table.
    const Section& dynstr = sections[dynsym->link];
    const std::span<std::uint8_t> strings(image.data() + dynstr.offset, dynstr.size);
    const std::size_t symbols = dynsym->size / kSymbolSize;

    // The symbol to rename, and no other name sharing its characters.
    std::uint32_t target = 0;
    // Index 0 is the null symbol, so the scan starts at 1; a target of 0 means not found.
    for (std::size_t i = 1; i < symbols; ++i) {
        std::uint32_t nameOffset = 0;
        reader.U32(dynsym->offset + i * kSymbolSize, nameOffset);
        std::string_view name;
        if (!NameAt(strings, nameOffset, &name))
            return Fail(error, "symbol name out of the string table");
        if (name == from) {
            // A second symbol with the same name means the name does not pick out one symbol.
            if (target != 0)
                return Fail(error, "the symbol is there twice");
            target = nameOffset;
        }
    }
    if (target == 0)
        return Fail(error, "the symbol is not in the dynamic symbol table");
    for (std::size_t i = 1; i < symbols; ++i) {
        std::uint32_t nameOffset = 0;
        reader.U32(dynsym->offset + i * kSymbolSize, nameOffset);
        // A name that starts inside the target's characters, or at its terminator, is stored in
        // the same bytes. For example, with "abc" at 100, a name at 101 reads "bc" and would
        // change as well.
        if (nameOffset > target && nameOffset <= target + from.size())
            return Fail(error, "another name shares the symbol's characters");
    }
    std::memcpy(strings.data() + target, to.data(), to.size());

    // Rebuild the hash chains: nbucket, nchain, buckets, chains.
    std::uint32_t buckets = 0;
    std::uint32_t chains = 0;
    // nchain must equal the symbol count. The size check uses 64-bit arithmetic so that a huge
    // bucket count cannot wrap.
    if (!reader.U32(hash->offset, buckets) || !reader.U32(hash->offset + 4, chains) ||
        buckets == 0 || chains != symbols ||
        !FitsIn(hash->size, 0, 8 + (static_cast<std::uint64_t>(buckets) + chains) * 4))
        return Fail(error, "bad hash table");
    const std::size_t bucketAt = hash->offset + 8;
    const std::size_t chainAt = bucketAt + static_cast<std::size_t>(buckets) * 4;
    std::vector<std::uint32_t> bucket(buckets, 0);
    std::vector<std::uint32_t> chain(chains, 0);
    // Each symbol is pushed at the head of its bucket's chain, so chains end in 0 and list higher
    // indexes first. NameAt is not checked here because the first pass already read every name at
    // the same offsets.
    for (std::uint32_t i = 1; i < symbols; ++i) {
        std::uint32_t nameOffset = 0;
        reader.U32(dynsym->offset + std::size_t{i} * kSymbolSize, nameOffset);
        std::string_view name;
        NameAt(strings, nameOffset, &name);
        const std::uint32_t slot = ElfHash(name) % buckets;
        chain[i] = bucket[slot];
        bucket[slot] = i;
    }
    for (std::uint32_t i = 0; i < buckets; ++i)
        PutU32(image, bucketAt + std::size_t{i} * 4, bucket[i]);
    for (std::uint32_t i = 0; i < chains; ++i)
        PutU32(image, chainAt + std::size_t{i} * 4, chain[i]);
    return true;
}

}  // namespace

bool RenameDynamicSymbol(std::vector<std::uint8_t>& image, std::string_view from,
                         std::string_view to, std::string* error) {
    // Work on a copy, so that an image refused half way is left as it was.
    std::vector<std::uint8_t> patched = image;
    if (!RenameInPlace(patched, from, to, error))
        return false;
    image = std::move(patched);
    return true;
}
