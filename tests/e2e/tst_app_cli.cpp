// velor-config's command line as a technician meets it: --help and --version on a machine
// without a display, French texts, and wrong arguments refused with a message. And what the
// start-up loads: Qt Network only with the demonstration, whose gateway needs it.
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <velor/Version.h>

// Each `_data` slot fills a table whose rows feed the test slot of the same name through QFETCH.
// Every test starts the built velor-config as a separate child process. The loader checks exist
// only when VELOR_NETWORK_MODULE is defined.
class TestAppCli : public QObject {
    Q_OBJECT
private slots:
    void answersWithoutADisplay_data();
    void answersWithoutADisplay();
    void wrongArgumentsAreRefused_data();
    void wrongArgumentsAreRefused();
    void stopSignalsEndAsQuitDoes_data();
    void stopSignalsEndAsQuitDoes();
#ifdef VELOR_NETWORK_MODULE
    void networkLoadedOnlyWhenUsed_data();
    void networkLoadedOnlyWhenUsed();
    void deviceLibrariesLoadedAfterTheFirstFrame_data();
    void deviceLibrariesLoadedAfterTheFirstFrame();
#endif
};

namespace {
// The defaults (-1, CrashExit, empty text) are what `run` returns when the child did not finish in
// time. A hang therefore fails the caller's status comparison instead of passing silently.
struct Run {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString out;
    QString err;
};

// Builds the child's environment from the system one plus `extra`, then removes all three display
// variables. Values for them given in `extra` are removed too. Only `withDisplay` can put a
// platform back, and then only the offscreen one, so a display on the test machine cannot make a
// headless row pass.
Run run(const QStringList &args, bool withDisplay, const QProcessEnvironment &extra = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(extra);
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    // Wrong arguments are read once the application object exists, which needs a platform.
    if (withDisplay)
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VELOR_CONFIG_EXE), args);
    Run r;
    // After 30 s the child is killed and reaped, and the default Run is returned without reading
    // its output.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitCode();
    r.status = p.exitStatus();
    // Both channels are read only after exit and decoded as UTF-8, which the accented French texts
    // need.
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
} // namespace

void TestAppCli::answersWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("says");
    // Each fragment only has to appear somewhere in standard output; order and layout are not
    // checked.
    const QStringList help{"Utilisation : velor-config [options]", "-h, --help", "Affiche cette aide et quitte.",
                           "--demo", "Relie un afficheur simulé", "--screenshot <fichier>", "--screenshot-delay <ms>",
                           "--exit-when-shown", "-v, --version"};
    QTest::newRow("--help") << QStringList{"--help"} << help;
    QTest::newRow("-h") << QStringList{"-h"} << help;
    // `-platform` is Qt's option and takes `xcb` as its value. The help must still win, and with
    // no display, since `answersWithoutADisplay` gives none.
    QTest::newRow("help after Qt's own option") << QStringList{"-platform", "xcb", "--help"} << help;
    // The version line is expected with its newline, so it cannot be a prefix of some longer word
    // in the output.
    const QStringList version{QStringLiteral("velor-config " VELOR_VERSION_STRING "\n")};
    QTest::newRow("--version") << QStringList{"--version"} << version;
    QTest::newRow("-v") << QStringList{"-v"} << version;
    // "-reverse" is Qt's, not -r -e -v ...: no version here, so the help answers.
    QTest::newRow("-reverse is not -v") << QStringList{"-reverse", "-h"} << help;
}

void TestAppCli::answersWithoutADisplay()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, says);
    // No display is given: a pass shows that help and version are answered before any platform
    // plugin is needed.
    const Run r = run(args, false);
    QCOMPARE(r.status, QProcess::NormalExit);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    for (const QString &s : says)
        QVERIFY2(r.out.contains(s), qPrintable(QStringLiteral("missing «%1» in:\n%2").arg(s, r.out)));
    // Standard error must be empty as well, so a Qt warning about a missing display fails the row.
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    // For the `-reverse` row, output that begins with the version line would mean `-reverse` was
    // split into short options, one of them `-v`.
    if (args.contains(QLatin1String("-reverse")))
        QVERIFY(!r.out.startsWith(QLatin1String("velor-config ")));
}

void TestAppCli::wrongArgumentsAreRefused_data()
{
    QTest::addColumn<QStringList>("args");
    // `message` is searched for in standard error, not matched whole.
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("withDisplay");
    QTest::newRow("unknown option") << QStringList{"--bavard"} << "velor-config : option inconnue : bavard" << true;
    // Refused before a display is needed, not an abort for want of one.
    QTest::newRow("unknown option, no display") << QStringList{"--bogus"} << "velor-config : option inconnue : bogus" << false;
    QTest::newRow("delay not a number") << QStringList{"--screenshot", "x.png", "--screenshot-delay", "vite"}
                                        << "--screenshot-delay attend un nombre de millisecondes, pas « vite »" << true;
    QTest::newRow("stray argument") << QStringList{"fichier.TRA"} << "argument inattendu : fichier.TRA" << true;
}

void TestAppCli::wrongArgumentsAreRefused()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QFETCH(bool, withDisplay);
    const Run r = run(args, withDisplay);
    QCOMPARE(r.status, QProcess::NormalExit);
    // Every refused argument gives exit code 2 after a normal exit.
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
}

#ifdef VELOR_NETWORK_MODULE
void TestAppCli::networkLoadedOnlyWhenUsed_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("network");
    // `--exit-when-started` makes the child run its whole start-up and then leave, so whatever
    // start-up loads is in the loader's trace.
    QTest::newRow("start-up") << QStringList{"--exit-when-started"} << false;
    // The demonstration's module brings its gateway and Qt Network; it shows the check sees it.
    QTest::newRow("--demo") << QStringList{"--demo", "--exit-when-started"} << true;
}

void TestAppCli::networkLoadedOnlyWhenUsed()
{
    QFETCH(QStringList, args);
    QFETCH(bool, network);
    // A private runtime directory keeps the child off the test user's own XDG_RUNTIME_DIR.
    QTemporaryDir runtimeDir;
    QVERIFY(runtimeDir.isValid());
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files")); // the loader names every library it loads
    extra.insert(QStringLiteral("VELOR_COM_PORTS"), QString()); // no real port is probed
    extra.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path());
    const Run r = run(args, true, extra);
    QCOMPARE(r.status, QProcess::NormalExit);
    // Only the last 2000 characters of standard error are shown on failure, because LD_DEBUG fills
    // it with the loader's trace.
    QVERIFY2(r.exitCode == 0, qPrintable(r.err.right(2000)));
    // The run must have reached the point its option names: the output carries that word followed
    // by a space.
    QVERIFY2(r.out.contains(QLatin1String("started ")), qPrintable(r.out));
    // With no `file=` line at all, the loader gave no trace, and an absent library would prove
    // nothing. The row is skipped rather than passed.
    if (!r.err.contains(QLatin1String("file=")))
        QSKIP("this system's loader does not report what it loads (LD_DEBUG)");
    // Matches a path such as `file=/usr/lib/libQt6Network.so.6`. `\d*` accepts any major version
    // number, or none.
    static const QRegularExpression loaded(QStringLiteral(R"(file=\S*libQt\d*Network\.so)"));
    // The result is compared for equality with the row's flag. The start-up row fails if Qt
    // Network shows up, and the `--demo` row fails if it does not.
    QVERIFY2(r.err.contains(loaded) == network, network ? "Qt Network not loaded" : "Qt Network loaded at start-up");
}

void TestAppCli::deviceLibrariesLoadedAfterTheFirstFrame_data()
{
    QTest::addColumn<QString>("mark");
    QTest::addColumn<bool>("loaded");
    // `mark` chooses the option, `--exit-when-shown` or `--exit-when-started`, and also the word
    // looked for in the output.
    QTest::newRow("first frame") << "shown" << false;
    // The detection and the first read run after the first frame: they load them, which shows
    // the check sees them.
    QTest::newRow("start-up complete") << "started" << true;
}

void TestAppCli::deviceLibrariesLoadedAfterTheFirstFrame()
{
    QFETCH(QString, mark);
    QFETCH(bool, loaded);
    QTemporaryDir runtimeDir;
    QVERIFY(runtimeDir.isValid());
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    extra.insert(QStringLiteral("VELOR_COM_PORTS"), QString());
    extra.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path());
    const Run r = run({QStringLiteral("--exit-when-") + mark}, true, extra);
    QCOMPARE(r.status, QProcess::NormalExit);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err.right(2000)));
    QVERIFY2(r.out.contains(mark + QLatin1Char(' ')), qPrintable(r.out));
    if (!r.err.contains(QLatin1String("file=")))
        QSKIP("this system's loader does not report what it loads (LD_DEBUG)");
    // The `.so` after the name lets versioned files such as `libusb-1.0.so.0` match. A failing row
    // names the library in its message.
    for (const char *library : {"libhidapi-hidraw", "libftdi1", "libusb-1.0"}) {
        const QRegularExpression file(QStringLiteral(R"(file=\S*%1\.so)").arg(QLatin1String(library)));
        QVERIFY2(r.err.contains(file) == loaded, library);
    }
}
#endif

// A terminated, hung-up or interrupted program ends as "Quitter" does: exit 0, settings written.
void TestAppCli::stopSignalsEndAsQuitDoes_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGINT") << int(SIGINT);
}

// No display variable is removed here: the offscreen platform is set on top of the system
// environment.
void TestAppCli::stopSignalsEndAsQuitDoes()
{
    QFETCH(int, signal);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VELOR_COM_PORTS"), QString());
    // XDG_CONFIG_HOME points into a fresh temporary directory. The settings file checked at the
    // end cannot exist beforehand, and the user's own settings stay untouched.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VELOR_CONFIG_EXE), QStringList());
    QVERIFY(p.waitForStarted(10000));
    // Up and running: its start-up message box is on screen by now.
    QTest::qWait(1500);
    // Still running here proves the child did not leave on its own, so the exit that follows comes
    // from the signal.
    QCOMPARE(p.state(), QProcess::Running);
    ::kill(pid_t(p.processId()), signal);
    // `::kill` goes straight to the process id, so the child receives the row's exact signal.
    QVERIFY2(p.waitForFinished(15000), "still running after the signal");
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    // The settings file must exist under XDG_CONFIG_HOME/velor-config after the signal, as it
    // would after an ordinary quit.
    QVERIFY(QFileInfo::exists(home.filePath(QStringLiteral("config/velor-config/velor-config.ini"))));
}

// The test process itself needs no GUI; only the children it starts do.
QTEST_GUILESS_MAIN(TestAppCli)
#include "tst_app_cli.moc"
