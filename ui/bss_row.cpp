/*
 * Builds the Site Survey texts for one scanned network, formatting each column through the survey
 * text helpers and the string table.
 */
#include "ui/bss_row.h"

#include "adapter/nic_bss_description.h"
#include "core/presentation_text.h"
#include "ui/string_table.h"

int SurveyChannel(const CNICBSSDescription& bss) {
    const int channel = SurveyChannelFromKHz(bss.Configuration.DSConfig);
    // A frequency outside the known bands gives 0, and the entry's stored channel is shown
    // instead.
    return channel != 0 ? channel : bss.m_ucChannel;
}

std::array<QString, kBSSColumns> BSSRowTexts(const CNICBSSDescription& bss, bool wpaCapable) {
    std::array<QString, kBSSColumns> row;
    row[0] = QString::fromStdString(SurveySSID(bss));
    row[1] = QString::fromStdString(FormatMac(bss.MacAddress));
    row[2] = QString::number(SurveyChannel(bss));
    const bool infrastructure = bss.InfrastructureMode == Ndis802_11Infrastructure;
    row[3] = LoadString(infrastructure ? 3 : 5);
    row[4] = QString::fromStdString(SurveySecurity(bss, wpaCapable));
    // Only infrastructure rows get a signal text. Other rows leave column 5 empty.
    if (infrastructure)
        row[5] = QStringLiteral("%1%").arg(SurveySignal(bss.Rssi));
    row[6] = QString::fromStdString(SurveyRatesText(bss.SupportedRates, sizeof bss.SupportedRates));
    return row;
}
