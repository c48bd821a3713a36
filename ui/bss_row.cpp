#include "ui/bss_row.h"

#include "adapter/mac_address.h"
#include "adapter/nic_bss_description.h"
#include "ui/string_table.h"

namespace {

constexpr BYTE kRateMask = 0x7F;
constexpr BYTE kRate6Mbps = 12;
constexpr char kFullGRates[] = "1/2/5.5/11/6/9/12/18/24/36/48/54";

}  // namespace

QString SurveyRatesText(const BYTE (&rates)[16]) {
    QString text;
    for (BYTE raw : rates) {
        const BYTE rate = raw & kRateMask;
        if (rate == 0)
            break;
        if (rate == kRate6Mbps)
            return QString::fromLatin1(kFullGRates) + LoadString(IDS_MBPS);
        text += QString::number(rate / 2);
        if (rate % 2 != 0)
            text += QStringLiteral(".5");
        text += QLatin1Char('/');
    }
    if (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text + LoadString(IDS_MBPS);
}

std::array<QString, kBSSColumns> BSSRowTexts(const CNICBSSDescription& bss, bool wpaCapable) {
    std::array<QString, kBSSColumns> row;
    const ULONG ssidLength = std::min<ULONG>(bss.Ssid.SsidLength, sizeof bss.Ssid.Ssid);
    row[0] = QString::fromLatin1(reinterpret_cast<const char*>(bss.Ssid.Ssid),
                                 static_cast<qsizetype>(ssidLength));
    row[1] = QString::fromStdString(FormatMAC(bss.MacAddress));
    // A model may have replaced the frequency by its own band and channel word; the channel the
    // scan list derived from the reported frequency then stands.
    int channel = SurveyChannelFromKHz(bss.Configuration.DSConfig);
    if (channel == 0)
        channel = bss.m_ucChannel;
    row[2] = QString::number(channel);
    const bool infrastructure = bss.InfrastructureMode == Ndis802_11Infrastructure;
    row[3] = LoadString(infrastructure ? 3 : 5);
    if (bss.Privacy != 0)
        row[4] = LoadString(!wpaCapable ? 47 : bss.m_bWPA ? 46 : 2);
    if (infrastructure)
        row[5] = QStringLiteral("%1%").arg(SurveySignalFromRSSI(bss.Rssi));
    row[6] = SurveyRatesText(bss.SupportedRates);
    return row;
}
