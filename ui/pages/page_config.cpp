#include "ui/pages/page_config.h"

#include <algorithm>

#include "core/presentation_text.h"
#include "ui/dialog_ids.h"
#include "ui/dialogs/dlg_advanced.h"
#include "ui/profile_list_view.h"
#include "ui/sheet_host.h"
#include "ui/string_table.h"
#include "ui/tray_icon_choice.h"
#include "ui_page_config.h"

namespace {

constexpr int kNetworkTypeAdHoc = 0;
constexpr int kNetworkTypeInfrastructure = 1;

}  // namespace

CPageConfig::CPageConfig(SheetHost& host, QWidget* parent)
    : QWidget(parent), m_pUi(std::make_unique<Ui::CPageConfig>()), m_Host(host) {
    m_pUi->setupUi(this);
    m_pUi->id1005->addItem(LoadString(5));  // index 0: ad hoc
    m_pUi->id1005->addItem(LoadString(3));  // index 1: infrastructure
    m_pUi->id1005->setCurrentIndex(kNetworkTypeInfrastructure);
    m_pUi->id1009->addItem(LoadString(IDS_AUTO));
    m_pUi->id1009->setCurrentIndex(0);
    m_pUi->id1001->lineEdit()->setMaxLength(48);
    m_pUi->id1112->hide();
    BindDialogIds(this);

    m_pDlgAdvanced = std::make_unique<CDlgAdvanced>(
        host.GetDialogParent(), [this](bool enable) { m_Host.EnableSheet(enable); });
    connect(m_pUi->id1091, &QPushButton::clicked, this, &CPageConfig::OnAdvance);
    connect(m_pUi->id1011, &QCheckBox::toggled, this, &CPageConfig::UpdateEnables);
    connect(m_pUi->id1005, &QComboBox::currentIndexChanged, this, &CPageConfig::UpdateEnables);
    UpdateEnables();
}

CPageConfig::~CPageConfig() = default;

void CPageConfig::UpdateEnables() {
    m_pUi->id1093->setEnabled(m_pUi->id1011->isChecked());
    m_pUi->id1099->setEnabled(m_pUi->id1005->currentIndex() == kNetworkTypeAdHoc);
}

void CPageConfig::TakeControls() {
    if (m_pUi->id1001->count() == 0)
        FillDefaultProfile(m_Profile);  // no stored profile yet
    m_Profile.m_strProfileName = m_pUi->id1001->currentText().toStdString();
    m_Profile.m_strSSID = m_pUi->id1088->text().toStdString();
    m_Profile.m_nNetworkMode = m_pUi->id1005->currentIndex() == kNetworkTypeAdHoc
                                   ? kNetworkModeAdHoc
                                   : kNetworkModeInfrastructure;
    m_Profile.m_bUsePrivacy = m_pUi->id1011->isChecked() ? TRUE : FALSE;
}

void CPageConfig::FillDefaultProfile(CNICProfile& profile) const {
    profile = m_DefaultProfile;
    profile.m_nFragmentThreshold = CDlgAdvanced::kFragDisabled;
    profile.m_nRTSThreshold = CDlgAdvanced::kRTSDisabled;
    profile.m_nNitroTime = CDlgAdvanced::kNitroShownWhenDisabled;
}

void CPageConfig::OnAdvance() {
    TakeControls();
    m_pDlgAdvanced->ShowForProfile(&m_Profile);
}

QString CPageConfig::QualityText(int percent) {
    if (percent == 0 || percent > 100)
        return LoadString(11);
    const int word = percent >= kGoodSignal   ? IDS_GOOD
                     : percent >= kFairSignal ? IDS_FAIR
                                              : IDS_POOR;
    return QStringLiteral("%1(%2%)").arg(LoadString(word)).arg(percent);
}

QString CPageConfig::RateText(BYTE rate) {
    if (rate == 0)
        return {};
    QString text = QString::number(rate / 2);
    if (rate % 2 != 0)
        text += QStringLiteral(".5");
    return text;
}

void CPageConfig::RefreshStaticProperties() {
    const AdapterSnapshot adapter = m_Host.GetCurrentSnapshot();
    // The rate box: "Auto", then the adapter's rates; the chosen text stays when still listed.
    const QString previous = m_pUi->id1009->currentText();
    m_pUi->id1009->clear();
    m_pUi->id1009->addItem(LoadString(IDS_AUTO));
    for (BYTE rate : adapter.rates)
        m_pUi->id1009->addItem(RateText(rate) + LoadString(IDS_MBPS));
    const int keep = m_pUi->id1009->findText(previous);
    m_pUi->id1009->setCurrentIndex(keep >= 0 ? keep : 0);
    if (!m_bProfileListLoaded)
        ReloadProfileList();
}

void CPageConfig::RefreshStatus() {
    const AdapterSnapshot adapter = m_Host.GetCurrentSnapshot();
    m_pUi->id1079->setText(adapter.channel != 0 ? QString::number(adapter.channel) : QString());
    m_pUi->id1049->setText(RateText(adapter.txRate));
    m_pUi->id1066->setValue(std::min<int>(adapter.signal, 100));
    m_pUi->id1061->setValue(std::min<int>(adapter.linkQuality, 100));
    if (!adapter.active || !adapter.IsConnected()) {
        m_pUi->id1033->setText(LoadString(8));
        m_pUi->id1060->setText(LoadString(IDS_NOT_CONNECTED));
        m_pUi->id1064->setText(LoadString(IDS_NOT_CONNECTED));
        return;
    }
    const QString type = LoadString(adapter.IsInfrastructure() ? 3 : 5);
    const QString bssid = QString::fromStdString(FormatMac(adapter.bssid.data()));
    m_pUi->id1033->setText(
        QStringLiteral("<%1> - %2 - %3").arg(type, QString::fromStdString(adapter.ssid), bssid));
    m_pUi->id1060->setText(QualityText(adapter.linkQuality));
    m_pUi->id1064->setText(QualityText(adapter.signal));
}

void CPageConfig::RefreshThroughput() {
    const AdapterSnapshot adapter = m_Host.GetCurrentSnapshot();
    m_pUi->id1055->setText(QString::number(adapter.txPerSecond));
    m_pUi->id1057->setText(QString::number(adapter.rxPerSecond));
}

void CPageConfig::UpdateBusyState() {
    const bool busy = m_Host.GetCurrentSnapshot().wzcControl;
    m_pUi->id1058->setEnabled(!busy);
    m_pUi->id1081->setEnabled(!busy);
}

void CPageConfig::ReloadProfileList() {
    const ProfileListView list = ReadProfileList(m_Host.GetCurrentAdapter());
    m_pUi->id1001->clear();
    for (const std::string& name : list.names)
        m_pUi->id1001->addItem(QString::fromStdString(name));
    m_Profile = list.selected;
    m_DefaultProfile = list.defaultProfile;
    if (list.nSelected >= 0)
        m_pUi->id1001->setCurrentIndex(list.nSelected);
    m_pUi->id1088->setText(QString::fromStdString(m_Profile.m_strSSID));
    m_pUi->id1005->setCurrentIndex(m_Profile.m_nNetworkMode == kNetworkModeAdHoc
                                       ? kNetworkTypeAdHoc
                                       : kNetworkTypeInfrastructure);
    m_pUi->id1011->setChecked(m_Profile.m_bUsePrivacy != FALSE);
    m_bProfileListLoaded = true;
}
