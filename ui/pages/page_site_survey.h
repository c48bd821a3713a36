// CPageSiteSurvey: the Site Survey page, the networks of the adapter's latest scan. The sheet
// calls its refill and busy-state entry points on the scan and control-state events.
#pragma once

#include <memory>

#include <QWidget>

class SheetHost;

namespace Ui {
class CPageSiteSurvey;
}

class CPageSiteSurvey : public QWidget {
    Q_OBJECT
  public:
    CPageSiteSurvey(SheetHost& host, QWidget* parent = nullptr);
    ~CPageSiteSurvey() override;

    void RefillList();
    void UpdateBusyState();

  private:
    std::unique_ptr<Ui::CPageSiteSurvey> m_pUi;
    SheetHost& m_Host;
};
