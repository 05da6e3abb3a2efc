// The console's reply path and a repeat test, with the console window shown:
// - bytes/s from the link's received batches through the poll, the reply parser, the counters,
//   RX_HEXA and the traffic log to the repaint (target: 1 MB/s);
// - the parser alone, for comparison;
// - TEST 200 over a pseudo-terminal to the simulated display, from the click to the counters
//   showing the 200 replies (the two Timer_RX ticks run at once instead of a second apart).
// Run offscreen by default, or under a real X server: xvfb-run -a env QT_QPA_PLATFORM=xcb ...
#include "app/ConsoleWindow.h"
#include "console/ConsoleController.h"
#include "hid/HidChannel.h"
#include "sim/DisplayModel.h"
#include "sim/PtyEndpoint.h"
#include "sim/SimHidService.h"
#include "support/FakeDialogs.h"
#include "support/FakeLink.h"
#include "links/ComLink.h"
#include "platform/QtSerialPort.h"

#include <benchmark/benchmark.h>

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace velor;

namespace {

// Replies of address 01, one ACK to nine NAK, as one stream that the batches cut anywhere.
QList<QByteArray> replyBatches(qsizetype size)
{
    QByteArray stream;
    for (int i = 0; stream.size() < size * 10; ++i)
        stream += i % 10 ? QByteArray("01\x02\x15\x03", 5) : QByteArray("01\x02\x06\x03", 5);
    QList<QByteArray> batches;
    for (qsizetype at = 0; at < stream.size(); at += size)
        batches.append(stream.mid(at, size)); // 10 x size bytes: whole replies, repeating
    return batches;
}

struct ShownConsole {
    sim::SimHidService hidService;
    HidChannel hid{hidService, [] {}};
    test::FakeDialogs dialogs;
    Platform platform;
    std::unique_ptr<ConsoleWindow> window;

    explicit ShownConsole(DisplayInterface inter = DisplayInterface::Rs232)
    {
        platform.dialogs = &dialogs;
        window = std::make_unique<ConsoleWindow>(platform, hid, [inter] { return inter; });
        controller().timerRx().stop();
        window->show();
        QCoreApplication::processEvents();
    }
    ConsoleController &controller() { return window->controller(); }
};

void BM_ReplyPath(benchmark::State &state)
{
    ShownConsole c;
    FakeLink link;
    link.open(LineFormat());
    c.controller().attachLink(&link);
    const QList<QByteArray> batches = replyBatches(state.range(0));
    qint64 bytes = 0;
    qsizetype next = 0;
    for (auto _ : state) {
        const QByteArray &batch = batches[next];
        next = (next + 1) % batches.size();
        link.farEndSends(batch); // arrives: queued, logged
        c.controller().MY_RX1(); // the poll: parsed and counted
        QCoreApplication::processEvents(); // the window repaints
        bytes += batch.size();
    }
    c.controller().Timer_RX_Timer();
    const qint64 replies = c.controller().CPT_ACK() + c.controller().CPT_NAK();
    if (replies < bytes / 5 - 1) // the last reply may be cut
        state.SkipWithError(qPrintable(QStringLiteral("replies lost: %1 of %2").arg(replies).arg(bytes / 5)));
    state.SetBytesProcessed(bytes);
    state.counters["log_rows"] = c.controller().log().size();
    state.counters["accessibility"] = QAccessible::isActive() ? 1 : 0;
}
BENCHMARK(BM_ReplyPath)->Arg(64)->Arg(512)->Arg(4096)->Arg(65536)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_ReplyParser(benchmark::State &state)
{
    const QByteArray batch = replyBatches(state.range(0)).first();
    ReplyParser parser;
    ReplyParser::Events events;
    for (auto _ : state) {
        events.clear();
        parser.feed(batch, events);
        benchmark::DoNotOptimize(events.size());
    }
    state.SetBytesProcessed(state.iterations() * batch.size());
}
BENCHMARK(BM_ReplyParser)->Arg(4096);

void BM_Test200ClickToCounters(benchmark::State &state)
{
    sim::DisplayModel display;
    sim::PtyEndpoint pty(&display);
    if (!pty.open()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    ComLink link(std::make_unique<QtSerialPort>(), pty.portPath());
    if (!link.open(LineFormat())) {
        state.SkipWithError("pseudo-terminal not opened");
        return;
    }
    ShownConsole c;
    c.controller().attachLink(&link);
    auto *test200 = c.window->findChild<QPushButton *>(QStringLiteral("TEST200"));
    auto *acks = c.window->findChild<QLineEdit *>(QStringLiteral("NNBR_ACK"));
    qint64 expected = 0;
    for (auto _ : state) {
        expected += 200;
        QTest::mouseClick(test200, Qt::LeftButton);
        QElapsedTimer waited;
        waited.start();
        while (c.controller().queuedBytes() < 200 * 5 && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        c.controller().Timer_RX_Timer(); // poll: the replies are counted
        c.controller().Timer_RX_Timer(); // the counters are shown
        QCoreApplication::processEvents();
        if (acks->text().toLongLong() != expected) {
            state.SkipWithError("replies missing");
            break;
        }
    }
}
BENCHMARK(BM_Test200ClickToCounters)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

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
