// CPageConfig: the Configuration page. Its upper half edits a working copy of a profile; its lower
// half shows the current adapter's live status, refreshed by the events the sheet fans out. The
// Advanced dialog is created with the page and edits the same working profile.
#pragma once

#include <memory>

#include <QWidget>

#include "config/nic_profile.h"

class CDlgAdvanced;
class SheetHost;

namespace Ui {
class CPageConfig;
}

class CPageConfig : public QWidget {
    Q_OBJECT
  public:
    // Builds the controls; it asks the host nothing until its first refresh.
    CPageConfig(SheetHost& host, QWidget* parent = nullptr);
    ~CPageConfig() override;

    // Entry points of the adapter events (the sheet calls them).
    void RefreshStaticProperties();
    void RefreshStatus();
    void RefreshThroughput();
    void UpdateBusyState();
    void ReloadProfileList();
    // The stored default profile with fragmentation, RTS and Nitro switched off: the start of a
    // profile for a network no stored profile knows.
    void FillDefaultProfile(CNICProfile& profile) const;

    CDlgAdvanced* GetAdvancedDialog() const { return m_pDlgAdvanced.get(); }
    CNICProfile& GetWorkingProfile() { return m_Profile; }

  private:
    void OnAdvance();
    // The controls into the working profile (before every action that passes the profile on).
    void TakeControls();
    void UpdateEnables();
    // The quality word of a percentage with the percentage, or "Not Applicable".
    static QString QualityText(int percent);
    static QString RateText(BYTE rate);

    std::unique_ptr<Ui::CPageConfig> m_pUi;
    SheetHost& m_Host;
    CNICProfile m_Profile;
    CNICProfile m_DefaultProfile;
    std::unique_ptr<CDlgAdvanced> m_pDlgAdvanced;
    bool m_bProfileListLoaded = false;
};
