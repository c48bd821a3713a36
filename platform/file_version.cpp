/*
 * Reads the fixed version information from a PE image and builds minimal PE images that carry one.
 * PEImage checks the DOS header and PE signature, takes the resource data-directory entry from the
 * optional header, and loads the section table to map RVAs to file bytes. ReadFixedFileInfo walks
 * the resource tree (type, name, language) with FindResourceEntry down to a data entry, and
 * ReadVersionInfo then checks the key and signature before copying the 13 words. Every read goes
 * through LEReader accessors whose false result ends the parse. BuildVersionedPEImage writes the
 * same structures with the same offset constants, so its output reads back here.
 */
#include "platform/file_version.h"

#include <array>
#include <charconv>
#include <fstream>
#include <optional>

#include "platform/le_bytes.h"

namespace {

// PE format constants.
constexpr WORD kDosMagic = 0x5A4D;  // "MZ"
// This is the offset of e_lfanew, the file offset of the PE signature.
constexpr std::size_t kDosLfanewOffset = 0x3C;
constexpr DWORD kPESignature = 0x00004550;  // "PE\0\0"
constexpr std::size_t kCoffHeaderSize = 20;
constexpr std::size_t kCoffSectionCountOffset = 2;
constexpr std::size_t kCoffOptionalSizeOffset = 16;
constexpr WORD kPE32Magic = 0x10B;
constexpr WORD kPE32PlusMagic = 0x20B;
constexpr std::size_t kSectionHeaderSize = 40;
// Index 2 of the data directories is the resource table.
constexpr DWORD kResourceDirectoryIndex = 2;
constexpr std::size_t kDataDirectorySize = 8;

// PE32+ has wider fields before the directory count than PE32, so the offsets of that count and of
// the directories depend on the magic.
struct OptionalHeaderLayout {
    WORD magic;
    std::size_t rvaCountOffset;
    std::size_t dataDirectoryOffset;
};
constexpr OptionalHeaderLayout kOptionalHeaderLayouts[] = {
    {kPE32Magic, 92, 96},
    {kPE32PlusMagic, 108, 112},
};

// Resource directory constants.
constexpr DWORD kRTVersion = 16;
constexpr std::size_t kResourceDirectorySize = 16;
constexpr std::size_t kResourceEntrySize = 8;
constexpr std::size_t kResourceDataEntrySize = 16;
// On an entry's name, the high bit marks a string name rather than an id. On its target, it marks
// a subdirectory rather than a data entry.
constexpr DWORD kHighBit = 0x80000000;
constexpr int kResourceLevels = 3;  // type, name, language

// VS_VERSIONINFO: wLength, wValueLength, wType, then the key "VS_VERSION_INFO" in UTF-16 with its
// terminator, padded to a 32-bit boundary, then the value.
constexpr std::u16string_view kVersionInfoKey = u"VS_VERSION_INFO";
constexpr std::size_t kVersionInfoKeyOffset = 6;
// 6 + (15 + 1) * 2 = 38, rounded up to a multiple of 4, gives 40.
constexpr std::size_t kVersionInfoValueOffset =
    (kVersionInfoKeyOffset + (kVersionInfoKey.size() + 1) * 2 + 3) & ~std::size_t{3};
static_assert(kVersionInfoValueOffset == 40);

// 256 << 20 is 268435456 bytes, checked before any buffer is allocated.
constexpr std::uintmax_t kMaxImageBytes = 256u << 20;

struct Section {
    DWORD virtualAddress = 0;
    DWORD virtualSize = 0;
    DWORD rawSize = 0;
    DWORD rawOffset = 0;
};

class PEImage {
  public:
    explicit PEImage(std::span<const std::uint8_t> bytes) : reader_(bytes) {}

    bool Load() {
        WORD magic = 0;
        DWORD lfanew = 0, signature = 0;
        if (!reader_.U16(0, magic) || magic != kDosMagic)
            return false;
        if (!reader_.U32(kDosLfanewOffset, lfanew))
            return false;
        if (!reader_.U32(lfanew, signature) || signature != kPESignature)
            return false;
        // The COFF header follows the 4-byte signature: lfanew 0x80 puts the COFF header at 0x84
        // and the optional header at 0x98.
        const std::size_t coff = std::size_t{lfanew} + 4;
        WORD sectionCount = 0, optionalSize = 0;
        if (!reader_.U16(coff + kCoffSectionCountOffset, sectionCount) ||
            !reader_.U16(coff + kCoffOptionalSizeOffset, optionalSize)) {
            return false;
        }
        const std::size_t optional = coff + kCoffHeaderSize;
        // An image without a resource table is rejected here, before its section table is read.
        if (!ReadResourceDirectory(optional, optionalSize))
            return false;

        const std::size_t table = optional + optionalSize;
        // The whole table is checked once; the per-field reads below lie inside that range, so
        // their results go unchecked.
        if (!reader_.Has(table, std::size_t{sectionCount} * kSectionHeaderSize))
            return false;
        sections_.reserve(sectionCount);
        for (std::size_t i = 0; i < sectionCount; ++i) {
            const std::size_t at = table + i * kSectionHeaderSize;
            Section s;
            // These are the VirtualSize, VirtualAddress, SizeOfRawData and PointerToRawData fields
            // of a section header.
            reader_.U32(at + 8, s.virtualSize);
            reader_.U32(at + 12, s.virtualAddress);
            reader_.U32(at + 16, s.rawSize);
            reader_.U32(at + 20, s.rawOffset);
            sections_.push_back(s);
        }
        return true;
    }

    // The file bytes from rva to the end of the raw data of the section that holds it.
    std::span<const std::uint8_t> FromRva(DWORD rva) const {
        for (const Section& s : sections_) {
            if (rva < s.virtualAddress)
                continue;
            const DWORD delta = rva - s.virtualAddress;
            // Only raw data counts, so an address in a section's tail beyond its file data maps to
            // nothing.
            if (delta >= s.rawSize)
                continue;
            const std::size_t offset = std::size_t{s.rawOffset} + delta;
            const std::size_t available = s.rawSize - delta;
            if (offset >= reader_.size())
                return {};
            // The span is clipped to the file end: rawOffset 0x200, rawSize 0x200, delta 0x10 and
            // a file of 0x300 bytes give offset 0x210 and 0xF0 bytes, not 0x1F0.
            return reader_.bytes().subspan(offset, std::min(available, reader_.size() - offset));
        }
        return {};
    }

    DWORD resourceRva() const { return resourceRva_; }

  private:
    bool ReadResourceDirectory(std::size_t optional, WORD optionalSize) {
        WORD magic = 0;
        if (!reader_.U16(optional, magic))
            return false;
        for (const OptionalHeaderLayout& layout : kOptionalHeaderLayouts) {
            if (layout.magic != magic)
                continue;
            DWORD rvaCount = 0;
            if (!reader_.U32(optional + layout.rvaCountOffset, rvaCount))
                return false;
            const std::size_t entry =
                layout.dataDirectoryOffset + kResourceDirectoryIndex * kDataDirectorySize;
            // The directory count must reach index 2, and the entry must fit in the declared
            // header. For PE32 that is 96 + 16 + 8 = 120 bytes at most.
            if (rvaCount <= kResourceDirectoryIndex || entry + kDataDirectorySize > optionalSize) {
                return false;
            }
            // An RVA of zero means the image has no resource table.
            return reader_.U32(optional + entry, resourceRva_) && resourceRva_ != 0;
        }
        return false;
    }

    LEReader reader_;
    std::vector<Section> sections_;
    DWORD resourceRva_ = 0;
};

// One entry of a resource directory: its name or id, and where it leads (subdirectory flag kept).
struct ResourceEntry {
    DWORD name = 0;
    DWORD target = 0;
};

// The entry with the given id (want), or the first entry when want is empty.
std::optional<ResourceEntry> FindResourceEntry(const LEReader& rsrc, std::size_t directory,
                                               std::optional<DWORD> want) {
    WORD named = 0, ids = 0;
    if (!rsrc.U16(directory + 12, named) || !rsrc.U16(directory + 14, ids))
        return std::nullopt;
    // Named entries precede id entries, and both kinds are scanned in one pass.
    const std::size_t count = std::size_t{named} + ids;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = directory + kResourceDirectorySize + i * kResourceEntrySize;
        ResourceEntry entry;
        if (!rsrc.U32(at, entry.name) || !rsrc.U32(at + 4, entry.target))
            return std::nullopt;
        // Entries with the high bit set never match an id. Without an id, the first entry of
        // either kind is taken.
        if (!want || ((entry.name & kHighBit) == 0 && entry.name == *want))
            return entry;
    }
    return std::nullopt;
}

bool ReadVersionInfo(std::span<const std::uint8_t> data, VS_FIXEDFILEINFO& out) {
    const LEReader info(data);
    WORD length = 0, valueLength = 0;
    if (!info.U16(0, length) || !info.U16(2, valueLength))
        return false;
    // Limiting the block to wLength keeps the key and value reads inside both the declared
    // structure and the data.
    const LEReader block(info.Sub(0, std::min<std::size_t>(length, data.size())));
    // The bound includes the key's length, so the terminating zero is checked too.
    for (std::size_t i = 0; i <= kVersionInfoKey.size(); ++i) {
        WORD c = 0;
        const WORD expected = i < kVersionInfoKey.size() ? kVersionInfoKey[i] : 0;
        if (!block.U16(kVersionInfoKeyOffset + 2 * i, c) || c != expected)
            return false;
    }
    // The value must be large enough to hold all 52 bytes of VS_FIXEDFILEINFO.
    if (valueLength < sizeof(VS_FIXEDFILEINFO))
        return false;
    std::array<DWORD, sizeof(VS_FIXEDFILEINFO) / 4> words{};
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (!block.U32(kVersionInfoValueOffset + 4 * i, words[i]))
            return false;
    }
    if (words[0] != VS_FFI_SIGNATURE)
        return false;
    out = VS_FIXEDFILEINFO{words[0], words[1], words[2], words[3],  words[4],  words[5], words[6],
                           words[7], words[8], words[9], words[10], words[11], words[12]};
    return true;
}

std::uint32_t PEChecksum(const std::vector<std::uint8_t>& image, std::size_t checksumOffset) {
    std::uint64_t sum = 0;
    // The image is summed as little-endian 16-bit words, folding each carry back in; an odd last
    // byte counts as a low byte alone.
    for (std::size_t i = 0; i < image.size(); i += 2) {
        // Both 16-bit halves of the stored checksum field are skipped, so the field's old value
        // does not matter.
        if (i == checksumOffset || i == checksumOffset + 2)
            continue;
        std::uint32_t word = image[i];
        if (i + 1 < image.size())
            word |= std::uint32_t{image[i + 1]} << 8;
        sum += word;
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    // The file length is added last: a 0x400-byte image adds 0x400.
    return static_cast<std::uint32_t>(sum + image.size());
}

constexpr std::size_t AlignUp(std::size_t value, std::size_t alignment) {
    // 300 aligned to 0x200 gives 0x200, and 0x200 stays 0x200.
    return (value + alignment - 1) / alignment * alignment;
}

}  // namespace

BOOL ReadFixedFileInfo(std::span<const std::uint8_t> image, VS_FIXEDFILEINFO& out) {
    PEImage pe(image);
    if (!pe.Load())
        return FALSE;
    // The span is empty when the resource RVA lies in no section's raw data.
    const LEReader rsrc(pe.FromRva(pe.resourceRva()));
    if (rsrc.size() == 0)
        return FALSE;

    // Type level: RT_VERSION, which must be a subdirectory; then the first name and the first
    // language, whichever level ends in a data entry.
    auto entry = FindResourceEntry(rsrc, 0, kRTVersion);
    if (!entry || (entry->target & kHighBit) == 0)
        return FALSE;
    // Level 1 is the name and level 2 the language. A subdirectory at level 1 goes on (1 + 1 < 3),
    // while one at level 2 fails (2 + 1 >= 3).
    for (int level = 1;; ++level) {
        // Clearing the high bit leaves an offset inside the resource section.
        entry = FindResourceEntry(rsrc, entry->target & ~kHighBit, std::nullopt);
        if (!entry)
            return FALSE;
        if ((entry->target & kHighBit) == 0)
            break;
        if (level + 1 >= kResourceLevels)
            return FALSE;
    }

    DWORD dataRva = 0, dataSize = 0;
    // The data entry's RVA is relative to the image, not the section, so it is mapped again
    // through FromRva.
    if (!rsrc.U32(entry->target, dataRva) || !rsrc.U32(entry->target + 4, dataSize) ||
        !rsrc.Has(entry->target, kResourceDataEntrySize)) {
        return FALSE;
    }
    std::span<const std::uint8_t> data = pe.FromRva(dataRva);
    // The whole resource must lie within one section's raw data.
    if (data.size() < dataSize)
        return FALSE;
    return ReadVersionInfo(data.first(dataSize), out) ? TRUE : FALSE;
}

BOOL GetFileFixedInfo(const std::filesystem::path& path, VS_FIXEDFILEINFO& out) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > kMaxImageBytes)
        return FALSE;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return FALSE;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // The read fails if the file is shorter than the size reported earlier.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
        return FALSE;
    }
    return ReadFixedFileInfo(bytes, out);
}

FileVersion MakeFileVersion(WORD a, WORD b, WORD c, WORD d) {
    return FileVersion{(DWORD{a} << 16) | b, (DWORD{c} << 16) | d};
}

BOOL ParseFileVersion(std::string_view text, FileVersion& out) {
    std::array<WORD, 4> parts{};
    std::size_t count = 0;
    const char* p = text.data();
    const char* end = text.data() + text.size();
    while (true) {
        if (count == parts.size())
            return FALSE;
        unsigned value = 0;
        // from_chars rejects empty parts, signs and values too large for unsigned, so "1..2",
        // "1.+2" and "1.2." all fail.
        auto [next, error] = std::from_chars(p, end, value);
        if (error != std::errc() || value > 0xFFFF)
            return FALSE;
        parts[count++] = static_cast<WORD>(value);
        if (next == end)
            break;
        if (*next != '.')
            return FALSE;
        p = next + 1;
    }
    // Parts never parsed stay 0, so "5.1" gives 5.1.0.0.
    out = MakeFileVersion(parts[0], parts[1], parts[2], parts[3]);
    return TRUE;
}

std::vector<std::uint8_t> BuildVersionedPEImage(const PEImageVersion& version) {
    // The header layout is: COFF header at 0x84, optional header at 0x98 with 96 + 128 = 224
    // bytes, section table at 0x178 ending at 0x1A0, and headers padded to 0x200.
    constexpr std::size_t kLfanew = 0x80;
    constexpr std::size_t kCoff = kLfanew + 4;
    constexpr std::size_t kOptional = kCoff + kCoffHeaderSize;
    constexpr std::size_t kOptionalSize = 96 + 16 * kDataDirectorySize;
    constexpr std::size_t kSectionTable = kOptional + kOptionalSize;
    constexpr std::size_t kFileAlignment = 0x200;
    constexpr std::size_t kSectionAlignment = 0x1000;
    constexpr std::size_t kHeadersSize =
        AlignUp(kSectionTable + kSectionHeaderSize, kFileAlignment);
    // The resource section starts at the first section-aligned RVA after the headers.
    constexpr DWORD kRsrcRva = 0x1000;

    // The resource section: three directory levels with one entry each, the data entry, the data.
    std::vector<std::uint8_t> rsrc;
    // Each directory with one entry takes 24 bytes, so the name directory is at 24, the language
    // directory at 48, the data entry at 72 and the data at 88.
    constexpr std::size_t kNameDir = kResourceDirectorySize + kResourceEntrySize;
    constexpr std::size_t kLangDir = kNameDir * 2;
    constexpr std::size_t kDataEntry = kNameDir * 3;
    constexpr std::size_t kData = kDataEntry + kResourceDataEntrySize;
    const std::pair<std::size_t, std::pair<DWORD, DWORD>> levels[] = {
        {0, {kRTVersion, kHighBit | kNameDir}},
        {kNameDir, {1, kHighBit | kLangDir}},
        {kLangDir, {0x0409, kDataEntry}},
    };
    for (const auto& [at, entry] : levels) {
        // The named-entry count is left at zero.
        PutU16(rsrc, at + 14, 1);  // one id entry
        PutU32(rsrc, at + kResourceDirectorySize, entry.first);
        PutU32(rsrc, at + kResourceDirectorySize + 4, entry.second);
    }
    // 40 + 52 gives 92 bytes; nothing follows the value.
    constexpr std::size_t kInfoSize = kVersionInfoValueOffset + sizeof(VS_FIXEDFILEINFO);
    // The data RVA is image-relative: 0x1000 + 88.
    PutU32(rsrc, kDataEntry, kRsrcRva + kData);
    PutU32(rsrc, kDataEntry + 4, kInfoSize);
    PutU16(rsrc, kData, kInfoSize);
    PutU16(rsrc, kData + 2, sizeof(VS_FIXEDFILEINFO));
    PutU16(rsrc, kData + 4, 0);  // binary value
    for (std::size_t i = 0; i < kVersionInfoKey.size(); ++i) {
        PutU16(rsrc, kData + kVersionInfoKeyOffset + 2 * i, kVersionInfoKey[i]);
    }
    const DWORD fixed[] = {VS_FFI_SIGNATURE,
                           VS_FFI_STRUCVERSION,
                           version.file.ms,
                           version.file.ls,
                           version.product.ms,
                           version.product.ls,
                           0x3F,  // file flags mask
                           0,
                           version.fileOS,
                           version.fileType,
                           version.fileSubtype,
                           0,
                           0};
    for (std::size_t i = 0; i < std::size(fixed); ++i) {
        PutU32(rsrc, kData + kVersionInfoValueOffset + 4 * i, fixed[i]);
    }
    const std::size_t rsrcSize = rsrc.size();
    // 88 + 92 is 180 bytes of resources, padded to 0x200, so the image is 0x400 bytes long.
    const std::size_t rsrcRawSize = AlignUp(rsrcSize, kFileAlignment);

    std::vector<std::uint8_t> image(kHeadersSize + rsrcRawSize, 0);
    // DOS header and the customary stub that prints a message and exits.
    static constexpr std::uint8_t kDosStub[] = {0x0E, 0x1F, 0xBA, 0x0E, 0x00, 0xB4, 0x09,
                                                0xCD, 0x21, 0xB8, 0x01, 0x4C, 0xCD, 0x21};
    static constexpr std::string_view kDosMessage =
        "This program cannot be run in DOS mode.\r\r\n$";
    // Of the DOS header, PEImage reads back only the magic and e_lfanew.
    PutU16(image, 0, kDosMagic);
    PutU16(image, 0x02, 0x90);    // bytes on last page
    PutU16(image, 0x04, 3);       // pages
    PutU16(image, 0x08, 4);       // header paragraphs
    PutU16(image, 0x0C, 0xFFFF);  // maximum extra paragraphs
    PutU16(image, 0x10, 0xB8);    // initial SP
    PutU16(image, 0x18, 0x40);    // relocation table offset
    PutU32(image, kDosLfanewOffset, kLfanew);
    PutBytes(image, 0x40, kDosStub, sizeof(kDosStub));
    PutBytes(image, 0x40 + sizeof(kDosStub), kDosMessage.data(), kDosMessage.size());

    PutU32(image, kLfanew, kPESignature);
    PutU16(image, kCoff, 0x014C);  // i386
    PutU16(image, kCoff + kCoffSectionCountOffset, 1);
    PutU16(image, kCoff + kCoffOptionalSizeOffset, kOptionalSize);
    // Executable, line numbers and local symbols stripped, 32-bit machine.
    PutU16(image, kCoff + 18, 0x010E);

    // Drivers get a different image base and the native subsystem.
    const bool driver = version.fileType == VFT_DRV;
    PutU16(image, kOptional, kPE32Magic);
    image[kOptional + 2] = 6;                                       // linker version
    PutU32(image, kOptional + 8, static_cast<DWORD>(rsrcRawSize));  // initialised data
    PutU32(image, kOptional + 20, kRsrcRva);                        // base of code
    PutU32(image, kOptional + 24, kRsrcRva);                        // base of data
    PutU32(image, kOptional + 28, driver ? 0x10000 : 0x400000);     // image base
    PutU32(image, kOptional + 32, kSectionAlignment);
    PutU32(image, kOptional + 36, kFileAlignment);
    PutU16(image, kOptional + 40, 4);  // operating system version
    PutU16(image, kOptional + 48, 4);  // subsystem version
    // 0x1000 + AlignUp(180, 0x1000) gives an image size of 0x2000.
    PutU32(image, kOptional + 56,
           static_cast<DWORD>(kRsrcRva + AlignUp(rsrcSize, kSectionAlignment)));  // image size
    PutU32(image, kOptional + 60, kHeadersSize);
    PutU16(image, kOptional + 68, driver ? 1 : 2);  // native or GUI subsystem
    PutU32(image, kOptional + 72, 0x40000);         // stack reserve
    PutU32(image, kOptional + 76, 0x1000);          // stack commit
    PutU32(image, kOptional + 80, 0x100000);        // heap reserve
    PutU32(image, kOptional + 84, 0x1000);          // heap commit
    // The count of 16 matches the 128 directory bytes in kOptionalSize, and the reader needs more
    // than 2.
    PutU32(image, kOptional + 92, 16);              // data directories
    const std::size_t resourceDirectory =
        kOptional + 96 + kResourceDirectoryIndex * kDataDirectorySize;
    PutU32(image, resourceDirectory, kRsrcRva);
    PutU32(image, resourceDirectory + 4, static_cast<DWORD>(rsrcSize));

    static constexpr char kSectionName[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
    PutBytes(image, kSectionTable, kSectionName, sizeof(kSectionName));
    PutU32(image, kSectionTable + 8, static_cast<DWORD>(rsrcSize));
    PutU32(image, kSectionTable + 12, kRsrcRva);
    PutU32(image, kSectionTable + 16, static_cast<DWORD>(rsrcRawSize));
    // The section's raw data begins right after the headers, at 0x200.
    PutU32(image, kSectionTable + 20, kHeadersSize);
    PutU32(image, kSectionTable + 36, 0x40000040);  // initialised data, readable

    PutBytes(image, kHeadersSize, rsrc.data(), rsrc.size());
    // The checksum is computed last because it covers every other byte of the finished image.
    PutU32(image, kOptional + 64, PEChecksum(image, kOptional + 64));
    return image;
}

BOOL WriteVersionedPEImage(const std::filesystem::path& path, const PEImageVersion& version) {
    const std::vector<std::uint8_t> image = BuildVersionedPEImage(version);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return FALSE;
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
    out.close();
    // close flushes the file, and a failed write or flush leaves the stream false.
    return out ? TRUE : FALSE;
}
