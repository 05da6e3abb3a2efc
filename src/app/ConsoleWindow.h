#pragma once

#include "config/ConfigState.h"
#include "platform/Platform.h"

#include <QWidget>

#include <functional>

class QSplitter;
class QTabWidget;

namespace velor {

class ConsoleController;
class ConsolePanel;
class HidChannel;

// CONSOLE: the test console. Built anew, from its defaults, each time it is opened. The window
// puts its parts together: the console's own controls on their fixed panel (ConsolePanel), and
// below them the repeat of the last frame (RepeatBar) and the tabs of the journal (JournalView),
// the bus scan (ScanTab) and what the program adds, which grow with the window.
// ConsoleController holds the state.
class ConsoleWindow : public QWidget {
    Q_OBJECT
public:
    // interfaceChoice reads CONNEXION's SEL_INTER.
    ConsoleWindow(const Platform &platform, HidChannel &hid, std::function<DisplayInterface()> interfaceChoice,
                  QWidget *parent = nullptr);
    // Reaches CONNEXION's HID channel and interface choice.
    ~ConsoleWindow() override;

    QSize sizeHint() const override { return size(); }
    // The console's own controls; the repeat and the log lie below.
    static constexpr int kPanelWidth = 790;
    static constexpr int kPanelHeight = 640;
    // The least height the repeat and the journal keep when the console is short.
    static constexpr int kLowerMinimum = 220;

    static QString caption() { return QStringLiteral("Console de test."); }

    ConsoleController &controller() const { return *m_controller; }
    // A page beside the journal and the bus scan (the capture's control, which the program owns).
    void addLowerTab(QWidget *page, const QString &title);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildLower();

    Platform m_platform;
    ConsoleController *m_controller = nullptr;
    ConsolePanel *m_panel = nullptr;
    QSplitter *m_split = nullptr;
    bool m_splitPlaced = false;
    QTabWidget *m_lowerTabs = nullptr;
};

} // namespace velor
