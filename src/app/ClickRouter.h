#pragma once

#include "app/KeyActivation.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <functional>

class QWidget;

namespace velor {

// Turns a left click on a widget that has no click signal of its own (a label acting as a
// button, a cell of the link list) into a call. A click is a left release inside the enabled
// widget. A widget may also take a double click: the release that ends it is not another click.
// The keyboard reaches the click's call: Space or Enter on the widget (see KeyActivation).
class ClickRouter : public QObject {
public:
    // consume: the release stops here (labels); otherwise the widget sees it too (text boxes).
    explicit ClickRouter(bool consume, QObject *parent = nullptr)
        : QObject(parent)
        , m_consume(consume)
        , m_keys(new KeyActivation(this))
    {
    }

    void add(QWidget *widget, std::function<void()> onClick, std::function<void()> onDoubleClick = {});

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_consume;
    KeyActivation *m_keys;
    QHash<QObject *, std::function<void()>> m_clicks;
    QHash<QObject *, std::function<void()>> m_doubleClicks;
    // Widgets whose next release ends a double click.
    QSet<QObject *> m_afterDouble;
};

} // namespace velor
