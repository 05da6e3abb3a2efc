// velor-cli watch against the simulated bus: events as the displays fall silent and come back,
// the metrics a collector reads meanwhile, and how it ends (Ctrl-C, its duration, a lost line).
#include "cli/CliOptions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace velor;

namespace {

// Owns the simulator process for one test: start launches it and reads its banner, command feeds
// it one line, and the destructor stops it even when a check returns early.
struct Sim {
    QProcess process;
    QString pty;
    QString hid; // with --hid-socket

    bool start(const QStringList &args)
    {
        process.start(QStringLiteral(VELOR_SIM_EXE), args);
        if (!process.waitForStarted(5000))
            return false;
        QByteArray out;
        // Output is read only until "address=" shows up, or until 5 s pass with nothing new, so
        // only the pty= and hid= lines that arrive by then are parsed.
        while (!out.contains("address=") && process.waitForReadyRead(5000))
            out += process.readAll();
        // Both prefixes are four characters, so mid(4) keeps just the path after "pty=" or "hid=".
        for (const QByteArray &line : out.split('\n')) {
            if (line.startsWith("pty="))
                pty = QString::fromLocal8Bit(line.mid(4));
            else if (line.startsWith("hid="))
                hid = QString::fromLocal8Bit(line.mid(4));
        }
        // Success depends on the pty alone; hid stays empty unless --hid-socket was given, and the
        // test that needs it checks it separately.
        return !pty.isEmpty();
    }
    void command(const QByteArray &line)
    {
        // Each command ends with a newline, and the write is flushed before returning so the
        // caller can then wait for its effect in the watch output.
        process.write(line + '\n');
        process.waitForBytesWritten(5000);
    }
    ~Sim()
    {
        // Runs at the end of every test slot, so the next test starts without a simulator left
        // over.
        process.terminate();
        process.waitForFinished(5000);
    }
};

// velor-cli watch running, read line by line.
struct Watch {
    // out holds the tail not yet ended by '\n', and lines holds every complete line seen so far,
    // never cleared.
    QProcess p;
    QByteArray out;
    QStringList lines;

    void start(const QStringList &args)
    {
        p.start(QStringLiteral(VELOR_CLI_EXE), args);
        p.waitForStarted(5000);
    }
    // Until a line containing text came (its index), or -1.
    int waitFor(const QString &text, int ms = 15000)
    {
        // Each pass rescans lines from index 0, so a line found earlier is returned again; callers
        // wait for distinct texts to follow the event order.
        QElapsedTimer t;
        t.start();
        for (;;) {
            for (int i = 0; i < lines.size(); ++i) {
                if (lines[i].contains(text))
                    return i;
            }
            // Once the CLI has exited, nothing more is read here, which is why tests read the rest
            // of stdout themselves after waitForFinished.
            if (t.elapsed() > ms || p.state() != QProcess::Running)
                return -1;
            // Waiting at most 100 ms keeps the timeout and the process state rechecked often, even
            // when there is no output.
            p.waitForReadyRead(100);
            out += p.readAllStandardOutput();
            qsizetype end;
            // For example, out "a\nb" adds "a" to lines and leaves "b" in out until its newline
            // arrives.
            while ((end = out.indexOf('\n')) >= 0) {
                lines.append(QString::fromUtf8(out.left(end)));
                out.remove(0, end + 1);
            }
        }
    }
};

// Returns the whole raw response, status line and headers included, read until the server closes
// or stays quiet for 5 s; returns empty if the connection fails.
QByteArray get(const QString &url)
{
    const QUrl u(url);
    QTcpSocket s;
    s.connectToHost(u.host(), quint16(u.port()));
    if (!s.waitForConnected(5000))
        return {};
    s.write("GET " + u.path().toLatin1() + " HTTP/1.1\r\nHost: x\r\n\r\n");
    while (s.state() == QAbstractSocket::ConnectedState && s.waitForReadyRead(5000)) {
    }
    return s.readAll();
}

} // namespace

class TstCliWatch : public QObject {
    Q_OBJECT
private slots:
    void silentAndBackWithMetrics()
    {
        Sim sim;
        // Three simulated displays, with a reply delay and jitter so that replies are not
        // instantaneous.
        QVERIFY(sim.start({"--address", "1,2,3", "--reply-delay", "2", "--jitter", "3"}));
        Watch w;
        // Port 0 leaves the port to the system, so the test learns the actual one from the url in
        // the JSON metrics event.
        w.start({"--link", sim.pty, "--addresses", "1-3", "--silent-after", "2", "--round", "200", "--metrics",
                 "127.0.0.1:0", "--json", "watch"});
        const int m = w.waitFor("\"event\":\"metrics\"");
        QVERIFY(m >= 0);
        const QString url = QJsonDocument::fromJson(w.lines[m].toUtf8()).object().value("url").toString();
        QVERIFY2(url.startsWith("http://127.0.0.1:"), qPrintable(url));
        // A line about 03 means polling has reached the last address before the silence is
        // injected.
        QVERIFY(w.waitFor("\"text\":\"03 répond (NAK)\"") >= 0);

        sim.command("silent 02");
        const int silent = w.waitFor("02 muet depuis");
        QVERIFY(silent >= 0);
        const QJsonObject e = QJsonDocument::fromJson(w.lines[silent].toUtf8()).object();
        QCOMPARE(e.value("to").toString(), QStringLiteral("silent"));
        QCOMPARE(e.value("address").toInt(), 2);
        // Scraped just after the silent event, so 02 must already read 0 with one silence counted,
        // while 01 and 03 still read 1.
        const QByteArray metrics = get(url);
        QVERIFY2(metrics.startsWith("HTTP/1.1 200 OK"), metrics.left(100).constData());
        // The surrounding newlines make each check match a whole exposition line, so a value of 1
        // cannot also match 10.
        QVERIFY(metrics.contains("\nvelor_display_up{address=\"01\"} 1\n"));
        QVERIFY(metrics.contains("\nvelor_display_up{address=\"02\"} 0\n"));
        QVERIFY(metrics.contains("\nvelor_display_up{address=\"03\"} 1\n"));
        QVERIFY(metrics.contains("\nvelor_display_silences_total{address=\"02\"} 1\n"));
        QVERIFY(metrics.contains("\nvelor_link_up{link=\"" + sim.pty.toUtf8() + "\"} 1\n"));
        QVERIFY(metrics.contains("\nvelor_watch_running 1\n"));
        // Read-only: nothing else is served.
        QVERIFY(get(url.left(url.lastIndexOf('/')) + "/").startsWith("HTTP/1.1 404"));

        sim.command("restore 02");
        QVERIFY(w.waitFor("02 répond de nouveau après") >= 0);
        // On Unix terminate sends SIGTERM, which the CLI is expected to end as an interruption,
        // with exit code Interrupted.
        w.p.terminate();
        QVERIFY(w.p.waitForFinished(5000));
        QCOMPARE(w.p.exitCode(), int(cli::Interrupted));
        // The final JSON summary is the last non-empty line; index 1 of its addresses is 02, whose
        // single silence matches the counter scraped earlier.
        w.out += w.p.readAllStandardOutput();
        const QJsonObject last = QJsonDocument::fromJson(w.out.trimmed().split('\n').last()).object();
        QCOMPARE(last.value("command").toString(), QStringLiteral("watch"));
        QCOMPARE(last.value("exit").toInt(), int(cli::Interrupted));
        QCOMPARE(last.value("addresses").toArray().size(), 3);
        QCOMPARE(last.value("addresses").toArray()[1].toObject().value("silences").toInt(), 1);
    }

    // No addresses given: those a scan finds are watched, for as long as asked.
    void scanThenWatchForADuration()
    {
        Sim sim;
        QVERIFY(sim.start({"--address", "4,6"}));
        Watch w;
        // With no --addresses, a scan from 1 to 8 finds the simulated 4 and 6, and --duration 2
        // ends the watch on its own with Success.
        w.start({"--link", sim.pty, "--from", "1", "--to", "8", "--duration", "2", "watch"});
        // The 20 s allow for the scan as well as the watch duration.
        QVERIFY(w.p.waitForFinished(20000));
        QCOMPARE(w.p.exitCode(), int(cli::Success));
        const QString out = QString::fromUtf8(w.p.readAllStandardOutput());
        QVERIFY2(out.contains(QStringLiteral("Surveillance de 2 adresses (04, 06) sur ")), qPrintable(out));
        QVERIFY2(out.contains(QRegularExpression(QStringLiteral("\n04  répond NAK  [0-9]+ réponse\\(s\\) sur"))), qPrintable(out));
        QVERIFY(out.contains(QStringLiteral("Surveillance arrêtée après")));
    }

    void lostLineEndsTheWatch()
    {
        Sim sim;
        QVERIFY(sim.start({"--address", "5"}));
        Watch w;
        w.start({"--link", sim.pty, "--addresses", "5", "watch"});
        QVERIFY(w.waitFor("05 répond") >= 0);
        // Unplugging the simulated link ends the watch with NoDevice and a message on stderr,
        // without needing a signal.
        sim.command("unplug");
        QVERIFY(w.p.waitForFinished(10000));
        QCOMPARE(w.p.exitCode(), int(cli::NoDevice));
        const QString err = QString::fromUtf8(w.p.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("La liaison a été perdue pendant la surveillance : ")), qPrintable(err));
    }

    // The USB display's HID interface (the simulator's socket), unplugged mid-watch.
    void overUsbUntilUnplugged()
    {
        // Declared before sim, so it is destroyed after it and the socket's directory outlives the
        // simulator.
        QTemporaryDir dir;
        Sim sim;
        QVERIFY(sim.start({"--address", "1", "--hid-socket", dir.filePath("velor.sock")}));
        QVERIFY(!sim.hid.isEmpty());
        Watch w;
        // Same watch over the HID socket instead of a pty; address 2 is not simulated, so it
        // should stay down.
        w.start({"--hid", sim.hid, "--addresses", "1,2", "--round", "50", "--metrics", "127.0.0.1:0", "--json", "watch"});
        const int m = w.waitFor("\"event\":\"metrics\"");
        QVERIFY(m >= 0);
        const QString url = QJsonDocument::fromJson(w.lines[m].toUtf8()).object().value("url").toString();
        QVERIFY(w.waitFor("\"text\":\"01 répond\"") >= 0);
        // Retries for up to 10 s, since the replies counter for 01 may be missing from the first
        // scrapes.
        QTRY_VERIFY_WITH_TIMEOUT(get(url).contains("\nvelor_display_replies_total{address=\"01\"} "), 10000);
        const QByteArray metrics = get(url);
        QVERIFY(metrics.contains("\nvelor_display_up{address=\"01\"} 1\n"));
        QVERIFY(metrics.contains("\nvelor_display_up{address=\"02\"} 0\n"));
        QVERIFY(metrics.contains("\nvelor_link_up{link=\"" + sim.hid.toUtf8() + "\"} 1\n"));

        sim.command("unplug");
        QVERIFY(w.p.waitForFinished(15000));
        QCOMPARE(w.p.exitCode(), int(cli::NoDevice));
        const QString err = QString::fromUtf8(w.p.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("La liaison a été perdue pendant la surveillance : afficheur débranché de l'USB")),
                 qPrintable(err));
        w.out += w.p.readAllStandardOutput();
        const QJsonObject last = QJsonDocument::fromJson(w.out.trimmed().split('\n').last()).object();
        QCOMPARE(last.value("link").toString(), sim.hid);
        const QJsonObject one = last.value("addresses").toArray()[0].toObject();
        // The summary keeps the state each display had before the link was lost.
        QCOMPARE(one.value("state").toString(), QStringLiteral("answers"));
        QVERIFY(one.value("replies").toInt() >= 1);
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("says");
        QTest::newRow("addresses") << QStringList{"--addresses", "0-3"} << "adresses invalides";
        QTest::newRow("threshold") << QStringList{"--silent-after", "0"} << "seuil de silence invalide";
        QTest::newRow("duration") << QStringList{"--duration", "3 jours"} << "durée invalide";
        QTest::newRow("metrics") << QStringList{"--metrics", "station:80"} << "adresse de métriques invalide";
        // --round applies only to watch, so this row pairs it with scan to provoke the refusal.
        QTest::newRow("watch option elsewhere") << QStringList{"--round", "10"} << "ne sert qu'à watch";
    }
    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, says);
        QProcess p;
        // Every row except the --round one runs watch.
        const QString command = args.first() == "--round" ? "scan" : "watch";
        // The link path is never opened, so a Usage exit code shows the options were refused
        // before any device was touched.
        p.start(QStringLiteral(VELOR_CLI_EXE), QStringList{"--link", "/dev/null-velor"} + args + QStringList{command});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), int(cli::Usage));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(err.contains(says), qPrintable(err));
    }
};

QTEST_GUILESS_MAIN(TstCliWatch)
#include "tst_cli_watch.moc"
