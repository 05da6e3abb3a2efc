#pragma once

#include "app/KeyActivation.h"

#include <QHash>
#include <QObject>

#include <functional>

class QWidget;

namespace velor {

// Turns a left click on a widget that has no click signal of its own (a label acting as a
// button, a cell of the link list) into a call. A click is a release inside the enabled widget.
// The keyboard reaches the same call: Space or Enter on the widget (see KeyActivation).
class ClickRouter : public QObject {
public:
    // consume: the release stops here (labels); otherwise the widget sees it too (text boxes).
    explicit ClickRouter(bool consume, QObject *parent = nullptr)
        : QObject(parent)
        , m_consume(consume)
        , m_keys(new KeyActivation(this))
    {
    }

    void add(QWidget *widget, std::function<void()> onClick);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_consume;
    KeyActivation *m_keys;
    QHash<QObject *, std::function<void()>> m_clicks;
};

} // namespace velor
