// How fast the simulated display handles frames, and one frame's round trip through its
// pseudo-terminal and its TCP gateway.
#include "sim/DisplayModel.h"
#include "sim/PtyEndpoint.h"
#include "sim/SimHidService.h"
#include "sim/TcpGateway.h"

#include <QCoreApplication>
#include <QThread>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <future>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

using namespace velor::sim;

namespace {

// Fed whole in modelFrames and one byte per call in modelFramesByteByByte, so both figures are for
// the same frame.
const QByteArray kTestFrame = "01\x02" "00123456789012345678901234567890\x03";
// Also the expected reply: roundTrip counts an exchange only when the five bytes read back equal
// these.
const QByteArray kClear = "01\x02\x07\x03";

void modelFrames(benchmark::State &state)
{
    DisplayModel m;
    qsizetype replies = 0;
    for (auto _ : state)
        replies += m.receive(Link::Serial, kTestFrame).size();
    // The summed reply sizes go through DoNotOptimize so the receive calls cannot be dropped as
    // unused.
    benchmark::DoNotOptimize(replies);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * kTestFrame.size());
}
BENCHMARK(modelFrames);

void modelFramesByteByByte(benchmark::State &state)
{
    DisplayModel m;
    qsizetype replies = 0;
    for (auto _ : state) {
        // One byte per receive call measures the model's cost of holding a partial frame between
        // calls; items still count whole frames.
        for (char b : kTestFrame)
            replies += m.receive(Link::Serial, QByteArrayView(&b, 1)).size();
    }
    benchmark::DoNotOptimize(replies);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(modelFramesByteByByte);

void hidExchange(benchmark::State &state)
{
    DisplayModel display;
    SimHidService hid;
    SimHidService::Interface iface;
    iface.path = "sim";
    iface.display = &display;
    hid.addInterface(iface);
    hid.setWrittenReportLimit(16);
    // Two handles to the same interface: w only writes, r only reads.
    const auto w = hid.open("sim");
    const auto r = hid.open("sim");
    // Byte 0 stays zero, byte 2 holds the frame length plus 2 (7 for the five-byte kClear), and
    // the frame starts at byte 3.
    QByteArray report(65, '\0');
    report[1] = 0x05;
    report[2] = char(2 + kClear.size());
    report.replace(3, kClear.size(), kClear);
    QByteArray in;
    for (auto _ : state) {
        hid.write(w, report);
        hid.beginRead(r, 65);
        if (hid.waitRead(r, 6000, in) != velor::HidService::WaitResult::Completed)
            state.SkipWithError("no answer");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(hidExchange);

// The display and its endpoints on their own thread with its own event loop, as in velor-sim.
class SimThread : public QThread {
public:
    // Set exactly once from run: the pseudo-terminal path and gateway port, or an empty path and
    // port 0 if either fails to open.
    std::promise<std::pair<QString, quint16>> ready;

protected:
    // The model and endpoints are created here so they live on this thread; exec serves them until
    // quit is called from the benchmark thread.
    void run() override
    {
        DisplayModel display;
        PtyEndpoint pty(&display);
        TcpGateway gateway(&display);
        // Port 0 lets the system pick a free port, read back with gateway.port().
        const bool ok = pty.open() && gateway.listen(0);
        ready.set_value({ok ? pty.slavePath() : QString(), ok ? gateway.port() : quint16(0)});
        // Without an event loop run just returns, so the caller's quit and wait still finish.
        if (ok)
            exec();
    }
};

// read may return fewer bytes than asked, hence the loop; a 5000 ms poll time-out, an error or end
// of file returns false.
bool readExactly(int fd, char *buf, size_t n)
{
    size_t got = 0;
    while (got < n) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0)
            return false;
        const ssize_t k = ::read(fd, buf + got, n - got);
        if (k <= 0)
            return false;
        got += size_t(k);
    }
    return true;
}

void roundTrip(benchmark::State &state, int fd)
{
    char reply[5];
    // Each iteration is one write and one blocking five-byte read; the first failure or mismatch
    // ends the loop.
    for (auto _ : state) {
        if (::write(fd, kClear.constData(), size_t(kClear.size())) != kClear.size()
            || !readExactly(fd, reply, sizeof reply) || QByteArray(reply, 5) != kClear) {
            state.SkipWithError("no reply");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void ptyRoundTrip(benchmark::State &state)
{
    SimThread sim;
    auto ready = sim.ready.get_future();
    sim.start();
    // Blocks until run has opened both endpoints; each benchmark uses only one of the two values.
    const auto [path, port] = ready.get();
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    if (fd < 0) {
        state.SkipWithError("cannot open the pseudo-terminal");
    } else {
        // Raw mode stops the terminal layer from echoing, translating or buffering until a line
        // end.
        termios tio{};
        ::tcgetattr(fd, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(fd, TCSANOW, &tio);
        roundTrip(state, fd);
        ::close(fd);
    }
    // quit then wait, so the thread's locals are destroyed before sim leaves scope.
    sim.quit();
    sim.wait();
}
// Real time, because the replies are produced on the simulation thread.
BENCHMARK(ptyRoundTrip)->UseRealTime();

void tcpRoundTrip(benchmark::State &state)
{
    SimThread sim;
    auto ready = sim.ready.get_future();
    sim.start();
    const auto [path, port] = ready.get();
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // TCP_NODELAY sends each five-byte write at once instead of holding it back to coalesce small
    // segments.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // If run failed the port is 0 and connect fails, so the benchmark is skipped.
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
        state.SkipWithError("cannot connect to 127.0.0.1");
    else
        roundTrip(state, fd);
    ::close(fd);
    sim.quit();
    sim.wait();
}
BENCHMARK(tcpRoundTrip)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // The application object must exist before the benchmarks create Qt objects and threads.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
