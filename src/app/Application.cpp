#include "app/Application.h"

#include "app/Accessibility.h"

#include "app/ConfigPanel.h"
#include "app/ConnexionWindow.h"
#include "app/Settings.h"
#include "config/ConfigLists.h"
#include "config/ConfigController.h"
#include "links/LinkList.h"
#include "app/ConsoleWindow.h"
#include "console/ConsoleController.h"
#include "console/TrafficCapture.h"
#include "app/CapturePanel.h"
#include "app/FileSendPanel.h"
#include "app/LinesPanel.h"
#include "console/FileSender.h"
#include "links/LineControl.h"
#include "hid/HidChannel.h"
#include "links/TrafficMonitor.h"
#include "app/TrafficMonitorWindow.h"
#include "app/WatchPanel.h"
#include "platform/Dialogs.h"
#include "platform/DocumentOpener.h"
#include "app/MainWindow.h"

#include <velor/Version.h>

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

#include <utility>
#include <QEvent>
#include <QMenu>


namespace velor {

Application::Application(const Platform &platform, QObject *parent)
    : QObject(parent)
    , m_platform(platform)
{
    // Windows are built before they are shown: a screen reader hears of them when they are.
    dropUpdatesOfUnshownWindows();
    m_main = new MainWindow;
    // The caption start-up sets, from the first frame on: the window is never shown untitled.
    m_main->setWindowTitle(versionCaption());
    m_traffic = new TrafficMonitor(this);
    m_capture = new TrafficCapture(this);
    m_lines = new LineControl(this);
    m_fileSender = new FileSender(this);
    // The capture's times are the monitor's and the journal's.
    m_capture->setClock([traffic = m_traffic] { return traffic->wallAtStart() + traffic->now(); });
    // Told after the write that failed has returned: never a modal box inside a receive path.
    connect(
        m_capture, &TrafficCapture::failed, this,
        [this](const QString &message) {
            if (m_platform.dialogs)
                m_platform.dialogs->messageBox(message, QStringLiteral("Capture du trafic"), Dialogs::Icon::Warning);
        },
        Qt::QueuedConnection);

    connect(m_main, &MainWindow::closeRequested, this, &Application::endProgram);
    connect(m_main->action(QStringLiteral("MENU_QUITTER")), &QAction::triggered, this, &Application::quit);
    connect(m_main->action(QStringLiteral("MENU_TRAME")), &QAction::triggered, this, &Application::showConsole);
    // Opening the Configuration menu shows CONNEXION, whether or not an item is then chosen.
    connect(m_main->menu(QStringLiteral("MENU_CONFIGURER")), &QMenu::aboutToShow, this,
            &Application::showConnexion);
    // Where the console's "Commencez d'abord par ouvrir un port COM" sends the user: the link list.
    connect(m_main->action(QStringLiteral("MENU_INERFACE_PC")), &QAction::triggered, this, [this] {
        showConnexion();
        CONNEXION()->configPanel().Label8_Click();
    });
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
    // Choices that cannot be saved would be lost without a word at the next start.
    if (Settings *settings = m_platform.settings; settings && m_platform.dialogs) {
        settings->setSaveFailureHandler([dialogs = m_platform.dialogs](const QString &message) {
            dialogs->messageBox(message, QStringLiteral("Réglages"), Dialogs::Icon::Warning);
        });
    }
}

Application::~Application()
{
    if (m_platform.settings)
        m_platform.settings->setSaveFailureHandler(nullptr);
    delete m_main;
    // The capture writes its last line on the monitor's clock: it ends while the monitor lives.
    delete m_capture;
    m_capture = nullptr;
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
    m_main->useBuiltInIcon();
    emit startupStep(QStringLiteral("caption"));

    ConnexionWindow *connexion = CONNEXION();
    emit startupStep(QStringLiteral("CONNEXION"));

    connexion->TOUTES_DETECTIONS_Click();
    emit startupStep(QStringLiteral("TOUTES_DETECTIONS_Click"));

    connexion->But_LIRE_Click();
    emit startupStep(QStringLiteral("But_LIRE_Click"));
    restoreRememberedLink();
    QTimer::singleShot(0, m_main, &MainWindow::useThemeIcon);
}

void Application::buildLogic()
{
    if (m_hid)
        return;
    m_hid = new HidChannel(*m_platform.hid, m_platform.endProgram, this);
    m_config = new ConfigController(*m_hid, *m_platform.dialogs, this);
    LinkList::Services s;
    s.serial = m_platform.serial;
    s.newSerialPort = m_platform.newSerialPort;
    s.tcp = m_platform.tcp;
    s.newTcpSocket = m_platform.newTcpSocket;
    s.ftdi = m_platform.ftdi;
    s.dialogs = m_platform.dialogs;
    s.hid = m_hid;
    s.config = m_config;
    m_links = new LinkList(s, this);
    connect(m_links, &LinkList::openLinkChanged, m_capture,
            [this](Link *link) { m_capture->attach(link, m_links->openLinkName()); });
    connect(m_links, &LinkList::openLinkLost, m_capture, &TrafficCapture::noteLost);
    connect(m_links, &LinkList::openLinkChanged, m_lines, &LineControl::attach);
    connect(m_links, &LinkList::openLinkChanged, m_fileSender, &FileSender::attach);
    connect(m_links, &LinkList::openLinkLost, m_fileSender, &FileSender::noteLost);
    // The HID channel names the open link to the monitor, as every receive path does.
    m_hid->setCaptionSource([links = m_links] { return links->caption(); });
    m_hid->setTrafficMonitor([this](const QByteArray &reply, const QString &source) { m_traffic->receivedReply(reply, source); });
    m_links->setTrafficMonitor([this](const QByteArray &bytes, const QString &source) { m_traffic->received(bytes, source); });
    m_links->setSentMonitor([this](const QByteArray &bytes, const QString &source) { m_traffic->sent(bytes, source); });
    if (Settings *settings = m_platform.settings) {
        if (const auto address = settings->gatewayAddress())
            m_links->setIpDestina(*address);
        if (const auto port = settings->gatewayPort())
            m_links->setIpPortDestina(QString::number(*port));
        connect(m_links, &LinkList::openLinkChanged, this, [this](Link *link) {
            if (link)
                rememberOpenLink();
        });
        // Written at once, not at exit: a killed program still knows its link and its format.
        connect(m_links, &LinkList::lineFormatApplied, this, &Application::rememberOpenLink);
    }
}

void Application::rememberOpenLink()
{
    Settings *settings = m_platform.settings;
    const auto selection = m_links->selection();
    if (!settings || !selection)
        return;
    Settings::LinkChoice choice;
    choice.kind = selection->kind;
    choice.row = selection->row;
    if (choice.kind == Link::Kind::Com)
        choice.path = m_links->comPath(choice.row);
    settings->setLink(choice);
    if (choice.kind == Link::Kind::Tcp) {
        settings->setGatewayAddress(m_links->ipDestina());
        bool ok = false;
        const uint port = m_links->ipPortDestina().trimmed().toUInt(&ok);
        if (ok && port > 0 && port <= 65535)
            settings->setGatewayPort(quint16(port));
    }
    const auto format = m_config->lineFormat();
    if (format && (choice.kind == Link::Kind::Com || choice.kind == Link::Kind::Ftdi))
        settings->setLineFormat(*format);
    settings->sync();
}

void Application::restoreRememberedLink()
{
    Settings *settings = m_platform.settings;
    if (!settings || !m_links || m_links->openLink())
        return;
    if (const auto choice = settings->link()) {
        switch (choice->kind) {
        case Link::Kind::Com:
            // The port may have another number this time: its device path finds it.
            for (int i = 1; i <= LinkList::kComRows; ++i)
                if (!choice->path.isEmpty() && m_links->comPath(i) == choice->path && !m_links->comText(i).isEmpty())
                    m_links->POINTE_EN_VERT_COM(i);
            break;
        case Link::Kind::Ftdi:
            if (!m_links->numDevicesText(choice->row).isEmpty())
                m_links->POINTE_EN_VERT_USB(choice->row);
            break;
        case Link::Kind::Tcp: m_links->POINTE_EN_VERT_IP(); break;
        case Link::Kind::Hid: m_links->POINTE_EN_VERT_HID(); break;
        }
    }
    // Without a display to give its configuration, the line format is the one used last time.
    if (const auto format = settings->lineFormat(); format && !m_hid->HidDeviceFound())
        m_config->setLineFormat(*format);
}

HidChannel &Application::hid()
{
    buildLogic();
    return *m_hid;
}

ConfigController &Application::config()
{
    buildLogic();
    return *m_config;
}

LinkList &Application::links()
{
    buildLogic();
    return *m_links;
}

ConnexionWindow *Application::CONNEXION()
{
    if (!m_connexion) {
        buildLogic();
        auto *w = new ConnexionWindow(*m_hid, *m_config, *m_links, m_lines);
        connect(w, &ConnexionWindow::statusPanelChanged, m_main, &MainWindow::setPanel1);
        connect(m_config, &ConfigController::statusMessage, m_main, &MainWindow::showStatusMessage);
        connect(m_links, &LinkList::lineFormatApplied, m_main, &MainWindow::showStatusMessage);
        // Closing CONNEXION only hides it: it lives as long as the program.
        QMdiSubWindow *sub = addChildWindow(w, false);
        m_connexion = w;
        sub->show();
        // The presence watch runs from CONNEXION's load for as long as the program, and so does
        // the watch for serial ports and FTDI cables coming and going.
        m_hid->start();
        m_links->startDeviceWatch();
    }
    return m_connexion;
}

ConsoleWindow *Application::CONSOLE()
{
    if (!m_console) {
        // The console sends through the HID channel or the open link, routed by the interface choice.
        CONNEXION();
        auto *w = new ConsoleWindow(m_platform, *m_hid, [config = QPointer<ConfigController>(m_config)] {
            return config ? config->displayInterface() : DisplayInterface::None;
        });
        ConsoleController &console = w->controller();
        // The console sends to whatever link is open, now and as links open and close.
        console.attachLink(m_links->openLink());
        connect(m_links, &LinkList::openLinkChanged, &console, &ConsoleController::attachLink);
        connect(m_links, &LinkList::linkLost, &console, &ConsoleController::linkLost);
        console.setTrafficSink([this](const QByteArray &bytes, const QString &source) { m_traffic->received(bytes, source); });
        console.setSentSink([this](const QByteArray &bytes, const QString &source) { m_traffic->sent(bytes, source); });
        // The journal and the monitor on one clock: a frame and its row show the same time.
        console.log().setClock([traffic = QPointer<TrafficMonitor>(m_traffic)] { return traffic ? traffic->now() : 0; },
                               m_traffic->wallAtStart());
        // "Open a port first" is said once per run, not once per console window.
        console.setPortWarningMark(m_portWarned);
        w->addLowerTab(new CapturePanel(*m_capture, *m_platform.dialogs), QStringLiteral("Capture"));
        w->addLowerTab(new LinesPanel(*m_lines), QStringLiteral("Lignes"));
        w->addLowerTab(new FileSendPanel(*m_fileSender, *m_platform.dialogs), QStringLiteral("Envoi de fichier"));
        w->addLowerTab(new WatchPanel(console, m_traffic, m_platform.settings), QStringLiteral("Surveillance"));
        // Closing the console discards it; it is built anew from its defaults next time.
        bool placed = false;
        addChildWindow(w, true, &placed);
        m_fitConsole = !placed;
        m_console = w;
    }
    return m_console;
}

TrafficMonitorWindow *Application::monitorWindow()
{
    if (!m_monitorWindow) {
        auto *w = new TrafficMonitorWindow(*m_traffic, *m_platform.dialogs);
        // The history outlives the window: closing only hides it.
        bool placed = false;
        QMdiSubWindow *sub = addChildWindow(w, false, &placed);
        // Along the bottom of the frame, under the working windows, unless it has a place of its own.
        const QRect area = m_main->mdiArea()->viewport()->rect();
        const int height = qBound(200, area.height() / 3, 360);
        if (!placed)
            sub->setGeometry(0, qMax(0, area.height() - height), qMax(480, area.width()), height);
        m_monitorWindow = w;
    }
    return m_monitorWindow;
}

void Application::showMonitor()
{
    bringForward(monitorWindow());
}

namespace {
// Keeps a child window's place when it is closed (closing the console discards it).
class PlaceKeeper : public QObject {
public:
    PlaceKeeper(QMdiSubWindow *sub, std::function<void(QMdiSubWindow *)> keep)
        : QObject(sub), m_keep(std::move(keep))
    {
        sub->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close)
            m_keep(static_cast<QMdiSubWindow *>(watched));
        return false;
    }

private:
    std::function<void(QMdiSubWindow *)> m_keep;
};
} // namespace

QMdiSubWindow *Application::addChildWindow(QWidget *w, bool deleteOnClose, bool *placed)
{
    auto *sub = new QMdiSubWindow;
    sub->setWidget(w);
    sub->setAttribute(Qt::WA_DeleteOnClose, deleteOnClose);
    // A sub-window's title bar shows only an icon of its own (else the toolkit's logo).
    sub->setWindowIcon(m_main->windowIcon());
    m_main->mdiArea()->addSubWindow(sub);
    sub->resize(sub->sizeHint());
    bool restored = false;
    if (Settings *settings = m_platform.settings; settings && !w->objectName().isEmpty()) {
        const QByteArray geometry = settings->windowGeometry(w->objectName());
        restored = !geometry.isEmpty() && sub->restoreGeometry(geometry);
        new PlaceKeeper(sub, [this](QMdiSubWindow *s) { rememberPlace(s); });
    }
    if (placed)
        *placed = restored;
    return sub;
}

void Application::rememberPlace(QMdiSubWindow *sub)
{
    Settings *settings = m_platform.settings;
    if (!settings || !sub->widget() || sub->widget()->objectName().isEmpty())
        return;
    settings->setWindowGeometry(sub->widget()->objectName(), sub->saveGeometry());
    settings->sync();
}

void Application::rememberWindowPlaces()
{
    Settings *settings = m_platform.settings;
    if (!settings)
        return;
    settings->setWindowGeometry(QStringLiteral("PR"), m_main->saveGeometry());
    for (QMdiSubWindow *sub : m_main->mdiArea()->subWindowList())
        if (sub->isVisible())
            rememberPlace(sub);
    settings->sync();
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
    if (!std::exchange(m_fitConsole, false))
        return;
    // A console without a remembered place fits the main window once the area has placed it: on
    // a small screen the journal shares the height with the console's controls rather than
    // falling off the bottom or the right.
    auto *sub = qobject_cast<QMdiSubWindow *>(m_console->parentWidget());
    const QRect room = m_main->mdiArea()->viewport()->rect();
    if (!sub || room.isEmpty())
        return;
    QRect place = sub->geometry();
    place.setHeight(qMin(place.height(), room.height()));
    place.moveRight(qMin(place.right(), room.right()));
    place.moveBottom(qMin(place.bottom(), room.bottom()));
    place.moveTopLeft(QPoint(qMax(0, place.left()), qMax(0, place.top())));
    sub->setGeometry(place);
}

void Application::openHelpDocument(const QString &fileName)
{
    const QString dir = m_platform.applicationDir;
    // By its full path: the current directory stays the user's (a save dialog that starts there
    // must not start in the program's folder, which the user may not write).
    const QString path = QDir::toNativeSeparators(dir + QDir::separator() + fileName);
    if (!m_platform.documents)
        return;
    // A menu item that does nothing leaves the user guessing: say what is missing, and where.
    QString problem;
    if (!QFileInfo(path).isFile())
        problem = QStringLiteral("Le document d'aide est introuvable :\n%1").arg(path);
    else if (!m_platform.documents->open(path))
#ifdef Q_OS_WIN
        problem = QStringLiteral("Aucun programme n'a pu ouvrir le document d'aide :\n%1\n\n"
                                 "Installez un lecteur de documents PDF ou un traitement de texte.")
                      .arg(path);
#else
        problem = QStringLiteral("Aucun programme n'a pu ouvrir le document d'aide :\n%1\n\n"
                                 "Installez un lecteur de documents PDF ou un traitement de texte, et xdg-utils.")
                      .arg(path);
#endif
    if (!problem.isEmpty() && m_platform.dialogs)
        m_platform.dialogs->messageBox(problem, QStringLiteral("Aide"), Dialogs::Icon::Information);
}

void Application::showAbout()
{
    if (!m_platform.dialogs)
        return;
    const QString text = QStringLiteral("VELOR DAZIV ZIZEZA\n"
                                        "Configuration et test des afficheurs VELOR SÉRIE.\n\n"
                                        "Version %1\n\n"
                                        "Qt %2\n%3")
                             .arg(QStringLiteral(VELOR_VERSION_STRING), QString::fromLatin1(qVersion()),
                                  m_platform.deviceLibraries ? m_platform.deviceLibraries() : QString());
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
