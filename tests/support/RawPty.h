#pragma once

// A pseudo-terminal pair, raw on both sides; the test is the far end on the master side and the
// program opens the slave as a serial port.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace velor::test {

struct RawPty {
    int master = -1;
    QString slave;
    QByteArray received; // what the program wrote so far

    RawPty()
    {
        int s = -1;
        char name[128] = {};
        if (::openpty(&master, &s, name, nullptr, nullptr) != 0)
            return;
        termios t{};
        if (::tcgetattr(s, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(s, TCSANOW, &t);
        }
        ::close(s);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        slave = QString::fromLocal8Bit(name);
    }
    ~RawPty()
    {
        if (master >= 0)
            ::close(master);
    }
    RawPty(const RawPty &) = delete;
    RawPty &operator=(const RawPty &) = delete;

    // Everything the program wrote so far.
    QByteArray got()
    {
        char buf[256];
        ssize_t n;
        while (master >= 0 && (n = ::read(master, buf, sizeof buf)) > 0)
            received.append(buf, qsizetype(n));
        return received;
    }
    // The far end writes; false when the terminal took less.
    bool send(const QByteArray &bytes)
    {
        return ::write(master, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
    }
};

} // namespace velor::test
