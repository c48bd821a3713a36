/*
 * Tests reading VS_FIXEDFILEINFO out of a PE image. BuildVersionedPEImage writes a 0x400-byte
 * image whose layout the constants describe. ReadFixedFileInfo walks that image from the MZ header
 * through the PE header, the optional header, the section holding the resource directory and the
 * RT_VERSION entries to the version block. The tests truncate the image, corrupt one step of that
 * walk at a time, write and read files on disk, and parse dotted version text.
 */
#include "platform/file_version.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/le_bytes.h"

namespace {

// Layout of the images the writer produces (checked by the first test).
constexpr std::size_t kCoff = 0x84;
// The optional header follows the 4-byte PE signature at 0x80 and the 20-byte COFF header: 0x84 +
// 0x14 = 0x98.
constexpr std::size_t kOptional = 0x98;
// 0xE0 bytes past kOptional, the size of a PE32 optional header.
constexpr std::size_t kSectionTable = 0x178;
constexpr std::size_t kRsrc = 0x200;
// Inside kRsrc, as the corruptions below address it, the language directory sits at 0x30. Its
// entry at 0x44 points to the data entry at 0x48, which holds the address at 0x48 and the size at
// 0x4C, and the version data follows at 0x58.
constexpr std::size_t kVersionData = kRsrc + 0x58;
// 92 bytes: the 6-byte block header, the UTF-16 key VS_VERSION_INFO with its NUL (32 bytes), 2
// bytes of alignment and the 52-byte fixed info. The signature therefore sits at offset 40.
constexpr std::size_t kVersionEnd = kVersionData + 92;

PEImageVersion Sample() {
    PEImageVersion v;
    // 2600 is 0x0A28, so the file version reads back as MS 0x00050001 and LS 0x0A28FFFF.
    v.file = MakeFileVersion(5, 1, 2600, 65535);
    v.product = MakeFileVersion(5, 1, 2600, 0);
    return v;
}

TEST(FileVersionTest, WrittenImageReadsBack) {
    const std::vector<std::uint8_t> image = BuildVersionedPEImage(Sample());
    ASSERT_EQ(image.size(), 0x400u);
    EXPECT_EQ(image[0], 'M');
    EXPECT_EQ(image[0x80], 'P');
    VS_FIXEDFILEINFO info{};
    ASSERT_TRUE(ReadFixedFileInfo(image, info));
    EXPECT_EQ(info.dwSignature, VS_FFI_SIGNATURE);
    EXPECT_EQ(info.dwFileVersionMS, 0x00050001u);
    EXPECT_EQ(info.dwFileVersionLS, 0x0A28FFFFu);
    EXPECT_EQ(info.dwProductVersionLS, 0x0A280000u);
    EXPECT_EQ(info.dwFileType, VFT_DRV);
    EXPECT_EQ(info.dwFileSubtype, VFT2_DRV_NETWORK);
    EXPECT_EQ(info.dwFileOS, VOS_NT_WINDOWS32);

    // The checksum field holds the image's PE checksum.
    std::uint32_t stored = 0;
    ASSERT_TRUE(LEReader(image).U32(kOptional + 64, stored));
    std::uint64_t sum = 0;
    // The PE checksum: 16-bit little-endian words are summed with each carry folded back into the
    // low 16 bits, skipping both halves of the checksum field, and then the file length (0x400) is
    // added.
    for (std::size_t i = 0; i < image.size(); i += 2) {
        if (i == kOptional + 64 || i == kOptional + 66)
            continue;
        sum += image[i] | (image[i + 1] << 8);
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    EXPECT_EQ(stored, static_cast<std::uint32_t>(sum + image.size()));
}

TEST(FileVersionTest, TruncatedImagesAreRefused) {
    const std::vector<std::uint8_t> image = BuildVersionedPEImage(Sample());
    // Each prefix is passed as its own span, so any read past the prefix's end must fail rather
    // than reach the bytes that follow.
    for (std::size_t n = 0; n < image.size(); ++n) {
        VS_FIXEDFILEINFO info{};
        const bool expected = n >= kVersionEnd;  // everything after the version data is padding
        EXPECT_EQ(ReadFixedFileInfo(std::span(image).first(n), info), expected ? TRUE : FALSE) << n;
    }
}

TEST(FileVersionTest, InconsistentStructuresAreRefused) {
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> corrupt;
    };
    // The offsets are standard header fields. kCoff + 2 is the section count and kCoff + 16 the
    // optional-header size. kOptional + 92 is the data-directory count and kOptional + 112 the
    // resource directory address. kSectionTable + 20 is the section's raw-data pointer, and kRsrc
    // + 12 and + 14 are the named and ID entry counts.
    const std::vector<Case> cases = {
        {"no MZ", [](auto& b) { b[0] = 'Z'; }},
        {"header offset past the file", [](auto& b) { PutU32(b, 0x3C, 0xFFFFFFF0u); }},
        {"no PE signature", [](auto& b) { b[0x81] = 'X'; }},
        {"unknown optional header", [](auto& b) { PutU16(b, kOptional, 0x107); }},
        {"too few data directories", [](auto& b) { PutU32(b, kOptional + 92, 2); }},
        {"optional header too short", [](auto& b) { PutU16(b, kCoff + 16, 100); }},
        {"no resource directory", [](auto& b) { PutU32(b, kOptional + 112, 0); }},
        {"resources outside every section", [](auto& b) { PutU32(b, kOptional + 112, 0x5000); }},
        {"section table past the file", [](auto& b) { PutU16(b, kCoff + 2, 0xFFFF); }},
        {"section raw data past the file",
         [](auto& b) { PutU32(b, kSectionTable + 20, 0x7FFF0000); }},
        {"no RT_VERSION", [](auto& b) { PutU32(b, kRsrc + 16, 3); }},
        {"RT_VERSION is not a directory", [](auto& b) { PutU32(b, kRsrc + 20, 0x48); }},
        {"entries run past the section before RT_VERSION",
         [](auto& b) {
             // With the first entry no longer RT_VERSION the reader must look at more entries, and
             // 0xFFFF ID entries run past the section end.
             PutU32(b, kRsrc + 16, 3);
             PutU16(b, kRsrc + 14, 0xFFFF);
         }},
        {"language level points back at itself",
         [](auto& b) { PutU32(b, kRsrc + 0x44, 0x80000030); }},
        {"data past the section", [](auto& b) { PutU32(b, kRsrc + 0x4C, 0x10000); }},
        {"data outside every section", [](auto& b) { PutU32(b, kRsrc + 0x48, 0x9000); }},
        {"wrong key", [](auto& b) { b[kVersionData + 6] = 'W'; }},
        {"value too short", [](auto& b) { PutU16(b, kVersionData + 2, 51); }},
        {"block length cuts the value", [](auto& b) { PutU16(b, kVersionData, 80); }},
        {"wrong signature", [](auto& b) { PutU32(b, kVersionData + 40, 0xFEEF04BC); }},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> image = BuildVersionedPEImage(Sample());
        c.corrupt(image);
        VS_FIXEDFILEINFO info{};
        EXPECT_FALSE(ReadFixedFileInfo(image, info)) << c.what;
    }
}

TEST(FileVersionTest, FilesOnDisk) {
    // One folder per process: other runs of this test may use theirs at the same time.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("np_file_version_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    PEImageVersion app = Sample();
    app.fileType = VFT_APP;
    ASSERT_TRUE(WriteVersionedPEImage(dir / "a.exe", app));
    VS_FIXEDFILEINFO info{};
    ASSERT_TRUE(GetFileFixedInfo(dir / "a.exe", info));
    EXPECT_EQ(info.dwFileType, VFT_APP);
    EXPECT_FALSE(GetFileFixedInfo(dir / "missing.exe", info));
    // A folder and an empty file both fail, as does writing into a folder that does not exist.
    EXPECT_FALSE(GetFileFixedInfo(dir, info));
    std::ofstream(dir / "empty.sys");
    EXPECT_FALSE(GetFileFixedInfo(dir / "empty.sys", info));
    EXPECT_FALSE(WriteVersionedPEImage(dir / "no" / "such" / "folder.sys", app));
    std::filesystem::remove_all(dir);
}

TEST(FileVersionTest, VersionText) {
    struct Case {
        const char* text;
        bool ok;
        DWORD ms;
        DWORD ls;
    };
    // Missing parts count as zero, so "1.2" gives ms 0x00010002 and ls 0. Each part must fit in 16
    // bits, so 65536 fails.
    const Case cases[] = {
        {"5.1.2600.7", true, 0x00050001, 0x0A280007},
        {"1.2", true, 0x00010002, 0},
        {"65535.0.0.65535", true, 0xFFFF0000, 0xFFFF},
        {"1.2.3.4.5", false, 0, 0},
        {"1..2", false, 0, 0},
        {"65536.0", false, 0, 0},
        {"", false, 0, 0},
        {"1.2.", false, 0, 0},
        {"a.b", false, 0, 0},
    };
    for (const Case& c : cases) {
        // Prefilled with 7s, and only a successful parse's result is compared.
        FileVersion v{7, 7};
        EXPECT_EQ(ParseFileVersion(c.text, v), c.ok ? TRUE : FALSE) << c.text;
        if (c.ok) {
            EXPECT_EQ(v.ms, c.ms) << c.text;
            EXPECT_EQ(v.ls, c.ls) << c.text;
        }
    }
}

}  // namespace
