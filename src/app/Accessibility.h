#pragma once

#include <QKeySequence>

#include <functional>

class QWidget;

namespace velor {

// A widget that acts as a button without being one (a label, a picture): a screen reader meets
// it as a push button whose "Press" action does what a click does. Its name is its accessible
// name, or else its text; its tooltip is the description.
void exposeAsButton(QWidget *widget);
bool exposedAsButton(const QWidget *widget);

// A key for one of a window's main actions, active while the control can be seen and used. The
// control's tooltip text stays as it is; the tooltip shown adds the key, and a screen reader
// hears it as the control's shortcut. A push button takes the key itself; for another widget,
// run is what the key does. With a scope, the key works while the scope is shown (a control on
// a tab that is not in front).
void giveShortcut(QWidget *control, const QKeySequence &key, std::function<void()> run = {},
                  QWidget *scope = nullptr);
QKeySequence shortcutOf(const QWidget *control);

// Accessibility updates about a widget whose window has never been on screen go nowhere: a
// screen reader cannot reach that window yet, and meets its controls, names and states as they
// are when it is shown. Building a window (labels, lists filled, controls disabled) then costs a
// running screen reader nothing. Every other update goes on as before. Installing twice is the
// same as once.
void dropUpdatesOfUnshownWindows();
bool reachableByScreenReader(const QObject *object);

} // namespace velor
