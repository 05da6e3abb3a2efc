// "Lire" end to end against the simulated display: from the click to But_LIRE blue again,
// with the real animation pauses. The floor is the pauses alone: 64 x 1.9 ms + 500 ms.
//
// Run by hand: QT_QPA_PLATFORM=offscreen ./bench_config
#include "platform/Colors.h"
#include "config/ConfigController.h"
#include "app/ConfigPanel.h"
#include "sim/DisplayModel.h"
#include "support/FakeDialogs.h"
#include "hid/HidChannel.h"
#include "sim/SimHidService.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <chrono>

using namespace velor;

namespace {

constexpr double kFloorMs = ConfigController::kAnimationSteps * 1.9 + 500.0;

struct Rig {
    sim::SimHidService sim;
    sim::DisplayModel display;
    HidChannel channel{sim, [] {}};
    test::FakeDialogs dialogs;
    ConfigController controller{channel, dialogs};

    Rig()
    {
        sim::SimHidService::Interface i;
        i.path = "/dev/hidraw0";
        i.display = &display;
        sim.addInterface(i);
        channel.FindTheHid();
    }
};

void report(benchmark::State &state, double totalMs)
{
    const double perRead = totalMs / double(state.iterations());
    state.counters["floor_ms"] = kFloorMs;
    state.counters["over_floor_ms"] = perRead - kFloorMs;
}

// The logic alone: controller, HID channel and simulated display.
void BM_LireController(benchmark::State &state)
{
    Rig rig;
    double totalMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        rig.controller.But_LIRE_Click();
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    if (!rig.dialogs.messages.isEmpty() || rig.controller.actionColour(ConfigAction::Lire) != kBgrBlue)
        state.SkipWithError("the read did not succeed");
    report(state, totalMs);
}
BENCHMARK(BM_LireController)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// As the user sees it: a mouse click on But_LIRE in the shown tab, every repaint included.
void BM_LireClickOnTab(benchmark::State &state)
{
    Rig rig;
    QWidget window;
    ConfigPanel panel(&window, rig.controller);
    window.resize(447, 468);
    window.show();
    QApplication::processEvents();
    auto *lire = window.findChild<QLabel *>(QStringLiteral("But_LIRE"));
    double totalMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QTest::mouseClick(lire, Qt::LeftButton);
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    if (!rig.dialogs.messages.isEmpty() || rig.controller.actionColour(ConfigAction::Lire) != kBgrBlue)
        state.SkipWithError("the read did not succeed");
    report(state, totalMs);
}
BENCHMARK(BM_LireClickOnTab)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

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
