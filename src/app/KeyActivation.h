#pragma once

#include <QHash>
#include <QObject>

#include <functional>

class QWidget;

namespace velor {

// Lets the keyboard reach a widget that acts as a button without being one (a label, a picture,
// a cell of a list): Tab stops on it, a frame shows while it has the focus, and Space or Enter
// runs its action. In a text box that takes typing, Space stays a space.
class KeyActivation : public QObject {
public:
    explicit KeyActivation(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

    void add(QWidget *widget, std::function<void()> onActivate);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QHash<QObject *, std::function<void()>> m_actions;
};

} // namespace velor
