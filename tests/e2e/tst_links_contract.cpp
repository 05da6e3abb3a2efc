// One contract for every link: open, send, receive, lose the far end, close. Run on each real
// link over a real far end (a pseudo-terminal of the test's own, a loopback TCP server, the
// simulated HID display, the real FTDI and HID libraries over emulated devices) and on each
// fake, so the fakes cannot drift from the real backends.
#include "hid/HidChannel.h"
#include "links/ComLink.h"
#include "links/FtdiLink.h"
#include "links/HidLink.h"
#include "links/TcpLink.h"
#include "platform/QtTcpSocket.h"
#ifdef Q_OS_UNIX
#include "platform/HidapiService.h"
#include "platform/LibFtdi.h"
#include "platform/QtSerialPort.h"
#else
#include "platform/D2xxLibrary.h"
#include "platform/WinSerialPort.h"
#endif
#ifdef VELOR_NETWORK_MODULE
#include "platform/NetworkModule.h"
#endif
#include "sim/DisplayModel.h"
#include "sim/SimHidService.h"
#include "support/FakeFtd2xx.h"
#include "support/FakeLink.h"
#include "support/FakeSerialPort.h"
#include "support/FakeTcpSocket.h"
#include "support/SpyBytes.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#ifdef Q_OS_UNIX
#include "EmulControl.h"
#include "EmulatedDevices.h"

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>
#else
#include <QHostAddress>
#include <QLibrary>
#endif

#include <memory>

using namespace velor;
using velor::test::joinedBytes;

namespace {

const QByteArray kFrame = QByteArray("01\x02" "01AB\x03");
const QByteArray kAck = QByteArray("01\x02\x06\x03");

// A link and the far end it reaches.
struct Bench {
    virtual ~Bench() = default;
    virtual Link &link() = 0;
    // What reached the far end so far.
    virtual QByteArray farEndGot() = 0;
    // The far end speaks first; false where it only answers (a display over HID).
    virtual bool farEndSpeaks() const { return true; }
    virtual void farEndSends(const QByteArray &bytes) = 0;
    virtual void farEndGoesAway() = 0;
    // What the far end answers to kFrame, where it only answers.
    virtual QByteArray replyTo() const { return {}; }
};

#ifdef Q_OS_UNIX
struct PtyBench : Bench {
    int master = -1;
    QString slave;
    std::unique_ptr<ComLink> l;
    QByteArray got;
    PtyBench()
    {
        int s = -1;
        char name[128] = {};
        if (openpty(&master, &s, name, nullptr, nullptr) == 0) {
            slave = QString::fromLocal8Bit(name);
            ::close(s);
            fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        }
        l = std::make_unique<ComLink>(std::make_unique<QtSerialPort>(), slave);
    }
    ~PtyBench() override
    {
        l.reset();
        if (master >= 0)
            ::close(master);
    }
    Link &link() override { return *l; }
    QByteArray farEndGot() override
    {
        char buf[4096];
        ssize_t n;
        while (master >= 0 && (n = ::read(master, buf, sizeof buf)) > 0)
            got.append(buf, int(n));
        return got;
    }
    void farEndSends(const QByteArray &bytes) override { QCOMPARE(::write(master, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size())); }
    void farEndGoesAway() override
    {
        ::close(master);
        master = -1;
    }
};

#else
// A Wine COM port that scripts/test-windows maps to a pseudo-terminal; tests/wine/pty_far_end.py
// holds its master side and plays the far end on our requests over a loopback connection.
struct WineComBench : Bench {
    QTcpSocket control;
    std::unique_ptr<ComLink> l;
    WineComBench()
    {
        const quint16 port = qEnvironmentVariable("VELOR_CONTRACT_FAR_END").section(QLatin1Char(':'), 1).toUShort();
        control.connectToHost(QHostAddress::LocalHost, port);
        control.waitForConnected(3000);
        ask("new"); // a fresh line for each bench
        l = std::make_unique<ComLink>(std::make_unique<WinSerialPort>(), qEnvironmentVariable("VELOR_CONTRACT_COM"));
    }
    QByteArray ask(const QByteArray &request)
    {
        control.write(request + '\n');
        control.flush();
        while (!control.canReadLine() && control.waitForReadyRead(3000)) {
        }
        return control.readLine().trimmed();
    }
    Link &link() override { return *l; }
    QByteArray farEndGot() override { return QByteArray::fromHex(ask("got")); }
    void farEndSends(const QByteArray &bytes) override { QCOMPARE(ask("send " + bytes.toHex()), QByteArray("ok")); }
    void farEndGoesAway() override { ask("away"); }
};

// The real run-time loader of the FTDI library over our stand-in FTD2XX.DLL, its line bare.
struct D2xxBench : Bench {
    D2xxLibrary lib{QStringLiteral(VELOR_D2XX_TEST_DLL)};
    QLibrary controls{QStringLiteral(VELOR_D2XX_TEST_DLL)};
    void (*setRaw)(int) = nullptr;
    void (*setPlugged)(int) = nullptr;
    void (*inject)(const char *, int) = nullptr;
    int (*written)(char *, int) = nullptr;
    std::unique_ptr<FtdiLink> l;
    D2xxBench()
    {
        controls.load();
        setRaw = reinterpret_cast<void (*)(int)>(controls.resolve("velor_d2xx_test_set_raw"));
        setPlugged = reinterpret_cast<void (*)(int)>(controls.resolve("velor_d2xx_test_set_plugged"));
        inject = reinterpret_cast<void (*)(const char *, int)>(controls.resolve("velor_d2xx_test_inject"));
        written = reinterpret_cast<int (*)(char *, int)>(controls.resolve("velor_d2xx_test_written"));
        setPlugged(1);
        setRaw(1);
        l = std::make_unique<FtdiLink>(lib, 0, QByteArray("VELOR TEST CABLE"), QByteArray("VT000001"));
    }
    ~D2xxBench() override
    {
        l.reset();
        setRaw(0);
        setPlugged(1);
    }
    Link &link() override { return *l; }
    QByteArray farEndGot() override
    {
        QByteArray bytes(65536, '\0');
        bytes.truncate(qMin(written(bytes.data(), int(bytes.size())), int(bytes.size())));
        return bytes;
    }
    void farEndSends(const QByteArray &bytes) override { inject(bytes.constData(), int(bytes.size())); }
    void farEndGoesAway() override { setPlugged(0); }
};
#endif

struct FakeComBench : Bench {
    test::FakeSerialPort *port = nullptr;
    std::unique_ptr<ComLink> l;
    FakeComBench()
    {
        auto p = std::make_unique<test::FakeSerialPort>();
        port = p.get();
        l = std::make_unique<ComLink>(std::move(p), QStringLiteral("/dev/fake1"));
    }
    Link &link() override { return *l; }
    QByteArray farEndGot() override { return port->allWritten(); }
    void farEndSends(const QByteArray &bytes) override { port->receive(bytes); }
    void farEndGoesAway() override { port->hangUp(); }
};

struct LoopbackTcpBench : Bench {
    QTcpServer server;
    QPointer<QTcpSocket> peer;
    std::unique_ptr<TcpLink> l;
    QByteArray got;
    explicit LoopbackTcpBench(std::unique_ptr<TcpSocket> socket)
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] { peer = server.nextPendingConnection(); });
        l = std::make_unique<TcpLink>(std::move(socket), QStringLiteral("127.0.0.1"), QString::number(server.serverPort()));
    }
    Link &link() override { return *l; }
    QByteArray farEndGot() override
    {
        if (peer)
            got += peer->readAll();
        return got;
    }
    void farEndSends(const QByteArray &bytes) override
    {
        QTRY_VERIFY(peer);
        peer->write(bytes);
        peer->flush();
    }
    void farEndGoesAway() override
    {
        // A gateway reset: the connection is aborted, not closed politely.
        if (peer)
            peer->abort();
    }
};

struct FakeTcpBench : Bench {
    test::FakeTcpSocket *socket = nullptr;
    std::unique_ptr<TcpLink> l;
    FakeTcpBench()
    {
        auto s = std::make_unique<test::FakeTcpSocket>();
        s->stateAfterConnect = TcpSocket::StateConnected;
        socket = s.get();
        l = std::make_unique<TcpLink>(std::move(s), QStringLiteral("127.0.0.1"), QStringLiteral("1470"));
        l->setOpenWait(0, 50);
    }
    Link &link() override { return *l; }
    QByteArray farEndGot() override { return socket->sent; }
    void farEndSends(const QByteArray &bytes) override { socket->peerSends(bytes); }
    void farEndGoesAway() override { socket->peerEnds(QStringLiteral("Connection reset by peer")); }
};

struct FakeFtdiBench : Bench {
    test::FakeFtd2xx lib;
    std::unique_ptr<FtdiLink> l;
    FakeFtdiBench()
    {
        lib.addDevice("USB Serial", "FT1");
        l = std::make_unique<FtdiLink>(lib, 0, "USB Serial", "FT1");
    }
    Link &link() override { return *l; }
    QByteArray farEndGot() override { return lib.devices[0].written; }
    void farEndSends(const QByteArray &bytes) override { lib.devices[0].rx += bytes; }
    void farEndGoesAway() override { lib.devices[0].unplugged = true; }
};

#ifdef Q_OS_UNIX
// The real FTDI library under libftdi1, over an emulated chip whose far end is the test.
struct EmulatedFtdiBench : Bench {
    int chip = -1;
    QByteArray got;
    std::unique_ptr<LibFtdi> lib;
    std::unique_ptr<FtdiLink> l;
    EmulatedFtdiBench()
    {
        EMUL(velor_ftdi_emul_reset)();
        chip = EMUL(velor_ftdi_emul_add)("USB Serial", "FT1");
        EMUL(velor_ftdi_emul_set_sink)(chip, &EmulatedFtdiBench::sink, this);
        lib = std::make_unique<LibFtdi>();
        l = std::make_unique<FtdiLink>(*lib, 0, "USB Serial", "FT1");
    }
    ~EmulatedFtdiBench() override
    {
        l.reset();
        EMUL(velor_ftdi_emul_reset)();
    }
    static void sink(void *self, int, const unsigned char *bytes, size_t n)
    {
        static_cast<EmulatedFtdiBench *>(self)->got.append(reinterpret_cast<const char *>(bytes), qsizetype(n));
    }
    Link &link() override { return *l; }
    QByteArray farEndGot() override { return got; }
    void farEndSends(const QByteArray &bytes) override
    {
        EMUL(velor_ftdi_emul_line_in)(chip, reinterpret_cast<const unsigned char *>(bytes.constData()), size_t(bytes.size()));
    }
    void farEndGoesAway() override { EMUL(velor_ftdi_emul_set_plugged)(chip, 0); }
};

// The real HID services under hidapi's hidraw backend, over an emulated node of the display.
struct EmulatedHidBench : Bench {
    sim::DisplayModel display;
    std::unique_ptr<test::EmulatedHidDisplay> device;
    HidapiService service;
    HidChannel channel{service, [] {}};
    std::unique_ptr<HidLink> l;
    EmulatedHidBench()
    {
        EMUL(velor_hidraw_emul_reset)();
        device = std::make_unique<test::EmulatedHidDisplay>(&display);
        channel.DETECT_HID_Click();
        l = std::make_unique<HidLink>(channel);
    }
    Link &link() override { return *l; }
    QByteArray farEndGot() override { return display.rowText(0).startsWith("AB") ? kFrame : QByteArray(); }
    bool farEndSpeaks() const override { return false; }
    void farEndSends(const QByteArray &) override {}
    void farEndGoesAway() override
    {
        device->setPlugged(false);
        channel.DETECT_CON_Timer();
    }
    QByteArray replyTo() const override { return kAck; }
};

#endif

struct SimHidBench : Bench {
    sim::DisplayModel display;
    sim::SimHidService service;
    HidChannel channel{service, [] {}};
    std::unique_ptr<HidLink> l;
    SimHidBench()
    {
        sim::SimHidService::Interface iface;
        iface.path = "/dev/hidraw-sim0";
        iface.display = &display;
        service.addInterface(iface);
        channel.DETECT_HID_Click();
        l = std::make_unique<HidLink>(channel);
    }
    Link &link() override { return *l; }
    // The display shows what reached it.
    QByteArray farEndGot() override { return display.rowText(0).startsWith("AB") ? kFrame : QByteArray(); }
    bool farEndSpeaks() const override { return false; }
    void farEndSends(const QByteArray &) override {}
    void farEndGoesAway() override
    {
        service.setPlugged(0, false);
        channel.DETECT_CON_Timer(); // the presence watch's next tick
    }
    QByteArray replyTo() const override { return kAck; }
};

struct FakeBench : Bench {
    FakeLink l;
    Link &link() override { return l; }
    QByteArray farEndGot() override { return l.allSent(); }
    void farEndSends(const QByteArray &bytes) override { l.farEndSends(bytes); }
    void farEndGoesAway() override { l.farEndGoesAway(); }
};

std::unique_ptr<Bench> makeBench(const QString &name)
{
#ifdef Q_OS_UNIX
    if (name == QLatin1String("com-pty"))
        return std::make_unique<PtyBench>();
    if (name == QLatin1String("ftdi-libftdi-emulated"))
        return std::make_unique<EmulatedFtdiBench>();
    if (name == QLatin1String("hid-hidapi-emulated"))
        return std::make_unique<EmulatedHidBench>();
#else
    if (name == QLatin1String("com-wine"))
        return std::make_unique<WineComBench>();
    if (name == QLatin1String("ftdi-d2xx"))
        return std::make_unique<D2xxBench>();
#endif
    if (name == QLatin1String("com-fake"))
        return std::make_unique<FakeComBench>();
    if (name == QLatin1String("tcp-loopback"))
        return std::make_unique<LoopbackTcpBench>(std::make_unique<QtTcpSocket>());
#ifdef VELOR_NETWORK_MODULE
    // The program's own way: the socket from the network module, loaded here.
    if (name == QLatin1String("tcp-network-module")) {
        static NetworkModule module(QStringLiteral(VELOR_NET_MODULE));
        return std::make_unique<LoopbackTcpBench>(module.newTcpSocket());
    }
#endif
    if (name == QLatin1String("tcp-fake"))
        return std::make_unique<FakeTcpBench>();
    if (name == QLatin1String("ftdi-fake"))
        return std::make_unique<FakeFtdiBench>();
    if (name == QLatin1String("hid-sim"))
        return std::make_unique<SimHidBench>();
    return std::make_unique<FakeBench>();
}

} // namespace

class TstLinksContract : public QObject {
    Q_OBJECT
    static bool farEndMissing(const QString &bench)
    {
        return bench == QLatin1String("com-wine") && !qEnvironmentVariableIsSet("VELOR_CONTRACT_FAR_END");
    }
private slots:
    void contract_data()
    {
        QTest::addColumn<QString>("bench");
#ifdef Q_OS_UNIX
        for (const char *name : {"com-pty", "com-fake", "tcp-loopback", "tcp-fake", "ftdi-fake", "ftdi-libftdi-emulated",
                                 "hid-sim", "hid-hidapi-emulated", "fake"})
            QTest::newRow(name) << QString::fromLatin1(name);
#else
        // Under Wine: the COM port over a pseudo-terminal of scripts/test-windows, the D2XX loader.
        for (const char *name : {"com-wine", "com-fake", "tcp-loopback", "tcp-fake", "ftdi-fake", "ftdi-d2xx", "hid-sim", "fake"})
            QTest::newRow(name) << QString::fromLatin1(name);
#endif
#ifdef VELOR_NETWORK_MODULE
        QTest::newRow("tcp-network-module") << QStringLiteral("tcp-network-module");
#endif
    }

    void contract()
    {
        QFETCH(QString, bench);
        if (farEndMissing(bench))
            QSKIP("the COM port's far end comes from scripts/test-windows");
        std::unique_ptr<Bench> b = makeBench(bench);
        Link &link = b->link();
        QSignalSpy received(&link, &Link::received);
        QSignalSpy lost(&link, &Link::lost);
        QSignalSpy transmitted(&link, &Link::transmitted);

        QVERIFY(!link.isOpen());
        QVERIFY(!link.send(kFrame)); // refused while closed
        QCOMPARE(transmitted.size(), 0);
        const Link::Result opened = link.open(LineFormat());
        QVERIFY2(opened.ok, qPrintable(opened.reason));
        QVERIFY(opened.reason.isEmpty());
        QVERIFY(link.isOpen());

        // Sent bytes reach the far end unchanged, and are told once, as they were sent.
        QVERIFY(link.send(kFrame));
        QCOMPARE(transmitted.size(), 1);
        QCOMPARE(transmitted.at(0).at(0).toByteArray(), kFrame);
        QTRY_COMPARE_WITH_TIMEOUT(b->farEndGot(), kFrame, 3000);

        // Received bytes come in order, each batch once and never empty.
        QByteArray expected = b->replyTo();
        if (b->farEndSpeaks()) {
            for (int i = 0; i < 256; ++i)
                expected.append(char(i));
            b->farEndSends(expected.left(100));
            b->farEndSends(expected.mid(100));
        }
        QTRY_COMPARE_WITH_TIMEOUT(joinedBytes(received), expected, 3000);
        for (const QList<QVariant> &args : received)
            QVERIFY(!args.at(0).toByteArray().isEmpty());

        // The far end goes away: lost once, closed by then, nothing more sent.
        b->farEndGoesAway();
        QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 1, 3000);
        QVERIFY(!lost.at(0).at(0).toString().isEmpty());
        // The real cause, in French, never a leftover of an earlier call.
        const QString why = lost.at(0).at(0).toString();
        // A pseudo-terminal's device goes with its far end; a leftover of an earlier call is never
        // given as the cause.
        if (bench == QLatin1String("com-pty")) {
            QVERIFY2(why.startsWith(QStringLiteral("la ligne a été coupée"))
                         || why.startsWith(QStringLiteral("le périphérique a disparu du système")),
                     qPrintable(why));
            QVERIFY2(!why.contains(QStringLiteral("indisponible")) && !why.contains(QStringLiteral("ioctl")),
                     qPrintable(why));
        }
        if (bench.startsWith(QLatin1String("tcp-")) && bench != QLatin1String("tcp-fake"))
            QCOMPARE(why, QStringLiteral("le correspondant a fermé la connexion"));
        QVERIFY(!link.isOpen());
        QTest::qWait(30);
        QCOMPARE(lost.size(), 1);
        QVERIFY(!link.send(kFrame));
        QCOMPARE(transmitted.size(), 1); // a refused send is not shown as sent

        // Close after a loss is quiet and may be repeated.
        link.close();
        link.close();
        QCOMPARE(lost.size(), 1);
    }

    // Closing is the user's act: it never reports a loss, and the far end going away
    // afterwards is no concern of the link.
    void closeIsQuiet_data() { contract_data(); }
    void closeIsQuiet()
    {
        QFETCH(QString, bench);
        if (farEndMissing(bench))
            QSKIP("the COM port's far end comes from scripts/test-windows");
        std::unique_ptr<Bench> b = makeBench(bench);
        Link &link = b->link();
        QSignalSpy lost(&link, &Link::lost);
        const Link::Result opened = link.open(LineFormat());
        QVERIFY2(opened.ok, qPrintable(opened.reason));
        link.close();
        QVERIFY(!link.isOpen());
        b->farEndGoesAway();
        QTest::qWait(30);
        QCOMPARE(lost.size(), 0);
        QVERIFY(!link.send(kFrame));
    }
};

QTEST_GUILESS_MAIN(TstLinksContract)
#include "tst_links_contract.moc"
