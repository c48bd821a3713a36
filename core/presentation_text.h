// The words users see for adapter values, shared by netpanelctl and the tray program: MAC
// addresses, rates, quality words, network and wireless modes, encryption, authentication and power
// modes, channel and rate lists, the site survey's signal, rates and security texts, model names.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/win_types.h"

class CNICBSSDescription;

// The text of values that do not apply (an invalid quality, no IP settings).
inline constexpr char kNotApplicableText[] = "Not Applicable";

// "%02X:%02X:%02X:%02X:%02X:%02X".
std::string FormatMac(const BYTE* mac);
// A rate in 500 kbit/s units: "54 Mbps", "5.5 Mbps"; 0 is "Auto".
std::string FormatRate(BYTE rate);
// The quality word of a percentage: "Good", "Fair", "Poor"; "Not Applicable" outside 1..100.
std::string QualityWord(int percent);
// A percentage with its word ("80% (Good)"), or "Not Applicable" outside 1..100.
std::string FormatQuality(int percent);
// The model's name for people ("KA-410") from the model catalogue, or "unknown".
std::string ModelName(int modelType);

// "Ad-Hoc", "Infrastructure", "Auto", else "unknown (N)".
std::string NetworkModeText(DWORD mode);
// The bands of a wireless-mode mask with the mask: "802.11b, 802.11g (0x6)"; the mask alone when
// no band bit is set.
std::string WirelessModeText(DWORD mask);
// An NDIS encryption status: "WEP enabled", "disabled", ... "AES key absent"; else the number.
std::string WEPStatusText(DWORD status);
// "Open", "Shared", "Auto", "WPA", "WPA-PSK", "WPA-None", "WPA2", "WPA2-PSK"; else the number.
std::string AuthModeText(DWORD mode);
// "Continuous access", "Maximum power saving", "Fast power saving"; else the number.
std::string PowerModeText(DWORD mode);
// Channels as sorted ranges without repeats: "1-11", "1-13, 36"; "none" for no channel.
std::string ChannelsText(std::vector<BYTE> channels);
// Rates in Mbit/s: "1, 2, 5.5, 11 Mbps"; "none" for no rate.
std::string RatesText(const std::vector<BYTE>& rates);
// Parts joined with separator.
std::string JoinTexts(const std::vector<std::string>& parts, const std::string& separator);

// The site survey's rates text of up to 16 supported-rate bytes.
std::string SurveyRatesText(const BYTE* rates, std::size_t count);
// The site survey's security column: empty for an open network, "YES" when the adapter cannot do
// WPA, else "WPA" or "WEP".
std::string SurveySecurity(const CNICBSSDescription& bss, bool adapterWPACapable);
// A scan entry's network name (at most 32 bytes).
std::string SurveySSID(const CNICBSSDescription& bss);
