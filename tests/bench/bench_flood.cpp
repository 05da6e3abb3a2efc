// A far end that floods the open link with random bytes while the console and the traffic
// monitor are shown, as a technician would meet a noisy line or a gateway gone mad:
// - how long the window takes to answer a click (median, p99, max), every 50 ms;
// - the process's peak resident memory, and what it comes back to once the journal, the
//   console's traffic and the monitor are cleared.
// Over a pseudo-terminal (the program's COM link, writes of 4 KB as fast as the line takes) and
// over loopback TCP (the TCP link, 64 KB chunks). Seconds per transport: VELOR_FLOOD_SECONDS
// (default 30). Run offscreen by default, or under Xvfb with QT_QPA_PLATFORM=xcb.
#include "app/ConsoleWindow.h"
#include "app/TrafficMonitorWindow.h"
#include "console/ConsoleController.h"
#include "hid/HidChannel.h"
#include "links/ComLink.h"
#include "links/TcpLink.h"
#include "links/TrafficMonitor.h"
#include "platform/QtSerialPort.h"
#include "platform/QtTcpSocket.h"
#include "sim/SimHidService.h"
#include "support/FakeDialogs.h"
#include "support/PtyFeed.h"

#include <QApplication>
#include <QPushButton>
#include <QRandomGenerator>

#include <cstdio>
#include <mutex>
#include <vector>

using namespace velor;

namespace {

// Posts a click every periodMs from another thread and keeps how long each took to be answered.
class AnswerTimes {
public:
    explicit AnswerTimes(QAbstractButton *button) : m_button(button)
    {
        m_thread = std::thread([this] {
            while (!m_stop) {
                if (!m_inFlight) {
                    m_inFlight = true;
                    const qint64 posted = test::monotonicNs();
                    QMetaObject::invokeMethod(m_button, [this, posted] {
                        m_button->click();
                        m_ms.push_back(double(test::monotonicNs() - posted) / 1e6);
                        m_inFlight = false;
                    }, Qt::QueuedConnection);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }
    ~AnswerTimes() { stop(); }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    double percentile(double p)
    {
        if (m_ms.empty())
            return -1;
        std::vector<double> sorted = m_ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, size_t(p * double(sorted.size())))];
    }
    size_t count() const { return m_ms.size(); }

private:
    QAbstractButton *m_button;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_inFlight{false};
    std::vector<double> m_ms;
};

// A gateway on 127.0.0.1 that writes random 64 KB chunks to the one client until stopped.
class NoisyGateway {
public:
    quint16 listen()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(m_fd, 1) != 0
            || ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
            return 0;
        m_thread = std::thread([this] {
            const int client = ::accept(m_fd, nullptr, nullptr);
            if (client < 0)
                return;
            QByteArray chunk(64 * 1024, Qt::Uninitialized);
            while (!m_stop) {
                QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(chunk.data()), chunk.size() / 4);
                if (::send(client, chunk.constData(), size_t(chunk.size()), MSG_NOSIGNAL) <= 0)
                    break;
                m_sent += chunk.size();
            }
            ::close(client);
        });
        return ntohs(addr.sin_port);
    }
    ~NoisyGateway()
    {
        m_stop = true;
        if (m_fd >= 0)
            ::shutdown(m_fd, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    qint64 sent() const { return m_sent; }
    void stop() { m_stop = true; }

private:
    int m_fd = -1;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_sent{0};
};

void run(const char *name, Link &link, int seconds, const std::function<void()> &startFarEnd,
         const std::function<void()> &stopFarEnd)
{
    sim::SimHidService hidService;
    HidChannel hid{hidService, [] {}};
    test::FakeDialogs dialogs;
    Platform platform;
    platform.dialogs = &dialogs;
    TrafficMonitor monitor;
    TrafficMonitorWindow monitorWindow(monitor, dialogs);
    monitorWindow.resize(700, 400);
    monitorWindow.show();
    ConsoleWindow console(platform, hid, [] { return DisplayInterface::Rs232; });
    console.show();
    console.controller().attachLink(&link);
    QObject::connect(&link, &Link::received, &monitor,
                     [&monitor](const QByteArray &b) { monitor.received(b, QStringLiteral("Connexion  sur: flood")); });
    qint64 received = 0;
    QObject::connect(&link, &Link::received, &monitor, [&received](const QByteArray &b) { received += b.size(); });
    QCoreApplication::processEvents();

    const qint64 rssBefore = test::rssKb();
    test::resetPeakRss();
    // "Enregistrer..." with no file chosen: a click that does its work and returns.
    AnswerTimes answers(monitorWindow.findChild<QPushButton *>(QStringLiteral("moniSave")));
    startFarEnd();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < seconds * 1000 && link.isOpen())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    answers.stop();
    stopFarEnd();
    const qint64 peak = test::peakRssKb();
    console.controller().log().clear();
    console.controller().Command1_Click();
    monitor.clear();
    QCoreApplication::processEvents();
    const qint64 afterClear = test::rssKb();
    std::printf("%-4s %3d s: %8.1f MB received (%.1f MB/s); click answered %zu times: median %.1f ms, p99 %.1f ms, "
                "max %.1f ms; RSS %lld MB before, peak %lld MB, %lld MB after clearing; journal %d rows\n",
                name, seconds, double(received) / 1e6, double(received) / 1e6 / seconds, answers.count(),
                answers.percentile(0.5), answers.percentile(0.99), answers.percentile(1.0), rssBefore / 1024, peak / 1024,
                afterClear / 1024, console.controller().log().size());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = qEnvironmentVariableIsSet("VELOR_FLOOD_SECONDS") ? qEnvironmentVariableIntValue("VELOR_FLOOD_SECONDS") : 30;
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();

    if (only.isEmpty() || only == QLatin1String("pty")) {
        test::PtyFeed far;
        ComLink link(std::make_unique<QtSerialPort>(QStringList{far.slavePath()}), far.slavePath());
        if (!link.open(LineFormat()))
            return 1;
        // Random bytes: the stream's bytes have no reply structure either.
        run("pty", link, seconds, [&far] { far.start(qint64(1) << 40, 4096); }, [&far] { far.stop(); });
    }
    if (only.isEmpty() || only == QLatin1String("tcp")) {
        NoisyGateway gateway;
        const quint16 port = gateway.listen();
        TcpLink link(std::make_unique<QtTcpSocket>(), QStringLiteral("127.0.0.1"), QString::number(port));
        if (!port || !link.open(LineFormat()))
            return 1;
        run("tcp", link, seconds, [] {}, [&gateway] { gateway.stop(); });
    }
    return 0;
}
