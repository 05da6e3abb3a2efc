#pragma once

#include "platform/Platform.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QMdiSubWindow;

namespace velor {

class ConfigController;
class ConnexionWindow;
class ConsoleWindow;
class HidChannel;
class LinkList;
class MainWindow;
class TrafficCapture;
class FileSender;
class LineControl;
class TrafficMonitor;
class TrafficMonitorWindow;

// The application object: owns the main window and its single-instance child windows,
// runs the start-up sequence and acts on the menu commands.
class Application : public QObject {
    Q_OBJECT
public:
    explicit Application(const Platform &platform, QObject *parent = nullptr);
    ~Application() override;

    static QString versionCaption();

    // Start-up: caption, CONNEXION, detection sweep, configuration read.
    void start();

    MainWindow *PR() const { return m_main; }
    // Created on first use, then the same instance.
    ConnexionWindow *CONNEXION();
    ConsoleWindow *CONSOLE();
    bool hasConsole() const { return !m_console.isNull(); }
    bool hasConnexion() const { return !m_connexion.isNull(); }

    void showConnexion();
    void showConsole();
    // The traffic monitor: every receive path hands its batches to it.
    TrafficMonitor &trafficMonitor() const { return *m_traffic; }
    // The capture of the open link's traffic to a file; it outlives the console that controls it.
    TrafficCapture &trafficCapture() const { return *m_capture; }
    LineControl &lineControl() const { return *m_lines; }
    // The send of a file over the open link; like the capture, it outlives the console.
    FileSender &fileSender() const { return *m_fileSender; }
    TrafficMonitorWindow *monitorWindow();
    void showMonitor();
    // Help: open the document beside the program, by its full path.
    void openHelpDocument(const QString &fileName);
    void showAbout();
    void quit();

    const Platform &platform() const { return m_platform; }
    // The places of the main window and of the child windows that exist, into the settings (a
    // child window's place is also kept each time it is closed).
    void rememberWindowPlaces();

    // The logic objects, built with CONNEXION and living as long as the program.
    HidChannel &hid();
    ConfigController &config();
    LinkList &links();

signals:
    // One per start-up step, in order: "caption", "CONNEXION", "TOUTES_DETECTIONS_Click",
    // "But_LIRE_Click".
    void startupStep(const QString &step);

private:
    void buildLogic();
    // The link the user opened last time: remembered when one opens, selected again at start-up.
    void rememberOpenLink();
    void restoreRememberedLink();
    // The window's remembered place is restored when there is one (true).
    QMdiSubWindow *addChildWindow(QWidget *w, bool deleteOnClose, bool *placed = nullptr);
    void rememberPlace(QMdiSubWindow *sub);
    QMdiSubWindow *subWindowOf(QWidget *w) const;
    void bringForward(QWidget *w);
    void endProgram();

    Platform m_platform;
    MainWindow *m_main = nullptr;
    QPointer<ConnexionWindow> m_connexion;
    QPointer<ConsoleWindow> m_console;
    TrafficMonitor *m_traffic = nullptr;
    TrafficCapture *m_capture = nullptr;
    LineControl *m_lines = nullptr;
    FileSender *m_fileSender = nullptr;
    HidChannel *m_hid = nullptr;
    ConfigController *m_config = nullptr;
    LinkList *m_links = nullptr;
    // The next console shown is fitted into the main window (it has no remembered place).
    bool m_fitConsole = false;
    std::shared_ptr<bool> m_portWarned = std::make_shared<bool>(false);
    QPointer<TrafficMonitorWindow> m_monitorWindow;
};

} // namespace velor
