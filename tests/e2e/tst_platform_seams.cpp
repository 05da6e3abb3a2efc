// One contract per seam, written once and run on the real backend and on the fake the other
// tests use: the serial port over a pseudo-terminal, the TCP socket over loopback, the FTDI
// library over an emulated chip. A fake that answers otherwise than its backend would let a
// fault through every test that relies on it. (The HID services keep theirs beside their
// emulated node, in tst_hid_hidapi_emulated.)
#include "platform/LibFtdi.h"
#ifdef VELOR_DEVICES_MODULE
#include "platform/DeviceModule.h"
#endif
#include "platform/QtSerialPort.h"
#include "platform/QtTcpSocket.h"
#include "support/FakeFtd2xx.h"
#include "support/FakeSerialPort.h"
#include "support/FakeTcpSocket.h"
#include "support/RawPty.h"
#include "SerialPortContract.h"

#include "EmulControl.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

using namespace velor;

namespace {

// ------------------------------------------------------------------ serial port

// The far end holds the master side of a pseudo-terminal of the test's own.
struct PtySerialRig : test::SerialRig {
    test::RawPty far;
    QtSerialPort real{QStringList()};
    ~PtySerialRig() override { real.setPortOpen(false); }
    SerialPort &port() override { return real; }
    QString linePath() const override { return far.slave; }
    QString absentPath() const override { return QStringLiteral("/dev/velor-absent-line"); }
    void farEndSends(const QByteArray &bytes) override { QVERIFY(far.send(bytes)); }
    QByteArray farEndGot() override { return far.got(); }
};

struct FakeSerialRig : test::SerialRig {
    test::FakeSerialPort fake;
    FakeSerialRig() { fake.absentPaths << absentPath(); }
    SerialPort &port() override { return fake; }
    QString linePath() const override { return QStringLiteral("/dev/fake1"); }
    QString absentPath() const override { return QStringLiteral("/dev/velor-absent-line"); }
    void farEndSends(const QByteArray &bytes) override { fake.receive(bytes); }
    QByteArray farEndGot() override { return fake.allWritten(); }
};

std::unique_ptr<test::SerialRig> serialRig(const QString &name)
{
    if (name == QLatin1String("pty"))
        return std::make_unique<PtySerialRig>();
    return std::make_unique<FakeSerialRig>();
}

// ------------------------------------------------------------------ TCP socket

struct TcpRig {
    QTcpServer server;
    QPointer<QTcpSocket> peer;
    std::unique_ptr<TcpSocket> socket;
    test::FakeTcpSocket *fake = nullptr; // the far end of the fake is the test's hand
    quint16 refused = 0;
    explicit TcpRig(const QString &name)
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] { peer = server.nextPendingConnection(); });
        if (name == QLatin1String("fake")) {
            auto f = std::make_unique<test::FakeTcpSocket>();
            fake = f.get();
            socket = std::move(f);
        } else {
            socket = std::make_unique<QtTcpSocket>();
        }
    }
    quint16 listeningPort() const { return server.serverPort(); }
    // A port nobody listens on: the server's, once it stopped.
    quint16 closedPort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        refused = port;
        return port;
    }
    void connectTo(quint16 port)
    {
        QVERIFY(socket->setRemoteHost(QStringLiteral("127.0.0.1")));
        QVERIFY(socket->setRemotePort(port));
        if (fake) {
            fake->stateAfterConnect = TcpSocket::StateConnected;
            fake->refuseWith = port == refused ? QStringLiteral("connexion refusée") : QString();
        }
        QVERIFY(socket->connectToRemote());
    }
    void peerSends(const QByteArray &bytes)
    {
        if (fake) {
            fake->peerSends(bytes);
            return;
        }
        QTRY_VERIFY(peer);
        peer->write(bytes);
        peer->flush();
    }
    void peerEnds()
    {
        if (fake) {
            fake->peerEnds(QStringLiteral("le correspondant a fermé la connexion"));
            return;
        }
        QTRY_VERIFY(peer);
        peer->abort();
    }
};

// ------------------------------------------------------------------ FTDI library

struct FtdiRig {
    virtual ~FtdiRig() = default;
    virtual Ftd2xx &lib() = 0;
    virtual void farEndSends(const QByteArray &bytes) = 0;
    virtual void unplug() = 0;
};

struct EmulatedFtdiRig : FtdiRig {
    int chip = -1;
    std::unique_ptr<LibFtdi> real;
#ifdef VELOR_DEVICES_MODULE
    // The program's way in: the same library behind the device module, loaded on first use.
    std::unique_ptr<DeviceModule> module;
#endif
    explicit EmulatedFtdiRig(bool throughModule = false)
    {
        EMUL(velor_ftdi_emul_reset)();
        chip = EMUL(velor_ftdi_emul_add)("USB Serial", "FT1");
#ifdef VELOR_DEVICES_MODULE
        if (throughModule) {
            module = std::make_unique<DeviceModule>(QStringLiteral(VELOR_DEVICES_MODULE));
            return;
        }
#endif
        Q_UNUSED(throughModule);
        real = std::make_unique<LibFtdi>();
    }
    ~EmulatedFtdiRig() override
    {
        real.reset();
#ifdef VELOR_DEVICES_MODULE
        module.reset();
#endif
        EMUL(velor_ftdi_emul_reset)();
    }
    Ftd2xx &lib() override
    {
#ifdef VELOR_DEVICES_MODULE
        if (module)
            return module->ftdi();
#endif
        return *real;
    }
    void farEndSends(const QByteArray &bytes) override
    {
        EMUL(velor_ftdi_emul_line_in)(chip, reinterpret_cast<const unsigned char *>(bytes.constData()), size_t(bytes.size()));
    }
    void unplug() override { EMUL(velor_ftdi_emul_set_plugged)(chip, 0); }
};

struct FakeFtdiRig : FtdiRig {
    test::FakeFtd2xx fake;
    FakeFtdiRig() { fake.addDevice("USB Serial", "FT1"); }
    Ftd2xx &lib() override { return fake; }
    void farEndSends(const QByteArray &bytes) override { fake.devices[0].rx += bytes; }
    void unplug() override { fake.devices[0].unplugged = true; }
};

std::unique_ptr<FtdiRig> ftdiRig(const QString &name)
{
    if (name == QLatin1String("libftdi-emulated") || name == QLatin1String("device-module"))
        return std::make_unique<EmulatedFtdiRig>(name == QLatin1String("device-module"));
    return std::make_unique<FakeFtdiRig>();
}

// Every byte that waits, read within a few polls (the chip hands them over at its latency).
QByteArray drain(Ftd2xx &lib, Ftd2xx::Handle h, qsizetype expected)
{
    QByteArray got;
    for (int i = 0; i < 200 && got.size() < expected; ++i) {
        quint32 waiting = 0;
        if (lib.FT_GetQueueStatus(h, waiting) != Ftd2xx::FT_OK)
            break;
        if (waiting == 0) {
            QTest::qWait(2);
            continue;
        }
        QByteArray chunk(qsizetype(waiting), '\0');
        quint32 n = 0;
        if (lib.FT_Read(h, chunk.data(), waiting, n) != Ftd2xx::FT_OK)
            break;
        got += chunk.left(qsizetype(n));
    }
    return got;
}

} // namespace

class TstPlatformSeams : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(test::usbEmulationLoaded(), "run through ctest: the USB emulation is preloaded"); }

    // ------------------------------------------------------------ SerialPort

    void serial_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::newRow("pty") << QStringLiteral("pty");
        QTest::newRow("fake") << QStringLiteral("fake");
    }

    void serial()
    {
        QFETCH(QString, backend);
        std::unique_ptr<test::SerialRig> rig = serialRig(backend);
        test::serialPortContract(*rig);
    }

    // ------------------------------------------------------------ TcpSocket

    void tcp_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::newRow("loopback") << QStringLiteral("loopback");
        QTest::newRow("fake") << QStringLiteral("fake");
    }

    void tcp()
    {
        QFETCH(QString, backend);
        TcpRig rig(backend);
        TcpSocket &s = *rig.socket;
        int connects = 0;
        QStringList ends;
        QList<qint64> arrivals;
        s.setConnectionNotifiers([&] { ++connects; }, [&](const QString &why) { ends << why; });
        s.setDataArrival([&](qint64 n) { arrivals << n; });

        // Not connected: nothing sent, with a reason.
        QCOMPARE(s.state(), int(TcpSocket::StateClosed));
        QVERIFY(!s.sendData("x"));
        QVERIFY(!s.errorString().isEmpty());

        // A refused connection: told from the event loop, with its reason, and the socket may
        // try again at once.
        rig.connectTo(rig.closedPort());
        QCOMPARE(ends.size(), 0);
        QTRY_COMPARE(ends.size(), 1);
        QCOMPARE(ends.at(0), QStringLiteral("connexion refusée"));
        QCOMPARE(s.errorString(), QStringLiteral("connexion refusée"));
        QCOMPARE(s.state(), int(TcpSocket::StateError));
        QCOMPARE(connects, 0);

        // Connected: told from the event loop; the settings are refused while it lasts.
        rig.connectTo(rig.listeningPort());
        QCOMPARE(connects, 0);
        QTRY_COMPARE(connects, 1);
        QCOMPARE(s.state(), int(TcpSocket::StateConnected));
        QVERIFY(!s.setRemotePort(1));
        QCOMPARE(s.errorString(), QStringLiteral("opération impossible dans l'état de la connexion"));
        QVERIFY(!s.setRemoteHost(QStringLiteral("127.0.0.2")));
        QVERIFY(!s.connectToRemote());
        QCOMPARE(s.remoteHost(), QStringLiteral("127.0.0.1"));

        // Bytes both ways, the arrival told from the event loop.
        QVERIFY(s.sendData("hello"));
        rig.peerSends("\x06");
        QCOMPARE(arrivals.size(), 0);
        QTRY_COMPARE(arrivals.size(), 1);
        QCOMPARE(s.getData(), QByteArray("\x06"));

        // Closed while bytes wait: they are gone, and nothing is told afterwards.
        rig.peerSends("late");
        QTRY_COMPARE(arrivals.size(), 2);
        QVERIFY(s.close());
        QCOMPARE(s.state(), int(TcpSocket::StateClosed));
        QVERIFY(s.getData().isEmpty());
        QTest::qWait(30);
        QCOMPARE(ends.size(), 1);
        QCOMPARE(arrivals.size(), 2);

        // Connected again; the far end ends it: told once, from the event loop, and the socket
        // may connect anew.
        rig.connectTo(rig.listeningPort());
        QTRY_COMPARE(connects, 2);
        rig.peerEnds();
        QCOMPARE(ends.size(), 1);
        QTRY_COMPARE(ends.size(), 2);
        QCOMPARE(ends.at(1), QStringLiteral("le correspondant a fermé la connexion"));
        QCOMPARE(s.state(), int(TcpSocket::StateError));
        QVERIFY(!s.sendData("x"));
        rig.connectTo(rig.listeningPort());
        QTRY_COMPARE(connects, 3);
        QVERIFY(s.close());
        QTest::qWait(30);
        QCOMPARE(ends.size(), 2);
    }

    // ------------------------------------------------------------ Ftd2xx

    void ftdi_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::newRow("libftdi-emulated") << QStringLiteral("libftdi-emulated");
#ifdef VELOR_DEVICES_MODULE
        QTest::newRow("device-module") << QStringLiteral("device-module");
#endif
        QTest::newRow("fake") << QStringLiteral("fake");
    }

    void ftdi()
    {
        QFETCH(QString, backend);
        std::unique_ptr<FtdiRig> rig = ftdiRig(backend);
        Ftd2xx &lib = rig->lib();

        qint32 count = -1;
        QCOMPARE(lib.FT_ListDevices(count, Ftd2xx::FT_LIST_NUMBER_ONLY), Ftd2xx::FT_OK);
        QCOMPARE(count, 1);
        Ftd2xx::Text text{};
        QCOMPARE(lib.FT_ListDevices(0, text, Ftd2xx::FT_LIST_BY_INDEX | Ftd2xx::FT_OPEN_BY_SERIAL_NUMBER), Ftd2xx::FT_OK);
        QCOMPARE(QByteArray(text.data()), QByteArray("FT1"));
        QCOMPARE(lib.FT_ListDevices(1, text, Ftd2xx::FT_LIST_BY_INDEX | Ftd2xx::FT_OPEN_BY_SERIAL_NUMBER),
                 Ftd2xx::FT_DEVICE_NOT_FOUND);

        // A cable that is not there; one that is, and not twice.
        Ftd2xx::Handle h = 0;
        QCOMPARE(lib.FT_OpenEx("FT9", Ftd2xx::FT_OPEN_BY_SERIAL_NUMBER, h), Ftd2xx::FT_DEVICE_NOT_FOUND);
        QCOMPARE(lib.FT_OpenEx("FT1", Ftd2xx::FT_OPEN_BY_SERIAL_NUMBER, h), Ftd2xx::FT_OK);
        QVERIFY(h != 0);
        Ftd2xx::Handle second = 0;
        QCOMPARE(lib.FT_OpenEx("USB Serial", Ftd2xx::FT_OPEN_BY_DESCRIPTION, second), Ftd2xx::FT_DEVICE_NOT_OPENED);

        // Settings the chip cannot take are refused.
        QCOMPARE(lib.FT_SetBaudRate(h, 0), Ftd2xx::FT_INVALID_BAUD_RATE);
        QCOMPARE(lib.FT_SetBaudRate(h, 9600), Ftd2xx::FT_OK);
        QCOMPARE(lib.FT_SetDataCharacteristics(h, 6, Ftd2xx::FT_STOP_BITS_1, Ftd2xx::FT_PARITY_NONE),
                 Ftd2xx::FT_INVALID_PARAMETER);
        QCOMPARE(lib.FT_SetDataCharacteristics(h, Ftd2xx::FT_BITS_8, 1 /* 1.5 */, Ftd2xx::FT_PARITY_NONE),
                 Ftd2xx::FT_INVALID_PARAMETER);
        QCOMPARE(lib.FT_SetDataCharacteristics(h, Ftd2xx::FT_BITS_8, Ftd2xx::FT_STOP_BITS_1, 5), Ftd2xx::FT_INVALID_PARAMETER);
        QCOMPARE(lib.FT_SetDataCharacteristics(h, Ftd2xx::FT_BITS_8, Ftd2xx::FT_STOP_BITS_1, Ftd2xx::FT_PARITY_NONE),
                 Ftd2xx::FT_OK);
        QCOMPARE(lib.FT_SetFlowControl(h, 0x7777, 0x11, 0x13), Ftd2xx::FT_INVALID_PARAMETER);
        QCOMPARE(lib.FT_SetFlowControl(h, Ftd2xx::FT_FLOW_NONE, 0x11, 0x13), Ftd2xx::FT_OK);

        // Bytes both ways.
        quint32 written = 0;
        QCOMPARE(lib.FT_Write(h, "AB", 2, written), Ftd2xx::FT_OK);
        QCOMPARE(written, 2u);
        rig->farEndSends("\x06\x15");
        QCOMPARE(drain(lib, h, 2), QByteArray("\x06\x15"));

        // A reset drops what waited.
        rig->farEndSends("stale");
        QTest::qWait(20);
        quint32 waiting = 0;
        QTRY_VERIFY(lib.FT_GetQueueStatus(h, waiting) == Ftd2xx::FT_OK && waiting > 0);
        QCOMPARE(lib.FT_ResetDevice(h), Ftd2xx::FT_OK);
        QCOMPARE(lib.FT_GetQueueStatus(h, waiting), Ftd2xx::FT_OK);
        QCOMPARE(waiting, 0u);

        // Closed while bytes wait: the handle is dead for every call.
        rig->farEndSends("late");
        QCOMPARE(lib.FT_Close(h), Ftd2xx::FT_OK);
        char buffer[8];
        quint32 got = 99;
        QCOMPARE(lib.FT_Read(h, buffer, sizeof buffer, got), Ftd2xx::FT_INVALID_HANDLE);
        QCOMPARE(got, 0u);
        QCOMPARE(lib.FT_GetQueueStatus(h, waiting), Ftd2xx::FT_INVALID_HANDLE);
        QCOMPARE(lib.FT_Write(h, "A", 1, written), Ftd2xx::FT_INVALID_HANDLE);
        QCOMPARE(lib.FT_SetBaudRate(h, 9600), Ftd2xx::FT_INVALID_HANDLE);
        QCOMPARE(lib.FT_ResetDevice(h), Ftd2xx::FT_INVALID_HANDLE);
        QCOMPARE(lib.FT_Close(h), Ftd2xx::FT_INVALID_HANDLE);

        // Reopened, by description this time; then unplugged underneath, every read fails.
        QCOMPARE(lib.FT_OpenEx("USB Serial", Ftd2xx::FT_OPEN_BY_DESCRIPTION, h), Ftd2xx::FT_OK);
        rig->farEndSends("\x06");
        QCOMPARE(drain(lib, h, 1), QByteArray("\x06"));
        rig->unplug();
        QCOMPARE(lib.FT_GetQueueStatus(h, waiting), Ftd2xx::FT_IO_ERROR);
        QCOMPARE(lib.FT_Write(h, "A", 1, written), Ftd2xx::FT_IO_ERROR);
        QCOMPARE(lib.FT_Close(h), Ftd2xx::FT_OK);
    }
};

QTEST_GUILESS_MAIN(TstPlatformSeams)
#include "tst_platform_seams.moc"
