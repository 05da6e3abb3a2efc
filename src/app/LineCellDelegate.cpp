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
    if ((opt.features & extras) || (opt.state & (QStyle::State_HasFocus | QStyle::State_Editing))
        || opt.text.contains(QChar::LineSeparator) || !drawsFor(style)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }

    // The text as the style lays it out: one line, the margins of a focus frame either side.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect textRect = opt.rect.adjusted(margin, 0, -margin, 0);
    QTextLayout layout(opt.text, opt.font);
    int height = -1;
    if (!opt.text.isEmpty()) {
        QTextOption textOption;
        textOption.setWrapMode(QTextOption::ManualWrap);
        textOption.setTextDirection(opt.direction);
        textOption.setAlignment(QStyle::visualAlignment(opt.direction, opt.displayAlignment));
        layout.setTextOption(textOption);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(textRect.width());
        line.setPosition(QPointF(0, 0));
        const bool elided = line.naturalTextWidth() > textRect.width();
        const bool more = layout.createLine().isValid();
        layout.endLayout();
        if (more) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        if (elided) {
            // Cut as the style cuts it, and laid out again; placed by the whole text's height.
            const QSizeF whole = layout.boundingRect().size();
            layout.setText(QFontMetrics(opt.font).elidedText(opt.text, opt.textElideMode, textRect.width()));
            layout.beginLayout();
            QTextLine cut = layout.createLine();
            cut.setLineWidth(textRect.width());
            cut.setPosition(QPointF(0, 0));
            layout.endLayout();
            height = whole.toSize().height();
        }
    }

    painter->save();
    const QRegion clip = painter->hasClipping() ? (painter->clipRegion() & opt.rect) : QRegion(opt.rect);
    painter->setClipRegion(clip);
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
    if (!opt.text.isEmpty()) {
        QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
            group = QPalette::Inactive;
        painter->setPen(opt.palette.color(group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                    : QPalette::Text));
        QSize size = layout.boundingRect().size().toSize();
        if (height >= 0)
            size.setHeight(height);
        const QRect placed = QStyle::alignedRect(Qt::LayoutDirectionAuto, opt.displayAlignment, size, textRect);
        layout.draw(painter, QPointF(textRect.x(), placed.top()));
    }
    painter->restore();
    ++s_shortCells;
}

} // namespace velor
