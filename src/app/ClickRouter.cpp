#include "app/ClickRouter.h"

#include <QMouseEvent>
#include <QWidget>

namespace velor {

void ClickRouter::add(QWidget *widget, std::function<void()> onClick)
{
    widget->installEventFilter(this);
    m_keys->add(widget, onClick);
    m_clicks.insert(widget, std::move(onClick));
}

bool ClickRouter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        auto *widget = qobject_cast<QWidget *>(watched);
        const auto it = m_clicks.constFind(watched);
        if (it != m_clicks.constEnd() && widget && widget->isEnabled() && mouse->button() == Qt::LeftButton
            && widget->rect().contains(mouse->position().toPoint())) {
            const std::function<void()> onClick = it.value(); // the handler may run a while
            onClick();
            return m_consume;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace velor
