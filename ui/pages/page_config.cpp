/*
 * Drives the Configuration page. User actions first copy the controls into the working profile
 * through TakeControls, which can refuse an over-long SSID. They then store, delete or apply it
 * through the current adapter and reload the list, which also resets the working profile to the
 * adapter's selected one. The sheet's refresh calls fill the channel and rate lists, the status
 * fields and the history graph from the host's snapshot. A message window carries two timers: one
 * re-applies the selected profile once wireless zero configuration releases the adapter on Windows
 * XP, and one applies again after a WPA link stays down.
 */
#include "ui/pages/page_config.h"

#include <algorithm>

#include <QLineEdit>

#include "adapter/nic.h"
#include "core/presentation_text.h"
#include "platform/message_loop.h"
#include "platform/os_version.h"
#include "ui/controls/status_history_graph.h"
#include "ui/dialog_ids.h"
#include "ui/dialogs/dlg_advanced.h"
#include "ui/dialogs/security_sheet_entry.h"
#include "ui/message_box_service.h"
#include "ui/pages/adhoc_channel_domains.h"
#include "ui/pages/config_page_text.h"
#include "ui/sheet_host.h"
#include "ui/string_table.h"
#include "ui_page_config.h"

namespace {

// Indices of the network type combo, in the order the constructor adds its two items.
constexpr int kNetworkTypeAdHoc = 0;
constexpr int kNetworkTypeInfrastructure = 1;
constexpr int kProfileNameLimit = 48;
constexpr int kSSIDLimit = 32;  // bytes of an 802.11 network name
constexpr int kAuthModeSharedKey = 1;
// String table ids passed to LoadString for this page's texts.
constexpr int IDS_INFRASTRUCTURE = 3;
constexpr int IDS_ADHOC = 5;
constexpr int IDS_PRIVACY_TITLE = 49;

// Selects the first item whose text equals text exactly; none: no selection (-1).
void SelectExact(QComboBox* combo, const QString& text) {
    // findText returns -1 when nothing matches, so a missing text clears the selection rather than
    // keeping the old one.
    combo->setCurrentIndex(combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

// A per-second count as shown: a value that would be negative as a signed count (a counter that
// went back) shows 0.
DWORD ShownCount(DWORD value) {
    // Reads the unsigned count as signed: 0xFFFFFFFF is -1 and shows 0, while any value up to
    // 0x7FFFFFFF shows unchanged.
    return static_cast<LONG>(value) < 0 ? 0 : value;
}

// Takes the vector by value and returns the adjusted copy, so the snapshot's own history stays as
// read.
std::vector<DWORD> ShownCounts(std::vector<DWORD> values) {
    for (DWORD& value : values)
        value = ShownCount(value);
    return values;
}

}  // namespace

CPageConfig::CPageConfig(SheetHost& host, QWidget* parent)
    : QWidget(parent),
      m_pUi(std::make_unique<Ui::CPageConfig>()),
      m_Host(host),
      m_Wnd([this](UINT msg, WPARAM wParam, LPARAM lParam) {
          return OnWindowMessage(msg, wParam, lParam);
      }) {
    m_pUi->setupUi(this);
    m_pUi->id1005->addItem(LoadString(IDS_ADHOC));           // index 0: ad hoc
    m_pUi->id1005->addItem(LoadString(IDS_INFRASTRUCTURE));  // index 1: infrastructure
    // Infrastructure is preselected until a profile is shown, and the rate list holds only "Auto"
    // until RefreshStaticProperties adds the adapter's rates.
    m_pUi->id1005->setCurrentIndex(kNetworkTypeInfrastructure);
    m_pUi->id1009->addItem(LoadString(IDS_AUTO));
    m_pUi->id1009->setCurrentIndex(0);
    m_pUi->id1001->lineEdit()->setMaxLength(kProfileNameLimit);
    // The Config button waits for the Security box and the channel list is only for ad hoc;
    // ShowProfile and OnNetworkTypeChanged enable them later.
    m_pUi->id1093->setEnabled(false);
    m_pUi->id1099->setEnabled(false);
    m_pUi->id1112->hide();
    BindDialogIds(this);

    m_pDlgAdvanced = std::make_unique<CDlgAdvanced>(
        host.GetDialogParent(), [this](bool enable) { m_Host.EnableSheet(enable); });
    // Both activation and a pick from the list load the named profile; a typed name that matches
    // no stored profile is ignored by OnProfileSelected.
    connect(m_pUi->id1001, &QComboBox::activated, this, &CPageConfig::OnProfileSelected);
    connect(m_pUi->id1001, &CLumoComboBox::ItemPicked, this, &CPageConfig::OnProfileSelected);
    connect(m_pUi->id1086, &QPushButton::clicked, this, &CPageConfig::OnSave);
    connect(m_pUi->id1087, &QPushButton::clicked, this, &CPageConfig::OnDelete);
    connect(m_pUi->id1091, &QPushButton::clicked, this, &CPageConfig::OnAdvance);
    connect(m_pUi->id1005, &QComboBox::activated, this, &CPageConfig::OnNetworkTypeChanged);
    connect(m_pUi->id1011, &QCheckBox::clicked, this, &CPageConfig::OnSecurityClicked);
    connect(m_pUi->id1093, &QPushButton::clicked, this, &CPageConfig::OnConfig);
    connect(m_pUi->id1013, &QPushButton::clicked, this, &CPageConfig::OnDefault);
    connect(m_pUi->id1081, &QPushButton::clicked, this, &CPageConfig::OnApply);
    connect(m_pUi->id1058, &QPushButton::clicked, this, &CPageConfig::OnRescan);
    // The timers run on the program's message loop when there is one already.
    if (MessageLoop::ForThisThread() != nullptr)
        m_Wnd.Create();
}

CPageConfig::~CPageConfig() = default;

CStatusHistoryGraph* CPageConfig::GetHistoryGraph() const {
    return m_pUi->statusHistory;
}

// ---- Working profile <-> controls --------------------------------------------------------------

bool CPageConfig::TakeControls() {
    const QString ssid = m_pUi->id1088->text();
    // The limit counts UTF-8 bytes: sixteen characters of two bytes each pass at 32 bytes,
    // seventeen do not.
    if (ssid.toUtf8().size() > kSSIDLimit) {
        GetMessageBoxService().Show(
            this, QStringLiteral("Please enter no more than %1 characters.").arg(kSSIDLimit),
            MessageBoxIcon::kExclamation);
        m_pUi->id1088->setFocus();
        m_pUi->id1088->selectAll();
        return false;
    }
    // Without a stored profile the working profile starts from the store's default, once: what
    // the security sheet or the Advanced dialog then put into it stays until it is stored.
    if (m_pUi->id1001->count() == 0 && !m_bWorkingFromDefault) {
        FillDefaultProfile(m_Profile);
        m_bWorkingFromDefault = true;
    }
    // An empty name gets a generated one below, which is also put into the edit box so the box
    // shows the name the profile is stored under.
    m_Profile.m_strProfileName = m_pUi->id1001->currentText().toStdString();
    m_Profile.m_strSSID = ssid.toStdString();
    m_Profile.m_nNetworkMode = m_pUi->id1005->currentIndex() == kNetworkTypeAdHoc
                                   ? kNetworkModeAdHoc
                                   : kNetworkModeInfrastructure;
    m_Profile.m_ucChannel =
        ChannelFromText(m_pUi->id1099->currentText(), m_pUi->id1099->currentIndex() >= 0);
    m_Profile.m_ucTXRate =
        RateFromText(m_pUi->id1009->currentText(), m_pUi->id1009->currentIndex() >= 0);
    m_Profile.m_bUsePrivacy = m_pUi->id1011->isChecked() ? TRUE : FALSE;
    if (m_Profile.m_strProfileName.empty()) {
        const QString name = UnnamedProfileName(m_Profile.m_nNetworkMode, ssid);
        m_Profile.m_strProfileName = name.toStdString();
        m_pUi->id1001->setEditText(name);
    }
    return true;
}

void CPageConfig::ShowProfile() {
    const QString name = QString::fromStdString(m_Profile.m_strProfileName);
    // With no stored profiles the combo keeps its edit text, so a name being typed for a first
    // profile is not overwritten.
    if (m_Host.GetCurrentAdapter()->GetProfileCount() > 0) {
        const int index = m_pUi->id1001->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0)
            m_pUi->id1001->setCurrentIndex(index);
        else
            m_pUi->id1001->setEditText(name);
    }
    m_pUi->id1088->setText(QString::fromStdString(m_Profile.m_strSSID));
    const bool adHoc = m_Profile.m_nNetworkMode == kNetworkModeAdHoc;
    m_pUi->id1005->setCurrentIndex(adHoc ? kNetworkTypeAdHoc : kNetworkTypeInfrastructure);
    // An unlisted channel or rate leaves the combo without a selection, which TakeControls later
    // reads as channel 1 or Auto.
    SelectExact(m_pUi->id1099, ChannelText(m_Profile.m_ucChannel));
    m_pUi->id1099->setEnabled(adHoc);
    SelectExact(m_pUi->id1009, RateText(m_Profile.m_ucTXRate));
    m_pUi->id1011->setChecked(m_Profile.m_bUsePrivacy != FALSE);
    UpdateConfigButton();
}

void CPageConfig::UpdateConfigButton() {
    // The button follows the Security box on screen, not the privacy flag of the stored profile.
    m_pUi->id1093->setEnabled(m_pUi->id1011->isChecked());
}

void CPageConfig::FillDefaultProfile(CNICProfile& profile) const {
    profile = m_Host.GetCurrentAdapter()->GetDefaultProfile();
    profile.m_nFragmentThreshold = CDlgAdvanced::kFragDisabled;
    profile.m_nRTSThreshold = CDlgAdvanced::kRTSDisabled;
    profile.m_nNitroTime = CDlgAdvanced::kNitroShownWhenDisabled;
}

void CPageConfig::ReloadProfileList() {
    CNIC* adapter = m_Host.GetCurrentAdapter();
    // Profiles with an empty name are not listed, so combo indices need not match store indices;
    // lookups therefore go by name.
    m_pUi->id1001->clear();
    const int count = adapter->GetProfileCount();
    for (int i = 0; i < count; ++i) {
        const std::string& name = adapter->GetProfile(i).m_strProfileName;
        if (!name.empty())
            m_pUi->id1001->addItem(QString::fromStdString(name));
    }
    // Reloading drops unsaved edits: the working profile becomes the adapter's selected profile,
    // and the default start may happen again at the next TakeControls.
    m_Profile = adapter->GetSelectedProfile();
    m_bWorkingFromDefault = false;
    m_bProfileListLoaded = true;
    ShowProfile();
}

// ---- Profile actions ---------------------------------------------------------------------------

void CPageConfig::OnProfileSelected() {
    CNIC* adapter = m_Host.GetCurrentAdapter();
    // Looks up by the combo's text, not its index, because nameless stored profiles are left out
    // of the list.
    const int index =
        adapter->FindProfileByName(m_pUi->id1001->currentText().toStdString().c_str());
    if (index < 0)
        return;
    m_Profile = adapter->GetProfile(index);
    ShowProfile();
    // The remembered WPA settings belong to the previous profile and must not be restored onto
    // this one.
    m_Switch.Clear();
}

void CPageConfig::ResetActivePrivacy() {
    // Keys are kept when privacy is on, when there are none, or for shared-key authentication;
    // only another mode with privacy off loses them.
    if (m_Profile.m_bUsePrivacy || !m_Profile.HasKey() ||
        m_Profile.GetAuthenticationMode() == kAuthModeSharedKey)
        return;
    m_Profile.ClearKeys();
}

bool CPageConfig::StoreWorkingProfile() {
    if (m_Host.GetCurrentAdapter()->SaveProfile(m_Profile, -1) >= 0)
        return true;
    // The store refused the change (a read-only or locked store): say so, and keep the page as
    // the user left it instead of reloading what is stored.
    GetMessageBoxService().Show(
        this,
        QStringLiteral("The profile could not be stored. Your changes are still on the page."),
        MessageBoxIcon::kExclamation);
    return false;
}

void CPageConfig::OnSave() {
    if (!TakeControls())
        return;
    ResetActivePrivacy();
    if (!StoreWorkingProfile())
        return;
    // Reloading lists the stored name and resets the working profile to the adapter's selected
    // one.
    ReloadProfileList();
    m_Switch.Clear();
}

void CPageConfig::OnDelete() {
    if (!TakeControls())
        return;
    // TakeControls runs first so DeleteProfile gets the name now in the box.
    m_Host.GetCurrentAdapter()->DeleteProfile(m_Profile);
    ReloadProfileList();
}

void CPageConfig::OnApply() {
    if (!TakeControls())
        return;
    ResetActivePrivacy();
    if (!StoreWorkingProfile())
        return;
    // The profile is stored before it is applied, so the applied and stored entries match; when
    // the store refuses it, nothing is applied.
    m_Host.GetCurrentAdapter()->SetCurrentProfile(m_Profile, TRUE);
    ReloadProfileList();
    m_Switch.Clear();
}

void CPageConfig::OnRescan() {
    CNIC* adapter = m_Host.GetCurrentAdapter();
    // Applies the adapter's current profile again as it is, leaving the page's unsaved edits
    // aside.
    const CNICProfile applied = adapter->GetCurrentProfile();
    adapter->SetCurrentProfile(applied, TRUE);
}

void CPageConfig::OnDefault() {
    // The name is read before TakeControls, which may replace an empty name with a generated one;
    // the default profile then takes the name the box showed.
    const QString name = m_pUi->id1001->currentText();
    if (!TakeControls())
        return;
    FillDefaultProfile(m_Profile);
    m_Profile.m_strProfileName = name.toStdString();
    ShowProfile();
    // ShowProfile sets no edit text when nothing is stored, so the kept name is put back into the
    // box here.
    m_pUi->id1001->setEditText(name);
}

void CPageConfig::OnAdvance() {
    if (!TakeControls())
        return;
    // The dialog gets a pointer to the working profile, so it edits the same copy the page stores
    // later.
    m_pDlgAdvanced->ShowForProfile(&m_Profile);
}

// ---- Security ----------------------------------------------------------------------------------

void CPageConfig::RunSecurity(bool openedByCheckBox) {
    SecuritySheetRequest request;
    request.title = LoadString(IDS_PRIVACY_TITLE);
    request.wpaCapable = m_bWPACapable;
    request.openedByCheckBox = openedByCheckBox;
    // A confirmed sheet has changed m_Profile, so the controls are refreshed from it.
    if (RunSecuritySheet(m_Host.GetDialogParent(), m_Profile, request)) {
        ShowProfile();
        return;
    }
    if (!openedByCheckBox)
        return;
    // Cancelled right after ticking the box: security stays off.
    m_Profile.m_bUsePrivacy = FALSE;
    m_Profile.SetWPAEnabled(FALSE);
    m_Profile.Set8021XEnabled(FALSE);
    m_Profile.SetKeyMethod(kKeyMethodNone);
    m_Profile.SetWPAAuthenticationMode(0);
    ShowProfile();
}

void CPageConfig::OnSecurityClicked() {
    const bool ticked = m_pUi->id1011->isChecked();
    if (!TakeControls()) {
        // A refused field undoes the click, so the box keeps matching the working profile.
        m_pUi->id1011->setChecked(!ticked);
        return;
    }
    UpdateConfigButton();
    if (ticked) {
        RunSecurity(true);
        return;
    }
    // Unticking turns every security part off and also clears the keys, unlike the cancel path in
    // RunSecurity, which keeps them.
    m_Profile.SetWPAEnabled(FALSE);
    m_Profile.Set8021XEnabled(FALSE);
    m_Profile.SetKeyMethod(kKeyMethodNone);
    m_Profile.SetWPAAuthenticationMode(0);
    m_Profile.ClearKeys();
}

void CPageConfig::OnConfig() {
    if (!TakeControls())
        return;
    if (m_pUi->id1011->isChecked())
        RunSecurity(false);
    // Re-reads the hold of wireless zero configuration, which enables or disables Rescan and
    // Apply.
    UpdateBusyState();
}

void CPageConfig::OnNetworkTypeChanged() {
    const bool adHoc = m_pUi->id1005->currentIndex() == kNetworkTypeAdHoc;
    m_pUi->id1099->setEnabled(adHoc);
    // The switch sees the profile as it was before the change and touches only its WPA part; the
    // new mode reaches the profile at the next TakeControls.
    m_Switch.OnNetworkTypeChanged(m_Profile, adHoc, m_Profile.m_bUsePrivacy != FALSE);
}

// ---- Adapter events ----------------------------------------------------------------------------

void CPageConfig::RefreshStaticProperties() {
    // wpaCapable is kept for the security sheet's request in RunSecurity.
    const AdapterSnapshot adapter = m_Host.GetCurrentSnapshot();
    m_bWPACapable = adapter.wpaCapable;

    // The ad hoc channels of the adapter's domain, keeping the chosen text when still listed.
    const QString channel = m_pUi->id1099->currentText();
    m_pUi->id1099->clear();
    for (BYTE c : AdHocChannels(adapter.regulatoryDomain))
        m_pUi->id1099->addItem(ChannelText(c));
    SelectExact(m_pUi->id1099, channel);
    // "Auto", then the adapter's rates in its order.
    const QString rate = m_pUi->id1009->currentText();
    m_pUi->id1009->clear();
    m_pUi->id1009->addItem(LoadString(IDS_AUTO));
    for (BYTE r : adapter.rates)
        m_pUi->id1009->addItem(RateText(r));
    SelectExact(m_pUi->id1009, rate);
    // Falls back to the first item (the first channel, or Auto) only when the old text is gone and
    // the list is not empty; an empty list keeps index -1.
    for (QComboBox* combo : {m_pUi->id1099, m_pUi->id1009})
        if (combo->currentIndex() < 0 && combo->count() > 0)
            combo->setCurrentIndex(0);

    // The list is loaded at the first refresh, since the constructor asks the host nothing.
    if (!m_bProfileListLoaded)
        ReloadProfileList();
    if (m_bFirstStaticRefresh) {
        m_bFirstStaticRefresh = false;
        return;
    }
    // The adapter came back: apply the selected profile again, on Windows XP once wireless zero
    // configuration has let go of the adapter.
    if (GetOSFamily() == kOSWinXP) {
        // A running timer is not restarted, so repeated refreshes do not push the re-apply further
        // away.
        if (!m_bStartupTimerRunning)
            StartTimer(kStartupApplyTimerId, kStartupApplyPeriod);
    } else {
        ReapplySelectedProfile();
    }
}

void CPageConfig::RefreshStatus() {
    const AdapterSnapshot adapter = m_Host.GetCurrentSnapshot();
    // The adapter's applied profile, not the working one, so the reconnect logic follows what is
    // applied rather than what is being edited.
    const CNICProfile& applied = m_Host.GetCurrentAdapter()->GetCurrentProfile();
    const bool wpa = applied.IsWPAEnabled() != FALSE;
    m_pUi->id1079->setText(ChannelText(adapter.channel));
    m_pUi->id1049->setText(CurrentRateText(adapter.txRate));
    m_pUi->id1066->setValue(std::min<int>(adapter.signal, 100));
    m_pUi->id1061->setValue(std::min<int>(adapter.linkQuality, 100));

    StateLineInput line;
    // Connected only when the adapter is active as well as reporting a link.
    line.connected = adapter.active && adapter.IsConnected();
    line.infrastructure = adapter.IsInfrastructure();
    line.ssid = QString::fromStdString(adapter.ssid);
    line.bssid = QString::fromStdString(FormatMac(adapter.bssid.data()));
    line.dot1xEnabled = applied.Is8021XEnabled() != FALSE;
    line.wzcControl = adapter.wzcControl;
    line.authStatus = adapter.supplicantStatus;
    line.supplicantCommand = adapter.supplicantCommand;
    m_pUi->id1033->setText(StateLine(line));

    if (!line.connected) {
        m_pUi->id1060->setText(LoadString(IDS_NOT_CONNECTED));
        m_pUi->id1064->setText(LoadString(IDS_NOT_CONNECTED));
        // Only a WPA link that was up arms the reconnect timer, and only once per drop:
        // m_bConnectionWasUp is cleared here and set again by the next connected refresh.
        if (wpa && m_bConnectionWasUp) {
            StartTimer(kReconnectTimerId, kReconnectPeriod);
            m_bConnectionWasUp = false;
        }
        return;
    }
    if (wpa)
        m_bConnectionWasUp = true;
    m_pUi->id1060->setText(QualityText(adapter.linkQuality));
    m_pUi->id1064->setText(QualityText(adapter.signal));
}

void CPageConfig::RefreshThroughput() {
    const AdapterSnapshot adapter = m_Host.GetCurrentSnapshot();
    m_pUi->id1055->setText(QString::number(ShownCount(adapter.txPerSecond)));
    m_pUi->id1057->setText(QString::number(ShownCount(adapter.rxPerSecond)));
    // Another adapter became current: its history starts afresh.
    if (adapter.registryKey != m_strHistoryAdapter) {
        m_pUi->statusHistory->Clear();
        m_strHistoryAdapter = adapter.registryKey;
    }
    const bool connected = adapter.active && adapter.IsConnected();
    // A disconnected adapter adds signal 0, so the graph shows the gap.
    m_pUi->statusHistory->AddSample(ShownCounts(adapter.txHistory), ShownCounts(adapter.rxHistory),
                                    connected ? adapter.signal : 0);
}

void CPageConfig::UpdateBusyState() {
    const bool busy = m_Host.GetCurrentSnapshot().wzcControl;
    m_pUi->id1058->setEnabled(!busy);
    m_pUi->id1081->setEnabled(!busy);
    // Rescan and Apply stay disabled while wireless zero configuration holds the adapter; the flag
    // records the hold so that its end is acted on once.
    if (busy) {
        m_bBusyPeriodSeen = true;
        return;
    }
    if (!m_bBusyPeriodSeen)
        return;
    m_bBusyPeriodSeen = false;
    // Wireless zero configuration let go: an 802.1X profile is applied again, so the supplicant
    // authenticates on this program's terms.
    if (isEnabled() && m_Host.GetCurrentAdapter()->GetSelectedProfile().Is8021XEnabled())
        ReapplySelectedProfile();
}

void CPageConfig::ReapplySelectedProfile() {
    CNIC* adapter = m_Host.GetCurrentAdapter();
    // With nothing stored, the selected profile is the unnamed default: storing it would add a
    // nameless profile the user never made.
    if (adapter->GetProfileCount() == 0)
        return;
    // A copy: storing the profile changes the list the selected entry lives in.
    CNICProfile selected = adapter->GetSelectedProfile();
    // Stored before applied, as in OnApply, but here the profile is applied whatever SaveProfile
    // returns.
    adapter->SaveProfile(selected, -1);
    adapter->SetCurrentProfile(selected, TRUE);
}

// ---- Timers ------------------------------------------------------------------------------------

LRESULT CPageConfig::OnWindowMessage(UINT msg, WPARAM wParam, LPARAM) {
    // Other messages are ignored and return 0.
    if (msg == WM_TIMER)
        OnTimer(static_cast<UINT_PTR>(wParam));
    return 0;
}

void CPageConfig::StartTimer(UINT_PTR id, UINT period) {
    // When window creation or SetTimer does not succeed, the running flag stays false, so
    // IsTimerRunning reports only timers that started.
    if (!m_Wnd.Exists() && !m_Wnd.Create())
        return;
    if (!m_Wnd.SetTimer(id, period))
        return;
    // Only the page's two ids have flags; any other id starts a timer that IsTimerRunning reports
    // as not running.
    if (id == kStartupApplyTimerId)
        m_bStartupTimerRunning = true;
    else if (id == kReconnectTimerId)
        m_bReconnectTimerRunning = true;
}

void CPageConfig::StopTimer(UINT_PTR id) {
    m_Wnd.KillTimer(id);
    if (id == kStartupApplyTimerId)
        m_bStartupTimerRunning = false;
    else if (id == kReconnectTimerId)
        m_bReconnectTimerRunning = false;
}

bool CPageConfig::IsTimerRunning(UINT_PTR id) const {
    if (id == kStartupApplyTimerId)
        return m_bStartupTimerRunning;
    if (id == kReconnectTimerId)
        return m_bReconnectTimerRunning;
    return false;
}

void CPageConfig::OnTimer(UINT_PTR id) {
    if (id == kStartupApplyTimerId) {
        const AdapterSnapshot adapter = m_Host.GetCurrentSnapshot();
        // An inactive adapter ends the wait without applying.
        if (!adapter.active) {
            StopTimer(kStartupApplyTimerId);
            return;
        }
        // The status cycle reads the hold of wireless zero configuration every second.
        if (GetOSFamily() == kOSWinXP && !adapter.wzcControl) {
            StopTimer(kStartupApplyTimerId);
            ReapplySelectedProfile();
        }
        return;
    }
    if (id == kReconnectTimerId) {
        // One-shot: stopped at its first tick, 70 s after the drop. It applies only if the adapter
        // is still active and disconnected, and OnApply then stores and applies the page's working
        // profile as the controls show it.
        StopTimer(kReconnectTimerId);
        const AdapterSnapshot adapter = m_Host.GetCurrentSnapshot();
        if (adapter.active && !adapter.IsConnected())
            OnApply();
        // Cleared either way, so the next drop arms the timer only after another connected refresh
        // with WPA.
        m_bConnectionWasUp = false;
    }
}
