// The standard NDIS OIDs and value codes the simulated drivers answer, from the driver's side.
#pragma once

#include "platform/win_types.h"

namespace ndis {

inline constexpr DWORD OID_GEN_LINK_SPEED = 0x00010107;
inline constexpr DWORD OID_GEN_MEDIA_CONNECT_STATUS = 0x00010114;
inline constexpr DWORD OID_GEN_XMIT_OK = 0x00020101;
inline constexpr DWORD OID_GEN_RCV_OK = 0x00020102;
inline constexpr DWORD OID_GEN_XMIT_ERROR = 0x00020103;
inline constexpr DWORD OID_GEN_RCV_ERROR = 0x00020104;
inline constexpr DWORD OID_802_3_PERMANENT_ADDRESS = 0x01010101;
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
inline constexpr DWORD OID_802_11_NETWORK_TYPE_IN_USE = 0x0D010204;
inline constexpr DWORD OID_802_11_RSSI = 0x0D010206;
inline constexpr DWORD OID_802_11_FRAGMENTATION_THRESHOLD = 0x0D010209;
inline constexpr DWORD OID_802_11_RTS_THRESHOLD = 0x0D01020A;
inline constexpr DWORD OID_802_11_SUPPORTED_RATES = 0x0D01020E;
inline constexpr DWORD OID_802_11_CONFIGURATION = 0x0D010211;
inline constexpr DWORD OID_802_11_POWER_MODE = 0x0D010216;
inline constexpr DWORD OID_802_11_BSSID_LIST = 0x0D010217;

// NDIS_MEDIA_STATE
inline constexpr DWORD kMediaConnected = 0;
inline constexpr DWORD kMediaDisconnected = 1;

// NDIS_802_11_NETWORK_INFRASTRUCTURE
inline constexpr DWORD kIBSS = 0;
inline constexpr DWORD kInfrastructure = 1;
inline constexpr DWORD kAutoUnknown = 2;

// NDIS_802_11_AUTHENTICATION_MODE
inline constexpr DWORD kAuthOpen = 0;
inline constexpr DWORD kAuthShared = 1;
inline constexpr DWORD kAuthAutoSwitch = 2;
inline constexpr DWORD kAuthWPA = 3;
inline constexpr DWORD kAuthWPAPSK = 4;
inline constexpr DWORD kAuthWPANone = 5;
inline constexpr DWORD kAuthMax = 7;  // WPA2 and WPA2-PSK are accepted but nothing offers them

// NDIS_802_11_ENCRYPTION_STATUS (the WEP status)
inline constexpr DWORD kEncryption1Enabled = 0;  // WEP
inline constexpr DWORD kEncryptionDisabled = 1;
inline constexpr DWORD kEncryption1KeyAbsent = 2;
inline constexpr DWORD kEncryption2Enabled = 4;  // TKIP
inline constexpr DWORD kEncryption3Enabled = 6;  // AES-CCMP

// NDIS_802_11_NETWORK_TYPE
inline constexpr DWORD kNetworkTypeFH = 0;
inline constexpr DWORD kNetworkTypeDS = 1;
inline constexpr DWORD kNetworkTypeOFDM5 = 2;
inline constexpr DWORD kNetworkTypeOFDM24 = 3;

// Record sizes.
inline constexpr DWORD kSsidRecordSize = 36;           // NDIS_802_11_SSID
inline constexpr DWORD kConfigurationSize = 32;        // NDIS_802_11_CONFIGURATION
inline constexpr DWORD kWepHeaderSize = 12;            // NDIS_802_11_WEP without key material
inline constexpr DWORD kBssidSize = 104;               // NDIS_WLAN_BSSID
inline constexpr DWORD kBssidExFixedSize = 116;        // NDIS_WLAN_BSSID_EX up to its IEs
inline constexpr DWORD kAssociationInfoSize = 40;      // NDIS_802_11_ASSOCIATION_INFORMATION
inline constexpr DWORD kRatesExSize = 16;              // NDIS_802_11_RATES_EX
inline constexpr DWORD kTransmitKeyBit = 0x80000000u;  // in the WEP key index

// Status the frame adds to those of the endpoint interface.
inline constexpr DWORD NDIS_STATUS_ADAPTER_NOT_READY = 0xC0010011;

}  // namespace ndis
