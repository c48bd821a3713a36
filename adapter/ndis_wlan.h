// The NDIS 802.11 records the adapter side exchanges with drivers, in their wire layout (32-bit
// little-endian fields, natural alignment), with readers and writers for driver answers. Received
// bytes are always decoded field by field through these readers, never cast.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/win_types.h"

inline constexpr DWORD NdisMediaStateConnected = 0;
inline constexpr DWORD NdisMediaStateDisconnected = 1;

// NDIS_802_11_NETWORK_TYPE.
inline constexpr DWORD Ndis802_11FH = 0;
inline constexpr DWORD Ndis802_11DS = 1;
inline constexpr DWORD Ndis802_11OFDM5 = 2;
inline constexpr DWORD Ndis802_11OFDM24 = 3;

// NDIS_802_11_NETWORK_INFRASTRUCTURE.
inline constexpr DWORD Ndis802_11IBSS = 0;
inline constexpr DWORD Ndis802_11Infrastructure = 1;
inline constexpr DWORD Ndis802_11AutoUnknown = 2;

inline constexpr std::size_t kMaxSSIDLength = 32;

struct NDIS_802_11_SSID {
    ULONG SsidLength;
    UCHAR Ssid[kMaxSSIDLength];
};
static_assert(sizeof(NDIS_802_11_SSID) == 36);
static_assert(offsetof(NDIS_802_11_SSID, Ssid) == 4);

struct NDIS_802_11_CONFIGURATION_FH {
    ULONG Length;
    ULONG HopPattern;
    ULONG HopSet;
    ULONG DwellTime;
};
static_assert(sizeof(NDIS_802_11_CONFIGURATION_FH) == 16);

struct NDIS_802_11_CONFIGURATION {
    ULONG Length;
    ULONG BeaconPeriod;  // Kusec
    ULONG ATIMWindow;    // Kusec
    ULONG DSConfig;      // frequency in kHz
    NDIS_802_11_CONFIGURATION_FH FHConfig;
};
static_assert(sizeof(NDIS_802_11_CONFIGURATION) == 32);
static_assert(offsetof(NDIS_802_11_CONFIGURATION, DSConfig) == 12);

// One entry of a plain OID_802_11_BSSID_LIST answer.
struct NDIS_WLAN_BSSID {
    ULONG Length;
    UCHAR MacAddress[6];
    UCHAR Reserved[2];
    NDIS_802_11_SSID Ssid;
    ULONG Privacy;
    LONG Rssi;
    ULONG NetworkTypeInUse;
    NDIS_802_11_CONFIGURATION Configuration;
    ULONG InfrastructureMode;
    UCHAR SupportedRates[8];
};
static_assert(sizeof(NDIS_WLAN_BSSID) == 104);
static_assert(offsetof(NDIS_WLAN_BSSID, MacAddress) == 4);
static_assert(offsetof(NDIS_WLAN_BSSID, Ssid) == 12);
static_assert(offsetof(NDIS_WLAN_BSSID, Privacy) == 48);
static_assert(offsetof(NDIS_WLAN_BSSID, Rssi) == 52);
static_assert(offsetof(NDIS_WLAN_BSSID, NetworkTypeInUse) == 56);
static_assert(offsetof(NDIS_WLAN_BSSID, Configuration) == 60);
static_assert(offsetof(NDIS_WLAN_BSSID, InfrastructureMode) == 92);
static_assert(offsetof(NDIS_WLAN_BSSID, SupportedRates) == 96);

// One entry of an extended list: the plain layout with 16 rates, then the information elements
// (IELength bytes starting at IEs; the entry's Length covers them).
struct NDIS_WLAN_BSSID_EX {
    ULONG Length;
    UCHAR MacAddress[6];
    UCHAR Reserved[2];
    NDIS_802_11_SSID Ssid;
    ULONG Privacy;
    LONG Rssi;
    ULONG NetworkTypeInUse;
    NDIS_802_11_CONFIGURATION Configuration;
    ULONG InfrastructureMode;
    UCHAR SupportedRates[16];
    ULONG IELength;
    UCHAR IEs[1];
};
static_assert(sizeof(NDIS_WLAN_BSSID_EX) == 120);
static_assert(offsetof(NDIS_WLAN_BSSID_EX, Ssid) == 12);
static_assert(offsetof(NDIS_WLAN_BSSID_EX, Configuration) == 60);
static_assert(offsetof(NDIS_WLAN_BSSID_EX, InfrastructureMode) == 92);
static_assert(offsetof(NDIS_WLAN_BSSID_EX, SupportedRates) == 96);
static_assert(offsetof(NDIS_WLAN_BSSID_EX, IELength) == 112);
static_assert(offsetof(NDIS_WLAN_BSSID_EX, IEs) == 116);

// Bytes of an entry that precede its variable part: the whole plain entry, the extended entry up to
// and including IELength.
inline constexpr std::size_t kWlanBssidSize = sizeof(NDIS_WLAN_BSSID);
inline constexpr std::size_t kWlanBssidExFixedSize = offsetof(NDIS_WLAN_BSSID_EX, IEs);
// Size of the list header (the 32-bit item count) before the first item.
inline constexpr std::size_t kBssidListHeaderSize = 4;

// Decodes the fields of a plain entry (the first 104 bytes) into the first 104 bytes of out; the
// rest of out is left alone. FALSE when fewer than 104 bytes are given.
BOOL ReadWlanBssid(std::span<const BYTE> bytes, NDIS_WLAN_BSSID_EX& out);
// Decodes the fixed part of an extended entry (its first 116 bytes, IEs excluded). FALSE when fewer
// than 116 bytes are given.
BOOL ReadWlanBssidEx(std::span<const BYTE> bytes, NDIS_WLAN_BSSID_EX& out);

// Encodes a plain entry (104 bytes, its Length field as given) at the end of out.
void AppendWlanBssid(std::vector<BYTE>& out, const NDIS_WLAN_BSSID& entry);
// Encodes an extended entry at the end of out: the fixed part with its Length and IELength fields
// as given, then ies; zero padding up to Length when Length is larger than what was written.
void AppendWlanBssidEx(std::vector<BYTE>& out, const NDIS_WLAN_BSSID_EX& entry,
                       std::span<const BYTE> ies);

// The SSID as text: the first SsidLength bytes (at most 32; a larger length is traced), ending at
// the first zero byte.
void SSIDToString(const NDIS_802_11_SSID& ssid, std::string& out);
