// CPageAbout: the versions of the utility, the adapter's driver and firmware, its MAC address and
// the long name of its frequency domain.
#pragma once

#include <memory>

#include <QWidget>

#include "platform/file_version.h"

class SheetHost;

namespace Ui {
class CPageAbout;
}

class CPageAbout : public QWidget {
    Q_OBJECT
  public:
    CPageAbout(SheetHost& host, QWidget* parent = nullptr);
    ~CPageAbout() override;

    // Reads the static properties of the current adapter into the fields (event 0x676E6168).
    void Refresh();

    // The utility's version as the About page shows it: "%d.%d.%d.%d" of the file version words.
    static QString FormatVersion(const FileVersion& version);
    // The long name of a frequency domain code; empty for a code that is not listed.
    static QString DomainLongName(WORD code);

  private:
    std::unique_ptr<Ui::CPageAbout> m_pUi;
    SheetHost& m_Host;
};
