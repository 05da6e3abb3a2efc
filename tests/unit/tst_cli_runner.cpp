// velor-cli's arguments, and its line commands over an FTDI cable the test plays.
#include "cli/CliOptions.h"
#include "cli/CliRunner.h"
#include "support/FakeFtd2xx.h"
#include "support/RefusingHidService.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace velor;
using namespace velor::cli;

// Lets LinkSpec::Kind serve as a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(velor::cli::LinkSpec::Kind)

namespace {

// Displays behind fake FTDI cables: each frame written to a cable (up to its ETX) goes to answer,
// whose bytes come back on that cable.
struct Cables {
    using Answer = std::function<QByteArray(int cable, int frame, const QByteArray &bytes, quint32 baud)>;
    test::FakeFtd2xx ftdi;
    // Called with the cable's index, the number of frames already answered on that cable, the
    // frame's bytes up to and including ETX, and the cable's current baud rate; the bytes it
    // returns are queued for reading on that cable.
    Answer answer;
    QList<int> frames;          // frames answered, per cable
    QList<qsizetype> consumed;  // bytes written that were taken as frames, per cable
    // Fires every 1 ms while the runner spins its event loop, turning finished frames into
    // answers.
    QTimer poll;

    // Devices are added in the order of the serials, so a cable's index is also its index in
    // ftdi.devices.
    explicit Cables(const QStringList &serials)
    {
        for (const QString &serial : serials)
            ftdi.addDevice("USB <-> Serial", serial.toLatin1());
        frames.fill(0, serials.size());
        consumed.fill(0, serials.size());
        // For each cable, finds each ETX (0x03) after the bytes already consumed and answers the
        // frame that ends there; a frame still missing its ETX waits for a later tick. With
        // "07\x02\x0B1\x03" written and consumed at 0, end is 5, the frame is bytes 0 to 5, and
        // consumed becomes 6.
        poll.callOnTimeout([this] {
            for (int c = 0; c < int(frames.size()); ++c) {
                test::FakeFtd2xx::Device &d = ftdi.devices[c];
                // frames[c]++ passes the count before incrementing, so the first frame on a cable
                // is frame 0; with no answer set, frames are still counted and consumed, but
                // nothing comes back.
                for (qsizetype end; (end = d.written.indexOf('\x03', consumed[c])) >= 0; consumed[c] = end + 1)
                    d.rx += answer ? answer(c, frames[c]++, d.written.mid(consumed[c], end + 1 - consumed[c]), d.baud)
                                   : QByteArray();
            }
        });
        poll.start(1);
    }
};

struct Outcome {
    // -1 stays when the arguments are rejected and the runner never ran.
    int exit = -1;
    QString out;
    QString err;
};

Outcome runCli(const QStringList &args, Ftd2xx &ftdi, std::function<bool()> stop = {})
{
    // The program name is put in front, as parseArguments expects the full command line.
    const CliParse p = parseArguments(QStringList{"velor-cli"} + args);
    if (!p.request)
        return {};
    // Only the FTDI service is given; a command that needs any other service cannot reach real
    // hardware.
    CliRunner::Services services;
    services.ftdi = &ftdi;
    Outcome o;
    CliRunner runner(*p.request, services, [&](const QString &t) { o.out += t; }, [&](const QString &t) { o.err += t; });
    // Without a stop check the runner keeps its own.
    if (stop)
        runner.setStopCheck(std::move(stop));
    // run() returns only when the command has finished or been stopped.
    o.exit = runner.run();
    return o;
}

} // namespace

class TstCliRunner : public QObject {
    Q_OBJECT
private slots:
    // Columns: the link text, whether it parses, and for accepted rows the kind, target and port
    // (0 when there is none). A "ftdi:", "com:" or "tcp:" prefix imposes the kind; without a
    // prefix, the form of the text decides.
    void linkNames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<LinkSpec::Kind>("kind");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("port");
        using K = LinkSpec::Kind;
        QTest::newRow("serial path") << "/dev/ttyUSB0" << true << K::Serial << "/dev/ttyUSB0" << 0;
        QTest::newRow("relative path") << "./pts-link" << true << K::Serial << "./pts-link" << 0;
        QTest::newRow("gateway") << "127.0.0.1:1470" << true << K::Tcp << "127.0.0.1" << 1470;
        QTest::newRow("gateway by name") << "localhost:502" << true << K::Tcp << "localhost" << 502;
        QTest::newRow("FTDI serial number") << "FT12AB34" << true << K::Ftdi << "FT12AB34" << 0;
#ifdef Q_OS_WIN
        // Windows names its serial ports.
        QTest::newRow("COM name") << "COM5" << true << K::Serial << "COM5" << 0;
        QTest::newRow("COM name, lower case") << "com12" << true << K::Serial << "com12" << 0;
        QTest::newRow("COM device path") << "\\\\.\\COM3" << true << K::Serial << "\\\\.\\COM3" << 0;
        // Only COM followed by a number names a port; this text falls through to an FTDI serial
        // number.
        QTest::newRow("not a COM name") << "COMX" << true << K::Ftdi << "COMX" << 0;
#endif
        // Even with the kind imposed, an FTDI target holding a colon is refused.
        QTest::newRow("FTDI said so") << "ftdi:A1:2" << false << K::Ftdi << "" << 0;
        QTest::newRow("serial said so") << "com:ttyS0" << true << K::Serial << "ttyS0" << 0;
        QTest::newRow("gateway said so") << "tcp:gw:1470" << true << K::Tcp << "gw" << 1470;
        QTest::newRow("port 0") << "127.0.0.1:0" << false << K::Tcp << "" << 0;
        QTest::newRow("port too large") << "127.0.0.1:70000" << false << K::Tcp << "" << 0;
        QTest::newRow("no host") << "tcp::1470" << false << K::Tcp << "" << 0;
        QTest::newRow("IPv6 in brackets") << "[::1]:5000" << true << K::Tcp << "::1" << 5000;
        QTest::newRow("IPv6 said so") << "tcp:[fe80::1%eth0]:1470" << true << K::Tcp << "fe80::1%eth0" << 1470;
        // Without brackets, the last colon separates the port from an IPv6 host.
        QTest::newRow("IPv6 bare") << "::1:5000" << true << K::Tcp << "::1" << 5000;
        QTest::newRow("empty brackets") << "[]:5000" << false << K::Tcp << "" << 0;
        QTest::newRow("one bracket") << "[::1:5000" << false << K::Tcp << "" << 0;
        QTest::newRow("nothing") << "" << false << K::Ftdi << "" << 0;
        QTest::newRow("spaces") << "mon câble" << false << K::Ftdi << "" << 0;
    }
    // A refusal must always give a reason; kind, target and port are checked only for accepted
    // rows.
    void linkNames()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(LinkSpec::Kind, kind);
        QFETCH(QString, target);
        QFETCH(int, port);
        QString why;
        const std::optional<LinkSpec> spec = LinkSpec::parse(text, &why);
        QCOMPARE(spec.has_value(), ok);
        if (!ok) {
            QVERIFY(!why.isEmpty());
            return;
        }
        QCOMPARE(spec->kind, kind);
        QCOMPARE(spec->target, target);
        QCOMPARE(int(spec->port), port);
    }

    void arguments_data()
    {
        QTest::addColumn<QStringList>("args");
        // Non-empty: the request must be refused, and the error must contain this text.
        QTest::addColumn<QString>("error"); // empty: accepted
        QTest::newRow("read") << QStringList{"read"} << "";
        QTest::newRow("no command") << QStringList{"--json"} << "commande manquante";
        QTest::newRow("program without a file") << QStringList{"program"} << "program attend";
        QTest::newRow("read over a line") << QStringList{"read", "--link", "/dev/ttyS0"} << "--link ne s'y applique pas";
        QTest::newRow("scan over USB") << QStringList{"scan", "--link", "/dev/x", "--hid", "/dev/hidraw0"} << "--hid ne s'y applique pas";
        QTest::newRow("test 0") << QStringList{"test", "0", "--link", "/dev/x"} << "de 1 à 100000";
        QTest::newRow("bad format") << QStringList{"keys", "--link", "/dev/x", "--format", "9600,X,8,1"} << "format de ligne invalide";
        QTest::newRow("range backwards") << QStringList{"scan", "--link", "/dev/x", "--from", "50", "--to", "10"} << "--from 50 est après --to 10";
        QTest::newRow("time-out 0") << QStringList{"keys", "--link", "/dev/x", "-t", "0"} << "délai invalide";
        QTest::newRow("output for send") << QStringList{"send", "x", "--link", "/dev/x", "-o", "f"} << "--output ne sert qu'à read";
        QTest::newRow("extra argument") << QStringList{"reset", "now"} << "argument en trop";
        QTest::newRow("text after options") << QStringList{"--link", "/dev/x", "send", "--blink", "QUAI 2"} << "";
        QTest::newRow("break, default length") << QStringList{"--link", "/dev/x", "break"} << "";
        QTest::newRow("break 0 ms") << QStringList{"--link", "/dev/x", "break", "0"} << "durée de 1 à 10000 ms";
        QTest::newRow("break too long") << QStringList{"--link", "/dev/x", "break", "10001"} << "durée de 1 à 10000 ms";
        QTest::newRow("break twice") << QStringList{"--link", "/dev/x", "break", "5", "6"} << "argument en trop";
        QTest::newRow("RTS neither on nor off") << QStringList{"--link", "/dev/x", "--rts", "oui", "lines"} << "--rts attend on ou off";
        QTest::newRow("capture over USB") << QStringList{"read", "--capture", "f.txt"} << "--capture ne s'y applique pas";
        QTest::newRow("DTR over USB") << QStringList{"reset", "--dtr", "off"} << "--dtr ne s'y applique pas";
        QTest::newRow("RS 485 over USB") << QStringList{"read", "--rs485"} << "--rs485 ne s'y applique pas";
        QTest::newRow("watch over USB") << QStringList{"watch", "--hid", "/dev/hidraw0", "--addresses", "1-3"} << "";
        QTest::newRow("watch over the first display") << QStringList{"watch", "--addresses", "1"} << "";
        QTest::newRow("watch over USB, no addresses") << QStringList{"watch", "--hid", "/dev/hidraw0"} << "donnez les adresses à surveiller (--addresses)";
        QTest::newRow("watch over both") << QStringList{"watch", "--link", "/dev/x", "--hid", "/dev/hidraw0"} << "par --link ou par --hid, pas les deux";
        QTest::newRow("watch over USB, capture") << QStringList{"watch", "--addresses", "1", "--capture", "f.txt"} << "--capture ne s'y applique pas";
    }
    void arguments()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        const CliParse p = parseArguments(QStringList{"velor-cli"} + args);
        QCOMPARE(p.request.has_value(), error.isEmpty());
        // An empty expected text is contained in any string, so for accepted rows only the
        // presence of a request is checked.
        QVERIFY2(p.error.contains(error), qPrintable(p.error));
    }

    void keysOverAnFtdiCable()
    {
        // The display at 07 on the second cable: SW2 down, the others up.
        Cables cables({"FT12AB34", "FT99ZZ00"});
        // Only cable 1 answers: frame 1, the query for SW2, gets 0x06 and the others 0x15, and the
        // expected output below reads 0x06 as pressed.
        cables.answer = [](int cable, int frame, const QByteArray &, quint32) {
            return cable == 1 ? QByteArray("07\x02", 3) + char(frame == 1 ? 0x06 : 0x15) + char(0x03) : QByteArray();
        };
        const Outcome r = runCli({"--link", "FT99ZZ00", "--address", "7", "keys"}, cables.ftdi);
        QCOMPARE(r.exit, int(Success));
        QCOMPARE(r.out, QStringLiteral("SW1 : relâchée\nSW2 : appuyée\nSW3 : relâchée\n"));
        QVERIFY(r.err.isEmpty());
        // The cable is opened by its serial number, and only that cable, at the default 9600 baud.
        QCOMPARE(cables.ftdi.openArgs, QStringList{"serial:FT99ZZ00"});
        QCOMPARE(cables.ftdi.devices[1].baud, 9600u);
        // One frame per key, in order: address "07", STX, 0x0B, the key's digit, ETX.
        QCOMPARE(cables.ftdi.devices[1].written, QByteArray("07\x02\x0B" "1\x03" "07\x02\x0B" "2\x03" "07\x02\x0B" "3\x03"));
    }

    void allSpeedsOverAnFtdiCable()
    {
        // The display at 12 hears only at 19200 baud.
        Cables cables({"FT99ZZ00"});
        // Silent at every speed but 19200, and silent for every address but 12.
        cables.answer = [](int, int, const QByteArray &frame, quint32 baud) {
            return baud == 19200 && frame.startsWith("12") ? QByteArray("12\x02\x15\x03", 5) : QByteArray();
        };
        const Outcome r = runCli({"--link", "ftdi:FT99ZZ00", "--from", "11", "--to", "13", "--timeout", "5", "--pause", "0",
                                  "--all-speeds", "scan"},
                                 cables.ftdi);
        QCOMPARE(r.exit, int(Success));
        QVERIFY2(r.out.startsWith(QStringLiteral("12  NAK (15)")), qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("à 19200 bauds. La liaison revient à 9600 bauds.")), qPrintable(r.out));
        // After trying every speed, the cable is back at 9600 baud.
        QCOMPARE(cables.ftdi.devices[0].baud, 9600u);
    }

    // A stop between two frames of a test: what was sent is said, and the exit is 7 even though
    // no wait was cut short. A stop after the last frame is not lost either.
    void testStoppedBetweenFrames_data()
    {
        QTest::addColumn<int>("stopAfter");
        QTest::addColumn<QString>("says");
        QTest::newRow("after 3 of 10") << 3 << "interrompu après 3 trames sur 10";
        QTest::newRow("after 1 of 10") << 1 << "interrompu après 1 trame sur 10";
        QTest::newRow("after the last") << 10 << "interrompu (la commande était terminée)";
    }
    // The stop check reads the count of answered frames, so the runner is asked to stop once that
    // many frames have gone out and come back.
    void testStoppedBetweenFrames()
    {
        QFETCH(int, stopAfter);
        QFETCH(QString, says);
        Cables cables({"FT99ZZ00"});
        cables.answer = [](int, int, const QByteArray &, quint32) { return QByteArray("01\x02\x06\x03", 5); };
        const Outcome r = runCli({"--link", "FT99ZZ00", "--json", "test", "10"}, cables.ftdi,
                                 [&cables, stopAfter] { return cables.frames[0] >= stopAfter; });
        QCOMPARE(r.exit, int(Interrupted));
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
        // The JSON output still reports how many frames were sent before the stop.
        QVERIFY2(r.out.contains(QStringLiteral("\"sent\":%1").arg(stopAfter)), qPrintable(r.out));
    }

    // An interface this user may not open is said to be refused, not absent; without a path only
    // one known to be the display's counts (the others are other devices' nodes).
    void hidRefusedIsNotAbsent_data()
    {
        QTest::addColumn<QString>("hidPath"); // empty: every interface of the system
        QTest::addColumn<int>("openError");
        QTest::addColumn<int>("enumerateError");
        QTest::addColumn<QString>("says");
        QTest::newRow("node refused") << "/dev/hidraw5" << EACCES << 0
                                      << "permission refusée : /dev/hidraw5 ne peut pas être ouvert";
        QTest::newRow("node not permitted") << "/dev/hidraw5" << EPERM << 0
                                            << "permission refusée : /dev/hidraw5 ne peut pas être ouvert";
        QTest::newRow("node gone") << "/dev/hidraw5" << ENODEV << 0 << "aucun afficheur VELOR sur /dev/hidraw5";
        QTest::newRow("socket refused") << "/tmp/velor.sock" << 0 << EACCES
                                        << "permission refusée : /tmp/velor.sock ne peut pas être ouvert";
        QTest::newRow("another device's node, no path") << "" << EACCES << 0 << "aucun afficheur VELOR trouvé";
    }
    // The HID service comes from a factory: when enumerating succeeds, it lists one node that
    // fails to open with the row's error; otherwise enumerating itself fails with the row's error.
    void hidRefusedIsNotAbsent()
    {
        QFETCH(QString, hidPath);
        QFETCH(int, openError);
        QFETCH(int, enumerateError);
        QFETCH(QString, says);
        QStringList args{"velor-cli", "read"};
        if (!hidPath.isEmpty())
            args << "--hid" << hidPath;
        const CliParse p = parseArguments(args);
        QVERIFY2(p.request, qPrintable(p.error));
        CliRunner::Services services;
        services.hid = [&](const QString &) {
            auto hid = std::make_unique<test::RefusingHidService>();
            if (enumerateError == 0) {
                // Without a path, a node name of the test's own is listed and refused; it is not a
                // node known to belong to the display, so the display is reported as not found
                // rather than refused.
                const QByteArray node = hidPath.isEmpty() ? QByteArray("/dev/hidraw-velor-test") : hidPath.toLocal8Bit();
                hid->paths = {node};
                hid->openErrors.insert(node, openError);
            }
            hid->enumerateError = enumerateError;
            return hid;
        };
        QString out, err;
        CliRunner runner(*p.request, services, [&](const QString &t) { out += t; }, [&](const QString &t) { err += t; });
        // Refused or absent, every row ends in NoDevice; only the message differs.
        QCOMPARE(runner.run(), int(NoDevice));
        QVERIFY2(err.startsWith(QStringLiteral("velor-cli: ") + says), qPrintable(err));
    }

    // The control lines of a cable: what the far end holds, RTS and DTR as asked, in both forms.
    void linesOfACable()
    {
        Cables cables({"FT99ZZ00"});
        // The far end holds CTS and CD; DSR and RI stay inactive.
        cables.ftdi.devices[0].modemStatus = Ftd2xx::FT_MODEM_CTS | Ftd2xx::FT_MODEM_DCD;
        Outcome r = runCli({"--link", "FT99ZZ00", "--rts", "off", "lines"}, cables.ftdi);
        QCOMPARE(r.exit, int(Success));
        QCOMPARE(r.out, QStringLiteral("RTS : inactive\nDTR : active\nCTS : active\nDSR : inactive\nCD : active\nRI : inactive\n"));
        QCOMPARE(cables.ftdi.devices[0].rts, 0);
        QCOMPARE(cables.ftdi.devices[0].dtr, 1);
        // A fresh run on the same cable: RTS is back on, since only DTR is turned off this time.
        r = runCli({"--link", "FT99ZZ00", "--dtr", "off", "--json", "lines"}, cables.ftdi);
        QCOMPARE(r.exit, int(Success));
        for (const char *field : {"\"rts\":true", "\"dtr\":false", "\"cts\":true", "\"dsr\":false", "\"cd\":true", "\"ri\":false"})
            QVERIFY2(r.out.contains(QLatin1String(field)), qPrintable(r.out));
    }

    void breakOnACable()
    {
        Cables cables({"FT99ZZ00"});
        Outcome r = runCli({"--link", "FT99ZZ00", "break", "30"}, cables.ftdi);
        QCOMPARE(r.exit, int(Success));
        QCOMPARE(r.out, QStringLiteral("Break de 30 ms envoyé sur FT99ZZ00.\n"));
        // The break is set, then released once 30 ms are up.
        QCOMPARE(cables.ftdi.devices[0].breaks, (QList<bool>{true, false}));
        // Ctrl-C during a long break releases the line at once.
        QElapsedTimer clock;
        clock.start();
        // The stop check turns true after 50 ms, well before the 10000 ms break would end.
        r = runCli({"--link", "FT99ZZ00", "break", "10000"}, cables.ftdi, [&clock] { return clock.elapsed() > 50; });
        QCOMPARE(r.exit, int(Interrupted));
        QVERIFY(clock.elapsed() < 5000);
        // The interrupted break is still released.
        QCOMPARE(cables.ftdi.devices[0].breaks, (QList<bool>{true, false, true, false}));
    }

    // A capture holds both directions of the command's traffic, between its opening and closing
    // notes; a cable pulled out mid-test is noted, and the command says the link was lost.
    void captureOfACommand()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("quai.txt");
        Cables cables({"FT99ZZ00"});
        // The frame count keeps running across both runs on the same Cables: the first run sends
        // frames 0 and 1, so frame 2 is the second run's first, and it unplugs the cable while
        // still answering.
        cables.answer = [&cables](int, int frame, const QByteArray &, quint32) {
            if (frame == 2)
                cables.ftdi.devices[0].unplugged = true;
            return QByteArray("01\x02\x06\x03", 5);
        };
        Outcome r = runCli({"--link", "FT99ZZ00", "--capture", path, "test", "2"}, cables.ftdi);
        QCOMPARE(r.exit, int(Success));
        // A 200 ms time-out keeps the wait after the unplugging short.
        r = runCli({"--link", "FT99ZZ00", "--capture", path, "-t", "200", "test", "5"}, cables.ftdi);
        QCOMPARE(r.exit, int(NoDevice));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Both runs append to the same file: lines end with CRLF, columns are separated by tabs,
        // column 1 gives the kind, and a Note keeps the first two words of its text in column 3.
        const QStringList lines = QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QStringList kinds;
        for (const QString &line : lines) {
            const QStringList cols = line.split(QLatin1Char('\t'));
            QVERIFY2(cols.size() >= 3, qPrintable(line));
            kinds << (cols[1] == QLatin1String("Note") ? cols.value(3).section(QLatin1Char(' '), 0, 1) : cols[1]);
        }
        // The second run records one sent frame, then the lost link, and no reply.
        QCOMPARE(kinds, (QStringList{"Début de", "Liaison ouverte", "Envoyé", "Reçu", "Envoyé", "Reçu", "Liaison fermée",
                                     "Fin de", "Début de", "Liaison ouverte", "Envoyé", "Liaison perdue", "Fin de"}));
    }

    void captureIntoAFolderTouchesNoLine()
    {
        QTemporaryDir dir;
        Cables cables({"FT99ZZ00"});
        // A folder given as the capture file is refused with BadFile before any cable is opened.
        const Outcome r = runCli({"--link", "FT99ZZ00", "--capture", dir.path(), "keys"}, cables.ftdi);
        QCOMPARE(r.exit, int(BadFile));
        QVERIFY2(r.err.contains(QStringLiteral("c'est un dossier")), qPrintable(r.err));
        QVERIFY(cables.ftdi.openArgs.isEmpty());
    }

    void anAbsentCableIsNoDevice()
    {
        // No device added, so opening any serial fails.
        test::FakeFtd2xx ftdi;
        const Outcome r = runCli({"--link", "FT99ZZ00", "--json", "send", "x"}, ftdi);
        QCOMPARE(r.exit, int(NoDevice));
        QVERIFY2(r.err.startsWith(QStringLiteral("velor-cli: liaison")) && r.err.contains(QStringLiteral("FT_OpenEx")),
                 qPrintable(r.err));
        // Even on failure, with --json the JSON object still goes to standard output, carrying the
        // exit code.
        QVERIFY(r.out.startsWith(QStringLiteral("{")) && r.out.contains(QStringLiteral("\"exit\":2")));
    }
};

QTEST_GUILESS_MAIN(TstCliRunner)
#include "tst_cli_runner.moc"
