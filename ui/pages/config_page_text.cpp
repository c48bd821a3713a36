#include "ui/pages/config_page_text.h"

#include <array>

#include <QStringList>

#include "config/nic_profile.h"
#include "ui/string_table.h"
#include "ui/tray_icon_choice.h"

namespace {

constexpr int IDS_UNNAMED_PROFILE = 7;
constexpr int IDS_NO_CONNECTION = 8;
constexpr int IDS_CONNECTION_LINE = 9;
constexpr int IDS_NOT_APPLICABLE = 11;
constexpr int IDS_INFRASTRUCTURE = 3;
constexpr int IDS_INFRA_SHORT = 4;
constexpr int IDS_ADHOC = 5;
constexpr int IDS_ADHOC_SHORT = 6;
constexpr int IDS_TRY_TO_AUTHENTICATE = 36;

constexpr int kAuthenticated = 7;
constexpr int kSupplicantWaiting = 2;

struct AuthStateText {
    int status;
    int stringId;
};
// The reported status of the supplicant and the string the state line shows for it.
constexpr std::array<AuthStateText, 6> kAuthStateTexts{{
    {1, 30},  // "Authentication failed!"
    {2, 36},  // "Try to authenticate..."
    {3, 34},  // "Start 802.1x authentication..."
    {4, 41},  // "Start 802.1x authentication..."
    {5, 33},  // "Authentication needs credentials!"
    {6, 42},  // "Authenticating..."
}};

// A string-table format with %s/%d conversions filled in order ("<%s> - %s - %s").
QString FormatTable(int id, const QStringList& args) {
    QString format = LoadString(id);
    QString out;
    int next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == QLatin1Char('%') && i + 1 < format.size()) {
            const QChar kind = format[i + 1];
            if (kind == QLatin1Char('%')) {
                out += QLatin1Char('%');
                ++i;
                continue;
            }
            if (kind == QLatin1Char('s') || kind == QLatin1Char('d')) {
                if (next < args.size())
                    out += args[next];
                ++next;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

}  // namespace

QString ChannelText(BYTE channel) {
    return channel == 0 ? QString() : QString::number(channel);
}

BYTE ChannelFromText(const QString& text, bool selected) {
    if (!selected)
        return 1;
    bool ok = false;
    const int channel = text.trimmed().toInt(&ok);
    return ok && channel > 0 && channel <= 255 ? static_cast<BYTE>(channel) : BYTE{1};
}

QString RateText(BYTE rate) {
    if (rate == 0)
        return LoadString(IDS_AUTO);
    return CurrentRateText(rate) + LoadString(IDS_MBPS);
}

BYTE RateFromText(const QString& text, bool selected) {
    const QString suffix = LoadString(IDS_MBPS);
    if (!selected || text.isEmpty() || !text.endsWith(suffix))
        return 0;
    bool ok = false;
    const double mbps = text.left(text.size() - suffix.size()).toDouble(&ok);
    const double units = mbps * 2;
    // Only whole numbers of 500 kbit/s that fit the rate byte are rates.
    if (!ok || units < 1 || units > 255 || units != static_cast<double>(static_cast<int>(units)))
        return 0;
    return static_cast<BYTE>(units);
}

QString CurrentRateText(BYTE rate) {
    if (rate == 0)
        return {};
    QString text = QString::number(rate / 2);
    if (rate % 2 != 0)
        text += QStringLiteral(".5");
    return text;
}

QString QualityText(int percent) {
    if (percent <= 0 || percent > 100)
        return LoadString(IDS_NOT_APPLICABLE);
    const int word = percent >= kGoodSignal   ? IDS_GOOD
                     : percent >= kFairSignal ? IDS_FAIR
                                              : IDS_POOR;
    return FormatTable(10, {LoadString(word), QString::number(percent)});
}

QString UnnamedProfileName(int networkMode, const QString& ssid) {
    const int type = networkMode == kNetworkModeAdHoc ? IDS_ADHOC_SHORT : IDS_INFRA_SHORT;
    return FormatTable(IDS_UNNAMED_PROFILE, {LoadString(type), ssid});
}

QString AuthenticationStateText(int status) {
    for (const AuthStateText& entry : kAuthStateTexts)
        if (entry.status == status)
            return LoadString(entry.stringId);
    return {};
}

QString StateLine(const StateLineInput& in) {
    // While an 802.1X profile authenticates on an adapter of its own (not held by wireless zero
    // configuration), the line follows the supplicant. A supplicant that reported nothing yet
    // (status 0, or none at all) leaves the line to the connection, so it never goes stale.
    const bool followSupplicant = in.dot1xEnabled && !in.wzcControl && in.authStatus.has_value();
    const QString authText = followSupplicant ? AuthenticationStateText(*in.authStatus) : QString();
    if (!authText.isEmpty())
        return authText;
    if (!in.connected) {
        if (followSupplicant && *in.authStatus == kAuthenticated &&
            in.supplicantCommand == kSupplicantWaiting)
            return LoadString(IDS_TRY_TO_AUTHENTICATE);
        return LoadString(IDS_NO_CONNECTION);
    }
    const QString type = LoadString(in.infrastructure ? IDS_INFRASTRUCTURE : IDS_ADHOC);
    return FormatTable(IDS_CONNECTION_LINE, {type, in.ssid, in.bssid});
}
