// velor-screenshots <folder>: the pictures of the README, taken from the real windows attached
// to the simulated display, the way a technician goes through them: the configuration read at
// start-up, the link window with the display's serial line open, the console after some traffic.
// Run it under Xvfb (scripts/screenshots); it drives the windows by their controls' names.
#include "app/Application.h"
#include "app/ConnexionWindow.h"
#include "app/ConsoleWindow.h"
#include "app/InstallLayout.h"
#include "app/MainWindow.h"
#include "platform/DeviceModule.h"
#include "platform/NetworkModule.h"
#include "platform/RealServices.h"
#include "sim/DemoRig.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QTest>
#include <QTimer>

#include <cstdio>

using namespace velor;

namespace {

int failures = 0;

void note(const char *what, const QString &detail = {})
{
    std::printf("%s %s\n", what, qPrintable(detail));
    std::fflush(stdout);
}

template <typename T = QWidget>
T *control(QWidget *root, const QString &name)
{
    T *w = root->findChild<T *>(name);
    if (!w) {
        note("missing control:", name);
        ++failures;
    }
    return w;
}

void click(QWidget *root, const QString &name)
{
    if (QWidget *w = control(root, name)) {
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            button->click();
        else
            QTest::mouseClick(w, Qt::LeftButton);
    }
    QCoreApplication::processEvents();
}

void type(QWidget *root, const QString &name, const QString &text)
{
    if (auto *edit = control<QLineEdit>(root, name)) {
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
}

void settle(int ms)
{
    QTest::qWait(ms);
}

void shoot(QWidget *window, const QString &file)
{
    settle(300);
    if (window->grab().save(file)) {
        note("saved", file);
    } else {
        note("could not save", file);
        ++failures;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velor-config"));
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: velor-screenshots <folder>\n");
        return 2;
    }
    const QDir out(args[1]);

    sim::DemoRig rig;
    if (!rig.start()) {
        std::fprintf(stderr, "velor-screenshots: the simulated display could not start: %s\n",
                     qPrintable(rig.errorString()));
        return 1;
    }
    // Only the simulator's line in the port list: never the machine's own ports.
    qputenv("VELOR_COM_PORTS", rig.ptyPath().toLocal8Bit());

    const QString programDir = QCoreApplication::applicationDirPath();
    RealServices services(InstallLayout::moduleFile(programDir, QString::fromLatin1(NetworkModule::FileName)),
                          InstallLayout::moduleFile(programDir, QString::fromLatin1(DeviceModule::FileName)));
    Platform platform = services.platform(rig.hidService());
    platform.applicationDir = QCoreApplication::applicationDirPath();
    platform.endProgram = [] { QCoreApplication::exit(0); };

    Application app(platform);
    services.dialogs.setParentWidget(app.PR());
    // A message box would wait for a click nobody gives: note it and close it.
    QTimer boxWatch;
    QObject::connect(&boxWatch, &QTimer::timeout, [] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            note("closed a message box:", modal->windowTitle());
            modal->close();
        }
    });
    boxWatch.start(250);

    MainWindow *pr = app.PR();
    pr->resize(1180, 800);
    pr->show();
    QTimer::singleShot(0, [&] {
        app.start();
        settle(1500);
        QWidget *connexion = app.CONNEXION();
        shoot(pr, out.filePath(QStringLiteral("main-configuration.png")));

        // The link window: the Connexion tab, widened, with the display's serial line open.
        click(connexion, QStringLiteral("Label8"));
        click(connexion, QStringLiteral("But_EXTENSION"));
        click(connexion, QStringLiteral("T_COM(1)"));
        click(connexion, QStringLiteral("OUVRIR_PORT"));
        settle(500);
        if (QMdiSubWindow *sub = qobject_cast<QMdiSubWindow *>(connexion->parentWidget()))
            sub->move(0, 0);
        shoot(pr, out.filePath(QStringLiteral("link-window.png")));

        // The console: a text, a clear and a blinking text to the display at address 01.
        pr->action(QStringLiteral("MENU_TRAME"))->trigger();
        settle(300);
        QWidget *console = app.CONSOLE();
        // Fitted to the main window's height when it opened: moved across, never down.
        if (QMdiSubWindow *sub = qobject_cast<QMdiSubWindow *>(console->parentWidget()))
            sub->move(40, 0);
        type(console, QStringLiteral("ADR"), QStringLiteral("01"));
        type(console, QStringLiteral("EDITION"), QStringLiteral("Bonjour"));
        click(console, QStringLiteral("BUT_ENVOI_TD"));
        settle(400);
        click(console, QStringLiteral("but_envoi_fnct(0)"));
        settle(400);
        type(console, QStringLiteral("EDITION"), QStringLiteral("Quai 3"));
        click(console, QStringLiteral("BUT_ENVOI_TD"));
        // The counters are refreshed every second.
        settle(2500);
        shoot(pr, out.filePath(QStringLiteral("console-traffic.png")));
        QCoreApplication::exit(failures == 0 ? 0 : 1);
    });
    return qapp.exec();
}
