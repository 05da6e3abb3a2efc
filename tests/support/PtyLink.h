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
        return Result::success();
    }
    void close() override
    {
        delete m_notifier;
        m_notifier = nullptr;
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    bool isOpen() const override { return m_fd >= 0; }

    Result send(const QByteArray &bytes) override
    {
        qsizetype at = 0;
        while (at < bytes.size()) {
            const ssize_t n = ::write(m_fd, bytes.constData() + at, size_t(bytes.size() - at));
            if (n > 0) {
                at += n;
            } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                ::usleep(100); // the far end reads on; a test link may wait for it
            } else {
                return Result::failure(QString::fromLocal8Bit(std::strerror(errno)));
            }
        }
        return Result::success();
    }
    void discardPending() override
    {
        if (m_fd >= 0)
            ::tcflush(m_fd, TCIOFLUSH);
    }

private:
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
};

} // namespace velor::test
