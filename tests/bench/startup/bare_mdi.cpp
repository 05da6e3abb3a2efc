// The floor for start-up: a bare Qt 6 MDI main window, measured like velor-config
// (from process start to the first expose of the main window).
// With --with-text it also carries a menu and a status text. With --exit-when-started it shows,
// once its window is on screen, the same critical message box as velor-config's start-up without
// a display, and the mark is that box's first expose: the floor for start-up complete.
// Built a second time with VELOR_FLOOR_WITH_PANEL: before the box, the window also builds and
// shows velor-config's own configuration panel (what CONNEXION shows at start-up) in an MDI child
// and clears it as the first read does. That floor holds what the specified window itself costs;
// velor-config started against it is the cost of everything else.
#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>

#ifdef VELOR_FLOOR_WITH_PANEL
#include "app/ConfigPanel.h"
#include "app/ViewHelpers.h"
#include "config/ConfigController.h"
#include "platform/Twips.h"
#include "support/FakeDialogs.h"
#include "support/ScriptedHidExchange.h"

#include <QMdiSubWindow>
#endif

namespace {
class ExposeProbe : public QObject {
public:
    explicit ExposeProbe(QElapsedTimer &t) : m_t(t) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed() && !m_done) {
            m_done = true;
            std::printf("shown %lld\n", static_cast<long long>(m_t.elapsed()));
            std::fflush(stdout);
            QCoreApplication::exit(0);
        }
        return false;
    }

private:
    QElapsedTimer &m_t;
    bool m_done = false;
};
// The first expose of a window while a message box is the modal widget.
class MessageProbe : public QObject {
public:
    explicit MessageProbe(QElapsedTimer &t) : m_t(t) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && qobject_cast<QWindow *>(watched)
            && qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            std::printf("started %lld\n", static_cast<long long>(m_t.elapsed()));
            std::fflush(stdout);
            std::_Exit(0);
        }
        return false;
    }

private:
    QElapsedTimer &m_t;
};

// Shows the message box once the main window has been exposed.
class ThenMessage : public QObject {
public:
    explicit ThenMessage(QMainWindow &w) : m_w(w) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed() && !m_done) {
            m_done = true;
            QTimer::singleShot(0, this, [this] {
#ifdef VELOR_FLOOR_WITH_PANEL
                velor::test::ScriptedHidExchange hid;
                velor::test::FakeDialogs dialogs;
                velor::ConfigController controller(hid, dialogs);
                auto *panelWindow = new QWidget;
                panelWindow->setFont(velor::windowFont());
                panelWindow->resize(velor::twipsToPixels(velor::ConfigPanel::kNarrowWidthTwips),
                                    velor::twipsToPixels(velor::ConfigPanel::kWindowHeightTwips));
                velor::ConfigPanel panel(panelWindow, controller);
                // Its size, as CONNEXION's: a plain widget gives its sub-window no size hint, and a
                // sub-window of the default size would show none of the panel.
                panelWindow->setMinimumSize(panelWindow->size());
                QMdiSubWindow *sub = static_cast<QMdiArea *>(m_w.centralWidget())->addSubWindow(panelWindow);
                sub->resize(sub->sizeHint().expandedTo(sub->minimumSizeHint()));
                sub->show();
                controller.RAZ_CONF_Click();
#endif
                const QString text = QStringLiteral("Paramètres EEPROM non valide ! ");
                QMessageBox box(QMessageBox::Critical, text, text, QMessageBox::Ok, &m_w);
                box.exec();
            });
        }
        return false;
    }

private:
    QMainWindow &m_w;
    bool m_done = false;
};
} // namespace

int main(int argc, char *argv[])
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    QApplication app(argc, argv);
    QMainWindow w;
    w.setCentralWidget(new QMdiArea);
    // --with-text: one menu and a status text, so the font stack is loaded as in any real tool.
    if (app.arguments().contains(QStringLiteral("--with-text"))) {
        w.menuBar()->addMenu(QStringLiteral("&Fichier"))->addAction(QStringLiteral("&Quitter"));
        w.statusBar()->showMessage(QStringLiteral("Prêt."));
    }
    w.setWindowTitle(QStringLiteral("bare MDI"));
    w.resize(1100, 760);
    w.show();
    ExposeProbe probe(sinceStart);
    MessageProbe messageProbe(sinceStart);
    ThenMessage thenMessage(w);
    if (app.arguments().contains(QStringLiteral("--exit-when-started"))) {
        app.installEventFilter(&messageProbe);
        w.windowHandle()->installEventFilter(&thenMessage);
    } else {
        w.windowHandle()->installEventFilter(&probe);
    }
    return app.exec();
}
