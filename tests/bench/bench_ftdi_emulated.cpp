// The FTDI link over the real library (libftdi1) and an emulated FT232R chip: the receive
// poll's CPU while the link is open and idle, and bytes per second through the cable both ways.
// Started by hand; it preloads the USB emulation into itself when that is not done.
#include "links/FtdiLink.h"
#include "platform/LibFtdi.h"

#include "EmulControl.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>

using namespace velor;

namespace {

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The library with a count of the receive poll's status queries.
struct CountingFtdi : LibFtdi {
    qint64 queries = 0;
    Status FT_GetQueueStatus(Handle handle, quint32 &rxBytes) override
    {
        ++queries;
        return LibFtdi::FT_GetQueueStatus(handle, rxBytes);
    }
};

struct Cable {
    int chip = -1;
    QByteArray farEnd;
    Cable()
    {
        EMUL(velor_ftdi_emul_reset)();
        chip = EMUL(velor_ftdi_emul_add)("USB Serial", "FT1");
        EMUL(velor_ftdi_emul_set_sink)(chip, &Cable::sink, this);
    }
    ~Cable() { EMUL(velor_ftdi_emul_reset)(); }
    static void sink(void *self, int, const unsigned char *bytes, size_t n)
    {
        static_cast<Cable *>(self)->farEnd.append(reinterpret_cast<const char *>(bytes), qsizetype(n));
    }
};

// The link open on the cable at a speed.
struct OpenLink {
    Cable cable;
    LibFtdi lib;
    FtdiLink link{lib, 0, "USB Serial", "FT1"};
    LineFormat format;
    OpenLink(benchmark::State &state, qint32 speed)
    {
        format.speed = speed;
        if (!link.open(format))
            state.SkipWithError("open failed");
    }
    // One second of the line.
    QByteArray second() const { return QByteArray(format.speed / 10, 'A'); }
};

// Runs the event loop for ms milliseconds, or until done() holds.
void spin(int ms, const std::function<bool()> &done = {})
{
    QEventLoop loop;
    QTimer check;
    if (done) {
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (done())
                loop.quit();
        });
        check.start(2);
    }
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_FtdiIdlePoll(benchmark::State &state)
{
    Cable cable;
    CountingFtdi lib;
    FtdiLink link(lib, 0, "USB Serial", "FT1");
    if (!link.open(LineFormat()))
        state.SkipWithError("open failed");
    spin(100);
    double cpu = 0;
    const qint64 before = lib.queries;
    for (auto _ : state) {
        const double start = cpuSeconds();
        spin(1000);
        cpu += cpuSeconds() - start;
    }
    // One iteration is one second with the link open and nothing on the line.
    state.counters["core_pct"] = 100.0 * cpu / double(state.iterations());
    state.counters["polls_per_second"] = double(lib.queries - before) / double(state.iterations());
}
BENCHMARK(BM_FtdiIdlePoll)->Unit(benchmark::kMillisecond)->Iterations(5);

// The floor under the poll: a 1 ms timer of the event loop that does nothing.
void BM_EmptyTimer1ms(benchmark::State &state)
{
    QTimer timer;
    qint64 ticks = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(1);
    double cpu = 0;
    for (auto _ : state) {
        const double start = cpuSeconds();
        spin(1000);
        cpu += cpuSeconds() - start;
    }
    state.counters["core_pct"] = 100.0 * cpu / double(state.iterations());
    state.counters["ticks_per_second"] = double(ticks) / double(state.iterations());
}
BENCHMARK(BM_EmptyTimer1ms)->Unit(benchmark::kMillisecond)->Iterations(5);

// One second of the line's bytes from the display's side to the link.
void BM_FtdiReceive(benchmark::State &state)
{
    OpenLink open(state, qint32(state.range(0)));
    qint64 got = 0;
    QObject::connect(&open.link, &Link::received, [&](const QByteArray &bytes) { got += bytes.size(); });
    const QByteArray second = open.second();
    qint64 bytes = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double start = cpuSeconds();
        QElapsedTimer clock;
        clock.start();
        const qint64 target = got + second.size();
        EMUL(velor_ftdi_emul_line_in)(open.cable.chip, reinterpret_cast<const unsigned char *>(second.constData()),
                                      size_t(second.size()));
        spin(10000, [&] { return got >= target; });
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        cpu += cpuSeconds() - start;
        bytes += second.size();
    }
    velor_ftdi_state s{};
    EMUL(velor_ftdi_emul_state)(open.cable.chip, &s);
    state.SetBytesProcessed(bytes);
    state.counters["core_pct"] = 100.0 * cpu / (double(state.iterations()));
    state.counters["overruns"] = double(s.overruns);
}
BENCHMARK(BM_FtdiReceive)->Arg(9600)->Arg(115200)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// One second of the line's bytes from the link to the display's side.
void BM_FtdiSend(benchmark::State &state)
{
    OpenLink open(state, qint32(state.range(0)));
    const QByteArray second = open.second();
    qint64 bytes = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        if (!open.link.send(second))
            state.SkipWithError("send failed");
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        bytes += second.size();
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_FtdiSend)->Arg(9600)->Arg(115200)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    if (!test::usbEmulationLoaded()) {
        // Started by hand: start again with the emulation in place of the USB host.
        setenv("LD_PRELOAD", VELOR_EMUL_LIBRARY, 1);
        execv("/proc/self/exe", argv);
        return 1;
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
