#include "app/Application.h"

#include "app/ConnexionWindow.h"
#include "app/ConsoleWindow.h"
#include "config/ConfigController.h"
#include "hid/HidChannel.h"
#include "links/TrafficMonitor.h"
#include "app/TrafficMonitorWindow.h"
#include "platform/Dialogs.h"
#include "platform/DocumentOpener.h"
#include "app/MainWindow.h"

#include <velor/Version.h>

#include <QAction>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

#include <hidapi/hidapi.h>
#include <libftdi1/ftdi.h>

namespace velor {

Application::Application(const Platform &platform, QObject *parent)
    : QObject(parent)
    , m_platform(platform)
{
    m_main = new MainWindow;
    m_traffic = new TrafficMonitor(this);

    connect(m_main, &MainWindow::closeRequested, this, &Application::endProgram);
    connect(m_main->action(QStringLiteral("MENU_QUITTER")), &QAction::triggered, this, &Application::quit);
    connect(m_main->action(QStringLiteral("MENU_TRAME")), &QAction::triggered, this, &Application::showConsole);
    // Opening the Configuration menu shows CONNEXION, whether or not an item is then chosen.
    connect(m_main->menu(QStringLiteral("MENU_CONFIGURER")), &QMenu::aboutToShow, this,
            &Application::showConnexion);
    connect(m_main->action(QStringLiteral("MENU_MONITEUR")), &QAction::triggered, this, &Application::showMonitor);
    connect(m_main->action(QStringLiteral("MENU_SPLASH")), &QAction::triggered, this, &Application::showAbout);

    const struct {
        const char *item;
        const char *file;
    } help[] = {
        {"MENU_AIDEVANTREL", "VELOR_TANDRIS_QUORAL.pdf"},
        {"MEN_FORDOC", "VELOR_TANDRIS_QUORAL.doc"},
        {"MENU_INTERPDF", "Raccor_Inter_Config_VELOR.pdf"},
        {"MENU_INTERDOC", "Raccor_Inter_Config_VELOR.doc"},
    };
    for (const auto &h : help) {
        const QString file = QString::fromLatin1(h.file);
        connect(m_main->action(QString::fromLatin1(h.item)), &QAction::triggered, this,
                [this, file] { openHelpDocument(file); });
    }
}

Application::~Application()
{
    delete m_main;
}

QString Application::versionCaption()
{
    return QStringLiteral("VELOR DAZIV ZIZEZA Version %1.%2.%3")
        .arg(VELOR_VERSION_MAJOR)
        .arg(VELOR_VERSION_MINOR)
        .arg(VELOR_VERSION_PATCH);
}

void Application::start()
{
    m_main->setWindowTitle(versionCaption());
    emit startupStep(QStringLiteral("caption"));

    ConnexionWindow *connexion = CONNEXION();
    emit startupStep(QStringLiteral("CONNEXION"));

    connexion->TOUTES_DETECTIONS_Click();
    emit startupStep(QStringLiteral("TOUTES_DETECTIONS_Click"));

    connexion->But_LIRE_Click();
    emit startupStep(QStringLiteral("But_LIRE_Click"));
}

ConnexionWindow *Application::CONNEXION()
{
    if (!m_connexion) {
        auto *w = new ConnexionWindow(m_platform);
        connect(w, &ConnexionWindow::statusPanelChanged, m_main, &MainWindow::setPanel1);
        connect(&w->config(), &ConfigController::statusMessage, m_main, &MainWindow::showStatusMessage);
        w->setTrafficMonitor([this](QString &text, const QString &source) { m_traffic->moni_RX(text, source); });
        // Closing CONNEXION only hides it: it lives as long as the program.
        QMdiSubWindow *sub = addChildWindow(w, false);
        m_connexion = w;
        sub->show();
    }
    return m_connexion;
}

ConsoleWindow *Application::CONSOLE()
{
    if (!m_console) {
        // The console sends through CONNEXION's HID channel and serial port, routed by its interface choice.
        auto *w = new ConsoleWindow(m_platform, *CONNEXION());
        // Closing the console discards it; it is built anew from its defaults next time.
        addChildWindow(w, true);
        m_console = w;
    }
    return m_console;
}

TrafficMonitorWindow *Application::monitorWindow()
{
    if (!m_monitorWindow) {
        auto *w = new TrafficMonitorWindow(*m_traffic, *m_platform.dialogs);
        // The history outlives the window: closing only hides it.
        QMdiSubWindow *sub = addChildWindow(w, false);
        // Along the bottom of the frame, under the working windows.
        const QRect area = m_main->mdiArea()->viewport()->rect();
        const int height = qBound(200, area.height() / 3, 360);
        sub->setGeometry(0, qMax(0, area.height() - height), qMax(480, area.width()), height);
        m_monitorWindow = w;
    }
    return m_monitorWindow;
}

void Application::showMonitor()
{
    bringForward(monitorWindow());
}

QMdiSubWindow *Application::addChildWindow(QWidget *w, bool deleteOnClose)
{
    auto *sub = new QMdiSubWindow;
    sub->setWidget(w);
    sub->setAttribute(Qt::WA_DeleteOnClose, deleteOnClose);
    sub->setWindowIcon(m_main->windowIcon());
    m_main->mdiArea()->addSubWindow(sub);
    sub->resize(sub->sizeHint());
    return sub;
}

QMdiSubWindow *Application::subWindowOf(QWidget *w) const
{
    for (QWidget *p = w; p; p = p->parentWidget())
        if (auto *sub = qobject_cast<QMdiSubWindow *>(p))
            return sub;
    return nullptr;
}

void Application::bringForward(QWidget *w)
{
    QMdiSubWindow *sub = subWindowOf(w);
    if (!sub)
        return;
    if (sub->isMinimized())
        sub->showNormal();
    // Closing a sub-window also hides the widget inside it.
    w->show();
    sub->show();
    sub->raise();
    m_main->mdiArea()->setActiveSubWindow(sub);
}

void Application::showConnexion()
{
    bringForward(CONNEXION());
}

void Application::showConsole()
{
    bringForward(CONSOLE());
}

void Application::openHelpDocument(const QString &fileName)
{
    const QString dir = m_platform.applicationDir;
    // Every step may fail; the next one still runs and nothing is reported.
    QDir::setCurrent(dir);
    const QString path = dir + QDir::separator() + fileName;
    if (m_platform.documents)
        m_platform.documents->open(QDir::toNativeSeparators(path));
}

void Application::showAbout()
{
    if (!m_platform.dialogs)
        return;
    ftdi_version_info ftdi = ftdi_get_library_version();
    const QString text = QStringLiteral("VELOR DAZIV ZIZEZA\n"
                                        "Configuration et test des afficheurs VELOR SÉRIE.\n\n"
                                        "Version %1\n\n"
                                        "Qt %2\nhidapi %3\nlibftdi %4")
                             .arg(QStringLiteral(VELOR_VERSION_STRING), QString::fromLatin1(qVersion()),
                                  QString::fromLatin1(hid_version_str()), QString::fromLatin1(ftdi.version_str));
    m_platform.dialogs->messageBox(text, QStringLiteral("À propos"), Dialogs::Icon::Information);
}

void Application::quit()
{
    if (m_connexion)
        m_connexion->Command1_Click();
    else
        endProgram();
}

void Application::endProgram()
{
    if (m_platform.endProgram)
        m_platform.endProgram();
}

} // namespace velor
