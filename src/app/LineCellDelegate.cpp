/*
 * paint() hands a cell to QStyledItemDelegate whenever it holds more than plain one-line text or
 * the style is not one it mimics. Otherwise it draws the style's item panel itself and then a kept
 * QTextLayout. laidOut() builds that layout once per key of text, font, width, alignment,
 * direction and elide mode, and keeps it in a QCache bounded by text length. Static counters
 * record each short-path draw and each new layout.
 */
#include "app/LineCellDelegate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

namespace velor {

bool LineCellDelegate::drawsFor(const QStyle *style)
{
    if (!style)
        return false;
    const QString name = style->name();
    return name == QLatin1String("fusion") || name == QLatin1String("windows");
}

void LineCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    constexpr auto extras = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration
                            | QStyleOptionViewItem::WrapText;
    // A focused or editing cell needs the focus frame or its editor, and text holding a line
    // separator is not one line, so all of these go the stock way.
    if ((opt.features & extras) || (opt.state & (QStyle::State_HasFocus | QStyle::State_Editing))
        || opt.text.contains(QChar::LineSeparator) || !drawsFor(style)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }

    // The text as the style lays it out: one line, the margins of a focus frame either side.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect textRect = opt.rect.adjusted(margin, 0, -margin, 0);
    const Laid *laid = nullptr;
    if (!opt.text.isEmpty()) {
        laid = laidOut({opt.text, opt.font, textRect.width(),
                        int(QStyle::visualAlignment(opt.direction, opt.displayAlignment)), int(opt.direction),
                        int(opt.textElideMode)});
        if (!laid->oneLine) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
    }

    painter->save();
    // The clip is narrowed to the cell, so the panel and the text cannot draw over its neighbours,
    // while any clip the view already set is kept.
    const QRegion clip = painter->hasClipping() ? (painter->clipRegion() & opt.rect) : QRegion(opt.rect);
    painter->setClipRegion(clip);
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
    if (!opt.text.isEmpty()) {
        QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
            group = QPalette::Inactive;
        painter->setPen(opt.palette.color(group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                    : QPalette::Text));
        const QRect placed =
            QStyle::alignedRect(Qt::LayoutDirectionAuto, opt.displayAlignment, laid->size.toSize(), textRect);
        // The layout's own alignment places the text across the width; alignedRect only supplies
        // the vertical offset.
        laid->layout.draw(painter, QPointF(textRect.x(), placed.top()));
    }
    painter->restore();
    ++s_shortCells;
}

const LineCellDelegate::Laid *LineCellDelegate::laidOut(const Key &key) const
{
    if (const Laid *kept = m_laid.object(key))
        return kept;
    ++s_layouts;
    auto *laid = new Laid;
    QTextLayout &layout = laid->layout;
    layout.setCacheEnabled(true); // its glyphs too: drawing it again shapes nothing
    layout.setText(key.text);
    layout.setFont(key.font);
    QTextOption textOption;
    textOption.setWrapMode(QTextOption::ManualWrap);
    textOption.setTextDirection(Qt::LayoutDirection(key.direction));
    textOption.setAlignment(Qt::Alignment(key.alignment));
    layout.setTextOption(textOption);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(key.width);
    line.setPosition(QPointF(0, 0));
    const bool elided = line.naturalTextWidth() > key.width;
    // With manual wrapping a second line appears only at an explicit break in the text, so an
    // invalid one proves the text is a single line.
    laid->oneLine = !layout.createLine().isValid();
    layout.endLayout();
    // The size is taken from the uncut text, so a cut text keeps the full height and only its
    // width is replaced.
    laid->size = layout.boundingRect().size();
    if (laid->oneLine && elided) {
        // Cut as the style cuts it, and laid out again; placed by the whole text's height.
        layout.setText(QFontMetrics(key.font).elidedText(key.text, Qt::TextElideMode(key.elide), key.width));
        layout.beginLayout();
        QTextLine cut = layout.createLine();
        cut.setLineWidth(key.width);
        cut.setPosition(QPointF(0, 0));
        layout.endLayout();
        laid->size.setWidth(layout.boundingRect().width());
    }
    const Laid *kept = laid;
    // QCache deletes an object at once if its cost exceeds the maximum, so the cost is capped to
    // keep the returned pointer alive; the added 32 charges even short texts something.
    m_laid.insert(key, laid, qMin(kLaidChars, key.text.size() + 32)); // never above the whole: kept stays
    return kept;
}

} // namespace velor
