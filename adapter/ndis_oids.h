// The standard NDIS object identifiers the program queries or sets. Vendor OIDs belong to the
// model classes.
#pragma once

#include "platform/win_types.h"

// Each constant here is also the key of exactly one row of kStandardOids below. FindStandardOid
// compares against these values exactly, so a mistyped value makes the OID unknown to the table.
inline constexpr DWORD OID_GEN_LINK_SPEED = 0x00010107;
inline constexpr DWORD OID_GEN_MEDIA_CONNECT_STATUS = 0x00010114;
inline constexpr DWORD OID_GEN_XMIT_OK = 0x00020101;
inline constexpr DWORD OID_GEN_RCV_OK = 0x00020102;
inline constexpr DWORD OID_GEN_XMIT_ERROR = 0x00020103;
inline constexpr DWORD OID_GEN_RCV_ERROR = 0x00020104;
inline constexpr DWORD OID_802_3_CURRENT_ADDRESS = 0x01010102;
inline constexpr DWORD OID_802_11_BSSID = 0x0D010101;
inline constexpr DWORD OID_802_11_SSID = 0x0D010102;
inline constexpr DWORD OID_802_11_INFRASTRUCTURE_MODE = 0x0D010108;
inline constexpr DWORD OID_802_11_ADD_WEP = 0x0D010113;
inline constexpr DWORD OID_802_11_REMOVE_WEP = 0x0D010114;
inline constexpr DWORD OID_802_11_DISASSOCIATE = 0x0D010115;
inline constexpr DWORD OID_802_11_AUTHENTICATION_MODE = 0x0D010118;
inline constexpr DWORD OID_802_11_BSSID_LIST_SCAN = 0x0D01011A;
inline constexpr DWORD OID_802_11_WEP_STATUS = 0x0D01011B;
inline constexpr DWORD OID_802_11_RELOAD_DEFAULTS = 0x0D01011C;
inline constexpr DWORD OID_802_11_ASSOCIATION_INFORMATION = 0x0D01011F;
inline constexpr DWORD OID_802_11_RSSI = 0x0D010206;
inline constexpr DWORD OID_802_11_FRAGMENTATION_THRESHOLD = 0x0D010209;
inline constexpr DWORD OID_802_11_RTS_THRESHOLD = 0x0D01020A;
inline constexpr DWORD OID_802_11_SUPPORTED_RATES = 0x0D01020E;
inline constexpr DWORD OID_802_11_CONFIGURATION = 0x0D010211;
inline constexpr DWORD OID_802_11_POWER_MODE = 0x0D010216;
inline constexpr DWORD OID_802_11_BSSID_LIST = 0x0D010217;

// How the program uses each standard OID: whether it queries and/or sets it, and the buffer length
// it passes (0 where the length varies).
struct NdisOidUse {
    // The value FindStandardOid matches against.
    DWORD oid;
    // The constant's identifier spelled out as text.
    const char* name;
    // True when the program reads this OID from the driver. An entry may be both queried and set,
    // as OID_802_11_SSID is.
    bool query;
    // True when the program writes this OID to the driver.
    bool set;
    // Buffer size in bytes, and 0 where the size varies, as for OID_802_11_BSSID_LIST or
    // OID_802_11_ADD_WEP. For example, 36 is sizeof(NDIS_802_11_SSID), 32 for the configuration is
    // sizeof(NDIS_802_11_CONFIGURATION), 6 is one MAC address, and the two OK counters use 8 bytes
    // where the error counters use 4.
    DWORD length;
};

// The 25 rows are not in OID order, and each constant above appears exactly once. Adding a
// standard OID means adding its constant above and one row here; a duplicate row would never be
// found.
inline constexpr NdisOidUse kStandardOids[] = {
    {OID_GEN_LINK_SPEED, "OID_GEN_LINK_SPEED", true, false, 4},
    {OID_GEN_MEDIA_CONNECT_STATUS, "OID_GEN_MEDIA_CONNECT_STATUS", true, false, 4},
    {OID_GEN_XMIT_OK, "OID_GEN_XMIT_OK", true, false, 8},
    {OID_GEN_RCV_OK, "OID_GEN_RCV_OK", true, false, 8},
    {OID_GEN_XMIT_ERROR, "OID_GEN_XMIT_ERROR", true, false, 4},
    {OID_GEN_RCV_ERROR, "OID_GEN_RCV_ERROR", true, false, 4},
    {OID_802_3_CURRENT_ADDRESS, "OID_802_3_CURRENT_ADDRESS", true, false, 6},
    {OID_802_11_BSSID, "OID_802_11_BSSID", true, false, 6},
    {OID_802_11_SSID, "OID_802_11_SSID", true, true, 36},
    {OID_802_11_INFRASTRUCTURE_MODE, "OID_802_11_INFRASTRUCTURE_MODE", true, true, 4},
    {OID_802_11_RSSI, "OID_802_11_RSSI", true, false, 4},
    {OID_802_11_FRAGMENTATION_THRESHOLD, "OID_802_11_FRAGMENTATION_THRESHOLD", false, true, 4},
    {OID_802_11_RTS_THRESHOLD, "OID_802_11_RTS_THRESHOLD", false, true, 4},
    {OID_802_11_SUPPORTED_RATES, "OID_802_11_SUPPORTED_RATES", true, false, 32},
    {OID_802_11_CONFIGURATION, "OID_802_11_CONFIGURATION", true, true, 32},
    {OID_802_11_ADD_WEP, "OID_802_11_ADD_WEP", false, true, 0},
    {OID_802_11_REMOVE_WEP, "OID_802_11_REMOVE_WEP", false, true, 4},
    {OID_802_11_DISASSOCIATE, "OID_802_11_DISASSOCIATE", false, true, 4},
    {OID_802_11_POWER_MODE, "OID_802_11_POWER_MODE", true, true, 4},
    {OID_802_11_BSSID_LIST, "OID_802_11_BSSID_LIST", true, false, 0},
    {OID_802_11_AUTHENTICATION_MODE, "OID_802_11_AUTHENTICATION_MODE", true, true, 4},
    {OID_802_11_BSSID_LIST_SCAN, "OID_802_11_BSSID_LIST_SCAN", false, true, 4},
    {OID_802_11_WEP_STATUS, "OID_802_11_WEP_STATUS", true, true, 4},
    {OID_802_11_RELOAD_DEFAULTS, "OID_802_11_RELOAD_DEFAULTS", false, true, 4},
    {OID_802_11_ASSOCIATION_INFORMATION, "OID_802_11_ASSOCIATION_INFORMATION", true, false, 0},
};

// The table entry of oid, or nullptr for an OID outside the table.
constexpr const NdisOidUse* FindStandardOid(DWORD oid) {
    // A linear scan returning the first match. It is constexpr, so a constant OID can be looked up
    // at compile time.
    for (const auto& use : kStandardOids) {
        if (use.oid == oid)
            return &use;
    }
    // An OID outside the table, such as a model's vendor OID, gives nullptr, so callers must check
    // before reading fields.
    return nullptr;
}
