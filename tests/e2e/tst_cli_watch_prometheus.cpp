// A real collector scrapes velor-cli watch: Debian's prometheus, started by the test on
// 127.0.0.1 with a scrape of the watch's metrics, sees a silenced display at 0 and the others at 1.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// Binds an ephemeral loopback port, reads its number, then releases it when s goes out of scope,
// so that prometheus can bind it.
quint16 freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// The body of an HTTP GET on loopback ("" when it failed).
QByteArray get(quint16 port, const QByteArray &target)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(2000))
        return {};
    // Connection: close makes the server close after answering, which ends the read loop below.
    s.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    while (s.state() == QAbstractSocket::ConnectedState && s.waitForReadyRead(3000)) {
    }
    const QByteArray all = s.readAll();
    // Keeps what follows the first blank line; an empty response yields empty.
    return all.mid(all.indexOf("\r\n\r\n") + 4);
}

// What p wrote so far, read until marker is in it.
QString readUntil(QProcess &p, const QByteArray &marker, int ms = 10000)
{
    // The buffer belongs to the caller and is attached as the "seen" property, so repeated calls
    // on one process keep earlier output; the property must be set before the first call.
    QByteArray &out = *static_cast<QByteArray *>(p.property("seen").value<void *>());
    QElapsedTimer t;
    t.start();
    // Stops once the marker is in, the time is up or the process has exited, and returns
    // everything seen so far, not just new output.
    while (!out.contains(marker) && t.elapsed() < ms && p.state() == QProcess::Running) {
        p.waitForReadyRead(200);
        out += p.readAllStandardOutput();
    }
    return QString::fromUtf8(out);
}

void stop(QProcess &p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    // The process gets 10 s to end after terminate before it is killed.
    p.terminate();
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
    }
}

} // namespace

class TstCliWatchPrometheus : public QObject {
    Q_OBJECT
private slots:
    // The alerting rules the README gives a fleet are rules Prometheus accepts.
    void readmeRulesAreValid()
    {
        // Looked up on PATH; without it the test is skipped, not failed.
        const QString promtool = QStandardPaths::findExecutable(QStringLiteral("promtool"));
        if (promtool.isEmpty())
            QSKIP("promtool n'est pas installé : scripts/setup installe le paquet Debian « prometheus » qui le fournit.");
        QFile readme(QStringLiteral(VELOR_SOURCE_DIR "/README.md"));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(readme.readAll());
        QString rules;
        // Splitting on the yaml fence and dropping the first piece leaves one piece per yaml
        // block, cut at its closing fence; the last block containing "groups:" is the one kept.
        for (const QString &block : text.split(QStringLiteral("```yaml\n")).mid(1)) {
            const QString body = block.section(QStringLiteral("```"), 0, 0);
            if (body.contains(QStringLiteral("groups:")))
                rules = body;
        }
        QVERIFY2(rules.contains(QStringLiteral("velor_display_up")), "the README has no alerting rules on velor_display_up");
        QTemporaryDir dir;
        QFile file(dir.filePath("velor-rules.yml"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(rules.toUtf8());
        file.close();
        QProcess check;
        // Merged channels put promtool's complaints into the failure message.
        check.setProcessChannelMode(QProcess::MergedChannels);
        check.start(promtool, {"check", "rules", file.fileName()});
        QVERIFY(check.waitForFinished(30000));
        QVERIFY2(check.exitCode() == 0, check.readAll().constData());
    }

    void silencedDisplayIsDownInPrometheus()
    {
        const QString prometheus = QStandardPaths::findExecutable(QStringLiteral("prometheus"));
        if (prometheus.isEmpty())
            QSKIP("prometheus n'est pas installé : scripts/setup installe le paquet Debian « prometheus » ; "
                  "sans lui ce test ne peut pas vérifier la collecte des métriques.");
        QTemporaryDir dir;
        QByteArray simSeen, watchSeen;
        QProcess sim;
        sim.setProperty("seen", QVariant::fromValue<void *>(&simSeen));
        sim.start(QStringLiteral(VELOR_SIM_EXE), {"--address", "1,2,3"});
        QVERIFY(sim.waitForStarted());
        const QString simOut = readUntil(sim, "address=");
        // Takes the text after "pty=" up to the end of that line.
        const QString pty = simOut.section(QStringLiteral("pty="), 1).section(QLatin1Char('\n'), 0, 0);
        QVERIFY2(pty.startsWith("/dev/"), qPrintable(simOut));

        QProcess watch;
        watch.setProperty("seen", QVariant::fromValue<void *>(&watchSeen));
        watch.start(QStringLiteral(VELOR_CLI_EXE), {"--link", pty, "--addresses", "1-3", "--silent-after", "2", "--round",
                                                    "200", "--metrics", "127.0.0.1:0", "--json", "watch"});
        QVERIFY(watch.waitForStarted());
        const QString first = readUntil(watch, "\"url\"");
        // The first output line is expected to be the JSON event that carries the metrics url.
        const QUrl url(QJsonDocument::fromJson(first.section(QLatin1Char('\n'), 0, 0).toUtf8()).object().value("url").toString());
        QCOMPARE(url.host(), QStringLiteral("127.0.0.1"));

        const quint16 webPort = freePort();
        QFile config(dir.filePath("prometheus.yml"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        // Scrapes and evaluates every second, with the watch's own metrics port as the only
        // target.
        config.write(QStringLiteral("global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
                                    "scrape_configs:\n  - job_name: velor\n    static_configs:\n"
                                    "      - targets: ['127.0.0.1:%1']\n")
                         .arg(url.port())
                         .toUtf8());
        config.close();
        QProcess prom;
        prom.setProcessChannelMode(QProcess::MergedChannels);
        // The TSDB lives in the temporary dir, and the web port is the one picked by freePort,
        // which the query loop then uses.
        prom.start(prometheus, {"--config.file=" + config.fileName(), "--storage.tsdb.path=" + dir.filePath("data"),
                                QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(webPort)});
        QVERIFY(prom.waitForStarted());

        QVERIFY(readUntil(watch, "02 répond").contains("02 répond"));
        sim.write("silent 02\n");
        sim.waitForBytesWritten(5000);
        const QString events = readUntil(watch, "02 muet depuis", 15000);
        QVERIFY2(events.contains("02 muet depuis"), qPrintable(events + QString::fromUtf8(watch.readAllStandardError())));

        // Prometheus's query API, until its last scrape shows the silence.
        QMap<QString, QString> up;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 60000) {
            // Each result's value is a [timestamp, string] pair, so at(1) is the sample as text,
            // such as "0".
            const QJsonObject answer = QJsonDocument::fromJson(get(webPort, "/api/v1/query?query=velor_display_up")).object();
            up.clear();
            for (const QJsonValue &r : answer.value("data").toObject().value("result").toArray())
                up.insert(r["metric"]["address"].toString(), r["value"].toArray().at(1).toString());
            // Ends only once all three addresses are present and 02 reads 0.
            if (up.value("02") == "0" && up.size() == 3)
                break;
            QTest::qWait(500);
        }
        // The log is read before stopping, so a failure can show its last 2000 bytes.
        const QByteArray log = prom.readAll();
        // The processes are stopped before the checks, collector first, then the watch, then the
        // simulator it reads from.
        stop(prom);
        stop(watch);
        stop(sim);
        QVERIFY2(up.size() == 3, log.right(2000).constData());
        QCOMPARE(up.value("01"), QStringLiteral("1"));
        QCOMPARE(up.value("02"), QStringLiteral("0"));
        QCOMPARE(up.value("03"), QStringLiteral("1"));
    }
};

QTEST_GUILESS_MAIN(TstCliWatchPrometheus)
#include "tst_cli_watch_prometheus.moc"
