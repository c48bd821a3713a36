// The machine description read from JSON: operating-system version, adapters, networks in range,
// services, registry seed and timeline. Parsing validates everything and names the place of the
// first problem ("adapters[1].mdoel: unknown key"); defaults are filled in here, so the rest of the
// simulator sees a complete description.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os_version.h"
#include "platform/win_types.h"

using MacAddress = std::array<BYTE, 6>;

struct RegistryValueDesc {
    std::string name;
    DWORD type = 0;          // REG_SZ, REG_DWORD, REG_BINARY, REG_MULTI_SZ, REG_EXPAND_SZ
    std::vector<BYTE> data;  // exactly as stored (strings with their terminating zero)
};

struct RegistryKeyDesc {
    std::string path;  // relative to the parent key (or to the root)
    std::vector<RegistryValueDesc> values;
    std::vector<RegistryKeyDesc> subkeys;
};

enum class NetworkMode { kInfrastructure, kAdhoc };
enum class Band { kB, kG, kA };
enum class Security { kOpen, kWep, kWpaPsk, kWpaEap, kWpaNone };

// A user the RADIUS server accepts: identity (inside the tunnel for PEAP and TTLS), password (MD5,
// PEAP, TTLS) and the methods it may use: "peap", "ttls", "tls", "md5".
struct RadiusUserDesc {
    std::string identity;
    std::string password;
    std::vector<std::string> methods;
};

enum class EapServer { kSimulated, kRadius };

struct EapDesc {
    std::string method;  // peap, ttls, tls, leap, md5
    std::string identity;
    std::string password;
    std::string domain;
    std::vector<std::string> clientCertSha1;
    std::string serverCaSha1;
    // Who answers: the simulated authenticator, or a real RADIUS server run for the machine with
    // the users below, its certificate and key (PKCS#12 without a password; none: a throwaway one
    // made for the run) and the authority it trusts for client certificates (PEM or DER).
    EapServer server = EapServer::kSimulated;
    std::vector<RadiusUserDesc> users;
    std::string serverPkcs12;
    std::string clientCa;
};

struct NetworkDesc {
    std::vector<BYTE> ssid;  // up to 32 bytes
    MacAddress bssid{};
    int channel = 6;
    DWORD frequencyKhz = 2437000;
    NetworkMode mode = NetworkMode::kInfrastructure;
    Band band = Band::kG;
    int rssi = -60;
    Security security = Security::kOpen;
    std::array<std::vector<BYTE>, 4> wepKeys;  // empty: no key at that index
    int wepKeyIndex = 0;
    bool wepShared = false;  // the access point asks for shared-key authentication
    std::string psk;
    bool tkip = true;  // pairwise ciphers advertised
    bool ccmp = false;
    std::optional<EapDesc> eap;
    std::optional<std::vector<BYTE>> ies;  // replaces the generated IE area
    bool hidden = false;
};

struct AdapterDesc {
    std::string model;
    std::string instance;  // 4 digits
    std::string netCfgInstanceId;
    std::string serviceName;
    std::string matchingId;
    std::string description;
    MacAddress mac{};
    std::string driverFile;
    std::array<WORD, 4> driverVersion{};
    std::string driverDate;  // YYYY-MM-DD
    std::string firmwareVersion;
    std::string regulatoryDomainJson;  // number, text or channel list as given ("16" by default)
    DWORD configVersion = 4;
    bool wpa = true;
    bool present = true;
    bool radio = true;
    RegistryKeyDesc registry;  // values and subkeys of the driver key (path empty)
};

struct ServiceDesc {
    std::string name;
    bool installed = true;
    bool running = true;
    DWORD stopMs = 0;
    bool startFails = false;
};

struct TimelineAction {
    enum class Kind {
        kUnplug,
        kPlug,
        kAddNetwork,
        kRemoveNetwork,
        kSetRssi,
        kFailOid,
        kService,
        kTraffic
    };
    Kind kind = Kind::kUnplug;
    int adapter = 0;
    NetworkDesc network;  // add_network
    MacAddress bssid{};   // remove_network, set_rssi
    int rssi = 0;
    DWORD oid = 0;
    DWORD count = 0;
    std::string service;
    bool running = false;
    std::uint64_t txBps = 0;  // bits per second
    std::uint64_t rxBps = 0;
};

struct TimelineEntry {
    std::uint64_t atMs = 0;
    TimelineAction action;
};

struct MachineDescription {
    std::string os = "xp";
    PlatformVersion version;
    std::vector<AdapterDesc> adapters;
    std::vector<NetworkDesc> networks;
    std::vector<ServiceDesc> services;
    RegistryKeyDesc hklm;
    RegistryKeyDesc hkcu;
    std::vector<TimelineEntry> timeline;  // sorted by time, equal times in description order
};

// Parses and validates a description. On failure returns false and sets error to
// "<place>: <problem>".
bool ParseMachineDescription(std::string_view json, MachineDescription* out, std::string* error);
// The largest machine description file read; a larger one is refused with a message.
inline constexpr std::size_t kMaxMachineDescriptionBytes = 16 * 1024 * 1024;
bool LoadMachineDescription(const std::string& path, MachineDescription* out, std::string* error);

// One timeline action given as a JSON object without "at_ms" ({"unplug": 0}), for actions issued
// while the machine runs. adapterCount bounds the adapter indexes.
bool ParseTimelineAction(std::string_view json, std::size_t adapterCount, TimelineAction* out,
                         std::string* error);

// "00:0F:66:00:00:01" (also with '-'); false on anything else.
bool ParseMacAddress(std::string_view text, MacAddress* out);
std::string FormatMacAddress(const MacAddress& mac);

// 2.4 GHz and 5 GHz channel to centre frequency in kHz; 0 for an unknown channel.
DWORD ChannelToFrequencyKhz(int channel, Band band);
// The channel of a frequency in kHz; 0 if none.
int FrequencyKhzToChannel(DWORD kHz);
