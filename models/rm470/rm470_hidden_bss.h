// The RM-470's view of a driver BSSID list (OID_802_11_BSSID_LIST, plain or extended items): the
// access points that hide their SSID, and the SSID record that names a hidden network.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "platform/win_types.h"

inline constexpr DWORD OID_RM470_LINK_QUALITY = 0x0D02011D;
inline constexpr DWORD OID_RM470_RADIO = 0x0D02011E;
inline constexpr DWORD OID_RM470_CHANNEL = 0x0D02011F;
inline constexpr DWORD OID_RM470_DOMAIN = 0x0D020120;
inline constexpr DWORD OID_RM470_HIDDEN_SSID = 0x0D020122;
inline constexpr DWORD OID_RM470_ADHOC_CHANNEL = 0x0D020123;

inline constexpr std::size_t kRM470HiddenSSIDSize = 39;

using BSSIDBytes = std::array<BYTE, 6>;

// The BSSIDs of the infrastructure items whose SSID is empty, in list order. The walk follows each
// item's own length and stops at the first item that is shorter than the plain layout or runs past
// the list.
std::vector<BSSIDBytes> HiddenInfrastructureBSSIDs(std::span<const BYTE> list);

// The 39-byte record of 0x0D020122: six zero bytes, the SSID length, then the SSID zero-padded to
// 32 bytes (an SSID longer than 32 bytes is cut).
std::vector<BYTE> RM470HiddenSSIDRecord(const std::string& ssid);
