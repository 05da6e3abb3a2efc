// Cost of the links on the UI thread: the COM detection sweep over 16 pseudo-terminals, opening
// and closing each kind of link, and a gateway's stream through a TCP link into the monitor.
#include "config/ConfigController.h"
#include "hid/HidChannel.h"
#include "links/ComLink.h"
#include "links/FtdiLink.h"
#include "links/HidLink.h"
#include "links/LinkList.h"
#include "links/TcpLink.h"
#include "links/TrafficMonitor.h"
#include "platform/Hex.h"
#include "platform/QtSerialPort.h"
#include "platform/QtTcpSocket.h"
#include "sim/DisplayModel.h"
#include "sim/SimHidService.h"
#include "support/FakeDialogs.h"
#include "support/FakeFtd2xx.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSerialPortInfo>
#include <QTcpServer>
#include <QTcpSocket>

#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace velor;

namespace {

struct Ptys {
    QList<int> masters;
    QStringList slaves;
    explicit Ptys(int n)
    {
        for (int i = 0; i < n; ++i) {
            int m = -1, s = -1;
            char name[128] = {};
            if (openpty(&m, &s, name, nullptr, nullptr) != 0)
                continue;
            ::close(s);
            masters << m;
            slaves << QString::fromLocal8Bit(name);
        }
    }
    ~Ptys()
    {
        for (int m : masters)
            ::close(m);
    }
};

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_ComDetectionSweep16(benchmark::State &state)
{
    Ptys ptys(16);
    QtSerialPort probe(ptys.slaves);
    LinkList::Services s;
    s.serial = &probe;
    LinkList links(s);
    for (auto _ : state)
        links.DETECT_COM_Click();
    if (links.comText(16).isEmpty())
        state.SkipWithError("a port was not listed");
}
BENCHMARK(BM_ComDetectionSweep16)->Unit(benchmark::kMillisecond);

// The machine's own port table, read as a sweep reads it: the toolkit's enumeration (through
// udev) against QtSerialPort's (sysfs read directly on Linux).
void BM_PortTableToolkit(benchmark::State &state)
{
    qsizetype n = 0;
    for (auto _ : state) {
        QStringList paths;
        for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
            paths.append(info.systemLocation());
        paths.sort();
        n = paths.size();
        benchmark::DoNotOptimize(paths);
    }
    state.counters["ports"] = double(n);
}
BENCHMARK(BM_PortTableToolkit)->Unit(benchmark::kMicrosecond);

void BM_PortTableSystem(benchmark::State &state)
{
    qunsetenv("VELOR_COM_PORTS");
    qsizetype n = 0;
    for (auto _ : state) {
        const QStringList paths = QtSerialPort::systemPortTable();
        n = paths.size();
        benchmark::DoNotOptimize(paths);
    }
    state.counters["ports"] = double(n);
}
BENCHMARK(BM_PortTableSystem)->Unit(benchmark::kMicrosecond);

// The local address shown before any connection: the network module's interface list against
// the system's own answer.
void BM_LocalAddress(benchmark::State &state)
{
    QtTcpSocket socket;
    for (auto _ : state) {
        const QString ip = state.range(0) ? socket.localIP() : QtTcpSocket::toolkitLocalIP();
        benchmark::DoNotOptimize(ip);
    }
}
BENCHMARK(BM_LocalAddress)->ArgName("system")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The whole sweep as the technician starts it on a PC: the real port table, then a probe of each
// real port.
void BM_ComDetectionSweepSystemTable(benchmark::State &state)
{
    qunsetenv("VELOR_COM_PORTS");
    QtSerialPort probe;
    LinkList::Services s;
    s.serial = &probe;
    LinkList links(s);
    for (auto _ : state)
        links.DETECT_COM_Click();
}
BENCHMARK(BM_ComDetectionSweepSystemTable)->Unit(benchmark::kMicrosecond);

void BM_OpenCloseCom(benchmark::State &state)
{
    Ptys ptys(1);
    ComLink link(std::make_unique<QtSerialPort>(), ptys.slaves.value(0));
    for (auto _ : state) {
        if (!link.open(LineFormat()))
            state.SkipWithError("open failed");
        link.close();
    }
}
BENCHMARK(BM_OpenCloseCom)->Unit(benchmark::kMicrosecond);

// The TCP open waits at least 110 ms by design; with the minimum set to 0 this is what the
// connection itself costs on loopback.
void BM_OpenCloseTcp(benchmark::State &state)
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    // The gateway keeps each connection until the link closes it.
    QObject::connect(&server, &QTcpServer::newConnection, [&server] {
        while (QTcpSocket *s = server.nextPendingConnection())
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    });
    TcpLink link(std::make_unique<QtTcpSocket>(), QStringLiteral("127.0.0.1"), QString::number(server.serverPort()));
    link.setOpenWait(int(state.range(0)), 3000);
    for (auto _ : state) {
        const Link::Result r = link.open(LineFormat());
        if (!r) {
            state.SkipWithError(qPrintable(QStringLiteral("open failed: ") + r.reason));
            break;
        }
        link.close();
    }
}
BENCHMARK(BM_OpenCloseTcp)->Arg(0)->Arg(110)->Unit(benchmark::kMillisecond);

void BM_OpenCloseFtdi(benchmark::State &state)
{
    test::FakeFtd2xx lib;
    lib.addDevice("USB Serial", "FT1");
    FtdiLink link(lib, 0, "USB Serial", "FT1");
    for (auto _ : state) {
        if (!link.open(LineFormat()))
            state.SkipWithError("open failed");
        link.close();
    }
}
BENCHMARK(BM_OpenCloseFtdi)->Unit(benchmark::kMicrosecond);

void BM_OpenCloseHid(benchmark::State &state)
{
    sim::DisplayModel display;
    sim::SimHidService service;
    sim::SimHidService::Interface iface;
    iface.path = "/dev/hidraw-sim0";
    iface.display = &display;
    service.addInterface(iface);
    HidChannel channel(service, [] {});
    channel.DETECT_HID_Click();
    HidLink link(channel);
    for (auto _ : state) {
        if (!link.open(LineFormat()))
            state.SkipWithError("open failed");
        link.close();
    }
}
BENCHMARK(BM_OpenCloseHid)->Unit(benchmark::kMicrosecond);

// A gateway forwarding a 115200-baud line sends small packets (about 11.5 KB/s, here 12-byte
// packets, 960 per second). The figure of interest: CPU used on our side per second of such a
// stream, with every packet handed to the monitor as the link list does. The gateway's own
// writes run in this process too, so the figure is an upper bound.
void BM_TcpStreamIntoMonitor(benchmark::State &state)
{
    const int packet = int(state.range(0));
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    QTcpSocket *peer = nullptr;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        peer = server.nextPendingConnection();
        peer->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    });
    TcpLink link(std::make_unique<QtTcpSocket>(), QStringLiteral("127.0.0.1"), QString::number(server.serverPort()));
    link.setOpenWait(0, 3000);
    TrafficMonitor monitor;
    qint64 got = 0;
    qint64 batches = 0;
    QObject::connect(&link, &Link::received, [&](const QByteArray &bytes) {
        monitor.received(bytes, QStringLiteral("Connexion  sur: TCP IP: 127.0.0.1 port 1470"));
        got += bytes.size();
        ++batches;
    });
    if (!link.open(LineFormat()))
        state.SkipWithError("open failed");
    while (!peer)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const QByteArray chunk(packet, 'A');
    const int packetsPerSecond = 11520 / packet;
    double cpu = 0;
    for (auto _ : state) {
        const double before = cpuSeconds();
        const qint64 target = got + qint64(packet) * packetsPerSecond;
        for (int i = 0; i < packetsPerSecond; ++i) {
            peer->write(chunk);
            peer->flush();
            // One packet at a time, as the line delivers them.
            QCoreApplication::processEvents();
        }
        while (got < target)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        cpu += cpuSeconds() - before;
    }
    // One iteration is one second of the line: its CPU time as a share of a core.
    state.counters["core_pct_per_stream_second"] = 100.0 * cpu / double(state.iterations());
    state.counters["batches_per_second"] = double(batches) / double(state.iterations());
}
BENCHMARK(BM_TcpStreamIntoMonitor)->Arg(12)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
