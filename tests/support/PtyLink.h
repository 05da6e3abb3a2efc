#pragma once

#include "links/Link.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace velor::test {

// A link over a pseudo-terminal path, just enough for the console's tests and benchmarks: raw
// bytes both ways, lost when the far end hangs up. The program's own COM link is the real one.
class PtyLink : public Link {
public:
    explicit PtyLink(const QString &path, QObject *parent = nullptr)
        : Link(parent)
        , m_path(path)
    {
    }
    ~PtyLink() override { close(); }

    Kind kind() const override { return Kind::Com; }
    QString endpoint() const override { return m_path; }

    Result open(const LineFormat &) override
    {
        m_fd = ::open(m_path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_fd < 0)
            return Result::failure(QString::fromLocal8Bit(std::strerror(errno)));
        termios tio{};
        ::tcgetattr(m_fd, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(m_fd, TCSANOW, &tio);
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { readAll(); });
        m_writable = new QSocketNotifier(m_fd, QSocketNotifier::Write, this);
        m_writable->setEnabled(false);
        connect(m_writable, &QSocketNotifier::activated, this, [this] { flushOut(); });
        return Result::success();
    }
    void close() override
    {
        // Later: close() may run inside the notifier's own signal (a hang-up).
        for (QSocketNotifier *n : {m_notifier, m_writable}) {
            if (n) {
                n->setEnabled(false);
                n->deleteLater();
            }
        }
        m_notifier = nullptr;
        m_writable = nullptr;
        m_out.clear();
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    bool isOpen() const override { return m_fd >= 0; }

    // Like a serial port: what the line does not take at once waits and leaves as it can.
    Result send(const QByteArray &bytes) override
    {
        if (m_fd < 0)
            return Result::failure(QStringLiteral("not open"));
        m_out += bytes;
        return flushOut();
    }
    void discardPending() override
    {
        if (m_fd >= 0)
            ::tcflush(m_fd, TCIOFLUSH);
        m_out.clear();
    }

private:
    Result flushOut()
    {
        while (!m_out.isEmpty()) {
            const ssize_t n = ::write(m_fd, m_out.constData(), size_t(m_out.size()));
            if (n > 0) {
                m_out.remove(0, n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && errno == EAGAIN) {
                break;
            } else {
                const QString why = QString::fromLocal8Bit(std::strerror(errno));
                m_out.clear();
                return Result::failure(why);
            }
        }
        m_writable->setEnabled(!m_out.isEmpty());
        return Result::success();
    }

    void readAll()
    {
        QByteArray got;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n > 0) {
                got.append(buffer, n);
                continue;
            }
            if (n < 0 && errno == EAGAIN)
                break;
            // 0 or EIO: the far end hung up.
            if (!got.isEmpty())
                emit received(got);
            close();
            emit lost(QStringLiteral("hang-up"));
            return;
        }
        if (!got.isEmpty())
            emit received(got);
    }

    QString m_path;
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QSocketNotifier *m_writable = nullptr;
    QByteArray m_out;
};

} // namespace velor::test
