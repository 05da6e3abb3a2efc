// The traffic monitor under a stream from a peer on 127.0.0.1, its window shown: a burst at
// loopback speed (time to drain, peak memory, slowest answer to a click), a steady stream
// (memory at the start and the end, UI thread CPU, slowest click), and rows per second handed
// over in small batches. Run by hand:
//   QT_QPA_PLATFORM=offscreen build/tests/bench_monitor
// The steady stream lasts VELOR_BENCH_STEADY_SECONDS (60 by default; 600 for the ten-minute figure).
#include "support/FakeDialogs.h"
#include "support/LoopbackFeed.h"
#include "links/TrafficMonitor.h"
#include "platform/Hex.h"
#include "app/TrafficMonitorWindow.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

using namespace velor;

namespace {

const QString kSource = QStringLiteral("Connexion  sur: TCP IP: 127.0.0.1 port 1470");

struct ShownMonitor {
    TrafficMonitor monitor;
    test::FakeDialogs dialogs;
    TrafficMonitorWindow window{monitor, dialogs};
    ShownMonitor()
    {
        window.resize(900, 500);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qWarning("the monitor window was not shown");
    }
    QPushButton *button() { return window.findChild<QPushButton *>(QStringLiteral("moniSave")); }
};

double threadCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void burst(benchmark::State &state)
{
    const qint64 total = state.range(0) * 1024 * 1024;
    for (auto _ : state) {
        ShownMonitor m;
        test::resetPeakRss();
        const qint64 rssBefore = test::rssKb();
        test::LoopbackFeed feed([&](const QByteArray &batch) { m.monitor.received(batch, kSource); });
        test::ClickProbe probe(m.button());
        const qint64 started = test::monotonicNs();
        if (!feed.start(total) || !feed.waitReceived(600'000)) {
            state.SkipWithError("the stream did not arrive");
            return;
        }
        const double drain = double(test::monotonicNs() - started) / 1e9;
        QTest::qWait(300);
        probe.stop();
        state.SetIterationTime(drain);
        state.counters["drain_s"] = drain;
        state.counters["MB_per_s"] = double(total) / 1048576.0 / drain;
        state.counters["batches"] = double(feed.batches());
        state.counters["rss_before_MB"] = double(rssBefore) / 1024.0;
        state.counters["peak_rss_MB"] = double(test::peakRssKb()) / 1024.0;
        state.counters["worst_click_ms"] = double(probe.worstMs());
        state.counters["clicks"] = probe.answered();
        state.counters["rows_held"] = m.monitor.rowCount();
    }
}
BENCHMARK(burst)->Arg(50)->ArgName("MB")->Iterations(1)->UseManualTime()
    ->Unit(benchmark::kSecond);

void steadyStream(benchmark::State &state)
{
    const qint64 seconds = qEnvironmentVariableIntValue("VELOR_BENCH_STEADY_SECONDS") > 0
                               ? qEnvironmentVariableIntValue("VELOR_BENCH_STEADY_SECONDS")
                               : 60;
    const qint64 rate = state.range(0) * 1024;
    for (auto _ : state) {
        ShownMonitor m;
        test::LoopbackFeed feed([&](const QByteArray &batch) { m.monitor.received(batch, kSource); });
        test::ClickProbe probe(m.button());
        // Memory once the history is full (the first tenth of the run), then at the end.
        qint64 rssWarm = 0, rssMin = 0, rssMax = 0;
        QTimer sample;
        const qint64 started = test::monotonicNs();
        QObject::connect(&sample, &QTimer::timeout, [&] {
            const qint64 rss = test::rssKb();
            if (test::monotonicNs() - started < seconds * 100'000'000)
                return;
            if (rssWarm == 0)
                rssWarm = rssMin = rssMax = rss;
            rssMin = qMin(rssMin, rss);
            rssMax = qMax(rssMax, rss);
        });
        sample.start(1000);
        const double cpuBefore = threadCpuSeconds();
        if (!feed.start(rate * seconds, rate) || !feed.waitReceived(int(seconds * 1000 + 60'000))) {
            state.SkipWithError("the stream did not arrive");
            return;
        }
        const double elapsed = double(test::monotonicNs() - started) / 1e9;
        const double cpu = threadCpuSeconds() - cpuBefore;
        probe.stop();
        state.SetIterationTime(elapsed);
        state.counters["seconds"] = elapsed;
        state.counters["rss_warm_MB"] = double(rssWarm) / 1024.0;
        state.counters["rss_end_MB"] = double(test::rssKb()) / 1024.0;
        state.counters["rss_spread_MB"] = double(rssMax - rssMin) / 1024.0;
        state.counters["ui_cpu_pct"] = 100.0 * cpu / elapsed;
        state.counters["worst_click_ms"] = double(probe.worstMs());
        state.counters["rows_held"] = m.monitor.rowCount();
    }
}
BENCHMARK(steadyStream)->Arg(1024)->ArgName("kB_per_s")->Iterations(1)
    ->UseManualTime()->Unit(benchmark::kSecond);

// Small batches (a display's five-byte replies) handed over as fast as they come, the window
// following the newest row; the event loop runs after every hundred.
void rowsPerSecond(benchmark::State &state)
{
    ShownMonitor m;
    const QByteArray reply("01\x02\x06\x03", 5);
    qint64 rows = 0;
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i)
            m.monitor.received(reply, kSource);
        rows += 100;
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(rows);
}
BENCHMARK(rowsPerSecond)->MinTime(3.0);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
