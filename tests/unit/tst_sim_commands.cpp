// The commands a technician types to the simulator: each one acts on the display's links.
#include "sim/DisplayModel.h"
#include "sim/PtyEndpoint.h"
#include "sim/SimCommands.h"
#include "sim/SimHidService.h"
#include "sim/TcpGateway.h"

#include <QSet>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

using namespace velor;
using namespace velor::sim;

namespace {

// Members are initialized in declaration order, so commands is built last, after the display, HID
// service, pty and gateway it points to; index holds the registered HID interface.
struct Rig {
    DisplayModel display;
    SimHidService hid;
    PtyEndpoint pty{&display};
    TcpGateway gateway{&display};
    int index = -1;
    SimCommands commands{{&display, &hid, 0, &pty, &gateway}};

    Rig()
    {
        // Registers a single HID interface on the display and keeps its index for the plugged
        // checks.
        SimHidService::Interface iface;
        iface.path = "/dev/hidraw0";
        iface.display = &display;
        index = hid.addInterface(iface);
    }
};

} // namespace

class TstSimCommands : public QObject {
    Q_OBJECT
private slots:
    void silentAndRestore_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("plain") << "silent";
        // The command is trimmed and matched without regard to case.
        QTest::newRow("spaces and capitals") << "  Silent \r";
    }
    void silentAndRestore()
    {
        QFETCH(QString, typed);
        Rig rig;
        QCOMPARE(rig.commands.run(typed), QStringLiteral("afficheur muet"));
        QVERIFY(rig.display.silent());
        QVERIFY(rig.commands.status().contains(QStringLiteral("muet=oui")));
        QCOMPARE(rig.commands.run(QStringLiteral("restore")), QStringLiteral("afficheur rétabli"));
        QVERIFY(!rig.display.silent());
    }

    // On a bus, one display falls silent or slows down while the others go on.
    void oneDisplayOfABus()
    {
        DisplayModel three, four;
        // The byte at index 4 of each record is set to the address 3 or 4, which the addressed
        // commands below use to look up the display.
        for (auto [d, a] : {std::pair{&three, 3}, std::pair{&four, 4}}) {
            QByteArray record = d->record();
            record[4] = char(a);
            d->setRecord(record);
        }
        // The last field lists the displays on the bus; an address given to a command picks one of
        // them.
        SimCommands commands({&three, nullptr, 0, nullptr, nullptr, nullptr, {&three, &four}});
        QCOMPARE(commands.run(QStringLiteral("silent 03")), QStringLiteral("afficheur 03 muet"));
        QVERIFY(three.silent());
        QVERIFY(!four.silent());
        // An address that no display has gets a message and changes nothing.
        QCOMPARE(commands.run(QStringLiteral("silent 55")), QStringLiteral("aucun afficheur à l'adresse 55"));
        // "3" and "03" name the same display.
        QCOMPARE(commands.run(QStringLiteral("restore 3")), QStringLiteral("afficheur 03 rétabli"));
        QVERIFY(!three.silent());

        // Display 04 gets a 40 ms base and 10 ms of jitter while display 03 keeps 0.
        QCOMPARE(commands.run(QStringLiteral("delay 04 40 10")), QStringLiteral("délai de réponse 40 ms, gigue 10 ms"));
        QCOMPARE(three.replyDelayMs(), 0);
        QSet<int> seen;
        // In 400 draws every delay must lie between 40 and 50 inclusive, and more than five
        // distinct values show that jitter is applied.
        for (int i = 0; i < 400; ++i) {
            const int ms = four.nextReplyDelayMs();
            QVERIFY2(ms >= 40 && ms <= 50, qPrintable(QString::number(ms)));
            seen.insert(ms);
        }
        QVERIFY(seen.size() > 5); // it does vary
        // Without an address the delay goes to every display on the bus, with the jitter set to 0.
        QCOMPARE(commands.run(QStringLiteral("delay 25")), QStringLiteral("délai de réponse 25 ms, gigue 0 ms"));
        QCOMPARE(three.nextReplyDelayMs(), 25);
        QCOMPARE(four.nextReplyDelayMs(), 25);
        // A missing, negative, non-numeric, overlong or too large argument is refused, and the 25
        // ms set before stays in place.
        for (const char *bad : {"delay", "delay -1", "delay x 5", "delay 1 2 3 4", "delay 70000"})
            QVERIFY2(!commands.run(QString::fromLatin1(bad)).startsWith(QStringLiteral("délai de réponse")), bad);
        QCOMPARE(four.nextReplyDelayMs(), 25);
    }

    void unplugAndReplug()
    {
        Rig rig;
        // The pty is opened and a TCP client connected first, so that unplug has live links to
        // cut.
        QVERIFY2(rig.pty.open(), qPrintable(rig.pty.errorString()));
        QVERIFY(rig.gateway.listen());
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, rig.gateway.port());
        QVERIFY(client.waitForConnected(5000));
        QTRY_VERIFY(rig.gateway.hasClient());

        QCOMPARE(rig.commands.run(QStringLiteral("unplug")), QStringLiteral("afficheur débranché"));
        QVERIFY(!rig.hid.plugged(rig.index));
        QVERIFY(!rig.pty.isOpen());
        QVERIFY(!rig.gateway.hasClient());
        QTRY_COMPARE(client.state(), QAbstractSocket::UnconnectedState);
        // A new connection is cut at once while the display is away.
        QTcpSocket again;
        QSignalSpy gone(&again, &QTcpSocket::disconnected);
        again.connectToHost(QHostAddress::LocalHost, rig.gateway.port());
        // While unplugged the gateway still accepts a connection but drops it at once, which gives
        // exactly one disconnected signal.
        QTRY_COMPARE(gone.size(), 1);

        const QString answer = rig.commands.run(QStringLiteral("replug"));
        QVERIFY2(answer.startsWith(QStringLiteral("afficheur rebranché\npty=/dev/")), qPrintable(answer));
        // The second line of the answer is "pty=" followed by the reopened pty's path; mid(4)
        // removes the "pty=".
        QCOMPARE(answer.section(QLatin1Char('\n'), 1).mid(4), rig.pty.portPath());
        QVERIFY(rig.hid.plugged(rig.index));
        QVERIFY(rig.pty.isOpen());
        QTcpSocket back;
        back.connectToHost(QHostAddress::LocalHost, rig.gateway.port());
        QVERIFY(back.waitForConnected(5000));
        // After replug the gateway reaches the display again: the 5 bytes written come back
        // unchanged.
        back.write("01\x02\x07\x03");
        QTRY_COMPARE(back.bytesAvailable(), qint64(5));
        QCOMPARE(back.readAll(), QByteArray("01\x02\x07\x03"));
    }

    void withoutHidOrLines()
    {
        // velor-sim has no HID interface; a rig with only a display still takes every command.
        DisplayModel display;
        // With only a display given, unplug and replug still answer and status reports both
        // states.
        SimCommands commands({&display});
        QCOMPARE(commands.run(QStringLiteral("unplug")), QStringLiteral("afficheur débranché"));
        QCOMPARE(commands.run(QStringLiteral("replug")), QStringLiteral("afficheur rebranché"));
        QCOMPARE(commands.run(QStringLiteral("status")), QStringLiteral("muet=non branché=oui"));
    }

    void otherLines()
    {
        Rig rig;
        // Empty or blank input gives an empty answer and no error.
        QCOMPARE(rig.commands.run(QString()), QString());
        QCOMPARE(rig.commands.run(QStringLiteral("   ")), QString());
        QCOMPARE(rig.commands.run(QStringLiteral("help")), SimCommands::help());
        const QString unknown = rig.commands.run(QStringLiteral("explode now"));
        // An unknown command is echoed after the prefix, and neither the display's muting nor the
        // HID plug state changes.
        QVERIFY(unknown.startsWith(QStringLiteral("commande inconnue : explode now")));
        QVERIFY(!rig.display.silent());
        QVERIFY(rig.hid.plugged(rig.index));
    }
};

QTEST_GUILESS_MAIN(TstSimCommands)
#include "tst_sim_commands.moc"
