// Version resources of executable images: reads the fixed file information (VS_FIXEDFILEINFO) from
// a PE image's RT_VERSION resource, and writes minimal PE images that carry one (the simulated
// machine's driver files, tests).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "platform/win_types.h"

inline constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BD;
inline constexpr DWORD VS_FFI_STRUCVERSION = 0x00010000;
inline constexpr DWORD VOS_NT_WINDOWS32 = 0x00040004;
inline constexpr DWORD VFT_APP = 1;
inline constexpr DWORD VFT_DLL = 2;
inline constexpr DWORD VFT_DRV = 3;
inline constexpr DWORD VFT2_DRV_NETWORK = 6;

// The fixed part of a version resource, in its file layout (13 little-endian 32-bit words).
struct VS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);
static_assert(offsetof(VS_FIXEDFILEINFO, dwFileVersionMS) == 8);
static_assert(offsetof(VS_FIXEDFILEINFO, dwFileDateLS) == 48);

// Reads the fixed file information of the first RT_VERSION resource of a PE image (PE32 or PE32+).
// FALSE when the bytes are not a PE image, carry no version resource, or any structure on the way
// is truncated or inconsistent.
BOOL ReadFixedFileInfo(std::span<const std::uint8_t> image, VS_FIXEDFILEINFO& out);

// The same for a file on the host (files above 256 MiB are refused).
BOOL GetFileFixedInfo(const std::filesystem::path& path, VS_FIXEDFILEINFO& out);

// A four-part version a.b.c.d as the two words of the fixed file information.
struct FileVersion {
    DWORD ms = 0;  // a << 16 | b
    DWORD ls = 0;  // c << 16 | d
};
FileVersion MakeFileVersion(WORD a, WORD b, WORD c, WORD d);
// Parses "a.b.c.d" (1 to 4 decimal parts, each 0..65535; missing parts are 0). FALSE on bad text.
BOOL ParseFileVersion(std::string_view text, FileVersion& out);

// What a written image declares.
struct PEImageVersion {
    FileVersion file;
    FileVersion product;
    DWORD fileType = VFT_DRV;
    DWORD fileSubtype = VFT2_DRV_NETWORK;
    DWORD fileOS = VOS_NT_WINDOWS32;
};

// A minimal, well-formed PE32 image (i386, one ".rsrc" section, checksum set) whose resource
// directory holds one RT_VERSION resource (id 1, language 0x0409) with the given fixed information.
std::vector<std::uint8_t> BuildVersionedPEImage(const PEImageVersion& version);
// Writes BuildVersionedPEImage to path (parent folders must exist). FALSE on an I/O failure.
BOOL WriteVersionedPEImage(const std::filesystem::path& path, const PEImageVersion& version);
