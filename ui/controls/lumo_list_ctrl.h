// CLumoListCtrl: a report list whose columns come from one text of line-feed separated headers and
// whose columns can be sized to fit both their contents and their headers.
#pragma once

#include <QTreeWidget>

class CLumoListCtrl : public QTreeWidget {
    Q_OBJECT
  public:
    explicit CLumoListCtrl(QWidget* parent = nullptr);

    // Replaces the columns by one left-aligned column per line of text ("A\nB": columns A, B).
    void SetColumns(const QString& text);
    // Sizes every column to the larger of its contents and its header.
    void AutoSizeColumns();
};
