// The bus scan of 99 addresses over the program's own links to simulated displays in this
// process: over a pseudo-terminal at 9600 and 115200 baud, and over loopback TCP. Time per
// address, against the line-time floor of a real line at that speed (the key query's 6 bytes and
// the reply's 5, 10 bits each at 8N1): a pseudo-terminal and a socket carry bytes at once, so what
// the scan costs beyond that floor is the program's own share. "all answer": every address has a
// display; "nobody": none has, each address waits its time-out (10 ms here) plus the line time.
#include "console/BusScan.h"
#include "links/ComLink.h"
#include "links/TcpLink.h"
#include "platform/QtSerialPort.h"
#include "platform/QtTcpSocket.h"
#include "sim/DisplayModel.h"
#include "sim/PtyEndpoint.h"
#include "sim/TcpGateway.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <memory>
#include <vector>

using namespace velor;
using velor::sim::DisplayModel;

namespace {

constexpr int kAddresses = 99;
constexpr int kTimeoutMs = 10;

// A line with a display at every address (or none), all at one speed.
struct Line {
    std::vector<std::unique_ptr<DisplayModel>> displays;
    DisplayModel nobody; // address 01 unless displays are there: only used when they are not
    sim::PtyEndpoint pty;
    sim::TcpGateway gateway;

    Line(bool everyAddress, qint32 speed)
        : pty(&nobody)
        , gateway(&nobody)
    {
        QByteArray record = DisplayModel::factoryRecord();
        record[4] = 0; // no address: broadcasts only
        nobody.setRecord(record);
        if (!everyAddress)
            return;
        record[7] = char(DisplayModel::entryOfSpeed(speed));
        for (int a = 1; a <= kAddresses; ++a) {
            record[4] = char(a);
            auto d = std::make_unique<DisplayModel>(record);
            d->setChecksLineSpeed(true);
            pty.addDisplay(d.get());
            gateway.addDisplay(d.get());
            displays.push_back(std::move(d));
        }
    }
};

std::unique_ptr<Link> open(Line &line, bool tcp, qint32 speed)
{
    LineFormat f;
    f.speed = speed;
    std::unique_ptr<Link> link;
    if (tcp) {
        if (!line.gateway.listen())
            return nullptr;
        link = std::make_unique<TcpLink>(std::make_unique<QtTcpSocket>(), QStringLiteral("127.0.0.1"),
                                         QString::number(line.gateway.port()));
    } else {
        if (!line.pty.open())
            return nullptr;
        link = std::make_unique<ComLink>(std::make_unique<QtSerialPort>(), line.pty.portPath());
    }
    return link->open(f) ? std::move(link) : nullptr;
}

void scan(benchmark::State &state, bool tcp, qint32 speed, bool everyAddress)
{
    Line line(everyAddress, speed);
    std::unique_ptr<Link> link = open(line, tcp, speed);
    if (!link) {
        state.SkipWithError("the line did not open");
        return;
    }
    ScanSettings s;
    s.pauseMs = 0;
    s.timeoutMs = kTimeoutMs;
    BusScan busScan;
    QEventLoop loop;
    QObject::connect(&busScan, &BusScan::finished, &loop, &QEventLoop::quit);
    qint64 totalNs = 0;
    int found = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        if (!busScan.start(link.get(), s)) {
            state.SkipWithError("the scan did not start");
            return;
        }
        loop.exec();
        totalNs += t.nsecsElapsed();
        found = int(busScan.hits().size());
    }
    const double perAddressUs = double(totalNs) / 1000.0 / double(state.iterations()) / kAddresses;
    state.counters["found"] = found;
    state.counters["us_per_address"] = perAddressUs;
    // 8N1: ten bits a byte. Behind a gateway the floor is that of its serial side.
    state.counters["line_floor_us"] = (BusScan::kQueryBytes + BusScan::kReplyBytes) * 10 * 1e6 / speed;
    state.counters["wait_ms"] = BusScan::waitMs(s, link->lineFormat());
}

void BM_ScanPty9600AllAnswer(benchmark::State &s) { scan(s, false, 9600, true); }
void BM_ScanPty115200AllAnswer(benchmark::State &s) { scan(s, false, 115200, true); }
void BM_ScanTcpAllAnswer(benchmark::State &s) { scan(s, true, 9600, true); }
void BM_ScanPty9600Nobody(benchmark::State &s) { scan(s, false, 9600, false); }
void BM_ScanPty115200Nobody(benchmark::State &s) { scan(s, false, 115200, false); }
void BM_ScanTcpNobody(benchmark::State &s) { scan(s, true, 9600, false); }

} // namespace

BENCHMARK(BM_ScanPty9600AllAnswer)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ScanPty115200AllAnswer)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ScanTcpAllAnswer)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ScanPty9600Nobody)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ScanPty115200Nobody)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ScanTcpNobody)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
