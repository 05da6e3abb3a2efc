// `cmake --install` into a temporary prefix, then the installed tree checked as a desktop would
// use it: the programs, the desktop entry (desktop-file-validate), the icons, the udev rules
// (parsed, scoped, no world-writable mode), the help documents where the program looks for them,
// the program's modules where it looks for them, loaded and talking TCP on loopback.
#include "app/InstallLayout.h"
#ifdef VELOR_NETWORK_MODULE
#include "links/TcpLink.h"
#include "platform/DeviceModule.h"
#include "platform/NetworkModule.h"
#include "sim/Demo.h"
#include "support/SpyBytes.h"

#include <QSignalSpy>
#endif

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <velor/Version.h>

using namespace velor;

namespace {
// `finished` is true only when the child ended within the time limit and normally. `text` holds
// standard output and error interleaved in one stream.
struct Output {
    bool finished = false;
    int exitCode = -1;
    QString text; // standard output and error
};

// An empty `env` leaves QProcess's default, so the child inherits this process's environment. The
// 120 s limit also covers the `cmake --install` run from `initTestCase`.
Output runProgram(const QString &program, const QStringList &args, const QProcessEnvironment &env = {})
{
    QProcess p;
    if (!env.isEmpty())
        p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    Output o;
    // A crash counts as not finished. The exit code is still read afterwards, but after a kill it
    // carries no meaning; callers check `finished` first.
    o.finished = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit;
    if (!o.finished) {
        p.kill();
        p.waitForFinished();
    }
    o.exitCode = p.exitCode();
    o.text = QString::fromUtf8(p.readAll());
    return o;
}

// A missing or unreadable file yields an empty string. Empty text parses to no rules and no error,
// so `udevRules` then fails on the rule count.
QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// One udev rule: its key/operator/value triples.
struct UdevToken {
    // Holds the key with its attribute part, such as `ATTRS{idVendor}`.
    QString key;
    QString op;
    // The text between the quotes, with escapes left as written.
    QString value;
};

// udev's rule syntax: comma-separated KEY op "value", matches with == or !=, assignments with
// = += -= :=. Returns the rules, or an error naming the line.
QList<QList<UdevToken>> parseUdevRules(const QString &text, QString *error)
{
    // Each match takes one `KEY{attr} op "value"` plus the comma or line end after it. For
    // `SUBSYSTEM=="usb", TAG+="uaccess"` the first match gives SUBSYSTEM, no attribute, `==`,
    // `usb`, and the rest becomes `TAG+="uaccess"`. An unquoted value, or no comma before the next
    // key, gives no match.
    static const QRegularExpression token(
        QStringLiteral(R"re(^\s*([A-Z_]+)(\{[^{}"]+\})?\s*(==|!=|\+=|-=|:=|=)\s*"((?:[^"\\]|\\.)*)"\s*(,|$))re"));
    // Only keys in these three lists are known; any other key, a misspelling such as SUBYSTEM
    // included, is refused.
    const QStringList matchOnly = {"ACTION", "DEVPATH", "KERNEL", "KERNELS", "SUBSYSTEM", "SUBSYSTEMS", "DRIVER",
                                   "DRIVERS", "ATTRS", "TAGS", "TEST", "PROGRAM", "RESULT", "CONST", "SYSCTL"};
    const QStringList assignOnly = {"OWNER", "GROUP", "MODE", "SECLABEL", "RUN", "LABEL", "GOTO", "IMPORT", "OPTIONS"};
    const QStringList either = {"ATTR", "ENV", "TAG", "NAME", "SYMLINK"};
    // Only these keys may carry `{…}`. ATTR, ATTRS and ENV must carry one.
    const QStringList withAttribute = {"ATTR", "ATTRS", "ENV", "SYSCTL", "SECLABEL", "IMPORT", "TEST", "CONST", "RUN"};

    QList<QList<UdevToken>> rules;
    // Backslash-newline pairs are removed before the split, so a continued rule becomes one line.
    // Error line numbers count the joined lines: after a continuation they are lower than the
    // file's own numbers.
    const QStringList lines = QString(text).replace(QStringLiteral("\\\n"), QString()).split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        QString rest = lines[n].trimmed();
        if (rest.isEmpty() || rest.startsWith(QLatin1Char('#')))
            continue;
        QList<UdevToken> rule;
        bool matches = false, assigns = false;
        while (!rest.isEmpty()) {
            const QRegularExpressionMatch m = token.match(rest);
            // `error` must point to a string, and it is written only on failure. Callers start
            // with an empty one and check it rather than the returned list, which is also empty
            // for text with no rules.
            if (!m.hasMatch()) {
                *error = QStringLiteral("line %1: cannot read «%2»").arg(n + 1).arg(rest);
                return {};
            }
            const QString key = m.captured(1);
            const QString op = m.captured(3);
            const bool isMatch = op == QLatin1String("==") || op == QLatin1String("!=");
            const bool known = matchOnly.contains(key) || assignOnly.contains(key) || either.contains(key);
            // Refuses an unknown key, a match on an assignment-only key (`MODE==`), an assignment
            // to a match-only key (`SUBSYSTEMS=`), an attribute where none is taken, and ATTR,
            // ATTRS or ENV without one. Keys in `either` accept both kinds of operator.
            if (!known || (isMatch && assignOnly.contains(key)) || (!isMatch && matchOnly.contains(key))
                || (!m.captured(2).isEmpty() && !withAttribute.contains(key))
                || (m.captured(2).isEmpty() && (key == "ATTR" || key == "ATTRS" || key == "ENV"))) {
                *error = QStringLiteral("line %1: %2%3%4 is not a udev key and operator")
                             .arg(n + 1).arg(key, m.captured(2), op);
                return {};
            }
            (isMatch ? matches : assigns) = true;
            rule.append({key + m.captured(2), op, m.captured(4)});
            // `capturedLength` includes the comma, so the next token starts with the next key.
            rest = rest.mid(m.capturedLength()).trimmed();
        }
        // Each rule needs at least one match and at least one assignment; a line with only
        // `SUBSYSTEM=="usb"` is refused here.
        if (!matches || !assigns) {
            *error = QStringLiteral("line %1: a rule needs a match and an assignment").arg(n + 1);
            return {};
        }
        rules.append(rule);
    }
    return rules;
}

// The key, operator and value must all be equal exactly; the key includes its braces, as stored by
// `parseUdevRules`.
bool has(const QList<UdevToken> &rule, const QString &key, const QString &op, const QString &value)
{
    for (const UdevToken &t : rule)
        if (t.key == key && t.op == op && t.value == value)
            return true;
    return false;
}
} // namespace

// All tests share one temporary prefix, filled once by `initTestCase` and removed when the test
// object is destroyed.
class TestAppInstall : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void filesInTheirPlaces_data();
    void filesInTheirPlaces();
    void iconSizes();
    void desktopEntryValidates();
    void udevRules();
    void udevSyntaxCheckCatchesFaults_data();
    void udevSyntaxCheckCatchesFaults();
    void installedProgramRunsAndFindsItsHelp();
#ifdef VELOR_NETWORK_MODULE
    void installedModulesLoadAndTalk();
    void installedProgramStartsItsDemonstration();
#endif

private:
    QString prefixed(const QString &relative) const { return m_prefix.filePath(relative); }
    QTemporaryDir m_prefix;
};

// A failed install fails `initTestCase`, and QtTest then runs none of the other tests against a
// half-filled prefix.
void TestAppInstall::initTestCase()
{
    QVERIFY(m_prefix.isValid());
    const Output o = runProgram(QStringLiteral(CMAKE_COMMAND),
                                {QStringLiteral("--install"), QStringLiteral(PROJECT_BINARY_DIR),
                                 QStringLiteral("--prefix"), m_prefix.path()});
    // `cmake --install` runs on the build tree with the temporary prefix, so nothing is installed
    // into the system.
    QVERIFY2(o.finished && o.exitCode == 0, qPrintable(o.text));
}

void TestAppInstall::filesInTheirPlaces_data()
{
    QTest::addColumn<QString>("path");
    // Compared exactly: programs must be executable, and data files must not be.
    QTest::addColumn<bool>("executable");
    QTest::newRow("program") << "bin/velor-config" << true;
    QTest::newRow("simulator") << "bin/velor-sim" << true;
    QTest::newRow("command line") << "bin/velor-cli" << true;
    QTest::newRow("desktop entry") << "share/applications/velor-config.desktop" << false;
    QTest::newRow("scalable icon") << "share/icons/hicolor/scalable/apps/velor-config.svg" << false;
    QTest::newRow("udev rules") << "lib/udev/rules.d/70-velor-config.rules" << false;
    for (const char *page : {"velor-config", "velor-cli", "velor-sim"})
        QTest::newRow(page) << QStringLiteral("share/man/man1/%1.1.gz").arg(QLatin1String(page)) << false;
    QTest::newRow("copyright") << "share/doc/velor-config/copyright" << false;
    QTest::newRow("changelog") << "share/doc/velor-config/changelog.gz" << false;
    QTest::newRow("metainfo") << "share/metainfo/invalid.velor_config.VelorConfig.metainfo.xml" << false;
#ifdef VELOR_NETWORK_MODULE
    // Module file names come from each module class's `FileName` constant, so the installed name
    // and the loading code's name are one value.
    QTest::newRow("network module") << QStringLiteral(VELOR_MODULES_DIR "/") + QLatin1String(NetworkModule::FileName)
                                    << false;
    QTest::newRow("demonstration module") << QStringLiteral(VELOR_MODULES_DIR "/") + QLatin1String(sim::Demo::FileName)
                                          << false;
    QTest::newRow("device module") << QStringLiteral(VELOR_MODULES_DIR "/") + QLatin1String(DeviceModule::FileName)
                                   << false;
#endif
    // The help documents go where `InstallLayout::helpDocumentsDir` points from `bin`, which
    // `installedProgramRunsAndFindsItsHelp` checks.
    for (const char *doc : {"VELOR_TANDRIS_QUORAL.pdf", "VELOR_TANDRIS_QUORAL.doc", "Raccor_Inter_Config_VELOR.pdf",
                            "Raccor_Inter_Config_VELOR.doc"})
        QTest::newRow(doc) << QStringLiteral("share/velor-config/") + QLatin1String(doc) << false;
}

void TestAppInstall::filesInTheirPlaces()
{
    QFETCH(QString, path);
    QFETCH(bool, executable);
    const QFileInfo info(prefixed(path));
    QVERIFY2(info.isFile(), qPrintable(info.filePath()));
    // An empty file is refused even when it sits in the right place.
    QVERIFY(info.size() > 0);
    QCOMPARE(info.isExecutable(), executable);
}

void TestAppInstall::iconSizes()
{
    // One PNG for each listed size. Each must load and have exactly that size.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString path = prefixed(QStringLiteral("share/icons/hicolor/%1x%1/apps/velor-config.png").arg(size));
        const QImage image(path);
        QVERIFY2(!image.isNull(), qPrintable(path));
        QCOMPARE(image.size(), QSize(size, size));
        // Drawn, not blank: the corners are clear and the middle is not.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QVERIFY(qAlpha(image.pixel(size / 2, size / 2)) > 200);
    }
}

void TestAppInstall::desktopEntryValidates()
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // A missing validator fails the test rather than skipping it.
    QVERIFY2(!validator.isEmpty(), "desktop-file-validate is missing: run scripts/setup");
    const QString entry = prefixed(QStringLiteral("share/applications/velor-config.desktop"));
    const Output o = runProgram(validator, {entry});
    QVERIFY2(o.finished && o.exitCode == 0, qPrintable(o.text));
    QVERIFY2(o.text.trimmed().isEmpty(), qPrintable(o.text)); // no warning either

    // What it starts and shows is what was installed.
    const QString text = readText(entry);
    // The newlines on both sides require whole lines. An entry whose Exec line is the file's last
    // line, with no newline after it, fails this check.
    QVERIFY(text.contains(QLatin1String("\nExec=velor-config\n")));
    QVERIFY(text.contains(QLatin1String("\nIcon=velor-config\n")));
}

void TestAppInstall::udevRules()
{
    const QString name = QStringLiteral("70-velor-config.rules");
    // uaccess is acted on by 73-seat-late.rules: the tag must be set before it.
    QVERIFY(name < QLatin1String("73-seat-late.rules"));
    const QString text = readText(prefixed(QStringLiteral("lib/udev/rules.d/") + name));
    QString error;
    const QList<QList<UdevToken>> rules = parseUdevRules(text, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Exactly two rules; comments and blank lines do not count.
    QCOMPARE(rules.size(), 2);
    for (const QList<UdevToken> &rule : rules) {
        QVERIFY(has(rule, "TAG", "+=", "uaccess"));
        for (const UdevToken &t : rule) {
            // Every rule must add the uaccess tag, and none may set MODE or GROUP.
            QVERIFY2(t.key != QLatin1String("MODE"), "access goes through uaccess, never a mode");
            QVERIFY(t.key != QLatin1String("GROUP"));
        }
    }
    // Checked on the raw text too, comments included. Matches `MODE="666"`, `MODE:="0666"` and
    // spaced forms of these.
    QVERIFY(!text.contains(QRegularExpression(QStringLiteral("MODE\\s*:?=\\s*\"0?666\""))));
    // Scoped: the display's hidraw nodes, FTDI cables as USB devices.
    QVERIFY(has(rules[0], "SUBSYSTEM", "==", "hidraw"));
    QVERIFY(has(rules[0], "ATTRS{idVendor}", "==", "1234"));
    QVERIFY(has(rules[0], "ATTRS{idProduct}", "==", "0001"));
    QVERIFY(has(rules[1], "SUBSYSTEM", "==", "usb"));
    QVERIFY(has(rules[1], "ENV{DEVTYPE}", "==", "usb_device"));
    QVERIFY(has(rules[1], "ATTR{idVendor}", "==", "0403"));

    // udev's own check where this udev has one (systemd 253 and later).
    const QString udevadm = QStandardPaths::findExecutable(QStringLiteral("udevadm"));
    // `udevadm verify --help` exiting 0 shows that this udevadm has the subcommand; otherwise the
    // step is skipped without a message.
    if (!udevadm.isEmpty() && runProgram(udevadm, {QStringLiteral("verify"), QStringLiteral("--help")}).exitCode == 0) {
        const Output o = runProgram(udevadm, {QStringLiteral("verify"),
                                              prefixed(QStringLiteral("lib/udev/rules.d/") + name)});
        QVERIFY2(o.exitCode == 0, qPrintable(o.text));
    }
}

void TestAppInstall::udevSyntaxCheckCatchesFaults_data()
{
    QTest::addColumn<QString>("rules");
    QTest::addColumn<bool>("valid");
    // The source tree's own rules file must pass, so a change to the parser that refused it would
    // show here as well as in `udevRules`.
    QTest::newRow("ours") << readText(QStringLiteral(PROJECT_SOURCE_DIR "/dist/linux/70-velor-config.rules")) << true;
    QTest::newRow("continued line") << "SUBSYSTEM==\"usb\", \\\n  TAG+=\"uaccess\"\n" << true;
    QTest::newRow("unquoted value") << "SUBSYSTEM==usb, TAG+=\"uaccess\"\n" << false;
    QTest::newRow("assignment to a match key") << "SUBSYSTEMS=\"usb\", TAG+=\"uaccess\"\n" << false;
    QTest::newRow("match on an assignment key") << "SUBSYSTEM==\"usb\", MODE==\"0660\"\n" << false;
    QTest::newRow("misspelt key") << "SUBSYTEM==\"usb\", TAG+=\"uaccess\"\n" << false;
    QTest::newRow("ATTRS without attribute") << "ATTRS==\"1234\", TAG+=\"uaccess\"\n" << false;
    // The value must be followed by a comma or the line end, so two tokens separated only by a
    // space are refused.
    QTest::newRow("missing comma") << "SUBSYSTEM==\"usb\" TAG+=\"uaccess\"\n" << false;
    QTest::newRow("match only") << "SUBSYSTEM==\"usb\"\n" << false;
}

void TestAppInstall::udevSyntaxCheckCatchesFaults()
{
    QFETCH(QString, rules);
    QFETCH(bool, valid);
    QString error;
    // The returned rules are ignored; only whether an error was written decides the row.
    parseUdevRules(rules, &error);
    QVERIFY2(error.isEmpty() == valid, qPrintable(error));
}

void TestAppInstall::installedProgramRunsAndFindsItsHelp()
{
    // All three programs' `--version` must answer with no display variable set.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    const Output o = runProgram(prefixed(QStringLiteral("bin/velor-config")), {QStringLiteral("--version")}, env);
    QVERIFY2(o.finished && o.exitCode == 0, qPrintable(o.text));
    // Channels are merged, so this exact comparison also refuses any warning on standard error.
    QCOMPARE(o.text, QStringLiteral("velor-config " VELOR_VERSION_STRING "\n"));
    // The command line needs no display at all.
    const Output cli = runProgram(prefixed(QStringLiteral("bin/velor-cli")), {QStringLiteral("--version")}, env);
    QVERIFY2(cli.finished && cli.exitCode == 0, qPrintable(cli.text));
    QCOMPARE(cli.text, QStringLiteral("velor-cli " VELOR_VERSION_STRING "\n"));
    const Output sim = runProgram(prefixed(QStringLiteral("bin/velor-sim")), {QStringLiteral("--version")}, env);
    QVERIFY2(sim.finished && sim.exitCode == 0, qPrintable(sim.text));
    QCOMPARE(sim.text, QStringLiteral("velor-sim " VELOR_VERSION_STRING "\n"));

    // The help menu's folder, seen from the installed program's folder, and from the build tree.
    QCOMPARE(QDir(InstallLayout::helpDocumentsDir(prefixed(QStringLiteral("bin")))).canonicalPath(),
             QDir(prefixed(QStringLiteral("share/velor-config"))).canonicalPath());
    // From the build directory, `helpDocumentsDir` returns that same directory. The PDF must be
    // present there too, so the help menu works without installing.
    const QString buildDir = QFileInfo(QStringLiteral(VELOR_CONFIG_EXE)).path();
    QCOMPARE(InstallLayout::helpDocumentsDir(buildDir), buildDir);
    QVERIFY(QFileInfo::exists(buildDir + QStringLiteral("/VELOR_TANDRIS_QUORAL.pdf")));

    // The manual pages say what the programs take, the program's own pages made from its help.
    const QList<QPair<QString, QStringList>> pages{
        {QStringLiteral("velor-config"), {QStringLiteral("\\-\\-exit\\-when\\-started"), QStringLiteral("XDG_CONFIG_HOME")}},
        {QStringLiteral("velor-cli"), {QStringLiteral("\\-\\-json"), QStringLiteral("\\-\\-link"), QStringLiteral("scan")}},
        {QStringLiteral("velor-sim"), {QStringLiteral("\\-\\-address"), QStringLiteral("\\-\\-reply\\-delay")}},
    };
    for (const auto &[name, says] : pages) {
        const Output man = runProgram(QStringLiteral("gzip"),
                                      {QStringLiteral("-dc"), prefixed(QStringLiteral("share/man/man1/%1.1.gz").arg(name))}, env);
        QVERIFY2(man.finished && man.exitCode == 0, qPrintable(name));
        // Each of the three pages, not only velor-config's own, must contain "velor-config"
        // followed by the version.
        QVERIFY2(man.text.contains(QStringLiteral("velor-config " VELOR_VERSION_STRING)), qPrintable(name));
        for (const QString &option : says)
            QVERIFY2(man.text.contains(option), qPrintable(name + QStringLiteral(": ") + option));
    }
}

#ifdef VELOR_NETWORK_MODULE
void TestAppInstall::installedModulesLoadAndTalk()
{
    // Where the installed program looks for its modules, from its own folder.
    const QString bin = prefixed(QStringLiteral("bin"));
    // The paths are resolved from the installed `bin` folder, as the installed program would
    // resolve them.
    const QString netFile = InstallLayout::moduleFile(bin, QString::fromLatin1(NetworkModule::FileName));
    const QString demoFile = InstallLayout::moduleFile(bin, QString::fromLatin1(sim::Demo::FileName));
    const QString devicesFile = InstallLayout::moduleFile(bin, QString::fromLatin1(DeviceModule::FileName));
    for (const QString &file : {netFile, demoFile, devicesFile}) {
        QVERIFY2(QFileInfo(file).isFile(), qPrintable(file));
        // Each resolved path must lie inside the prefix, so a module found in the build tree or on
        // the system does not pass.
        QVERIFY2(QFileInfo(file).canonicalFilePath().startsWith(QDir(m_prefix.path()).canonicalPath()), qPrintable(file));
    }

    // The installed demonstration's gateway on 127.0.0.1, reached by a socket of the installed
    // network module: a clear frame to display 01 comes back as its reply.
    QString error;
    // On failure `loadDemo` returns null and fills `error`, which the message shows.
    std::unique_ptr<sim::Demo> demo = sim::loadDemo(demoFile, &error);
    QVERIFY2(demo, qPrintable(error));
    QVERIFY2(demo->start(), qPrintable(demo->errorString()));
    NetworkModule network(netFile);
    // The port is the one the started demonstration reports, so no fixed port is needed.
    TcpLink link(network.newTcpSocket(), QStringLiteral("127.0.0.1"), QString::number(demo->tcpPort()));
    QVERIFY(network.isLoaded());
    // The spy is attached before `open`, so no `received` signal is missed.
    QSignalSpy received(&link, &Link::received);
    const Link::Result opened = link.open(LineFormat());
    QVERIFY2(opened.ok, qPrintable(opened.reason));
    const QByteArray clear("01\x02\x07\x03");
    QVERIFY(link.send(clear));
    // Polls for up to 5 s, joining every received chunk, until the bytes equal the frame sent.
    QTRY_COMPARE_WITH_TIMEOUT(test::joinedBytes(received), clear, 5000);
    link.close();

    // The installed device module names its libraries.
    const QString versions = DeviceModule(devicesFile).libraryVersions();
    QVERIFY2(versions.startsWith(QLatin1String("hidapi ")), qPrintable(versions));
}

void TestAppInstall::installedProgramStartsItsDemonstration()
{
    // The installed program finds its demonstration module and starts to the end of its start-up.
    QTemporaryDir runtimeDir;
    QVERIFY(runtimeDir.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Offscreen platform, no COM port probed, and a private runtime directory, as in the
    // command-line tests.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VELOR_COM_PORTS"), QString());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path());
    const Output o = runProgram(prefixed(QStringLiteral("bin/velor-config")),
                                {QStringLiteral("--demo"), QStringLiteral("--exit-when-started")}, env);
    QVERIFY2(o.finished && o.exitCode == 0, qPrintable(o.text));
    QVERIFY2(o.text.contains(QRegularExpression(QStringLiteral("demo: simulated display on \\S+ and TCP 127\\.0\\.0\\.1:\\d+\n"))),
             qPrintable(o.text));
    QVERIFY2(o.text.contains(QLatin1String("started ")), qPrintable(o.text));
}
#endif

QTEST_GUILESS_MAIN(TestAppInstall)
#include "tst_app_install.moc"
