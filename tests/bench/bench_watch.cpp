// The bus watch's figures.
// - 50 simulated displays on a pseudo-terminal at 115200 baud, watched over the program's own COM
//   link: queries per second, against the line's floor (query and reply, 11 bytes of 10 bits).
// - The USB display through its HID link (the simulated HID interface, in this process): queries
//   per second, against the HID exchange's floor (the same key query exchanged back to back).
// - CPU of the program with the "Surveillance" view shown over that bus at the default pace.
// - Memory with every address's history at its cap: RSS at the cap and after as many replies
//   again (flat), over an in-process line that answers at once so the cap is reached quickly.
// - /metrics with 99 addresses: the text's size, its rendering and a loopback HTTP answer.
#include "app/WatchPanel.h"
#include "console/BusScan.h"
#include "console/ConsoleController.h"
#include "console/Frames.h"
#include "console/WatchMetrics.h"
#include "hid/HidChannel.h"
#include "links/ComLink.h"
#include "links/HidLink.h"
#include "platform/MetricsHttpServer.h"
#include "platform/QtSerialPort.h"
#include "sim/DisplayModel.h"
#include "sim/PtyEndpoint.h"
#include "sim/SimHidService.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTcpSocket>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace velor;
using velor::sim::DisplayModel;

namespace {

std::unique_ptr<DisplayModel> displayAt(int address, qint32 speed = 115200)
{
    QByteArray record = DisplayModel::factoryRecord();
    record[4] = char(address);
    record[7] = char(DisplayModel::entryOfSpeed(speed));
    return std::make_unique<DisplayModel>(record);
}

struct PtyBus {
    std::vector<std::unique_ptr<DisplayModel>> displays;
    std::unique_ptr<sim::PtyEndpoint> pty;
    std::unique_ptr<ComLink> link;

    explicit PtyBus(int count)
    {
        for (int a = 1; a <= count; ++a)
            displays.push_back(displayAt(a));
        pty = std::make_unique<sim::PtyEndpoint>(displays.front().get());
        for (size_t i = 1; i < displays.size(); ++i)
            pty->addDisplay(displays[i].get());
        pty->open();
        link = std::make_unique<ComLink>(std::make_unique<QtSerialPort>(), pty->portPath());
        LineFormat f;
        f.speed = 115200;
        link->open(f);
    }
};

// A line whose displays answer in this process at the next turn of the event loop.
class InstantLink : public Link {
public:
    std::vector<std::unique_ptr<DisplayModel>> displays;
    explicit InstantLink(int count)
    {
        for (int a = 1; a <= count; ++a)
            displays.push_back(displayAt(a));
        LineFormat f;
        f.speed = 115200;
        setFormatInForce(f);
    }
    Kind kind() const override { return Kind::Com; }
    QString endpoint() const override { return QStringLiteral("instant"); }
    Result open(const LineFormat &) override { return Result::success(); }
    void close() override {}
    bool isOpen() const override { return true; }
    Result send(const QByteArray &bytes) override
    {
        QByteArray replies;
        for (auto &d : displays)
            replies += d->receive(sim::Link::Serial, bytes);
        if (!replies.isEmpty())
            QTimer::singleShot(0, this, [this, replies] { deliver(replies); });
        return Result::success();
    }
};

qint64 rssKb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.value(1).toLongLong() * (sysconf(_SC_PAGESIZE) / 1024);
}

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

WatchSettings watchOf(int count, int pauseMs, int roundMs)
{
    WatchSettings s;
    for (int a = 1; a <= count; ++a)
        s.addresses.append(a);
    s.pauseMs = pauseMs;
    s.roundMs = roundMs;
    return s;
}

// The watch's queries per second over the benchmark's iterations, 3 s each.
double measuredQueriesPerSecond(benchmark::State &state, const BusWatch &watch)
{
    quint64 queries = 0;
    double seconds = 0;
    for (auto _ : state) {
        const quint64 q0 = watch.queriesSent();
        QElapsedTimer t;
        t.start();
        runFor(3000);
        queries += watch.queriesSent() - q0;
        seconds += t.elapsed() / 1000.0;
    }
    return queries / seconds;
}

void queriesPerSecond(benchmark::State &state, int pauseMs)
{
    PtyBus bus(50);
    BusWatch watch;
    watch.start(bus.link.get(), watchOf(50, pauseMs, 0));
    runFor(500); // first replies in
    const double perS = measuredQueriesPerSecond(state, watch);
    const double floorPerS = 1000.0 / (double(BusScan::kQueryBytes + BusScan::kReplyBytes) * 10 * 1000 / 115200);
    int up = 0;
    for (const AddressStatus &st : watch.statuses())
        up += st.up() ? 1 : 0;
    state.counters["queries_per_s"] = perS;
    state.counters["line_floor_per_s"] = floorPerS;
    state.counters["share_of_floor"] = perS / floorPerS;
    state.counters["answering"] = up;
}

void BM_Watch50At115200NoPause(benchmark::State &state) { queriesPerSecond(state, 0); }
void BM_Watch50At115200DefaultPause(benchmark::State &state) { queriesPerSecond(state, WatchSettings{}.pauseMs); }

void BM_WatchOverHid(benchmark::State &state)
{
    DisplayModel display; // address 01
    sim::SimHidService service;
    sim::SimHidService::Interface iface;
    iface.path = "/dev/hidraw-sim0";
    iface.display = &display;
    service.addInterface(iface);
    service.setWrittenReportLimit(16);
    HidChannel hid(service, [] {});
    hid.FindTheHid();
    HidLink link(hid);
    link.open(LineFormat{});
    // The floor: nothing but the exchanges, one after the other; the best of a run before the
    // watch and one after, so a busy machine lowers it no more than the watch's figure.
    const QByteArray frame = Frames::keyQueryFrame(QStringLiteral("01"), 1);
    int replies = 0;
    int exchanges = 0;
    const auto floorRun = [&] {
        QElapsedTimer f;
        f.start();
        int n = 0;
        while (f.elapsed() < 2000) {
            hid.sendTextInReports(frame, [&](const QByteArray &) { ++replies; });
            ++n;
        }
        exchanges += n;
        return n * 1000.0 / double(f.elapsed());
    };
    const double floorBefore = floorRun();

    BusWatch watch;
    watch.start(&link, watchOf(1, 0, 0));
    runFor(300);
    const double perS = measuredQueriesPerSecond(state, watch);
    watch.stop();
    const double floorPerS = std::max(floorBefore, floorRun());
    const AddressStatus &st = *watch.status(1);
    state.counters["queries_per_s"] = perS;
    state.counters["exchange_floor_per_s"] = floorPerS;
    state.counters["share_of_floor"] = perS / floorPerS;
    state.counters["floor_replies_per_exchange"] = double(replies) / exchanges;
    state.counters["late_or_missed"] = double(st.lateReplies + st.misses);
}

// The view shown over the bus at the default pace (one round a second, 20 ms pause).
void BM_WatchViewCpu(benchmark::State &state)
{
    PtyBus bus(50);
    sim::SimHidService hidService;
    HidChannel hid(hidService, [] {});
    ConsoleController console([] { return DisplayInterface::Rs232; }, hid, nullptr);
    console.attachLink(bus.link.get());
    WatchPanel panel(console, nullptr);
    panel.resize(1360, 330);
    panel.show();
    console.startWatch(watchOf(50, WatchSettings{}.pauseMs, WatchSettings{}.roundMs));
    runFor(1500);
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double c0 = cpuSeconds();
        QElapsedTimer t;
        t.start();
        runFor(10000);
        cpu += cpuSeconds() - c0;
        wall += t.elapsed() / 1000.0;
    }
    // Simulated displays run in this process too: their share is in the figure.
    state.counters["cpu_percent"] = 100 * cpu / wall;
    state.counters["rounds"] = double(console.watch().rounds());
}

void BM_WatchRssAtHistoryCap(benchmark::State &state)
{
    InstantLink link(50);
    BusWatch watch;
    WatchSettings s = watchOf(50, 0, 0);
    watch.start(&link, s);
    const quint64 toCap = quint64(s.historyCapacity) * 50;
    const auto replies = [&] {
        quint64 n = 0;
        for (const AddressStatus &st : watch.statuses())
            n += st.replies;
        return n;
    };
    qint64 atCap = 0, after = 0;
    for (auto _ : state) {
        while (replies() < toCap + 50)
            runFor(100);
        atCap = rssKb();
        while (replies() < 2 * toCap + 50)
            runFor(100);
        after = rssKb();
    }
    state.counters["history_per_address"] = s.historyCapacity;
    state.counters["rss_kb_at_cap"] = double(atCap);
    state.counters["rss_kb_after_as_many_again"] = double(after);
    state.counters["growth_kb"] = double(after - atCap);
}

void BM_MetricsWith99Addresses(benchmark::State &state)
{
    InstantLink link(99);
    BusWatch watch;
    watch.start(&link, watchOf(99, 0, 0));
    while (watch.rounds() < 50)
        runFor(50);
    MetricsHttpServer server([&] { return WatchMetrics::render(watch, QStringLiteral("/dev/ttyUSB0"), true); });
    QString why;
    server.listen(QHostAddress::LocalHost, 0, &why);
    qint64 bytes = 0;
    double renderUs = 0, answerUs = 0;
    int n = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const QByteArray text = WatchMetrics::render(watch, QStringLiteral("/dev/ttyUSB0"), true);
        renderUs += t.nsecsElapsed() / 1000.0;
        bytes = text.size();
        QTcpSocket s;
        QElapsedTimer a;
        a.start();
        s.connectToHost(QHostAddress::LocalHost, server.port());
        s.write("GET /metrics HTTP/1.1\r\n\r\n");
        QEventLoop loop;
        QObject::connect(&s, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        answerUs += a.nsecsElapsed() / 1000.0;
        ++n;
    }
    state.counters["body_bytes"] = double(bytes);
    state.counters["render_us"] = renderUs / n;
    state.counters["http_answer_us"] = answerUs / n;
}

} // namespace

BENCHMARK(BM_Watch50At115200NoPause)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Watch50At115200DefaultPause)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WatchOverHid)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_WatchViewCpu)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WatchRssAtHistoryCap)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MetricsWith99Addresses)->Unit(benchmark::kMicrosecond)->Iterations(50);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
