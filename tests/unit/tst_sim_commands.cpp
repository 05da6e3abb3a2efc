// The commands a technician types to the simulator: each one acts on the display's links.
#include "sim/DisplayModel.h"
#include "sim/PtyEndpoint.h"
#include "sim/SimCommands.h"
#include "sim/SimHidService.h"
#include "sim/TcpGateway.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

using namespace velor;
using namespace velor::sim;

namespace {

struct Rig {
    DisplayModel display;
    SimHidService hid;
    PtyEndpoint pty{&display};
    TcpGateway gateway{&display};
    int index = -1;
    SimCommands commands{{&display, &hid, 0, &pty, &gateway}};

    Rig()
    {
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

    void unplugAndReplug()
    {
        Rig rig;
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
        QTRY_COMPARE(gone.size(), 1);

        const QString answer = rig.commands.run(QStringLiteral("replug"));
        QVERIFY2(answer.startsWith(QStringLiteral("afficheur rebranché\npty=/dev/")), qPrintable(answer));
        QCOMPARE(answer.section(QLatin1Char('\n'), 1).mid(4), rig.pty.portPath());
        QVERIFY(rig.hid.plugged(rig.index));
        QVERIFY(rig.pty.isOpen());
        QTcpSocket back;
        back.connectToHost(QHostAddress::LocalHost, rig.gateway.port());
        QVERIFY(back.waitForConnected(5000));
        back.write("01\x02\x07\x03");
        QTRY_COMPARE(back.bytesAvailable(), qint64(5));
        QCOMPARE(back.readAll(), QByteArray("01\x02\x07\x03"));
    }

    void withoutHidOrLines()
    {
        // velor-sim has no HID interface; a rig with only a display still takes every command.
        DisplayModel display;
        SimCommands commands({&display});
        QCOMPARE(commands.run(QStringLiteral("unplug")), QStringLiteral("afficheur débranché"));
        QCOMPARE(commands.run(QStringLiteral("replug")), QStringLiteral("afficheur rebranché"));
        QCOMPARE(commands.run(QStringLiteral("status")), QStringLiteral("muet=non branché=oui"));
    }

    void otherLines()
    {
        Rig rig;
        QCOMPARE(rig.commands.run(QString()), QString());
        QCOMPARE(rig.commands.run(QStringLiteral("   ")), QString());
        QCOMPARE(rig.commands.run(QStringLiteral("help")), SimCommands::help());
        const QString unknown = rig.commands.run(QStringLiteral("explode now"));
        QVERIFY(unknown.startsWith(QStringLiteral("commande inconnue : explode now")));
        QVERIFY(!rig.display.silent());
        QVERIFY(rig.hid.plugged(rig.index));
    }
};

QTEST_GUILESS_MAIN(TstSimCommands)
#include "tst_sim_commands.moc"
