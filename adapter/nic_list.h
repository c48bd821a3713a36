// CNICList: finds the machine's wireless adapters of the supported models, builds one adapter
// object per adapter through the model factory (adapter/nic_factory.h), keeps the list sorted by
// registry key path and current every 2 seconds, tracks the adapter the user interface shows (the
// current adapter), keeps the adapter menu as a model the user interface draws, and relays the
// current adapter's notifications to the user interface window.
//
// GUI thread only: everything runs on the thread of the message loop the list was started on.
// The registration table (RegisterNIC, FindNIC) is process-wide and may be used from any thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "adapter/model_catalogue.h"
#include "adapter/nic_events.h"
#include "platform/message_loop.h"
#include "platform/win_types.h"

class CNIC;

// The refresh timer of the list's own window.
inline constexpr UINT_PTR kNICListRefreshTimerId = 0x65746544;
inline constexpr UINT kNICListRefreshPeriod = 2000;
// Besides the adapter events 0x676E6168..0x676E616E the relay passes this code on.
inline constexpr DWORD kNICEventRelayExtra = 0x676E61CC;
// Command ids of the adapter menu items start here (each entry keeps its id for its lifetime).
inline constexpr UINT kNICListFirstCommandId = 0x8000;
// The menu command message of the list's window: wParam is the command id.
inline constexpr UINT WM_NIC_LIST_COMMAND = 0x0111;

// Adapter discovery bases below HKEY_LOCAL_MACHINE, by family.
inline constexpr char kNICClassKey9x[] = "System\\CurrentControlSet\\Services\\Class\\Net";
inline constexpr char kNICClassKey2000[] =
    "System\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}";
inline constexpr char kNICNetworkCardsNT4[] =
    "Software\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards";
// The adapter key of an NT 4 card, formatted with its "ServiceName".
inline constexpr char kNICServiceParametersNT4[] =
    "SYSTEM\\CurrentControlSet\\Services\\%s\\Parameters";

// The hardware id the program registers at start so that card is left alone (code 7).
inline constexpr char kNICUnmanagedMatchingId[] = "pci\\ven_104c&dev_9066&subsys_9066104c&rev_00";

// One registered device identity.
struct NICEnumerateInfo {
    int nModelType = 0;
    std::string strMatchingId;  // as stored in an adapter key's "MatchingDeviceId"
    std::string strText1;
    std::string strText2;
};

// One item of the adapter menu, in list order.
struct NICMenuItem {
    UINT nCommandId = 0;    // identifies the entry (OnMenuCommand)
    std::string strText;    // "[<name>] <description>"
    BOOL bEnabled = FALSE;  // the adapter is active; disabled items are drawn greyed
    BOOL bChecked = FALSE;  // radio check: the current adapter
};

// The adapter menu as data. nBuilds counts the rebuilds, so a drawn copy knows when its items
// changed (between rebuilds only the states change).
struct NICListMenu {
    std::vector<NICMenuItem> items;
    unsigned nBuilds = 0;
};

class CNICList {
  public:
    CNICList();
    // Deletes every adapter object, then the menu and the window.
    ~CNICList();
    CNICList(const CNICList&) = delete;
    CNICList& operator=(const CNICList&) = delete;

    // Registration table (process-wide). RegisterNIC: FALSE for a null id; otherwise adds or
    // updates the identity (ids compare case-insensitively). FindNIC: its index or -1.
    static BOOL RegisterNIC(const char* matchingId, int modelType, const char* text1 = nullptr,
                            const char* text2 = nullptr);
    static int FindNIC(const char* matchingId);
    static std::vector<NICEnumerateInfo> GetRegisteredNICs();
    // Empties the table (tools and tests that start over within one process).
    static void ClearRegisteredNICs();

    // The model code of the adapter key registryKey (below HKEY_LOCAL_MACHINE).
    static int GetModelType(const std::string& registryKey);
    // The adapter object for the key through the model factory; null when the key's code has no
    // catalogue row, the factory builds no class for it, or no factory is installed. Not attached.
    static std::unique_ptr<CNIC> CreateAdapter(const std::string& registryKey);
    // Every network adapter key of the machine for the current family; FALSE (list empty) when
    // the family's base key cannot be opened.
    static BOOL EnumerateAdapterKeys(std::vector<std::string>& list);

    // Starts the list on the calling thread's message loop with uiWnd as the receiver of the
    // notifications: PCANDIS5 clean-up (2000/XP), the first Refresh, the 2000 ms refresh timer.
    // FALSE if uiWnd is null or gone (or there is no message loop).
    BOOL Start(HWND uiWnd);
    // Re-enumerates: drops adapters whose key vanished, attaches new ones, picks a current one if
    // none, updates the menu, announces a changed list. TRUE when entries were added or removed.
    BOOL Refresh();

    // Makes adapter (an object of this list, or null for none) the current one: notifications
    // move to it, its pending events are delivered, then the six refresh events go to the UI.
    void SelectCurrent(CNIC* adapter);
    // The current adapter; when there is none, the process-wide default adapter object that is
    // never attached (IsActive is FALSE). Never null.
    CNIC* GetCurrent();
    BOOL HasCurrent() const { return m_pCurrent != nullptr; }
    static CNIC* GetDefaultAdapter();

    int GetCount() const { return static_cast<int>(m_aEntries.size()); }
    // The adapter at index in list order, or null out of range.
    CNIC* GetAt(int index) const;
    // SelectCurrent of the entry at index; FALSE out of range.
    BOOL Select(int index);
    // The index of the current entry; -1 when the list is empty, the count when none is current.
    int GetCurrentIndex() const;

    // Before Start: kept for the adapters the first refreshes create. After Start: handed to the
    // current adapter's store.
    void SetProfilePolicy(int policy);
    int GetProfilePolicy() const { return m_nProfilePolicy; }

    // The adapter menu with its item states refreshed (what the UI draws at the cursor); null
    // before the first refresh built it.
    const NICListMenu* ShowMenu();
    // The menu as last updated, without refreshing; null before the first refresh.
    const NICListMenu* GetMenu() const { return m_pMenu.get(); }
    // A menu command: selects the entry the id identifies. FALSE for an id that names none.
    BOOL OnMenuCommand(UINT commandId);

    HWND GetSafeHwnd() const { return m_Wnd.GetSafeHwnd(); }
    HWND GetUIWnd() const { return m_hUIWnd; }
    BOOL IsStarted() const { return m_bStarted; }

  private:
    struct Entry {
        std::unique_ptr<CNIC> pNIC;  // the holder owns its adapter object
        UINT nCommandId = 0;
    };

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    // Relays an adapter notification to the UI window; FALSE when it is not one.
    BOOL RelayNotify(WPARAM wParam, LPARAM lParam);
    void SendToUI(DWORD code);
    int IndexOf(const CNIC* adapter) const;
    void UpdateMenu(BOOL rebuild);
    void RefreshMenuStates();
    // Deletes the PCANDIS5 driver service on 2000/XP; the result is not used.
    static void CleanUpDriverService();

    MessageWindow m_Wnd;
    int m_nProfilePolicy = 0;
    HWND m_hUIWnd = 0;
    BOOL m_bStarted = FALSE;
    BOOL m_bInRefresh = FALSE;
    std::unique_ptr<NICListMenu> m_pMenu;
    CNIC* m_pCurrent = nullptr;
    std::vector<Entry> m_aEntries;  // sorted by registry key path, byte order
    UINT m_nNextCommandId = kNICListFirstCommandId;
};
