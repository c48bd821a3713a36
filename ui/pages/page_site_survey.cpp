#include "ui/pages/page_site_survey.h"

#include "adapter/nic.h"
#include "ui/bss_row.h"
#include "ui/dialog_ids.h"
#include "ui/sheet_host.h"
#include "ui/string_table.h"
#include "ui_page_site_survey.h"

CPageSiteSurvey::CPageSiteSurvey(SheetHost& host, QWidget* parent)
    : QWidget(parent), m_pUi(std::make_unique<Ui::CPageSiteSurvey>()), m_Host(host) {
    m_pUi->setupUi(this);
    m_pUi->id1076->SetColumns(LoadString(1));
    m_pUi->id1076->AutoSizeColumns();
    connect(m_pUi->id1100, &QPushButton::clicked, this,
            [this] { m_Host.GetCurrentAdapter()->ScanBSS(); });
    BindDialogIds(this);
}

CPageSiteSurvey::~CPageSiteSurvey() = default;

void CPageSiteSurvey::RefillList() {
    CNIC* adapter = m_Host.GetCurrentAdapter();
    const bool wpaCapable = m_Host.GetCurrentSnapshot().wpaCapable;
    m_pUi->id1076->clear();
    const int count = adapter->GetBSSCount();
    for (int i = 0; i < count; ++i) {
        const std::array<QString, kBSSColumns> texts = BSSRowTexts(adapter->GetBSS(i), wpaCapable);
        // The list takes the row (QTreeWidgetItem is owned by its tree).
        auto* row = new QTreeWidgetItem(m_pUi->id1076);
        for (int column = 0; column < kBSSColumns; ++column)
            row->setText(column, texts[static_cast<size_t>(column)]);
    }
    m_pUi->id1076->AutoSizeColumns();
}

void CPageSiteSurvey::UpdateBusyState() {
    m_pUi->id1089->setEnabled(!m_Host.GetCurrentSnapshot().wzcControl);
}
