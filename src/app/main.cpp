#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/FontWarmUp.h"
#include "app/InstallLayout.h"
#include "app/Settings.h"
#include "sim/Demo.h"
#include "links/LinkList.h"
#include "app/ConnexionWindow.h"
#include "app/MainWindow.h"
#include "platform/DeviceModule.h"
#include "platform/NetworkModule.h"
#include "platform/RealServices.h"
#include "hid/HidChannel.h"
#include "platform/StopSignals.h"
#include "platform/QtTranslations.h"

#include <velor/Version.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>

#include <cstdio>
#include <cstdlib>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

using namespace velor;

namespace {

#ifdef Q_OS_WIN
// A windowed program has no console of its own: started from a prompt, it writes its answers
// (--version, --help, the start-up line) there. Output already given a place (a pipe, a file)
// keeps it.
void attachToParentConsole()
{
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out != nullptr && out != INVALID_HANDLE_VALUE)
        return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    std::freopen("CONOUT$", "w", stdout);
    std::freopen("CONOUT$", "w", stderr);
}
#endif
// Calls back once, at the window's first expose; a window that is never exposed (minimised,
// or a platform without expose events) gets the call after a short wait all the same.
// Reports once the first message box of start-up is exposed.
class StartupEndProbe : public QObject {
public:
    explicit StartupEndProbe(std::function<void()> onMessage) : m_onMessage(std::move(onMessage)) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && !m_done && qobject_cast<QWindow *>(watched)
            && qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            m_done = true;
            m_onMessage();
        }
        return false;
    }

private:
    std::function<void()> m_onMessage;
    bool m_done = false;
};

class ExposeProbe : public QObject {
public:
    ExposeProbe(QWindow *window, std::function<void()> onExposed)
        : m_onExposed(std::move(onExposed))
    {
        window->installEventFilter(this);
        QTimer::singleShot(1000, this, [this] { fire(); });
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed())
            fire();
        return false;
    }

private:
    void fire()
    {
        if (!m_onExposed)
            return;
        auto done = std::move(m_onExposed);
        m_onExposed = nullptr;
        done();
    }

    std::function<void()> m_onExposed;
};
} // namespace

int main(int argc, char *argv[])
{
    QElapsedTimer sinceStart;
    sinceStart.start();
#ifdef Q_OS_WIN
    attachToParentConsole();
#endif

    // --help and --version answer before a display is needed.
    CommandLine cli;
    QStringList rawArguments;
    for (int i = 0; i < argc; ++i)
        rawArguments << QString::fromLocal8Bit(argv[i]);
    if (const auto answer = cli.answerEarly(rawArguments)) {
        std::fputs(answer->text.toLocal8Bit().constData(), answer->exitCode == 0 ? stdout : stderr);
        return answer->exitCode;
    }

    FontWarmUp fonts;
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velor-config"));
    QApplication::setApplicationVersion(QStringLiteral(VELOR_VERSION_STRING));
    QGuiApplication::setDesktopFileName(QStringLiteral("velor-config"));
    QString cliError;
    if (!cli.parse(QCoreApplication::arguments(), &cliError)) {
        std::fprintf(stderr, "velor-config : %s\n", qPrintable(cliError));
        return 2;
    }
    installQtFrenchTranslations(qapp);

    // Demonstration: one simulated display behind the HID channel, a pseudo-terminal (COM port 1)
    // and a TCP gateway on 127.0.0.1.
    const QString programDir = QCoreApplication::applicationDirPath();
    std::unique_ptr<sim::Demo> rig;
    if (cli.demo()) {
        fonts.join(); // the simulator's window measures text
        QString error;
        rig = sim::loadDemo(InstallLayout::moduleFile(programDir, QString::fromLatin1(sim::Demo::FileName)), &error);
        if (!rig || !rig->start()) {
            std::fprintf(stderr, "velor-config: the simulated display could not start: %s\n",
                         qPrintable(rig ? rig->errorString() : error));
            return 1;
        }
        // The port table puts the simulator's line ahead of the real ports. Windows has no
        // pseudo-terminal: the display is on HID and TCP only, and the real ports stay as they are.
        const QString line = rig->ptyPath();
        if (!line.isEmpty()) {
            QByteArray ports = line.toLocal8Bit();
            const QByteArray existing = qgetenv("VELOR_COM_PORTS");
            if (!existing.isEmpty())
                ports += ':' + existing;
            qputenv("VELOR_COM_PORTS", ports);
        }
        std::printf("demo: simulated display on %s and TCP 127.0.0.1:%u\n",
                    qPrintable(line.isEmpty() ? QStringLiteral("HID") : line), unsigned(rig->tcpPort()));
        std::fflush(stdout);
    }

    // The port table is read now, after the demonstration has put its line first.
    // TCP sockets come from the network module, loaded when the first TCP link opens; the HID and
    // FTDI backends from the device module, loaded by the first discovery after the first frame.
    RealServices services(InstallLayout::moduleFile(programDir, QString::fromLatin1(NetworkModule::FileName)),
                          InstallLayout::moduleFile(programDir, QString::fromLatin1(DeviceModule::FileName)));
    Platform platform = services.platform(rig ? rig->hidService() : nullptr);
    platform.applicationDir = InstallLayout::helpDocumentsDir(programDir);
    // Picture and timing runs neither use nor change what the user chose.
    std::unique_ptr<Settings> settings;
    if (cli.screenshotFile().isEmpty() && !cli.exitWhenShown() && !cli.exitWhenStarted())
        settings = std::make_unique<Settings>();
    platform.settings = settings.get();
    platform.endProgram = [] { QCoreApplication::exit(0); };

    fonts.join(); // the main window measures text from its status bar on
    Application app(platform);
    services.dialogs.setParentWidget(app.PR());
    if (rig) {
        // The TCP link points at the simulator's gateway before the first detection.
        const QString gatewayPort = QString::number(rig->tcpPort());
        QObject::connect(&app, &Application::startupStep, &app, [&app, gatewayPort](const QString &step) {
            if (step != QLatin1String("CONNEXION"))
                return;
            LinkList &links = app.links();
            links.setIpDestina(QStringLiteral("127.0.0.1"));
            links.setIpPortDestina(gatewayPort);
        });
    }
    if (settings)
        app.PR()->restoreGeometry(settings->windowGeometry(QStringLiteral("PR")));
    app.PR()->show();
    if (rig) {
        QWidget *simWindow = rig->window();
        const QRect frame = app.PR()->frameGeometry();
        simWindow->move(frame.right() + 8, frame.top());
        simWindow->show();
    }

    if (!cli.screenshotFile().isEmpty()) {
        const QString file = cli.screenshotFile();
        QTimer::singleShot(cli.screenshotDelayMs(), [&app, &rig, file] {
            const bool ok = app.PR()->grab().save(file);
            std::printf("%s %s\n", ok ? "screenshot saved:" : "could not save screenshot:", qPrintable(file));
            if (rig && rig->window()) {
                QString simFile = file;
                simFile.replace(QStringLiteral(".png"), QStringLiteral("-simulator.png"));
                if (rig->window()->grab().save(simFile))
                    std::printf("simulator window picture: %s\n", qPrintable(simFile));
            }
            std::fflush(stdout);
            QCoreApplication::exit(ok ? 0 : 1);
        });
    }

    // Start-up runs as soon as the main window is on screen: the frame appears at once and
    // CONNEXION, the detection and the first read follow in it.
    const bool measureOnly = cli.exitWhenShown();
    auto *firstFrame = new ExposeProbe(app.PR()->windowHandle(), [&app, &sinceStart, measureOnly] {
        if (measureOnly) {
            std::printf("shown %lld\n", static_cast<long long>(sinceStart.elapsed()));
            std::fflush(stdout);
            QCoreApplication::exit(0);
            return;
        }
        QTimer::singleShot(0, &app, &Application::start);
    });
    firstFrame->setParent(&app);
    if (cli.exitWhenStarted()) {
        // Start-up is complete when the read has ended: its message on screen, or no message.
        // A measuring run ends right there: nothing after the mark is measured.
        auto report = [&sinceStart] {
            std::printf("started %lld\n", static_cast<long long>(sinceStart.elapsed()));
            std::fflush(stdout);
            std::_Exit(0);
        };
        auto *probe = new StartupEndProbe(report);
        probe->setParent(&app);
        qapp.installEventFilter(probe);
        QObject::connect(&app, &Application::startupStep, &app, [report, &sinceStart](const QString &step) {
            std::fprintf(stderr, "step %s %lld\n", qPrintable(step), static_cast<long long>(sinceStart.elapsed()));
            if (step == QLatin1String("But_LIRE_Click"))
                report();
        });
    }
    // A terminated or hung-up program ends as "Quitter" does: links closed (their lock files
    // removed), settings written. Every event loop ends, a message box's too.
    onStopSignals([] { QCoreApplication::exit(0); });
    // An exchange under way (up to 6 s of waiting) ends at the signal rather than after it.
    app.hid().setStopCheck(&stopSignalled);
    const int code = qapp.exec();
    app.rememberWindowPlaces();
    return code;
}
