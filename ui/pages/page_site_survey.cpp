#include "ui/pages/page_site_survey.h"

#include <QHeaderView>

#include "adapter/nic.h"
#include "core/presentation_text.h"
#include "platform/clock.h"
#include "platform/trace.h"
#include "ui/bss_row.h"
#include "ui/controls/grid_line_delegate.h"
#include "ui/dialog_ids.h"
#include "ui/dialogs/security_sheet_entry.h"
#include "ui/pt560_sheet.h"
#include "ui/sheet_host.h"
#include "ui/string_table.h"
#include "ui_page_site_survey.h"

namespace {

// Authentication modes and encryption states a join writes into a profile's WPA part.
constexpr int kAuthModeWPA = 3;
constexpr int kAuthModeWPAPSK = 4;
constexpr int kAuthModeWPANone = 5;
constexpr int kEncryptionTKIP = 4;
constexpr int kEncryptionAES = 6;
constexpr UINT_PTR kRescanTimerId = 1;

// The name of a new profile for a network: string 7 with the network type's short word and the
// SSID. Built on bytes, so an SSID that is not UTF-8 keeps its bytes in the name as in the SSID.
std::string JoinProfileName(const SurveyJoinTarget& target) {
    const std::string_view format = LoadStringView(7);
    const std::string_view type = LoadStringView(target.mode == kNetworkModeInfrastructure ? 4 : 6);
    std::string name;
    int argument = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
            name += argument++ == 0 ? type : std::string_view(target.ssid);
            ++i;
        } else {
            name += format[i];
        }
    }
    return name;
}

}  // namespace

SurveyJoinTarget SurveyJoinTarget::FromBSS(const CNICBSSDescription& bss) {
    SurveyJoinTarget target;
    target.mode = bss.InfrastructureMode == Ndis802_11Infrastructure ? kNetworkModeInfrastructure
                                                                     : kNetworkModeAdHoc;
    target.privacy = bss.Privacy != 0 ? TRUE : FALSE;
    target.channel = SurveyChannel(bss);
    target.ssid = SurveySSID(bss);
    target.wpa = bss.m_bWPA ? TRUE : FALSE;
    target.wpaAuthMask = bss.m_dwWPAAuthMask;
    target.wpaCipherMask = bss.m_dwWPACipherMask;
    return target;
}

CPageSiteSurvey::CPageSiteSurvey(SheetHost& host, QWidget* parent)
    : QWidget(parent),
      m_pUi(std::make_unique<Ui::CPageSiteSurvey>()),
      m_Host(host),
      m_RescanWnd([this](UINT msg, WPARAM wParam, LPARAM lParam) {
          return OnRescanTimer(msg, wParam, lParam);
      }) {
    m_pUi->setupUi(this);
    CLumoListCtrl* list = m_pUi->id1076;
    list->SetColumns(LoadString(1));
    // One row selected at a time, whole rows, kept visible without focus, with grid lines;
    // headers can be dragged to reorder the columns.
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setAllColumnsShowFocus(true);
    // The list owns the delegate (a child object).
    list->setItemDelegate(new CGridLineDelegate(list));
    list->header()->setSectionsMovable(true);
    list->header()->setFirstSectionMovable(true);
    list->setSortingEnabled(false);
    // The columns together are wider than the page: scroll by pixels, as a report list does.
    list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->AutoSizeColumns();
    connect(m_pUi->id1100, &QPushButton::clicked, this, &CPageSiteSurvey::Rescan);
    connect(m_pUi->id1089, &QPushButton::clicked, this, &CPageSiteSurvey::Join);
    connect(list, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int) { OnDoubleClick(item); });
    BindDialogIds(this);
}

CPageSiteSurvey::~CPageSiteSurvey() = default;

void CPageSiteSurvey::RefillList() {
    CNIC* adapter = m_Host.GetCurrentAdapter();
    const bool wpaCapable = m_Host.GetCurrentSnapshot().wpaCapable;
    CLumoListCtrl* list = m_pUi->id1076;
    list->clear();
    m_aRows.clear();
    const int count = adapter->GetBSSCount();
    m_aRows.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        m_aRows.push_back(adapter->GetBSS(i));
        const std::array<QString, kBSSColumns> texts = BSSRowTexts(m_aRows.back(), wpaCapable);
        // The list takes the row (QTreeWidgetItem is owned by its tree).
        auto* row = new QTreeWidgetItem(list);
        for (int column = 0; column < kBSSColumns; ++column)
            row->setText(column, texts[static_cast<size_t>(column)]);
    }
    list->AutoSizeColumns();
}

void CPageSiteSurvey::UpdateBusyState() {
    m_pUi->id1089->setEnabled(!m_Host.GetCurrentSnapshot().wzcControl);
}

// The adapter scans; once the scan has had time to complete, the list is marked stale so that the
// next status cycle reads the new results and the scan event refills the rows. The request also
// counts as the adapter's latest scan, so the periodic scan does not follow right behind it.
void CPageSiteSurvey::Rescan() {
    CNIC* adapter = m_Host.GetCurrentAdapter();
    if (!adapter->ScanBSS())
        return;
    adapter->SetLastScanTick(GetTickCount());
    if (m_RescanWnd.Exists() || m_RescanWnd.Create())
        m_RescanWnd.SetTimer(kRescanTimerId, kRescanSettleMs);
}

LRESULT CPageSiteSurvey::OnRescanTimer(UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_TIMER && wParam == kRescanTimerId) {
        m_RescanWnd.KillTimer(kRescanTimerId);
        m_Host.GetCurrentAdapter()->SetBSSListStale(TRUE);
    }
    return 0;
}

void CPageSiteSurvey::OnDoubleClick(QTreeWidgetItem* item) {
    if (item != nullptr)
        Join();
}

bool CPageSiteSurvey::PickStoredProfile(CNIC& adapter, const SurveyJoinTarget& target,
                                        CNICProfile& profile, bool& matched) {
    matched = false;
    int liked = -1;
    const int count = adapter.GetProfileCount();
    for (int i = 0; i < count; ++i) {
        const CNICProfile& stored = adapter.GetProfile(i);
        // Network type and name decide whether a profile is a candidate; the channel never does.
        if (stored.m_nNetworkMode != target.mode || stored.m_strSSID != target.ssid)
            continue;
        Trace("Is profile\"%s\" matched?\n", stored.m_strProfileName.c_str());
        if ((stored.m_bUsePrivacy != FALSE) == (target.privacy != FALSE) &&
            (stored.IsWPAEnabled() != FALSE) == (target.wpa != FALSE)) {
            Trace("Find matched profile\"%s\"\n", stored.m_strProfileName.c_str());
            profile = stored;
            matched = true;
            return true;
        }
        Trace("Profile\"%s\" is liked.\n", stored.m_strProfileName.c_str());
        liked = i;
    }
    if (liked < 0)
        return false;
    profile = adapter.GetProfile(liked);
    if (target.mode == kNetworkModeAdHoc)
        profile.m_ucChannel = static_cast<UCHAR>(target.channel);
    if (!target.privacy && profile.m_bUsePrivacy) {
        profile.SetWPAEnabled(FALSE);
        profile.Set8021XEnabled(FALSE);
        profile.SetKeyMethod(kKeyMethodNone);
        profile.SetWPAAuthenticationMode(0);
    }
    if (target.privacy)
        profile.SetWPAEnabled(target.wpa);
    profile.m_bUsePrivacy = target.privacy;
    return true;
}

void CPageSiteSurvey::ApplyWPAOffer(const SurveyJoinTarget& target, bool matched,
                                    CNICProfile& profile) {
    if (!target.wpa) {
        profile.SetWPAEnabled(FALSE);
        return;
    }
    profile.SetWPAEnabled(TRUE);
    if (!matched) {
        if ((target.wpaAuthMask & kWPAAuth8021X) != 0) {
            profile.SetWPAAuthenticationMode(kAuthModeWPA);
            profile.SetKeyMethod(kKeyMethodTLS);
            profile.Set8021XEnabled(TRUE);
        } else {
            // A pre-shared key offer, and whatever else a network offers without 802.1X.
            const bool infrastructure = target.mode == kNetworkModeInfrastructure;
            profile.SetWPAAuthenticationMode(infrastructure ? kAuthModeWPAPSK : kAuthModeWPANone);
            profile.Set8021XEnabled(infrastructure ? TRUE : FALSE);
            profile.SetKeyMethod(kKeyMethodPSK);
        }
    }
    profile.SetEncryptionStatus((target.wpaCipherMask & kWPACipherAES) != 0 ? kEncryptionAES
                                                                            : kEncryptionTKIP);
}

void CPageSiteSurvey::Join() {
    // The selected row, however it was selected (mouse, keyboard or an accessibility client).
    CLumoListCtrl* list = m_pUi->id1076;
    const QList<QTreeWidgetItem*> selected = list->selectedItems();
    const int row = selected.isEmpty() ? -1 : list->indexOfTopLevelItem(selected.front());
    if (row < 0 || static_cast<size_t>(row) >= m_aRows.size() || !m_pUi->id1089->isEnabledTo(this))
        return;
    const SurveyJoinTarget target = SurveyJoinTarget::FromBSS(m_aRows[static_cast<size_t>(row)]);
    CNIC* adapter = m_Host.GetCurrentAdapter();

    // The join profile is made anew on every Join.
    bool matched = false;
    CNICProfile& profile = m_JoinProfile;
    profile = CNICProfile(adapter->GetModelType());
    if (!PickStoredProfile(*adapter, target, profile, matched)) {
        m_Host.FillDefaultProfile(profile);
        profile.m_nNICType = adapter->GetModelType();
        profile.m_strSSID = target.ssid;
        profile.m_nNetworkMode = target.mode;
        profile.m_ucChannel = static_cast<UCHAR>(target.channel);
        profile.m_strProfileName = JoinProfileName(target);
        profile.m_bUsePrivacy = target.privacy;
        if (target.privacy)
            profile.SetWPAEnabled(target.wpa);
    }

    if (profile.m_bUsePrivacy) {
        ApplyWPAOffer(target, matched, profile);
        SecuritySheetRequest request;
        request.title = LoadString(49);
        request.wpaCapable = m_Host.GetCurrentSnapshot().wpaCapable;
        if (!RunSecuritySheet(m_Host.GetDialogParent(), profile, request))
            return;
        if (!profile.m_bUsePrivacy)
            return;
    }

    adapter->SaveProfile(profile, -1);
    adapter->SetCurrentProfile(profile, TRUE);
    m_Host.ReloadConfigurationProfiles();
    m_Host.ActivatePage(CPT560Sheet::kPageConfig);
}
