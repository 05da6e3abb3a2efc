/*
 * Routes left clicks and double clicks on registered widgets to stored calls by filtering each
 * widget's mouse events. add installs this object as the widget's event filter. It hands the click
 * call to the key helper and keeps both calls in hashes keyed by the widget, which are purged when
 * the widget is destroyed. In eventFilter, a press clears the widget's end-of-double mark. A
 * double-click event runs the double-click call and sets that mark, so the release that follows is
 * ignored. Any other left release inside an enabled widget runs the click call.
 */
#include "app/ClickRouter.h"

#include <QMouseEvent>
#include <QWidget>

namespace velor {

void ClickRouter::add(QWidget *widget, std::function<void()> onClick, std::function<void()> onDoubleClick)
{
    widget->installEventFilter(this);
    // The key helper gets its copy before the move below; after the move onClick would be empty.
    m_keys->add(widget, onClick);
    m_clicks.insert(widget, std::move(onClick));
    if (onDoubleClick)
        m_doubleClicks.insert(widget, std::move(onDoubleClick));
    // Keys are QObject pointers so the entry can be removed from destroyed, when the object is no
    // longer a QWidget; a later widget at the same address then finds no stale call.
    connect(widget, &QObject::destroyed, this, [this](QObject *gone) {
        m_clicks.remove(gone);
        m_doubleClicks.remove(gone);
        m_afterDouble.remove(gone);
    });
}

bool ClickRouter::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
        return QObject::eventFilter(watched, event);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    auto *widget = qobject_cast<QWidget *>(watched);
    // Disabled widgets and other buttons never trigger a call, but a press from them still clears
    // the mark below.
    const bool usable = widget && widget->isEnabled() && mouse->button() == Qt::LeftButton;
    if (type == QEvent::MouseButtonPress) {
        // A new press starts a new click, so a mark left from an earlier double click cannot
        // swallow this click's release.
        m_afterDouble.remove(watched);
    } else if (type == QEvent::MouseButtonDblClick) {
        const auto it = m_doubleClicks.constFind(watched);
        if (it != m_doubleClicks.constEnd() && usable) {
            m_afterDouble.insert(watched);
            // Copied so that a handler which destroys the widget, and so erases the hash entry,
            // does not destroy the function object while it runs.
            const std::function<void()> onDoubleClick = it.value(); // the handler may run a while
            onDoubleClick();
            // Without a double-click handler, Qt's press, release, double-click, release sequence
            // falls through: its second release counts as a second click.
            return true;
        }
    } else if (m_afterDouble.remove(watched)) {
        // The release that ends a double click.
    } else {
        const auto it = m_clicks.constFind(watched);
        // A release outside the widget's rect cancels the click, so dragging off the widget does
        // nothing.
        if (it != m_clicks.constEnd() && usable && widget->rect().contains(mouse->position().toPoint())) {
            const std::function<void()> onClick = it.value(); // the handler may run a while
            onClick();
            return m_consume;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace velor
