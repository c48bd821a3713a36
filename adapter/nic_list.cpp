/*
 * Keeps the list of adapter objects, one for each adapter registry key whose model the factory can
 * build, ordered by key. Start creates a hidden window whose timer runs Refresh; Refresh adds and
 * drops adapters as keys come and go, and rebuilds the menu. Adapters notify that window, and the
 * window relays their events to the UI window. Only the current adapter has notifications enabled,
 * and SelectCurrent sends the UI a fixed set of refresh events. The registration table is shared
 * by the whole process and lets a matching id override the model catalogue.
 */
#include "adapter/nic_list.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <string_view>

#include "adapter/nic.h"
#include "adapter/nic_factory.h"
#include "config/registry.h"
#include "platform/case_fold.h"
#include "platform/os_version.h"
#include "platform/service_control.h"
#include "platform/trace.h"

namespace {

// The refresh events SelectCurrent sends, in this order.
constexpr std::array<DWORD, 6> kRefreshEvents{
    kNICEventStatic,  kNICEventDynamic,    kNICEventThroughput,
    kNICEventBSSList, kNICEventWZCControl, kNICEventProfileMarks,
};

// The process-wide registration table.
struct Registrations {
    // Guards table; each member that reads or changes the table locks it.
    std::mutex mutex;
    std::vector<NICEnumerateInfo> table;
};

Registrations& TheRegistrations() {
    // A function-local static is built on first use, so registrations made during static
    // initialization already find it.
    static Registrations registrations;
    return registrations;
}

// Compares ignoring case and returns -1 when no entry matches. The caller must hold the table's
// mutex.
int FindLocked(const std::vector<NICEnumerateInfo>& table, std::string_view matchingId) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (EqualsFolded(table[i].strMatchingId, matchingId))
            return static_cast<int>(i);
    }
    return -1;
}

// The short name GetDescription puts in brackets, for the menu text when it has no description.
std::string ShortName(CNIC& nic) {
    if (GetOSFamily() == kOSWinNT4)
        return nic.GetServiceName();
    const std::string& key = nic.GetRegistryKey();
    // For a key ending in "\0007" this gives "0007"; a key of 4 characters or fewer is used whole.
    return key.size() <= 4 ? key : key.substr(key.size() - 4);
}

// The menu text of an adapter without a description. Composed in a view list rather than with
// operator+, on which GCC 12 at -O3 gives a false -Wrestrict.
std::string FallbackMenuText(CNIC& nic) {
    // For example, "[0007] Wireless network adapter".
    const std::string name = ShortName(nic);
    std::string text;
    for (std::string_view part : {std::string_view("["), std::string_view(name),
                                  std::string_view("] Wireless network adapter")}) {
        text.append(part.data(), part.size());
    }
    return text;
}

}  // namespace

CNICList::CNICList()
    : m_Wnd([this](UINT msg, WPARAM wParam, LPARAM lParam) {
          return WindowProc(msg, wParam, lParam);
      }) {}

CNICList::~CNICList() {
    // The timer is stopped first, so no Refresh runs during teardown. The current pointer is
    // cleared before the adapters it points into are destroyed.
    m_Wnd.KillTimer(kNICListRefreshTimerId);
    m_pCurrent = nullptr;
    // Taken out first: an adapter that notifies while it shuts down finds the list empty.
    std::vector<Entry> entries = std::move(m_aEntries);
    m_aEntries.clear();
    entries.clear();
    // The window is destroyed last, so it is still alive while the adapters attached to it shut
    // down.
    m_pMenu.reset();
    m_Wnd.Destroy();
}

// ---- Registration table ----

BOOL CNICList::RegisterNIC(const char* matchingId, int modelType, const char* text1,
                           const char* text2) {
    if (matchingId == nullptr)
        return FALSE;
    Registrations& r = TheRegistrations();
    std::lock_guard lock(r.mutex);
    // Registering a known matching id again overwrites that entry in place and keeps its position.
    // Null texts become empty strings.
    int index = FindLocked(r.table, matchingId);
    if (index < 0) {
        r.table.emplace_back();
        index = static_cast<int>(r.table.size()) - 1;
    }
    NICEnumerateInfo& info = r.table[static_cast<std::size_t>(index)];
    info.nModelType = modelType;
    info.strMatchingId = matchingId;
    info.strText1 = text1 != nullptr ? text1 : "";
    info.strText2 = text2 != nullptr ? text2 : "";
    return TRUE;
}

int CNICList::FindNIC(const char* matchingId) {
    if (matchingId == nullptr)
        return -1;
    Registrations& r = TheRegistrations();
    std::lock_guard lock(r.mutex);
    return FindLocked(r.table, matchingId);
}

std::vector<NICEnumerateInfo> CNICList::GetRegisteredNICs() {
    Registrations& r = TheRegistrations();
    std::lock_guard lock(r.mutex);
    // Returns a copy, so callers can read it without holding the lock.
    return r.table;
}

void CNICList::ClearRegisteredNICs() {
    Registrations& r = TheRegistrations();
    std::lock_guard lock(r.mutex);
    r.table.clear();
}

// ---- Model selection and enumeration ----

int CNICList::GetModelType(const std::string& registryKey) {
    CRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    // Any failed step, whether the key cannot be opened, NetCfgInstanceId is missing on 2000/XP,
    // or there is no MatchingDeviceId, gives kNICModelIncomplete before any model lookup is made.
    if (registryKey.empty() || !reg.OpenKeyReadOnly("\\" + registryKey))
        return kNICModelIncomplete;
    const std::string model = reg.GetString("WlanIOC");
    if (IsWin2000XPFamily(GetOSFamily()) && reg.GetString("NetCfgInstanceId").empty())
        return kNICModelIncomplete;
    const std::string matchingId = reg.GetString("MatchingDeviceId");
    if (matchingId.empty())
        return kNICModelIncomplete;

    {
        Registrations& r = TheRegistrations();
        std::lock_guard lock(r.mutex);
        const int index = FindLocked(r.table, matchingId);
        // A registration wins over the catalogue, and its model type is returned as registered.
        if (index >= 0)
            return r.table[static_cast<std::size_t>(index)].nModelType;
    }
    // Each catalogue entry's model strings end at the first null and are compared with WlanIOC
    // ignoring case. The first match wins.
    for (const NICModelInfo& info : kNICModelCatalogue) {
        for (const char* text : info.modelStrings) {
            if (text == nullptr)
                break;
            if (EqualsFolded(model, text))
                return info.nModelType;
        }
    }
    return kNICModelNoMatch;
}

std::unique_ptr<CNIC> CNICList::CreateAdapter(const std::string& registryKey) {
    const int modelType = GetModelType(registryKey);
    // No match, an incomplete key or an unknown registered code: nothing to build. The factory
    // decides for the models of the catalogue (it has no class for PT-560 and PT-870).
    if (FindNICModel(modelType) == nullptr)
        return nullptr;
    return CreateNICForModelType(modelType);
}

BOOL CNICList::EnumerateAdapterKeys(std::vector<std::string>& list) {
    list.clear();
    const int family = GetOSFamily();
    // The keys produced have no leading backslash; GetModelType and the code here add it when
    // opening.
    const std::string base = family == kOSWinNT4         ? kNICNetworkCardsNT4
                             : IsWin2000XPFamily(family) ? kNICClassKey2000
                                                         : kNICClassKey9x;
    CRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKeyReadOnly("\\" + base))
        return FALSE;
    CStringList names;
    reg.GetSubKeyNames(names);
    // The list key is closed before each card key on NT 4 is opened.
    reg.Close();
    for (const std::string& name : names) {
        if (family != kOSWinNT4) {
            list.push_back(base + "\\" + name);
            continue;
        }
        CRegistry card;
        card.SetRootKey(HKEY_LOCAL_MACHINE);
        if (!card.OpenKeyReadOnly("\\" + base + "\\" + name))
            continue;
        const std::string service = card.GetString("ServiceName");
        if (service.empty())
            continue;
        // On NT 4, each card's service name replaces the "%s" in the parameters pattern. For
        // example, "A\%s\B" with service "X" gives "A\X\B". Cards with no ServiceName are skipped.
        const std::string_view pattern = kNICServiceParametersNT4;
        const std::size_t at = pattern.find("%s");
        std::string path(pattern.substr(0, at));
        path.append(service).append(pattern.substr(at + 2));
        list.push_back(std::move(path));
    }
    return TRUE;
}

// ---- The list ----

BOOL CNICList::Start(HWND uiWnd) {
    // The helper window is created once as a child of the UI window and reparented on later calls.
    // The first Refresh runs right away, before the timer takes over.
    if (uiWnd == 0 || !IsWindow(uiWnd))
        return FALSE;
    m_hUIWnd = uiWnd;
    if (!m_Wnd.Exists() && !m_Wnd.Create(nullptr, uiWnd))
        return FALSE;
    m_Wnd.SetParent(uiWnd);
    m_bStarted = TRUE;
    CleanUpDriverService();
    Refresh();
    m_Wnd.SetTimer(kNICListRefreshTimerId, kNICListRefreshPeriod);
    return TRUE;
}

void CNICList::CleanUpDriverService() {
    if (!IsWin2000XPFamily(GetOSFamily()))
        return;
    // Acts only on the 2000/XP family, and only when a service controller is available.
    if (ServiceControl* services = CurrentServiceControl())
        services->DeleteService("PCANDIS5");
}

BOOL CNICList::Refresh() {
    // A UI handler that pumps messages while it handles one of our notifications must not start
    // a second refresh over the list the first one is changing.
    if (m_bInRefresh)
        return FALSE;
    // No early return follows, so the flag is always cleared at the end.
    m_bInRefresh = TRUE;

    std::vector<std::string> keys;
    EnumerateAdapterKeys(keys);  // a failure leaves it empty: every adapter is dropped this time

    // Entries whose key is still listed keep their adapter; the rest have gone.
    std::vector<CNIC*> gone;
    // Keys that already have an adapter are removed from keys, leaving only the new ones for the
    // adding pass below.
    for (const Entry& entry : m_aEntries) {
        const auto found = std::find(keys.begin(), keys.end(), entry.pNIC->GetRegistryKey());
        if (found != keys.end())
            keys.erase(found);
        else
            gone.push_back(entry.pNIC.get());
    }
    const BOOL removed = gone.empty() ? FALSE : TRUE;
    for (CNIC* nic : gone) {
        // A vanished current adapter is deselected first, so its notifications stop and the UI
        // gets the refresh events for no adapter.
        if (nic == m_pCurrent)
            SelectCurrent(nullptr);
        // Found again by identity: the UI may have called back into the list meanwhile.
        const int index = IndexOf(nic);
        if (index < 0)
            continue;
        // The adapter is moved out before its entry is erased, so it is destroyed only after the
        // list no longer holds it.
        std::unique_ptr<CNIC> holder = std::move(m_aEntries[static_cast<std::size_t>(index)].pNIC);
        m_aEntries.erase(m_aEntries.begin() + index);
        holder.reset();
    }

    BOOL added = FALSE;
    for (const std::string& key : keys) {
        // A key listed twice (two NT 4 cards naming one service) gets one adapter object.
        const bool present = std::any_of(m_aEntries.begin(), m_aEntries.end(), [&](const Entry& e) {
            return e.pNIC->GetRegistryKey() == key;
        });
        if (present)
            continue;
        std::unique_ptr<CNIC> nic = CreateAdapter(key);
        if (!nic)
            continue;
        // The policy is set before Attach, so the adapter starts with it. An adapter whose Attach
        // fails is destroyed and not listed.
        nic->SetProfilePolicy(m_nProfilePolicy);
        if (!nic->Attach(m_Wnd.GetSafeHwnd(), key, TRUE))
            continue;
        // Inserted before the first key that compares greater, which keeps entries ordered by key.
        // For example, "...\0003" goes before "...\0007". Command ids only grow, so an id is never
        // reused by a later adapter.
        const auto before = std::find_if(m_aEntries.begin(), m_aEntries.end(), [&](const Entry& e) {
            return e.pNIC->GetRegistryKey().compare(key) > 0;
        });
        m_aEntries.insert(before, Entry{std::move(nic), m_nNextCommandId++});
        added = TRUE;
    }

    // When nothing is selected, the first active adapter in key order becomes current.
    if (m_pCurrent == nullptr) {
        for (const Entry& entry : m_aEntries) {
            if (entry.pNIC->IsActive()) {
                SelectCurrent(entry.pNIC.get());
                break;
            }
        }
    }

    const BOOL changed = added || removed ? TRUE : FALSE;
    // The menu is brought up to date on every refresh and rebuilt only when adapters came or went.
    // kNICEventAdapterList is sent only in that case.
    UpdateMenu(changed);
    if (changed)
        SendToUI(kNICEventAdapterList);
    m_bInRefresh = FALSE;
    return changed;
}

void CNICList::SelectCurrent(CNIC* adapter) {
    // Selecting the current adapter again sends nothing.
    if (adapter == m_pCurrent)
        return;
    if (m_pCurrent != nullptr)
        m_pCurrent->EnableNotify(FALSE);
    // A pointer that is not in the list selects nothing. Even then, the menu checks are updated
    // and the refresh events are sent.
    m_pCurrent = IndexOf(adapter) >= 0 ? adapter : nullptr;
    if (m_pCurrent != nullptr)
        m_pCurrent->EnableNotify(TRUE);  // delivers what it raised meanwhile
    if (m_pMenu)
        RefreshMenuStates();
    for (DWORD code : kRefreshEvents)
        SendToUI(code);
}

CNIC* CNICList::GetCurrent() {
    // Never null: with nothing selected, callers get the shared default adapter.
    return m_pCurrent != nullptr ? m_pCurrent : GetDefaultAdapter();
}

CNIC* CNICList::GetDefaultAdapter() {
    // Never attached: its IsActive stays FALSE and it sends nothing.
    static CNIC defaultAdapter;
    return &defaultAdapter;
}

CNIC* CNICList::GetAt(int index) const {
    if (index < 0 || index >= GetCount())
        return nullptr;
    return m_aEntries[static_cast<std::size_t>(index)].pNIC.get();
}

BOOL CNICList::Select(int index) {
    CNIC* nic = GetAt(index);
    if (nic == nullptr)
        return FALSE;
    SelectCurrent(nic);
    return TRUE;
}

int CNICList::GetCurrentIndex() const {
    // With entries but no selection, the count is returned. For example, 3 entries and nothing
    // selected give 3, one past the last index.
    if (m_aEntries.empty())
        return -1;
    if (m_pCurrent == nullptr)
        return GetCount();
    return IndexOf(m_pCurrent);
}

int CNICList::IndexOf(const CNIC* adapter) const {
    if (adapter == nullptr)
        return -1;
    for (std::size_t i = 0; i < m_aEntries.size(); ++i) {
        if (m_aEntries[i].pNIC.get() == adapter)
            return static_cast<int>(i);
    }
    return -1;
}

void CNICList::SetProfilePolicy(int policy) {
    // Before Start, the policy is stored and given to adapters that Refresh creates later. After
    // Start, it goes only to the current adapter, or to the default one, and the stored value is
    // left as it was.
    if (m_Wnd.Exists())
        GetCurrent()->SetProfilePolicy(policy);
    else
        m_nProfilePolicy = policy;
}

// ---- Menu ----

void CNICList::UpdateMenu(BOOL rebuild) {
    // Without a rebuild, only the checks and enabled states change. nBuilds counts the rebuilds.
    if (m_pMenu && !rebuild) {
        RefreshMenuStates();
        return;
    }
    if (!m_pMenu)
        m_pMenu = std::make_unique<NICListMenu>();
    m_pMenu->items.clear();
    ++m_pMenu->nBuilds;
    for (const Entry& entry : m_aEntries) {
        NICMenuItem item;
        item.nCommandId = entry.nCommandId;
        if (!entry.pNIC->GetDescription(item.strText, TRUE))
            item.strText = FallbackMenuText(*entry.pNIC);
        m_pMenu->items.push_back(std::move(item));
    }
    RefreshMenuStates();
}

void CNICList::RefreshMenuStates() {
    if (!m_pMenu)
        return;
    // Items follow the entries by position; a rebuild is due whenever entries come or go.
    const std::size_t count = std::min(m_pMenu->items.size(), m_aEntries.size());
    // Items past the number of entries are left disabled and unchecked. An item is enabled when
    // its adapter is active and checked when its adapter is current.
    for (std::size_t i = 0; i < m_pMenu->items.size(); ++i) {
        NICMenuItem& item = m_pMenu->items[i];
        CNIC* nic = i < count ? m_aEntries[i].pNIC.get() : nullptr;
        item.bEnabled = nic != nullptr && nic->IsActive() ? TRUE : FALSE;
        item.bChecked = nic != nullptr && nic == m_pCurrent ? TRUE : FALSE;
    }
}

const NICListMenu* CNICList::ShowMenu() {
    // Null until the first UpdateMenu, which the first Refresh performs.
    if (!m_pMenu)
        return nullptr;
    RefreshMenuStates();
    return m_pMenu.get();
}

BOOL CNICList::OnMenuCommand(UINT commandId) {
    // Command ids stay with their adapter, so the lookup goes by id and not by position. An
    // unknown id changes nothing and returns FALSE.
    for (const Entry& entry : m_aEntries) {
        if (entry.nCommandId == commandId) {
            SelectCurrent(entry.pNIC.get());
            return TRUE;
        }
    }
    return FALSE;
}

// ---- Window ----

LRESULT CNICList::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Every message returns 0, including those the window does not handle.
    switch (msg) {
        case WM_TIMER:
            if (static_cast<UINT_PTR>(wParam) == kNICListRefreshTimerId)
                Refresh();
            return 0;
        case WM_NIC_NOTIFY:
            if (!RelayNotify(wParam, lParam))
                Trace("-----------warning: unknown message. Is it from CNIC?----------\n");
            return 0;
        case WM_NIC_LIST_COMMAND:
            OnMenuCommand(static_cast<UINT>(wParam));
            return 0;
        default:
            return 0;
    }
}

BOOL CNICList::RelayNotify(WPARAM wParam, LPARAM lParam) {
    // Only the fixed first parameter is accepted, and only with a code that fits a DWORD. Codes
    // from kNICEventStatic through kNICEventIPSetting, or kNICEventRelayExtra, pass;
    // kNICEventAdapterList from an adapter is refused. The message is forwarded synchronously and
    // unchanged, and TRUE is returned even when the UI window is gone.
    if (wParam != kNICNotifyParam)
        return FALSE;
    const DWORD code = static_cast<DWORD>(lParam);
    if (static_cast<LPARAM>(code) != lParam)
        return FALSE;
    const bool adapterEvent = code >= kNICEventStatic && code <= kNICEventIPSetting;
    if (!adapterEvent && code != kNICEventRelayExtra)
        return FALSE;
    if (m_hUIWnd != 0 && IsWindow(m_hUIWnd))
        SendMessage(m_hUIWnd, WM_NIC_NOTIFY, wParam, lParam);
    return TRUE;
}

void CNICList::SendToUI(DWORD code) {
    // Sends synchronously, so the UI handles the event before this returns; nothing is sent when
    // the UI window is not valid.
    if (m_hUIWnd != 0 && IsWindow(m_hUIWnd))
        SendMessage(m_hUIWnd, WM_NIC_NOTIFY, kNICNotifyParam, static_cast<LPARAM>(code));
}
