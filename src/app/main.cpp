#include "Application.h"
#include "DesktopDocumentOpener.h"
#include "MainWindow.h"
#include "QtDialogs.h"

#include <velor/Version.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <functional>

#include <cstdio>

using namespace velor;

namespace {
class ExposeProbe : public QObject {
public:
    ExposeProbe(QWindow *window, std::function<void()> onExposed)
        : m_onExposed(std::move(onExposed))
    {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed() && m_onExposed) {
            auto done = std::move(m_onExposed);
            m_onExposed = nullptr;
            done();
        }
        return false;
    }

private:
    std::function<void()> m_onExposed;
};
} // namespace

int main(int argc, char *argv[])
{
    QElapsedTimer sinceStart;
    sinceStart.start();

    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velor-config"));
    QApplication::setApplicationVersion(QStringLiteral(VELOR_VERSION_STRING));

    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Configuration et test des afficheurs VELOR SÉRIE."));
    cli.addHelpOption();
    cli.addVersionOption();
    QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                  QStringLiteral("Save a picture of the main window to <file> once it is up, then quit."),
                                  QStringLiteral("file"));
    QCommandLineOption screenshotDelay(QStringLiteral("screenshot-delay"),
                                       QStringLiteral("Milliseconds to wait before the picture (default 1500)."),
                                       QStringLiteral("ms"), QStringLiteral("1500"));
    QCommandLineOption exitWhenShown(QStringLiteral("exit-when-shown"),
                                     QStringLiteral("Print the milliseconds until the main window is shown, then quit."));
    cli.addOptions({screenshot, screenshotDelay, exitWhenShown});
    cli.process(qapp);

    QtDialogs dialogs;
    DesktopDocumentOpener documents;

    Platform platform;
    platform.dialogs = &dialogs;
    platform.documents = &documents;
    platform.applicationDir = QCoreApplication::applicationDirPath();
    platform.endProgram = [] { QCoreApplication::exit(0); };

    Application app(platform);
    dialogs.setParentWidget(app.PR());
    app.PR()->show();

    if (cli.isSet(exitWhenShown)) {
        // The first frame of the main window on screen ends the measure.
        auto *probe = new ExposeProbe(app.PR()->windowHandle(), [&sinceStart] {
            std::printf("shown %lld\n", static_cast<long long>(sinceStart.elapsed()));
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
        probe->setParent(&app);
    }
    if (cli.isSet(screenshot)) {
        const QString file = cli.value(screenshot);
        QTimer::singleShot(cli.value(screenshotDelay).toInt(), [&app, file] {
            const bool ok = app.PR()->grab().save(file);
            std::printf("%s %s\n", ok ? "screenshot saved:" : "could not save screenshot:", qPrintable(file));
            std::fflush(stdout);
            QCoreApplication::exit(ok ? 0 : 1);
        });
    }

    // Start-up runs once the event loop is up, so its message boxes have a window to sit on.
    QTimer::singleShot(0, &app, &Application::start);
    return qapp.exec();
}
