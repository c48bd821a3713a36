/*
 * Renders adapter state for the command-line tool, both as JSON objects and as aligned text for
 * people. StatusJson and PrintStatusText each take one AdapterSnapshot, so every field they show
 * comes from the same moment, and both use IPOf for the address strings. The text forms go through
 * PrintRows for key/value lines and PrintTable for columns; both pass values through TerminalText
 * before any width is measured. The scan functions read each BSS entry straight from the adapter.
 */
#include "tools/adapter_format.h"

#include <algorithm>
#include <cstdio>

#include "adapter/nic.h"
#include "adapter/nic_bss_description.h"
#include "adapter/radio_conversions.h"
#include "config/nic_profile_ip_setting.h"
#include "tools/terminal_text.h"

namespace {

// Uppercase with no zero padding, e.g. 255 gives "0xFF"; 16 bytes hold "0x", eight digits and the
// terminator.
std::string Hex(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// Addresses are kept as a JSON array of address/mask objects, so StatusJson uses it directly and
// PrintStatusText reads the strings back out of it.
struct IPParts {
    nlohmann::json addresses = nlohmann::json::array();
    std::vector<std::string> gateways;
    std::vector<std::string> dns;
};

// Each DWORD is turned into text through CNICProfileIPSetting::IPToString, keeping the snapshot's
// order.
IPParts IPOf(const AdapterSnapshot& s) {
    IPParts parts;
    for (const LumoIPAndMask& entry : s.addresses) {
        parts.addresses.push_back({{"address", CNICProfileIPSetting::IPToString(entry.dwIP)},
                                   {"mask", CNICProfileIPSetting::IPToString(entry.dwMask)}});
    }
    for (DWORD gateway : s.gateways)
        parts.gateways.push_back(CNICProfileIPSetting::IPToString(gateway));
    for (DWORD server : s.dnsServers)
        parts.dns.push_back(CNICProfileIPSetting::IPToString(server));
    return parts;
}

}  // namespace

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

// Always eight zero-padded hex digits, e.g. 0x1A gives "0x0000001A".
std::string EventCode(DWORD code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", code);
    return text;
}

// The BOOL from IsActive is compared with FALSE so the JSON gets true or false, not a number.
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

// Unlike PrintStatusText, every field is written even for an inactive adapter; supplicant_status
// is null when the snapshot has none.
nlohmann::json StatusJson(CNIC& nic, int index) {
    const AdapterSnapshot s = TakeAdapterSnapshot(nic);
    const IPParts ip = IPOf(s);
    return {
        {"index", index},
        {"key", s.registryKey},
        {"service", s.serviceName},
        {"model_type", s.modelType},
        {"active", s.active},
        {"radio", s.radioOn},
        {"mac", FormatMac(s.mac.data())},
        {"driver_version", s.driverVersion},
        {"driver_text", s.driverText},
        {"firmware_version", s.firmwareVersion},
        {"regulatory_domain", s.regulatoryDomain},
        {"channels", s.channels},
        {"rates", s.rates},
        {"wireless_mode", s.wirelessMode},
        {"wpa_capable", s.wpaCapable},
        {"encryptions", s.encryptions},
        {"media_state", s.mediaState},
        {"network_mode", s.networkMode},
        {"ssid", s.ssid},
        {"bssid", FormatMac(s.bssid.data())},
        {"channel", s.channel},
        {"tx_rate", s.txRate},
        {"rssi", s.rssi},
        {"signal", s.signal},
        {"link_quality", s.linkQuality},
        {"privacy", s.privacy},
        {"wep_status", s.wepStatus},
        {"auth_mode", s.authenticationMode},
        {"power_mode", s.powerMode},
        {"tx_sample", s.txPerSecond},
        {"rx_sample", s.rxPerSecond},
        {"wzc_control", s.wzcControl},
        {"supplicant_status",
         s.supplicantStatus ? nlohmann::json(*s.supplicantStatus) : nlohmann::json(nullptr)},
        {"ip",
         {{"valid", s.ipValid},
          {"dhcp", s.dhcp},
          {"addresses", ip.addresses},
          {"gateways", ip.gateways},
          {"dns", ip.dns}}},
    };
}

// DSConfig goes out under frequency_khz, and signal is null for any mode other than
// infrastructure.
nlohmann::json ScanEntryJson(CNICBSSDescription& bss) {
    const bool infrastructure = bss.InfrastructureMode == Ndis802_11Infrastructure;
    return {{"ssid", SurveySSID(bss)},
            {"bssid", FormatMac(bss.MacAddress)},
            {"channel", bss.m_ucChannel},
            {"frequency_khz", bss.Configuration.DSConfig},
            {"network_mode", bss.InfrastructureMode},
            {"privacy", bss.Privacy != 0},
            {"rssi", bss.Rssi},
            // The survey shows no signal for ad hoc cells.
            {"signal", infrastructure ? nlohmann::json(SignalFromRSSI(bss.Rssi)) : nullptr},
            {"radio_type", bss.m_dwRadioType},
            {"rates_text", SurveyRatesText(bss.SupportedRates, sizeof bss.SupportedRates)},
            {"wpa_usable", bss.m_bWPA != FALSE},
            {"wpa_auth_mask", bss.m_dwWPAAuthMask},
            {"wpa_cipher_mask", bss.m_dwWPACipherMask}};
}

// The width comes from the longest key; each value starts two spaces after it, e.g. with "MAC
// address" (11) as the longest key, "SSID" is followed by 9 spaces. A row with an empty value
// prints only its key, with no trailing blanks.
void PrintRows(std::ostream& out, const Rows& rows, const std::string& indent) {
    std::size_t width = 0;
    for (const auto& row : rows)
        width = std::max(width, row.first.size());
    for (const auto& [key, value] : rows) {
        out << indent << key;
        if (!value.empty())
            out << std::string(width - key.size() + 2, ' ') << TerminalText(value);
        out << "\n";
    }
}

// The cells are passed through TerminalText first, so the widths measure the text that is actually
// printed; the header is used as it is.
void PrintTable(std::ostream& out, const std::vector<std::string>& header,
                const std::vector<std::vector<std::string>>& rawRows) {
    std::vector<std::vector<std::string>> rows;
    rows.reserve(rawRows.size());
    for (const auto& raw : rawRows) {
        auto& row = rows.emplace_back();
        for (const std::string& cell : raw)
            row.push_back(TerminalText(cell));
    }
    // The header decides how many columns there are: short rows count as empty there, and cells
    // past the header are ignored.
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
            // The last column gets no padding; every other cell is padded to its column width plus
            // two, e.g. "11" under "Channel" (7) is followed by 7 spaces.
            if (c + 1 < header.size())
                text += std::string(widths[c] - cell.size() + 2, ' ');
        }
        // Removes the blanks left when the last cells of a row are empty.
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        out << text << "\n";
    };
    line(header);
    for (const auto& row : rows)
        line(row);
}

// The description is read with TRUE here, where the JSON and the adapter list read it with FALSE.
void PrintStatusText(std::ostream& out, CNIC& nic, int index) {
    std::string description;
    nic.GetDescription(description, TRUE);
    out << "Adapter " << index << ": "
        << (description.empty() ? "(no description)" : TerminalText(description)) << "\n";
    const AdapterSnapshot s = TakeAdapterSnapshot(nic);
    Rows rows = {
        {"Registry key", s.registryKey},
        {"Service", s.serviceName},
        {"Model", ModelName(s.modelType) + " (type " + std::to_string(s.modelType) + ")"},
        {"State", s.active ? "active" : "inactive"},
    };
    // An inactive adapter shows only the four identity rows.
    if (!s.active) {
        PrintRows(out, rows);
        return;
    }
    // When not connected, the link rows get empty values, so PrintRows prints only their keys;
    // Signal and Link quality also need infrastructure mode and otherwise show kNotApplicableText.
    const bool connected = s.IsConnected();
    const bool infrastructure = s.IsInfrastructure();
    std::vector<std::string> encryptions;
    for (DWORD value : s.encryptions)
        encryptions.push_back(WEPStatusText(value));
    Rows more = {
        {"Radio", s.radioOn ? "on" : "off"},
        {"MAC address", FormatMac(s.mac.data())},
        {"Driver version", s.driverVersion + (s.driverText.empty() ? "" : "  " + s.driverText)},
        {"Firmware version", s.firmwareVersion},
        {"Regulatory domain", Hex(s.regulatoryDomain)},
        {"Channels", ChannelsText(s.channels)},
        {"Rates", RatesText(s.rates)},
        {"Wireless mode", WirelessModeText(s.wirelessMode)},
        {"WPA", s.wpaCapable ? "supported" : "not supported"},
        {"Encryptions", encryptions.empty() ? "none" : JoinTexts(encryptions, ", ")},
        {"Link", connected ? "connected" : "not connected"},
        {"Network mode", NetworkModeText(s.networkMode)},
        {"SSID", connected ? s.ssid : ""},
        {"BSSID", connected ? FormatMac(s.bssid.data()) : ""},
        {"Channel", connected ? std::to_string(s.channel) : ""},
        {"TX rate", connected ? FormatRate(s.txRate) : ""},
        {"RSSI", connected ? std::to_string(s.rssi) + " dBm" : ""},
        {"Signal", connected && infrastructure ? FormatQuality(s.signal) : kNotApplicableText},
        {"Link quality",
         connected && infrastructure ? FormatQuality(s.linkQuality) : kNotApplicableText},
        {"Privacy", s.privacy ? "on" : "off"},
        {"Encryption", WEPStatusText(s.wepStatus)},
        {"Authentication", AuthModeText(s.authenticationMode)},
        {"Power mode", PowerModeText(s.powerMode)},
        {"Packets/s",
         "sent " + std::to_string(s.txPerSecond) + ", received " + std::to_string(s.rxPerSecond)},
        {"WZC control", s.wzcControl ? "yes" : "no"},
    };
    // This row appears only when the snapshot has a supplicant status.
    if (s.supplicantStatus)
        more.push_back({"Supplicant status", std::to_string(*s.supplicantStatus)});
    // Without a valid IP setting there is a single "IP address" row, and no gateway or DNS rows.
    if (s.ipValid) {
        const IPParts ip = IPOf(s);
        std::vector<std::string> addresses;
        for (const auto& entry : ip.addresses)
            addresses.push_back(entry["address"].get<std::string>() + "/" +
                                entry["mask"].get<std::string>());
        more.push_back(
            {"IP address", (s.dhcp ? "DHCP " : "static ") +
                               (addresses.empty() ? "(none)" : JoinTexts(addresses, ", "))});
        more.push_back({"Gateways", ip.gateways.empty() ? "none" : JoinTexts(ip.gateways, ", ")});
        more.push_back({"DNS servers", ip.dns.empty() ? "none" : JoinTexts(ip.dns, ", ")});
    } else {
        more.push_back({"IP address", kNotApplicableText});
    }
    // The two lists are joined before printing, so a single width aligns all the values.
    rows.insert(rows.end(), more.begin(), more.end());
    PrintRows(out, rows);
}

void PrintScanText(std::ostream& out, CNIC& nic) {
    const int count = nic.GetBSSCount();
    // An empty list prints a message instead of a table with only a header.
    if (count == 0) {
        out << "No networks in range.\n";
        return;
    }
    // The adapter's WPA capability is read once and passed to SurveySecurity for every row.
    const bool wpaCapable = nic.GetStaticProperty().m_bWPACapable != FALSE;
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < count; ++i) {
        CNICBSSDescription& bss = nic.GetBSS(i);
        const bool infrastructure = bss.InfrastructureMode == Ndis802_11Infrastructure;
        // Ad hoc entries get an empty Signal cell, while the raw RSSI is always shown in dBm.
        rows.push_back({SurveySSID(bss), FormatMac(bss.MacAddress), std::to_string(bss.m_ucChannel),
                        infrastructure ? "Infrastructure" : "Ad-Hoc",
                        SurveySecurity(bss, wpaCapable),
                        infrastructure ? std::to_string(SignalFromRSSI(bss.Rssi)) + "%" : "",
                        std::to_string(bss.Rssi) + " dBm",
                        SurveyRatesText(bss.SupportedRates, sizeof bss.SupportedRates)});
    }
    PrintTable(out,
               {"ESSID", "BSSID", "Channel", "Network Type", "Security", "Signal", "RSSI", "Rates"},
               rows);
}
