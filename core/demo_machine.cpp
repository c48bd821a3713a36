/*
 * Holds the machine description simulated when neither a machine file nor a driver socket is
 * given, as a JSON raw string. It describes one adapter and six networks: an open one, WEP with
 * shared-key authentication, WPA with a pre-shared key, WPA with EAP, an ad hoc one and a hidden
 * one with an empty SSID. The timeline starts traffic on adapter 0 and changes the signal of three
 * access points, each picked by BSSID.
 */
#include "core/demo_machine.h"

namespace {

// Windows XP with one KA-410 and six networks in range. The timeline starts some traffic and lets
// the signals drift over a minute and a half so that `watch` has something to show: the open
// network "Lobby" fades away and comes back, "HomeNet" and the office access point wander.
constexpr char kDemoMachine[] = R"json({
  "os": "xp",
  "adapters": [
    { "model": "KA-410", "mac": "00:0B:6B:12:34:56", "description": "Norvo N-510 PCI Adapter" }
  ],
  "networks": [
    { "ssid": "Lobby", "bssid": "00:0F:66:00:00:01", "channel": 1, "band": "b", "rssi": -48 },
    { "ssid": "Workshop", "bssid": "00:0F:66:00:00:02", "channel": 6, "rssi": -67,
      "security": "wep", "wep_auth": "shared", "wep_keys": ["'demo1'"], "wep_key_index": 0 },
    { "ssid": "HomeNet", "bssid": "00:0F:66:00:00:03", "channel": 11, "rssi": -58,
      "security": "wpa-psk", "psk": "correct horse battery", "ciphers": ["tkip", "ccmp"] },
    { "ssid": "CorpNet", "bssid": "00:0F:66:00:00:04", "channel": 6, "rssi": -72,
      "security": "wpa-eap", "ciphers": ["tkip"],
      "eap": { "method": "peap", "identity": "demo", "password": "demo-password",
               "domain": "CORP" } },
    { "ssid": "Gamers", "bssid": "02:1A:2B:3C:4D:5E", "channel": 3, "mode": "adhoc", "band": "b",
      "rssi": -80 },
    { "ssid": "", "hidden": true, "bssid": "00:0F:66:00:00:06", "channel": 9, "rssi": -75 }
  ],
  "timeline": [
    { "at_ms": 3000, "traffic": { "adapter": 0, "tx_bps": 420000, "rx_bps": 2160000 } },
    { "at_ms": 8000, "set_rssi": { "bssid": "00:0F:66:00:00:03", "rssi": -52 } },
    { "at_ms": 10000, "set_rssi": { "bssid": "00:0F:66:00:00:01", "rssi": -55 } },
    { "at_ms": 10500, "set_rssi": { "bssid": "00:0F:66:00:00:03", "rssi": -64 } },
    { "at_ms": 15000, "set_rssi": { "bssid": "00:0F:66:00:00:04", "rssi": -64 } },
    { "at_ms": 20000, "set_rssi": { "bssid": "00:0F:66:00:00:01", "rssi": -63 } },
    { "at_ms": 25000, "set_rssi": { "bssid": "00:0F:66:00:00:03", "rssi": -71 } },
    { "at_ms": 30000, "set_rssi": { "bssid": "00:0F:66:00:00:01", "rssi": -74 } },
    { "at_ms": 35000, "set_rssi": { "bssid": "00:0F:66:00:00:03", "rssi": -56 } },
    { "at_ms": 40000, "set_rssi": { "bssid": "00:0F:66:00:00:01", "rssi": -86 } },
    { "at_ms": 45000, "set_rssi": { "bssid": "00:0F:66:00:00:04", "rssi": -57 } },
    { "at_ms": 50000, "set_rssi": { "bssid": "00:0F:66:00:00:01", "rssi": -70 } },
    { "at_ms": 60000, "set_rssi": { "bssid": "00:0F:66:00:00:01", "rssi": -56 } },
    { "at_ms": 60000, "set_rssi": { "bssid": "00:0F:66:00:00:03", "rssi": -61 } },
    { "at_ms": 75000, "set_rssi": { "bssid": "00:0F:66:00:00:01", "rssi": -47 } },
    { "at_ms": 90000, "set_rssi": { "bssid": "00:0F:66:00:00:04", "rssi": -70 } }
  ]
})json";

}  // namespace

// The view refers to a static array, so it stays valid for the whole run; its length is measured
// up to the terminating zero. Timeline times are milliseconds from the start, and two entries may
// share a time, as both do at 60000.
std::string_view DemoMachineJson() {
    return kDemoMachine;
}
