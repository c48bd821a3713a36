/*
 * Fills the About page. The constructor sets the title, icon, the utility's version and its fixed
 * date once. Refresh rewrites the adapter's driver, firmware, MAC and frequency-domain fields from
 * the host's current snapshot each time it is called. The two static helpers turn a file version
 * and a domain code into shown text.
 */
#include "ui/pages/page_about.h"

#include "adapter/regulatory_domain.h"
#include "core/presentation_text.h"
#include "ui/dialog_ids.h"
#include "ui/lumo_tray_icon.h"
#include "ui/program_version.h"
#include "ui/sheet_host.h"
#include "ui/string_table.h"
#include "ui_page_about.h"

namespace {

// The date the utility's About page has always shown.
constexpr char kUtilityDate[] = "Sep 21 2004";

}  // namespace

CPageAbout::CPageAbout(SheetHost& host, QWidget* parent)
    : QWidget(parent), m_pUi(std::make_unique<Ui::CPageAbout>()), m_Host(host) {
    m_pUi->setupUi(this);
    m_pUi->id1062->setText(LoadString(IDS_ABOUT_TITLE));
    QFont title = m_pUi->id1062->font();
    title.setBold(true);
    title.setPointSizeF(title.pointSizeF() * 1.25);
    m_pUi->id1062->setFont(title);
    m_pUi->id1062->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_pUi->iconLabel->setFixedSize(48, 48);
    m_pUi->iconLabel->setPixmap(CLumoTrayIcon::LoadIcon(128).pixmap(48, 48));
    m_pUi->iconLabel->setAccessibleName(LoadString(IDS_APP_TITLE));
    m_pUi->id1080->setText(FormatVersion(GetProgramVersion()));
    m_pUi->id1082->setText(QString::fromLatin1(kUtilityDate));
    BindDialogIds(this);
}

CPageAbout::~CPageAbout() = default;

QString CPageAbout::FormatVersion(const FileVersion& version) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(version.ms >> 16)
        .arg(version.ms & 0xFFFF)
        .arg(version.ls >> 16)
        .arg(version.ls & 0xFFFF);
}

QString CPageAbout::DomainLongName(WORD code) {
    std::string name;
    // A code the domain table does not list leaves the field empty rather than showing the raw
    // number.
    if (!GetDomainDescription(code, name))
        return {};
    return QString::fromStdString(name);
}

void CPageAbout::Refresh() {
    // The snapshot is read once into a local object, so all five fields come from the same
    // reading.
    const AdapterSnapshot adapter = m_Host.GetCurrentSnapshot();
    m_pUi->id1077->setText(QString::fromStdString(adapter.driverVersion));
    m_pUi->id1078->setText(QString::fromStdString(adapter.driverText));
    m_pUi->id1083->setText(QString::fromStdString(adapter.firmwareVersion));
    m_pUi->id1084->setText(QString::fromStdString(FormatMac(adapter.mac.data())));
    m_pUi->id1085->setText(DomainLongName(adapter.regulatoryDomain));
}
