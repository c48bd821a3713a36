// CPageSiteSurvey: the Site Survey page, the networks of the adapter's latest scan. The sheet
// calls its refill and busy-state entry points on the scan and control-state events. Join finds or
// makes a profile for the chosen network, asks for its security settings when the network is
// protected, stores it, applies it and shows the Configuration page.
#pragma once

#include <memory>
#include <vector>

#include <QWidget>

#include "adapter/nic_bss_description.h"
#include "config/nic_profile.h"
#include "platform/message_window.h"

class SheetHost;
class CNIC;
class QTreeWidgetItem;

namespace Ui {
class CPageSiteSurvey;
}

// What Join takes from the chosen network.
struct SurveyJoinTarget {
    int mode = kNetworkModeInfrastructure;  // 1 infrastructure, 0 ad hoc
    BOOL privacy = FALSE;
    int channel = 0;
    std::string ssid;
    BOOL wpa = FALSE;         // the network carries a WPA element
    DWORD wpaAuthMask = 0;    // kWPAAuth* bits
    DWORD wpaCipherMask = 0;  // kWPACipher* bits

    static SurveyJoinTarget FromBSS(const CNICBSSDescription& bss);
};

class CPageSiteSurvey : public QWidget {
    Q_OBJECT
  public:
    CPageSiteSurvey(SheetHost& host, QWidget* parent = nullptr);
    ~CPageSiteSurvey() override;

    void RefillList();
    void UpdateBusyState();
    // Joins the network of the selected row (nothing without a selection or while Join is
    // disabled).
    void Join();

    // The profile for a network from the stored ones: a copy of the one that matches, else the
    // last candidate adapted to the network, else (false) nothing. matched tells which.
    static bool PickStoredProfile(CNIC& adapter, const SurveyJoinTarget& target,
                                  CNICProfile& profile, bool& matched);
    // The WPA settings a protected network asks for, written into a profile with security on.
    static void ApplyWPAOffer(const SurveyJoinTarget& target, bool matched, CNICProfile& profile);

    const CNICProfile& GetJoinProfile() const { return m_JoinProfile; }

    // How long after a Rescan request the scan list is marked for re-reading: a driver answers
    // the list with its previous results until the scan it started has completed.
    static constexpr UINT kRescanSettleMs = 2500;

  private:
    void OnDoubleClick(QTreeWidgetItem* item);
    void Rescan();
    LRESULT OnRescanTimer(UINT msg, WPARAM wParam, LPARAM lParam);

    std::unique_ptr<Ui::CPageSiteSurvey> m_pUi;
    SheetHost& m_Host;
    // The networks as the rows show them: Join acts on what the user saw, even when the scan
    // list changed since the last refill.
    std::vector<CNICBSSDescription> m_aRows;
    CNICProfile m_JoinProfile;
    MessageWindow m_RescanWnd;
};
