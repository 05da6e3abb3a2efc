#pragma once

#include <QStyledItemDelegate>

namespace velor {

// Cells of one line of plain text (the journal's, the traffic monitor's), drawn as the stock
// delegate draws them with fewer text layouts: the stock path lays the text out to size the
// cell, again to see whether it must be elided, and once more to draw it; here it is laid out
// once (twice when elided). A cell with anything else (an icon, a check box, the focus frame,
// text on several lines), or a style that draws items its own way, goes the stock path.
class LineCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Whether cells of the given style are drawn here (the styles whose item is the common one).
    static bool drawsFor(const QStyle *style);
    // Cells drawn on the short path so far, all delegates together (tests see which path ran).
    static quint64 shortCells() { return s_shortCells; }

private:
    static inline quint64 s_shortCells = 0;
};

} // namespace velor
