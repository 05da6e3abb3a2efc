// velor-cli's arguments, and its line commands over an FTDI cable the test plays.
#include "cli/CliOptions.h"
#include "cli/CliRunner.h"
#include "support/FakeFtd2xx.h"

#include <QTest>
#include <QTimer>

using namespace velor;
using namespace velor::cli;

Q_DECLARE_METATYPE(velor::cli::LinkSpec::Kind)

class TstCliRunner : public QObject {
    Q_OBJECT
private slots:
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
        QTest::newRow("not a COM name") << "COMX" << true << K::Ftdi << "COMX" << 0;
#endif
        QTest::newRow("FTDI said so") << "ftdi:A1:2" << false << K::Ftdi << "" << 0;
        QTest::newRow("serial said so") << "com:ttyS0" << true << K::Serial << "ttyS0" << 0;
        QTest::newRow("gateway said so") << "tcp:gw:1470" << true << K::Tcp << "gw" << 1470;
        QTest::newRow("port 0") << "127.0.0.1:0" << false << K::Tcp << "" << 0;
        QTest::newRow("port too large") << "127.0.0.1:70000" << false << K::Tcp << "" << 0;
        QTest::newRow("no host") << "tcp::1470" << false << K::Tcp << "" << 0;
        QTest::newRow("nothing") << "" << false << K::Ftdi << "" << 0;
        QTest::newRow("spaces") << "mon câble" << false << K::Ftdi << "" << 0;
    }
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
    }
    void arguments()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        const CliParse p = parseArguments(QStringList{"velor-cli"} + args);
        QCOMPARE(p.request.has_value(), error.isEmpty());
        QVERIFY2(p.error.contains(error), qPrintable(p.error));
    }

    void keysOverAnFtdiCable()
    {
        test::FakeFtd2xx ftdi;
        ftdi.addDevice("USB <-> Serial", "FT12AB34");
        ftdi.addDevice("USB <-> Serial", "FT99ZZ00");
        // The display at 07 on the second cable: SW2 down, the others up.
        QTimer display;
        int answered = 0;
        connect(&display, &QTimer::timeout, this, [&] {
            test::FakeFtd2xx::Device &d = ftdi.devices[1];
            const int queries = int(d.written.size() / 6);
            for (; answered < queries; ++answered)
                d.rx += QByteArray("07\x02", 3) + char(answered == 1 ? 0x06 : 0x15) + char(0x03);
        });
        display.start(1);

        const CliParse p = parseArguments({"velor-cli", "--link", "FT99ZZ00", "--address", "7", "keys"});
        QVERIFY(p.request);
        CliRunner::Services services;
        services.ftdi = &ftdi;
        QString out, err;
        CliRunner runner(*p.request, services, [&](const QString &t) { out += t; }, [&](const QString &t) { err += t; });
        QCOMPARE(runner.run(), int(Success));
        QCOMPARE(out, QStringLiteral("SW1 : relâchée\nSW2 : appuyée\nSW3 : relâchée\n"));
        QVERIFY(err.isEmpty());
        QCOMPARE(ftdi.openArgs, QStringList{"serial:FT99ZZ00"});
        QCOMPARE(ftdi.devices[1].baud, 9600u);
        QCOMPARE(ftdi.devices[1].written, QByteArray("07\x02\x0B" "1\x03" "07\x02\x0B" "2\x03" "07\x02\x0B" "3\x03"));
    }

    void allSpeedsOverAnFtdiCable()
    {
        test::FakeFtd2xx ftdi;
        ftdi.addDevice("USB <-> Serial", "FT99ZZ00");
        // The display at 12 hears only at 19200 baud.
        QTimer display;
        qsizetype heard = 0;
        connect(&display, &QTimer::timeout, this, [&] {
            test::FakeFtd2xx::Device &d = ftdi.devices[0];
            for (; heard + 6 <= d.written.size(); heard += 6) {
                if (d.baud == 19200 && d.written.mid(heard, 2) == "12")
                    d.rx += QByteArray("12\x02\x15\x03", 5);
            }
        });
        display.start(1);
        const CliParse p = parseArguments({"velor-cli", "--link", "ftdi:FT99ZZ00", "--from", "11", "--to", "13",
                                           "--timeout", "5", "--pause", "0", "--all-speeds", "scan"});
        QVERIFY(p.request);
        CliRunner::Services services;
        services.ftdi = &ftdi;
        QString out, err;
        CliRunner runner(*p.request, services, [&](const QString &t) { out += t; }, [&](const QString &t) { err += t; });
        QCOMPARE(runner.run(), int(Success));
        QVERIFY2(out.startsWith(QStringLiteral("12  NAK (15)")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("à 19200 bauds. La liaison revient à 9600 bauds.")), qPrintable(out));
        QCOMPARE(ftdi.devices[0].baud, 9600u);
    }

    void anAbsentCableIsNoDevice()
    {
        test::FakeFtd2xx ftdi;
        const CliParse p = parseArguments({"velor-cli", "--link", "FT99ZZ00", "--json", "send", "x"});
        CliRunner::Services services;
        services.ftdi = &ftdi;
        QString out, err;
        CliRunner runner(*p.request, services, [&](const QString &t) { out += t; }, [&](const QString &t) { err += t; });
        QCOMPARE(runner.run(), int(NoDevice));
        QVERIFY2(err.startsWith(QStringLiteral("velor-cli: liaison")) && err.contains(QStringLiteral("FT_OpenEx")),
                 qPrintable(err));
        QVERIFY(out.startsWith(QStringLiteral("{")) && out.contains(QStringLiteral("\"exit\":2")));
    }
};

QTEST_GUILESS_MAIN(TstCliRunner)
#include "tst_cli_runner.moc"
