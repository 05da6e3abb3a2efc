// The serial port's contract on the Windows backend, under Wine: its COM port leads to a
// pseudo-terminal that scripts/test-windows maps, and tests/wine/pty_far_end.py holds the far end
// of that line on our requests over a loopback connection.
#include "platform/WinSerialPort.h"

#include "SerialPortContract.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>

using namespace velor;

namespace {

struct WineComRig : test::SerialRig {
    QTcpSocket control;
    WinSerialPort real{QStringList()};
    WineComRig()
    {
        const quint16 port = qEnvironmentVariable("VELOR_CONTRACT_FAR_END").section(QLatin1Char(':'), 1).toUShort();
        control.connectToHost(QHostAddress::LocalHost, port);
        control.waitForConnected(3000);
        ask("new"); // a fresh line
    }
    ~WineComRig() override { real.setPortOpen(false); }
    QByteArray ask(const QByteArray &request)
    {
        control.write(request + '\n');
        control.flush();
        while (!control.canReadLine() && control.waitForReadyRead(3000)) {
        }
        return control.readLine().trimmed();
    }
    SerialPort &port() override { return real; }
    QString linePath() const override { return qEnvironmentVariable("VELOR_CONTRACT_COM"); }
    QString absentPath() const override { return QStringLiteral("COM9"); } // never mapped
    void farEndSends(const QByteArray &bytes) override { QCOMPARE(ask("send " + bytes.toHex()), QByteArray("ok")); }
    QByteArray farEndGot() override { return QByteArray::fromHex(ask("got")); }
};

} // namespace

class TstPlatformSerialWine : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("VELOR_CONTRACT_FAR_END") || qEnvironmentVariableIsEmpty("VELOR_CONTRACT_COM"))
            QFAIL("run by scripts/test-windows, which maps the COM port and starts the far end");
    }
    void contract()
    {
        WineComRig rig;
        QVERIFY2(rig.control.state() == QAbstractSocket::ConnectedState, "no far end to drive");
        test::serialPortContract(rig);
    }
};

QTEST_GUILESS_MAIN(TstPlatformSerialWine)
#include "tst_platform_serial_wine.moc"
