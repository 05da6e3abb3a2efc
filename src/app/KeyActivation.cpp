/*
 * Makes widgets that are not buttons answer the keyboard: add() gives each a Tab stop and an
 * action, and installs this object as its event filter. eventFilter() looks the watched object up
 * in the action table. A plain Enter or Space runs the action and eats the key, while focus in and
 * out swap a frame's style for a plain box and back, keeping the old style in a dynamic property.
 */
#include "app/KeyActivation.h"

#include "app/Accessibility.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace velor {

namespace {

// The frame a widget had before it took the focus.
constexpr char kFrameBeforeFocus[] = "velorFrameBeforeFocus";

// Space counts as typing only in a line edit that accepts input; a read-only one lets Space
// activate.
bool takesTyping(QObject *o)
{
    const auto *edit = qobject_cast<QLineEdit *>(o);
    return edit && !edit->isReadOnly();
}

} // namespace

void KeyActivation::add(QWidget *widget, std::function<void()> onActivate)
{
    if (!widget)
        return;
    if (widget->focusPolicy() == Qt::NoFocus)
        widget->setFocusPolicy(Qt::StrongFocus);
    // A label that acts is a button to a screen reader too; a text box stays a text box.
    if (qobject_cast<QLabel *>(widget))
        exposeAsButton(widget);
    widget->installEventFilter(this);
    // Adding the same widget again replaces its action.
    m_actions.insert(widget, std::move(onActivate));
}

bool KeyActivation::eventFilter(QObject *watched, QEvent *event)
{
    const auto it = m_actions.constFind(watched);
    if (it == m_actions.constEnd())
        return QObject::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const bool space = key->key() == Qt::Key_Space && !takesTyping(watched);
        const auto *widget = qobject_cast<QWidget *>(watched);
        // Keypad Enter carries KeypadModifier, so that bit is dropped; Shift+Space or Ctrl+Enter
        // still pass through.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if ((enter || space) && mods == Qt::NoModifier && !key->isAutoRepeat() && widget && widget->isEnabled()) {
            const std::function<void()> run = it.value(); // the action may run a while, or remove the widget
            run();
            return true;
        }
        break;
    }
    case QEvent::FocusIn:
        // The property is set only on the first focus-in, so a second FocusIn without a FocusOut
        // never records the box style as the original one.
        if (auto *frame = qobject_cast<QFrame *>(watched); frame && !frame->property(kFrameBeforeFocus).isValid()) {
            frame->setProperty(kFrameBeforeFocus, frame->frameStyle());
            frame->setFrameStyle(QFrame::Box | QFrame::Plain);
        }
        break;
    case QEvent::FocusOut:
        if (auto *frame = qobject_cast<QFrame *>(watched); frame && frame->property(kFrameBeforeFocus).isValid()) {
            frame->setFrameStyle(frame->property(kFrameBeforeFocus).toInt());
            frame->setProperty(kFrameBeforeFocus, QVariant());
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace velor
