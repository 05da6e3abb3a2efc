#pragma once

// A far end on 127.0.0.1 that writes a known byte stream from its own thread, as fast as the
// kernel takes it or at a given rate, and the near end as the program's TCP link reads it: a
// QTcpSocket handing each readyRead batch to a sink on the UI thread. Beside it, a probe that
// "clicks" a button every so often from another thread and measures how long the UI took to
// answer, and the process's memory figures.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace velor::test {

inline qint64 monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Byte i of the stream: no short period, so a lost, repeated or misplaced piece shows.
inline char streamByte(qint64 i)
{
    return char((quint64(i) * 0x9E3779B97F4A7C15ull) >> 56 ^ quint64(i));
}

inline QByteArray streamBytes(qint64 from, qint64 count)
{
    QByteArray out(count, Qt::Uninitialized);
    for (qint64 k = 0; k < count; ++k)
        out[k] = streamByte(from + k);
    return out;
}

class LoopbackFeed {
public:
    using Sink = std::function<void(const QByteArray &)>;

    explicit LoopbackFeed(Sink sink)
        : m_sink(std::move(sink))
    {
    }
    ~LoopbackFeed()
    {
        m_stop = true;
        // A writer blocked on a full socket gets an error and ends.
        m_server.close();
        if (m_socket)
            m_socket->abort();
        if (m_thread.joinable())
            m_thread.join();
        delete m_socket;
    }
    LoopbackFeed(const LoopbackFeed &) = delete;
    LoopbackFeed &operator=(const LoopbackFeed &) = delete;

    // Starts writing `total` bytes; bytesPerSecond 0 means as fast as the kernel takes them.
    bool start(qint64 total, qint64 bytesPerSecond = 0)
    {
        m_total = total;
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            return false;
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            QTcpSocket *s = m_server.nextPendingConnection();
            if (!s || m_socket) {
                delete s;
                return;
            }
            m_socket = s;
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                const QByteArray batch = s->readAll();
                m_received += batch.size();
                ++m_batches;
                m_sink(batch);
            });
        });
        const quint16 port = m_server.serverPort();
        m_thread = std::thread([this, port, total, bytesPerSecond] { write(port, total, bytesPerSecond); });
        return true;
    }

    // The far end as a gateway: listens on 127.0.0.1 (the returned port, 0 on failure), accepts
    // one client (the program's own TCP link) and writes `total` bytes to it. The test hands what
    // the link receives to deliver().
    quint16 serve(qint64 total, qint64 bytesPerSecond = 0)
    {
        m_total = total;
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd, 1) != 0
            || ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
            if (fd >= 0)
                ::close(fd);
            return 0;
        }
        m_thread = std::thread([this, fd, total, bytesPerSecond] {
            const int client = ::accept(fd, nullptr, nullptr);
            ::close(fd);
            if (client < 0) {
                m_failed = true;
                return;
            }
            send(client, total, bytesPerSecond);
        });
        return ntohs(addr.sin_port);
    }
    void deliver(const QByteArray &batch)
    {
        m_received += batch.size();
        ++m_batches;
        m_sink(batch);
    }

    // Runs the event loop until every byte was handed to the sink, or the time is up.
    bool waitReceived(int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (m_received >= m_total || t.elapsed() > timeoutMs || m_failed)
                loop.quit();
        });
        poll.start(10);
        loop.exec();
        return m_received >= m_total;
    }

    qint64 received() const { return m_received; }
    qint64 batches() const { return m_batches; }
    bool writerFailed() const { return m_failed; }

private:
    void write(quint16 port, qint64 total, qint64 bytesPerSecond)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
            m_failed = true;
            if (fd >= 0)
                ::close(fd);
            return;
        }
        send(fd, total, bytesPerSecond);
    }

    void send(int fd, qint64 total, qint64 bytesPerSecond)
    {
        constexpr qint64 kChunk = 64 * 1024;
        const qint64 started = monotonicNs();
        qint64 sent = 0;
        while (sent < total && !m_stop) {
            const QByteArray chunk = streamBytes(sent, std::min(kChunk, total - sent));
            qint64 off = 0;
            while (off < chunk.size() && !m_stop) {
                const ssize_t n = ::send(fd, chunk.constData() + off, size_t(chunk.size() - off), MSG_NOSIGNAL);
                if (n <= 0) {
                    m_failed = true;
                    ::close(fd);
                    return;
                }
                off += n;
            }
            sent += chunk.size();
            if (bytesPerSecond > 0) {
                const qint64 due = started + sent * 1'000'000'000 / bytesPerSecond;
                const qint64 wait = due - monotonicNs();
                if (wait > 0)
                    std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
            }
        }
        ::shutdown(fd, SHUT_WR);
        ::close(fd);
    }

    Sink m_sink;
    QTcpServer m_server;
    QTcpSocket *m_socket = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_failed{false};
    qint64 m_total = 0;
    qint64 m_received = 0;
    qint64 m_batches = 0;
};

// Clicks a button from another thread every periodMs (one click in flight at a time) and keeps
// the longest time the UI thread took to answer one.
class ClickProbe {
public:
    ClickProbe(QAbstractButton *button, int periodMs = 50)
        : m_button(button)
    {
        m_receiver.probe = this;
        QObject::connect(button, &QAbstractButton::clicked, &m_receiver, [this] {
            const qint64 ms = (monotonicNs() - m_postedNs) / 1'000'000;
            m_worstMs = std::max<qint64>(m_worstMs, ms);
            ++m_answered;
            m_inFlight = false;
        });
        m_thread = std::thread([this, periodMs] {
            while (!m_stop) {
                if (!m_inFlight) {
                    m_inFlight = true;
                    m_postedNs = monotonicNs();
                    QCoreApplication::postEvent(&m_receiver, new QEvent(kProbeEvent));
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(periodMs));
            }
        });
    }
    ~ClickProbe() { stop(); }
    ClickProbe(const ClickProbe &) = delete;
    ClickProbe &operator=(const ClickProbe &) = delete;

    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        QCoreApplication::removePostedEvents(&m_receiver, kProbeEvent);
    }
    qint64 worstMs() const { return m_worstMs; }
    int answered() const { return m_answered; }

private:
    static constexpr QEvent::Type kProbeEvent = QEvent::Type(QEvent::User + 417);
    struct Receiver : QObject {
        ClickProbe *probe = nullptr;
        bool event(QEvent *e) override
        {
            if (e->type() != kProbeEvent)
                return QObject::event(e);
            if (probe->m_button)
                probe->m_button->click();
            return true;
        }
    };

    QPointer<QAbstractButton> m_button;
    Receiver m_receiver;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_inFlight{false};
    std::atomic<qint64> m_postedNs{0};
    qint64 m_worstMs = 0;
    int m_answered = 0;
};

// Resident memory of this process now and at its peak, in kB (from /proc/self/status).
inline qint64 procStatusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}
inline qint64 rssKb() { return procStatusKb("VmRSS:"); }
inline qint64 peakRssKb() { return procStatusKb("VmHWM:"); }
// Starts a new peak from the current resident size.
inline void resetPeakRss()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

} // namespace velor::test
