// CGridLineDelegate: draws a report list's cells as usual and then the grid: a line along the right
// and bottom edge of every cell, in the palette's mid colour. Selection and text keep the style's
// own drawing.
#pragma once

#include <QStyledItemDelegate>

class CGridLineDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
