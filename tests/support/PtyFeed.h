#pragma once

// A far end on a pseudo-terminal: a thread writes the known stream of LoopbackFeed.h into the
// master side in small writes (as a display's replies arrive), at a given rate or as fast as
// the terminal takes them. The program opens the slave side as a serial port.
#include "support/LoopbackFeed.h"

#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>

namespace velor::test {

class PtyFeed {
public:
    PtyFeed()
    {
        int slave = -1;
        char name[128] = {};
        if (::openpty(&m_master, &slave, name, nullptr, nullptr) != 0)
            return;
        // Raw on both sides: the line discipline must not turn or swallow bytes.
        termios t{};
        if (::tcgetattr(slave, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(slave, TCSANOW, &t);
        }
        ::close(slave);
        // The writer waits in poll(), so stop() ends it even when nobody reads.
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
        m_slave = QString::fromLocal8Bit(name);
    }
    ~PtyFeed()
    {
        stop();
        if (m_master >= 0)
            ::close(m_master);
    }
    PtyFeed(const PtyFeed &) = delete;
    PtyFeed &operator=(const PtyFeed &) = delete;

    QString slavePath() const { return m_slave; }
    int master() const { return m_master; }
    // The far end goes away: the slave side then reads a hang-up.
    void closeMaster()
    {
        stop();
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

    // Writes `total` bytes of the stream in writes of `writeSize`; bytesPerSecond 0 means as fast
    // as the terminal takes them.
    void start(qint64 total, int writeSize, qint64 bytesPerSecond = 0)
    {
        m_thread = std::thread([this, total, writeSize, bytesPerSecond] { write(total, writeSize, bytesPerSecond); });
    }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    qint64 written() const { return m_written; }
    bool writerFailed() const { return m_failed; }

private:
    void write(qint64 total, int writeSize, qint64 bytesPerSecond)
    {
        const qint64 started = monotonicNs();
        constexpr qint64 kBlock = 64 * 1024;
        qint64 sent = 0;
        while (sent < total && !m_stop) {
            const QByteArray block = streamBytes(sent, std::min(kBlock, total - sent));
            qint64 off = 0;
            while (off < block.size() && !m_stop) {
                const ssize_t n = ::write(m_master, block.constData() + off, size_t(std::min<qint64>(writeSize, block.size() - off)));
                if (n < 0 && errno == EAGAIN) {
                    pollfd p{m_master, POLLOUT, 0};
                    ::poll(&p, 1, 10);
                    continue;
                }
                if (n <= 0) {
                    m_failed = true;
                    return;
                }
                off += n;
                m_written += n;
                if (bytesPerSecond > 0) {
                    const qint64 due = started + (sent + off) * 1'000'000'000 / bytesPerSecond;
                    const qint64 wait = due - monotonicNs();
                    if (wait > 0)
                        std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
                }
            }
            sent += block.size();
        }
    }

    int m_master = -1;
    QString m_slave;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_failed{false};
    std::atomic<qint64> m_written{0};
};

} // namespace velor::test
