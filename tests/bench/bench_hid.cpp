// Cost of the HID channel's work on the UI thread, against the simulated HID services:
// one presence-watch tick (a full discovery) and one exchange with read-back.
#include "sim/DisplayModel.h"
#include "hid/HidChannel.h"
#include "app/HidPanel.h"
#include "sim/SimHidService.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>
#include <QWidget>

using namespace velor;
using velor::sim::DisplayModel;
using velor::sim::SimHidService;

namespace {

struct Machine {
    SimHidService sim;
    DisplayModel display;
    HidChannel channel{sim, [] {}};

    // `foreign` other HID interfaces first, the display last: the longest search.
    explicit Machine(int foreign)
    {
        for (int i = 0; i < foreign; ++i) {
            SimHidService::Interface other;
            other.path = "/dev/hidraw" + QByteArray::number(i);
            other.vendorId = quint16(0x0400 + i);
            other.productId = 0x0100;
            sim.addInterface(other);
        }
        SimHidService::Interface iface;
        iface.path = "/dev/hidraw" + QByteArray::number(foreign);
        iface.display = &display;
        sim.addInterface(iface);
        sim.setWrittenReportLimit(16);
    }
};

void BM_PresenceWatchTick(benchmark::State &state)
{
    Machine m(int(state.range(0)) - 1);
    for (auto _ : state) {
        m.channel.DETECT_CON_Timer();
        benchmark::DoNotOptimize(m.channel.HidDeviceFound());
    }
    if (!m.channel.HidDeviceFound())
        state.SkipWithError("display not found");
    state.counters["log_lines"] = double(m.channel.lstResults().size());
}
BENCHMARK(BM_PresenceWatchTick)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

void BM_PresenceWatchTickWithPanel(benchmark::State &state)
{
    // The same tick as the program pays it: every log line also lands in the list widget.
    Machine m(9);
    QWidget window;
    HidPanel panel(&window, m.channel);
    window.resize(950, 470);
    window.show(); // painted by the offscreen platform, as a window on screen would be
    for (auto _ : state) {
        m.channel.DETECT_CON_Timer();
        QCoreApplication::processEvents();
    }
    state.counters["list_rows"] = double(panel.lstResults()->model()->rowCount());
}
BENCHMARK(BM_PresenceWatchTickWithPanel)->Unit(benchmark::kMicrosecond);

void BM_ExchangeReadBack(benchmark::State &state)
{
    Machine m(0);
    m.channel.FindTheHid();
    for (auto _ : state) {
        m.channel.setByte(0, 0x11);
        m.channel.but_RD_HID_Click();
    }
    if (m.channel.cellText(0) != QStringLiteral("5A"))
        state.SkipWithError("no record read back");
}
BENCHMARK(BM_ExchangeReadBack)->Unit(benchmark::kMicrosecond);

void BM_ChunkedFrame(benchmark::State &state)
{
    // A 36-byte frame at address 01: two reports, the reply to the monitor.
    Machine m(0);
    m.channel.FindTheHid();
    int calls = 0;
    m.channel.setTrafficMonitor([&](const QByteArray &, const QString &) { ++calls; });
    const QString frame = QStringLiteral("01\x02") + QString(32, QLatin1Char('A')) + QChar(0x03);
    for (auto _ : state)
        m.channel.ENVOI_SUR_USB_HID(frame);
    if (calls == 0)
        state.SkipWithError("no reply");
}
BENCHMARK(BM_ChunkedFrame)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
