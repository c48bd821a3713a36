/*
 * Turns raw adapter values (code words, rate bytes, MAC bytes, scan entries) into the texts users
 * see. Enumerated codes go through NameOr, which indexes a fixed name table and falls back to the
 * decimal number. Rates count in 500 kbit/s units, halved with ".5" for odd values. List
 * formatters build one part per item and join them with JoinTexts. No function keeps state, so
 * they can be called in any order.
 */
#include "core/presentation_text.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>

#include "adapter/model_catalogue.h"
#include "adapter/ndis_wlan.h"
#include "adapter/nic_bss_description.h"

namespace {

// "0x" plus at most eight hex digits and the NUL fit in 16 bytes; 6 gives "0x6".
std::string Hex(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

constexpr const char* kAuthModeNames[] = {"Open",    "Shared",   "Auto", "WPA",
                                          "WPA-PSK", "WPA-None", "WPA2", "WPA2-PSK"};
constexpr const char* kPowerModeNames[] = {"Continuous access", "Maximum power saving",
                                           "Fast power saving"};
// NDIS encryption status values.
constexpr const char* kWEPStatusNames[] = {"WEP enabled",   "disabled",      "WEP key absent",
                                           "not supported", "TKIP enabled",  "TKIP key absent",
                                           "AES enabled",   "AES key absent"};
// Bits 0x08 and 0x10 share the name "802.11a"; WirelessModeText skips a name already written, so
// mask 0x18 reads "802.11a (0x18)" with the band named once.
constexpr std::pair<DWORD, const char*> kBands[] = {
    {0x02, "802.11b"}, {0x04, "802.11g"}, {0x08, "802.11a"}, {0x10, "802.11a"}};

template <std::size_t N>
std::string NameOr(const char* const (&names)[N], DWORD value) {
    // DWORD is unsigned, so only values past the table need the fallback; kPowerModeNames has
    // three names, so 3 gives "3".
    return value < N ? names[value] : std::to_string(value);
}

}  // namespace

std::string FormatMac(const BYTE* mac) {
    // Six bytes at two digits each plus five colons make 17 characters, so 24 bytes hold the text;
    // mac must point at six readable bytes.
    char text[24];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
}

std::string FormatRate(BYTE rate) {
    if (rate == 0)
        return "Auto";
    // 11 gives 5 plus ".5", so "5.5 Mbps"; 108 gives "54 Mbps".
    return std::to_string(rate / 2) + ((rate & 1) != 0 ? ".5" : "") + " Mbps";
}

std::string QualityWord(int percent) {
    if (percent < 1 || percent > 100)
        return kNotApplicableText;
    // 60..100 is "Good", 30..59 "Fair", 1..29 "Poor".
    if (percent >= 60)
        return "Good";
    return percent >= 30 ? "Fair" : "Poor";
}

std::string FormatQuality(int percent) {
    if (percent < 1 || percent > 100)
        return kNotApplicableText;
    return std::to_string(percent) + "% (" + QualityWord(percent) + ")";
}

std::string ModelName(int modelType) {
    const NICModelInfo* info = FindNICModel(modelType);
    return info != nullptr ? std::string(info->displayName) : "unknown";
}

std::string NetworkModeText(DWORD mode) {
    switch (mode) {
        case Ndis802_11IBSS:
            return "Ad-Hoc";
        case Ndis802_11Infrastructure:
            return "Infrastructure";
        case Ndis802_11AutoUnknown:
            return "Auto";
        default:
            return "unknown (" + std::to_string(mode) + ")";
    }
}

std::string WirelessModeText(DWORD mask) {
    std::string text;
    for (const auto& [bit, name] : kBands) {
        // The find keeps a name that two bits share from being written twice.
        if ((mask & bit) != 0 && text.find(name) == std::string::npos)
            text += (text.empty() ? "" : ", ") + std::string(name);
    }
    // A mask with no band bit, such as 0x1, gives "0x1" alone.
    return text.empty() ? Hex(mask) : text + " (" + Hex(mask) + ")";
}

std::string WEPStatusText(DWORD status) {
    return NameOr(kWEPStatusNames, status);
}

std::string AuthModeText(DWORD mode) {
    return NameOr(kAuthModeNames, mode);
}

std::string PowerModeText(DWORD mode) {
    return NameOr(kPowerModeNames, mode);
}

std::string JoinTexts(const std::vector<std::string>& parts, const std::string& separator) {
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : separator) + part;
    return text;
}

std::string ChannelsText(std::vector<BYTE> channels) {
    // Dual-band drivers list some channels once per band.
    std::sort(channels.begin(), channels.end());
    // std::unique drops only adjacent repeats, so the sort must come first for every duplicate to
    // go.
    channels.erase(std::unique(channels.begin(), channels.end()), channels.end());
    std::vector<std::string> parts;
    for (std::size_t i = 0; i < channels.size();) {
        std::size_t j = i;
        // The run grows while each next channel is one higher: {1, 2, 3, 36} gives "1-3" and then
        // "36".
        while (j + 1 < channels.size() && channels[j + 1] == channels[j] + 1)
            ++j;
        parts.push_back(j > i ? std::to_string(channels[i]) + "-" + std::to_string(channels[j])
                              : std::to_string(channels[i]));
        i = j + 1;
    }
    return parts.empty() ? "none" : JoinTexts(parts, ", ");
}

std::string RatesText(const std::vector<BYTE>& rates) {
    std::vector<std::string> parts;
    for (BYTE rate : rates) {
        std::string text = FormatRate(rate);
        // Only the text before the first space is kept, so the unit is written once at the end:
        // {2, 11} gives "1, 5.5 Mbps".
        parts.push_back(text.substr(0, text.find(' ')));
    }
    return parts.empty() ? "none" : JoinTexts(parts, ", ") + " Mbps";
}

std::string SurveyRatesText(const BYTE* rates, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        // The high bit is cleared so a basic-rate flag does not change the value; 0x82 reads as 2,
        // that is 1 Mbps.
        const BYTE rate = rates[i] & 0x7F;
        if (rate == 0)
            break;
        // 12 half-megabit units are 6 Mbit/s.
        if (rate == 12)  // 6 Mbit/s: an 802.11g rate set
            return "1/2/5.5/11/6/9/12/18/24/36/48/54 Mbps";
        text += std::to_string(rate / 2) + ((rate & 1) != 0 ? ".5" : "") + "/";
    }
    // A full set of 16 rates ends the list as a zero byte does; no rates at all give no text.
    if (text.empty())
        return "";
    // Drops the "/" left after the last rate.
    text.pop_back();
    return text + " Mbps";
}

std::string SurveySecurity(const CNICBSSDescription& bss, bool adapterWPACapable) {
    if (bss.Privacy == 0)
        return "";
    if (!adapterWPACapable)
        return "YES";
    return bss.m_bWPA ? "WPA" : "WEP";
}

std::string SurveySSID(const CNICBSSDescription& bss) {
    // The length field is capped at the array size, so a length over 32 never reads past the SSID
    // bytes.
    const std::size_t length = std::min<std::size_t>(bss.Ssid.SsidLength, sizeof bss.Ssid.Ssid);
    return std::string(reinterpret_cast<const char*>(bss.Ssid.Ssid), length);
}
