// A value snapshot of one adapter object: what the user interface and netpanelctl show of it,
// copied through the adapter's accessors at one moment. Pages and commands read the snapshot, never
// the adapter's members. Taking one reads no registry value and makes no driver request, except the
// radio query when it is asked for.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "config/nic_profile_ip_setting.h"
#include "platform/win_types.h"

class CNIC;

struct AdapterSnapshot {
    // Identity.
    std::string registryKey;
    std::string serviceName;
    int modelType = 0;
    bool active = false;
    bool radioOn = false;  // read only when asked for, and only from an active adapter

    // Static properties (read when the adapter became active).
    std::array<BYTE, 6> mac{};
    std::string driverVersion;
    std::string driverText;
    std::string firmwareVersion;
    WORD regulatoryDomain = 0;
    std::vector<BYTE> channels;
    std::vector<BYTE> rates;  // 500 kbit/s units
    DWORD wirelessMode = 0;
    bool wpaCapable = false;
    std::vector<DWORD> encryptions;  // NDIS encryption status values the driver accepted

    // Dynamic properties (re-read by every status cycle).
    DWORD mediaState = 0;  // NdisMediaStateConnected or NdisMediaStateDisconnected
    DWORD networkMode = 0;
    std::string ssid;
    std::array<BYTE, 6> bssid{};
    BYTE channel = 0;
    BYTE txRate = 0;  // 500 kbit/s units
    LONG rssi = 0;    // dBm
    BYTE signal = 0;  // percent; 0 unless infrastructure
    BYTE linkQuality = 0;
    bool privacy = false;
    DWORD wepStatus = 0;
    DWORD authenticationMode = 0;
    DWORD powerMode = 0;
    bool wzcControl = false;

    // Throughput: the last per-second sample, and the ring's samples in use, oldest first.
    DWORD txPerSecond = 0;
    DWORD rxPerSecond = 0;
    std::vector<DWORD> txHistory;
    std::vector<DWORD> rxHistory;

    // The supplicant's reported status; none when the adapter has no supplicant.
    std::optional<int> supplicantStatus;
    int supplicantCommand = 0;  // the worker's command word (0 without a supplicant)

    // TCP/IP settings as the adapter last read them; with DHCP the address the server gave.
    bool ipValid = false;
    bool dhcp = false;
    std::vector<LumoIPAndMask> addresses;
    std::vector<DWORD> gateways;
    std::vector<DWORD> dnsServers;

    bool IsConnected() const;       // media state connected
    bool IsInfrastructure() const;  // network mode infrastructure
};

// Whether a snapshot asks the driver for the radio state (one request to an active adapter).
enum class SnapshotRadio { kSkip, kQuery };

// The snapshot of nic now.
AdapterSnapshot TakeAdapterSnapshot(CNIC& nic, SnapshotRadio radio = SnapshotRadio::kQuery);
