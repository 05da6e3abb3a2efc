/*
 * Keeps the header's size hint in m_hint and clears it only when something it depends on changes:
 * the header's own section count or sort indicator, the model's header data, reset or layout, and
 * font, style, language or direction events. sizeHint asks the stock header only while the cache
 * is empty, so a view laying out new rows reuses the stored value.
 */
#include "app/SteadyHeader.h"

#include <QEvent>

namespace velor {

SteadyHeader::SteadyHeader(Qt::Orientation orientation, QWidget *parent)
    : QHeaderView(orientation, parent)
{
    // As a table view's own header.
    setSectionsClickable(true);
    setHighlightSections(true);
    connect(this, &QHeaderView::sectionCountChanged, this, [this] { forget(); });
    connect(this, &QHeaderView::sortIndicatorChanged, this, [this] { forget(); });
}

QSize SteadyHeader::sizeHint() const
{
    if (!m_hint.isValid())
        m_hint = QHeaderView::sizeHint();
    return m_hint;
}

void SteadyHeader::setModel(QAbstractItemModel *model)
{
    // Connections to the previous model go first, so that model's signals no longer clear this
    // header's hint once another model is set.
    for (const QMetaObject::Connection &c : std::as_const(m_modelWatch))
        disconnect(c);
    m_modelWatch.clear();
    QHeaderView::setModel(model);
    forget();
    if (!model)
        return;
    auto forgetIt = [this] { forget(); };
    m_modelWatch = {connect(model, &QAbstractItemModel::headerDataChanged, this, forgetIt),
                    connect(model, &QAbstractItemModel::modelReset, this, forgetIt),
                    connect(model, &QAbstractItemModel::layoutChanged, this, forgetIt)};
}

bool SteadyHeader::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::LanguageChange:
    case QEvent::LayoutDirectionChange:
        forget();
        break;
    default:
        break;
    }
    return QHeaderView::event(event);
}

} // namespace velor
