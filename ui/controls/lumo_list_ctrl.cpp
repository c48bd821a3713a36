/*
 * Sets up a tree widget as a flat, single-selection report list. SetColumns rebuilds the columns
 * from one header text, and AutoSizeColumns fits the widths once rows are filled.
 */
#include "ui/controls/lumo_list_ctrl.h"

#include <algorithm>

#include <QHeaderView>

CLumoListCtrl::CLumoListCtrl(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    header()->setStretchLastSection(false);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void CLumoListCtrl::SetColumns(const QString& text) {
    // clear() also removes every row, so calling SetColumns on a filled list leaves it empty.
    clear();
    const QStringList headers = text.split(QLatin1Char('\n'));
    setColumnCount(static_cast<int>(headers.size()));
    setHeaderLabels(headers);
    for (int column = 0; column < columnCount(); ++column)
        resizeColumnToContents(column);
}

void CLumoListCtrl::AutoSizeColumns() {
    // Updates are paused so the list is not redrawn between one column's width and the next.
    setUpdatesEnabled(false);
    for (int column = 0; column < columnCount(); ++column) {
        const int contents = sizeHintForColumn(column);
        const int headerWidth = header()->sectionSizeHint(column);
        setColumnWidth(column, std::max(contents, headerWidth));
    }
    setUpdatesEnabled(true);
}
