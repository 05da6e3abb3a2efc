#include "app/Accessibility.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QToolTip>

namespace velor {

namespace {

constexpr char kActsAsButton[] = "velorActsAsButton";
constexpr char kShortcut[] = "velorShortcut";

QString shortcutText(const QWidget *w)
{
    return shortcutOf(w).toString(QKeySequence::NativeText);
}

class ButtonLikeAccessible : public QAccessibleWidget {
public:
    explicit ButtonLikeAccessible(QWidget *w)
        : QAccessibleWidget(w, QAccessible::Button)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        QString shown;
        if (const auto *label = qobject_cast<const QLabel *>(widget()))
            shown = label->text().simplified();
        else if (const auto *button = qobject_cast<const QAbstractButton *>(widget()))
            shown = button->text().remove(QLatin1Char('&')).simplified();
        switch (t) {
        case QAccessible::Name:
            if (!widget()->accessibleName().isEmpty())
                return widget()->accessibleName();
            return shown.isEmpty() ? widget()->toolTip() : shown;
        case QAccessible::Value:
            // What the picture or label shows, when the name does not say it already.
            return widget()->accessibleName().isEmpty() ? QString() : shown;
        case QAccessible::Description:
            return widget()->accessibleDescription().isEmpty() ? widget()->toolTip()
                                                               : widget()->accessibleDescription();
        case QAccessible::Accelerator:
            return shortcutText(widget());
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QStringList actionNames() const override
    {
        return widget()->isEnabled() ? QStringList{pressAction()} : QStringList();
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (const auto *button = qobject_cast<const QAbstractButton *>(widget())) {
            s.pressed = button->isDown();
            s.checkable = button->isCheckable();
            s.checked = button->isChecked();
        }
        return s;
    }

    void doAction(const QString &action) override
    {
        if (action != pressAction() || !widget()->isEnabled())
            return;
        if (auto *button = qobject_cast<QAbstractButton *>(widget())) {
            button->click();
            return;
        }
        // A click, as the mouse gives it: the label's own handlers decide what it does.
        QPointer<QWidget> w = widget();
        const QPointF at = QRectF(w->rect()).center();
        const QPointF global = w->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &press);
        if (!w)
            return;
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &release);
    }
};

// Qt's own interface of a push button names no shortcut but a mnemonic: ours names the key.
QAccessibleInterface *buttonLikeFactory(const QString &, QObject *object)
{
    auto *w = qobject_cast<QWidget *>(object);
    if (w && (w->property(kActsAsButton).toBool()
              || (qobject_cast<QPushButton *>(w) && w->property(kShortcut).isValid())))
        return new ButtonLikeAccessible(w);
    return nullptr;
}

void installFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(buttonLikeFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

// An interface made before the widget took its part (a label announces its text as it is set)
// is dropped, so the next one comes from the factory.
void forgetInterface(QWidget *w)
{
    if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

// Shows the key of a control after its tooltip.
class ShortcutTip : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ToolTip) {
            auto *w = qobject_cast<QWidget *>(watched);
            const QString key = w ? shortcutText(w) : QString();
            if (!key.isEmpty()) {
                const QString tip = w->toolTip();
                const QString line = QStringLiteral("Raccourci : ") + key;
                QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(),
                                   tip.isEmpty() ? line : tip + QLatin1Char('\n') + line, w);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

QAccessible::UpdateHandler g_nextHandler = nullptr;

void dropUnreachable(QAccessibleEvent *event)
{
    if (!reachableByScreenReader(event->object()))
        return;
    if (g_nextHandler) {
        g_nextHandler(event);
        return;
    }
    // Qt has already given a table its model change before calling us, and the bridge sends
    // nothing for it: sent again, the table would count the same rows twice.
    if (event->type() == QAccessible::TableModelChanged)
        return;
    // No handler before ours: the platform's bridge, which Qt calls when no handler is set.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(dropUnreachable);
}

} // namespace

void dropUpdatesOfUnshownWindows()
{
    static const bool installed = [] {
        g_nextHandler = QAccessible::installUpdateHandler(dropUnreachable);
        return true;
    }();
    Q_UNUSED(installed);
}

bool reachableByScreenReader(const QObject *object)
{
    const auto *widget = qobject_cast<const QWidget *>(object);
    // A window gets its handle the first time it is shown; until then nothing leads to it.
    return !widget || widget->window()->windowHandle() != nullptr;
}

void exposeAsButton(QWidget *widget)
{
    installFactory();
    widget->setProperty(kActsAsButton, true);
    forgetInterface(widget);
}

bool exposedAsButton(const QWidget *widget)
{
    return widget->property(kActsAsButton).toBool();
}

void giveShortcut(QWidget *control, const QKeySequence &key, std::function<void()> run, QWidget *scope)
{
    installFactory();
    control->setProperty(kShortcut, key);
    forgetInterface(control);
    if (auto *button = qobject_cast<QAbstractButton *>(control); button && !run) {
        button->setShortcut(key);
    } else {
        // Like a button's own key: only while the control is shown in the active window and enabled.
        QWidget *holder = scope ? scope : control;
        auto *shortcut = new QShortcut(key, holder);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, control, [control, holder, run = std::move(run)] {
            if (control->isEnabled() && holder->isVisible())
                run();
        });
    }
    control->installEventFilter(new ShortcutTip(control));
}

QKeySequence shortcutOf(const QWidget *control)
{
    return control->property(kShortcut).value<QKeySequence>();
}

} // namespace velor
