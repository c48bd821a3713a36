#include "tools/adapter_format.h"

#include <algorithm>
#include <cstdio>

#include "adapter/model_catalogue.h"
#include "adapter/nic.h"
#include "adapter/nic_bss_description.h"
#include "config/nic_profile_ip_setting.h"

namespace {

constexpr char kNotApplicable[] = "Not Applicable";

std::string Hex(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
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
    const std::pair<DWORD, const char*> bands[] = {
        {0x02, "802.11b"}, {0x04, "802.11g"}, {0x08, "802.11a"}, {0x10, "802.11a"}};
    for (const auto& [bit, name] : bands) {
        if ((mask & bit) != 0 && text.find(name) == std::string::npos)
            text += (text.empty() ? "" : ", ") + std::string(name);
    }
    return text.empty() ? Hex(mask) : text + " (" + Hex(mask) + ")";
}

std::string WEPStatusText(DWORD status) {
    // NDIS encryption status values.
    switch (status) {
        case 0:
            return "WEP enabled";
        case 1:
            return "disabled";
        case 2:
            return "WEP key absent";
        case 3:
            return "not supported";
        case 4:
            return "TKIP enabled";
        case 5:
            return "TKIP key absent";
        case 6:
            return "AES enabled";
        case 7:
            return "AES key absent";
        default:
            return std::to_string(status);
    }
}

std::string AuthModeText(DWORD mode) {
    constexpr const char* kNames[] = {"Open",    "Shared",   "Auto", "WPA",
                                      "WPA-PSK", "WPA-None", "WPA2", "WPA2-PSK"};
    return mode < std::size(kNames) ? kNames[mode] : std::to_string(mode);
}

std::string PowerModeText(DWORD mode) {
    constexpr const char* kNames[] = {"Continuous access", "Maximum power saving",
                                      "Fast power saving"};
    return mode < std::size(kNames) ? kNames[mode] : std::to_string(mode);
}

std::string Join(const std::vector<std::string>& parts, const std::string& separator) {
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : separator) + part;
    return text;
}

// Consecutive channels as ranges: "1-11", "1-13, 36".
std::string ChannelsText(std::vector<BYTE> channels) {
    // Dual-band drivers list some channels once per band.
    std::sort(channels.begin(), channels.end());
    channels.erase(std::unique(channels.begin(), channels.end()), channels.end());
    std::vector<std::string> parts;
    for (std::size_t i = 0; i < channels.size();) {
        std::size_t j = i;
        while (j + 1 < channels.size() && channels[j + 1] == channels[j] + 1)
            ++j;
        parts.push_back(j > i ? std::to_string(channels[i]) + "-" + std::to_string(channels[j])
                              : std::to_string(channels[i]));
        i = j + 1;
    }
    return parts.empty() ? "none" : Join(parts, ", ");
}

std::string RatesText(const std::vector<BYTE>& rates) {
    std::vector<std::string> parts;
    for (BYTE rate : rates) {
        std::string text = FormatRate(rate);
        parts.push_back(text.substr(0, text.find(' ')));
    }
    return parts.empty() ? "none" : Join(parts, ", ") + " Mbps";
}

std::string SSIDOf(const NDIS_WLAN_BSSID_EX& bss) {
    const std::size_t length = std::min<std::size_t>(bss.Ssid.SsidLength, sizeof bss.Ssid.Ssid);
    return std::string(reinterpret_cast<const char*>(bss.Ssid.Ssid), length);
}

// What the site survey's security column shows.
std::string SurveySecurity(CNIC& nic, CNICBSSDescription& bss) {
    if (bss.Privacy == 0)
        return "";
    if (!nic.m_bWPACapable)
        return "YES";
    return bss.m_bWPA ? "WPA" : "WEP";
}

struct IPParts {
    nlohmann::json addresses = nlohmann::json::array();
    std::vector<std::string> gateways;
    std::vector<std::string> dns;
};

IPParts IPOf(CNIC& nic) {
    IPParts parts;
    const CNICProfileIPSetting& ip = nic.GetIPSetting();
    if (ip.m_bDHCP) {
        if (nic.GetDhcpIPAddress() != 0) {
            parts.addresses.push_back(
                {{"address", CNICProfileIPSetting::IPToString(nic.GetDhcpIPAddress())},
                 {"mask", CNICProfileIPSetting::IPToString(nic.GetDhcpSubnetMask())}});
        }
    } else {
        for (const LumoIPAndMask& entry : ip.m_aIPAndMask) {
            parts.addresses.push_back({{"address", CNICProfileIPSetting::IPToString(entry.dwIP)},
                                       {"mask", CNICProfileIPSetting::IPToString(entry.dwMask)}});
        }
    }
    for (DWORD gateway : ip.m_aGateway)
        parts.gateways.push_back(CNICProfileIPSetting::IPToString(gateway));
    for (DWORD server : ip.m_aDNS)
        parts.dns.push_back(CNICProfileIPSetting::IPToString(server));
    return parts;
}

}  // namespace

std::string FormatMac(const BYTE* mac) {
    char text[24];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
}

std::string FormatRate(BYTE rate) {
    if (rate == 0)
        return "Auto";
    return std::to_string(rate / 2) + ((rate & 1) != 0 ? ".5" : "") + " Mbps";
}

std::string QualityWord(int percent) {
    if (percent < 1 || percent > 100)
        return kNotApplicable;
    if (percent >= 60)
        return "Good";
    return percent >= 30 ? "Fair" : "Poor";
}

std::string FormatQuality(int percent) {
    if (percent < 1 || percent > 100)
        return kNotApplicable;
    return std::to_string(percent) + "% (" + QualityWord(percent) + ")";
}

int SurveySignal(LONG rssi) {
    // In 64 bits, so that no driver value can overflow the product.
    const long long p = (static_cast<long long>(rssi) + 200) * 100 / 190;
    return static_cast<int>(std::clamp<long long>(p, 0, 100));
}

std::string SurveyRatesText(const BYTE* rates, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        const BYTE rate = rates[i] & 0x7F;
        if (rate == 0)
            break;
        if (rate == 12)  // 6 Mbit/s: an 802.11g rate set
            return "1/2/5.5/11/6/9/12/18/24/36/48/54 Mbps";
        text += std::to_string(rate / 2) + ((rate & 1) != 0 ? ".5" : "") + "/";
    }
    // A full set of 16 rates ends the list as a zero byte does; no rates at all give no text.
    if (text.empty())
        return "";
    text.pop_back();
    return text + " Mbps";
}

std::string ModelName(int modelType) {
    const NICModelInfo* info = FindNICModel(modelType);
    return info != nullptr ? std::string(info->displayName) : "unknown";
}

std::string EventName(DWORD code) {
    switch (code) {
        case kNICEventStatic:
            return "static";
        case kNICEventDynamic:
            return "dynamic";
        case kNICEventThroughput:
            return "throughput";
        case kNICEventBSSList:
            return "scan";
        case kNICEventWZCControl:
            return "wzc";
        case kNICEventProfileMarks:
            return "marks";
        case kNICEventIPSetting:
            return "ip";
        case kNICEventAdapterList:
            return "adapters";
        default:
            return "other";
    }
}

std::string EventCode(DWORD code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", code);
    return text;
}

nlohmann::json AdapterJson(CNIC& nic, int index, bool current) {
    std::string description;
    nic.GetDescription(description, FALSE);
    return {{"index", index},
            {"key", nic.GetRegistryKey()},
            {"service", nic.GetServiceName()},
            {"model_type", nic.GetModelType()},
            {"description", description},
            {"active", nic.IsActive() != FALSE},
            {"current", current}};
}

nlohmann::json StatusJson(CNIC& nic, int index) {
    const bool active = nic.IsActive() != FALSE;
    DWORD tx = 0, rx = 0;
    nic.GetLastSample(tx, rx);
    const IPParts ip = IPOf(nic);
    nlohmann::json supplicant = nullptr;
    if (CWPASupplicant* s = nic.GetSupplicant())
        supplicant = s->GetReportedStatus();
    return {
        {"index", index},
        {"key", nic.GetRegistryKey()},
        {"service", nic.GetServiceName()},
        {"model_type", nic.GetModelType()},
        {"active", active},
        {"radio", active && nic.IsRadioOn() != FALSE},
        {"mac", FormatMac(nic.m_aucMACAddress.data())},
        {"driver_version", nic.m_strDriverVersion},
        {"driver_text", nic.m_strDriverText},
        {"firmware_version", nic.m_strFirmwareVersion},
        {"regulatory_domain", nic.m_wRegulatoryDomain},
        {"channels", nic.m_aSupportedChannel},
        {"rates", nic.m_auchSupportedRate},
        {"wireless_mode", nic.m_dwWirelessMode},
        {"wpa_capable", nic.m_bWPACapable != FALSE},
        {"encryptions", nic.m_aSupportedEncryption},
        {"media_state", nic.m_MediaState},
        {"network_mode", nic.m_dwNetworkMode},
        {"ssid", nic.m_strSSID},
        {"bssid", FormatMac(nic.m_aucBSSID.data())},
        {"channel", nic.m_ucCurrentChannel},
        {"tx_rate", nic.m_ucCurrentTxRate},
        {"rssi", nic.m_lRSSI},
        {"signal", nic.m_ucSignal},
        {"link_quality", nic.m_ucLinkQuality},
        {"privacy", nic.m_bPrivacyOn != FALSE},
        {"wep_status", nic.m_dwWEPStatus},
        {"auth_mode", nic.m_dwAuthenticationMode},
        {"power_mode", nic.m_dwPowerMode},
        {"tx_sample", tx},
        {"rx_sample", rx},
        {"wzc_control", nic.GetWZCControlState() != FALSE},
        {"supplicant_status", supplicant},
        {"ip",
         {{"valid", nic.GetIPSetting().m_bIPSettingEnabled != FALSE},
          {"dhcp", nic.GetIPSetting().m_bDHCP != FALSE},
          {"addresses", ip.addresses},
          {"gateways", ip.gateways},
          {"dns", ip.dns}}},
    };
}

nlohmann::json ScanEntryJson(CNICBSSDescription& bss) {
    const bool infrastructure = bss.InfrastructureMode == Ndis802_11Infrastructure;
    return {{"ssid", SSIDOf(bss)},
            {"bssid", FormatMac(bss.MacAddress)},
            {"channel", bss.m_ucChannel},
            {"frequency_khz", bss.Configuration.DSConfig},
            {"network_mode", bss.InfrastructureMode},
            {"privacy", bss.Privacy != 0},
            {"rssi", bss.Rssi},
            // The survey shows no signal for ad hoc cells.
            {"signal", infrastructure ? nlohmann::json(SurveySignal(bss.Rssi)) : nullptr},
            {"radio_type", bss.m_dwRadioType},
            {"rates_text", SurveyRatesText(bss.SupportedRates, sizeof bss.SupportedRates)},
            {"wpa_usable", bss.m_bWPA != FALSE},
            {"wpa_auth_mask", bss.m_dwWPAAuthMask},
            {"wpa_cipher_mask", bss.m_dwWPACipherMask}};
}

void PrintRows(std::ostream& out, const Rows& rows, const std::string& indent) {
    std::size_t width = 0;
    for (const auto& row : rows)
        width = std::max(width, row.first.size());
    for (const auto& [key, value] : rows) {
        out << indent << key;
        if (!value.empty())
            out << std::string(width - key.size() + 2, ' ') << value;
        out << "\n";
    }
}

void PrintTable(std::ostream& out, const std::vector<std::string>& header,
                const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::size_t> widths(header.size());
    for (std::size_t c = 0; c < header.size(); ++c) {
        widths[c] = header[c].size();
        for (const auto& row : rows)
            widths[c] = std::max(widths[c], c < row.size() ? row[c].size() : 0);
    }
    auto line = [&](const std::vector<std::string>& cells) {
        std::string text;
        for (std::size_t c = 0; c < header.size(); ++c) {
            const std::string cell = c < cells.size() ? cells[c] : "";
            text += cell;
            if (c + 1 < header.size())
                text += std::string(widths[c] - cell.size() + 2, ' ');
        }
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        out << text << "\n";
    };
    line(header);
    for (const auto& row : rows)
        line(row);
}

void PrintStatusText(std::ostream& out, CNIC& nic, int index) {
    std::string description;
    nic.GetDescription(description, TRUE);
    out << "Adapter " << index << ": " << (description.empty() ? "(no description)" : description)
        << "\n";
    const bool active = nic.IsActive() != FALSE;
    Rows rows = {
        {"Registry key", nic.GetRegistryKey()},
        {"Service", nic.GetServiceName()},
        {"Model",
         ModelName(nic.GetModelType()) + " (type " + std::to_string(nic.GetModelType()) + ")"},
        {"State", active ? "active" : "inactive"},
    };
    if (!active) {
        PrintRows(out, rows);
        return;
    }
    const bool connected = nic.m_MediaState == NdisMediaStateConnected;
    const bool infrastructure = nic.m_dwNetworkMode == Ndis802_11Infrastructure;
    std::vector<std::string> encryptions;
    for (DWORD value : nic.m_aSupportedEncryption)
        encryptions.push_back(WEPStatusText(value));
    DWORD tx = 0, rx = 0;
    nic.GetLastSample(tx, rx);
    Rows more = {
        {"Radio", nic.IsRadioOn() ? "on" : "off"},
        {"MAC address", FormatMac(nic.m_aucMACAddress.data())},
        {"Driver version",
         nic.m_strDriverVersion + (nic.m_strDriverText.empty() ? "" : "  " + nic.m_strDriverText)},
        {"Firmware version", nic.m_strFirmwareVersion},
        {"Regulatory domain", Hex(nic.m_wRegulatoryDomain)},
        {"Channels", ChannelsText(nic.m_aSupportedChannel)},
        {"Rates", RatesText(nic.m_auchSupportedRate)},
        {"Wireless mode", WirelessModeText(nic.m_dwWirelessMode)},
        {"WPA", nic.m_bWPACapable ? "supported" : "not supported"},
        {"Encryptions", encryptions.empty() ? "none" : Join(encryptions, ", ")},
        {"Link", connected ? "connected" : "not connected"},
        {"Network mode", NetworkModeText(nic.m_dwNetworkMode)},
        {"SSID", connected ? nic.m_strSSID : ""},
        {"BSSID", connected ? FormatMac(nic.m_aucBSSID.data()) : ""},
        {"Channel", connected ? std::to_string(nic.m_ucCurrentChannel) : ""},
        {"TX rate", connected ? FormatRate(nic.m_ucCurrentTxRate) : ""},
        {"RSSI", connected ? std::to_string(nic.m_lRSSI) + " dBm" : ""},
        {"Signal", connected && infrastructure ? FormatQuality(nic.m_ucSignal) : kNotApplicable},
        {"Link quality",
         connected && infrastructure ? FormatQuality(nic.m_ucLinkQuality) : kNotApplicable},
        {"Privacy", nic.m_bPrivacyOn ? "on" : "off"},
        {"Encryption", WEPStatusText(nic.m_dwWEPStatus)},
        {"Authentication", AuthModeText(nic.m_dwAuthenticationMode)},
        {"Power mode", PowerModeText(nic.m_dwPowerMode)},
        {"Packets/s", "sent " + std::to_string(tx) + ", received " + std::to_string(rx)},
        {"WZC control", nic.GetWZCControlState() ? "yes" : "no"},
    };
    if (CWPASupplicant* supplicant = nic.GetSupplicant())
        more.push_back({"Supplicant status", std::to_string(supplicant->GetReportedStatus())});
    const CNICProfileIPSetting& ipSetting = nic.GetIPSetting();
    if (ipSetting.m_bIPSettingEnabled) {
        const IPParts ip = IPOf(nic);
        std::vector<std::string> addresses;
        for (const auto& entry : ip.addresses)
            addresses.push_back(entry["address"].get<std::string>() + "/" +
                                entry["mask"].get<std::string>());
        more.push_back({"IP address", (ipSetting.m_bDHCP ? "DHCP " : "static ") +
                                          (addresses.empty() ? "(none)" : Join(addresses, ", "))});
        more.push_back({"Gateways", ip.gateways.empty() ? "none" : Join(ip.gateways, ", ")});
        more.push_back({"DNS servers", ip.dns.empty() ? "none" : Join(ip.dns, ", ")});
    } else {
        more.push_back({"IP address", kNotApplicable});
    }
    rows.insert(rows.end(), more.begin(), more.end());
    PrintRows(out, rows);
}

void PrintScanText(std::ostream& out, CNIC& nic) {
    const int count = nic.GetBSSCount();
    if (count == 0) {
        out << "No networks in range.\n";
        return;
    }
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < count; ++i) {
        CNICBSSDescription& bss = nic.GetBSS(i);
        const bool infrastructure = bss.InfrastructureMode == Ndis802_11Infrastructure;
        rows.push_back({SSIDOf(bss), FormatMac(bss.MacAddress), std::to_string(bss.m_ucChannel),
                        infrastructure ? "Infrastructure" : "Ad-Hoc", SurveySecurity(nic, bss),
                        infrastructure ? std::to_string(SurveySignal(bss.Rssi)) + "%" : "",
                        std::to_string(bss.Rssi) + " dBm",
                        SurveyRatesText(bss.SupportedRates, sizeof bss.SupportedRates)});
    }
    PrintTable(out,
               {"ESSID", "BSSID", "Channel", "Network Type", "Security", "Signal", "RSSI", "Rates"},
               rows);
}
