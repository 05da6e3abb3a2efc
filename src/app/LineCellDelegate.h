#pragma once

#include <QCache>
#include <QFont>
#include <QStyledItemDelegate>
#include <QTextLayout>

namespace velor {

// Cells of one line of plain text (the journal's, the traffic monitor's), drawn as the stock
// delegate draws them with fewer text layouts: the stock path lays the text out to size the
// cell, again to see whether it must be elided, and once more to draw it; here it is laid out
// once (twice when elided). A cell with anything else (an icon, a check box, the focus frame,
// text on several lines), or a style that draws items its own way, goes the stock path.
// Laid-out texts are kept for the cells that come again (a poll's replies, its addresses, its
// outcomes), so that these are only drawn.
class LineCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Whether cells of the given style are drawn here (the styles whose item is the common one).
    static bool drawsFor(const QStyle *style);
    // Cells drawn on the short path so far, all delegates together (tests see which path ran).
    static quint64 shortCells() { return s_shortCells; }

    // Texts laid out so far, all delegates together (tests see that a text comes from the store).
    static quint64 layouts() { return s_layouts; }

private:
    struct Key {
        QString text;
        QFont font;
        int width;
        int alignment;
        int direction;
        int elide;
        bool operator==(const Key &o) const
        {
            return width == o.width && alignment == o.alignment && direction == o.direction && elide == o.elide
                   && text == o.text && font == o.font;
        }
        friend size_t qHash(const Key &k, size_t seed = 0) noexcept
        {
            return qHashMulti(seed, k.text, k.font, k.width, k.alignment, k.direction, k.elide);
        }
    };
    struct Laid {
        QTextLayout layout;
        QSizeF size; // what is drawn, at the whole text's height: the cell places it by this
        bool oneLine = true;
    };
    const Laid *laidOut(const Key &key) const;

    // Costed by length, so that a table of long lines keeps fewer of them.
    static constexpr qsizetype kLaidChars = 64 * 1024;
    mutable QCache<Key, Laid> m_laid{kLaidChars};
    static inline quint64 s_shortCells = 0;
    static inline quint64 s_layouts = 0;
};

} // namespace velor
