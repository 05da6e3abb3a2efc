#include "sim/PtyEndpoint.h"

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace velor::sim {

PtyEndpoint::PtyEndpoint(DisplayModel *model, QObject *parent)
    : LineEndpoint(model, Link::Serial, parent)
{
}

PtyEndpoint::~PtyEndpoint()
{
    closeFds();
    if (!m_linkPath.isEmpty() && QFileInfo(m_linkPath).isSymLink())
        QFile::remove(m_linkPath);
}

bool PtyEndpoint::open()
{
    closeFds();
    m_error.clear();
    // Raw from the start: no echo, no line editing, no CR/LF translation, before the program
    // sets its own line settings.
    termios tio{};
    cfmakeraw(&tio);
    cfsetspeed(&tio, B9600);
    char name[256] = {};
    if (::openpty(&m_master, &m_slave, name, &tio, nullptr) != 0) {
        m_error = QStringLiteral("openpty: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        m_master = m_slave = -1;
        return false;
    }
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    m_slavePath = QString::fromLocal8Bit(name);

    if (!m_linkPath.isEmpty()) {
        const QFileInfo info(m_linkPath);
        if (info.exists() && !info.isSymLink()) {
            m_error = QStringLiteral("%1 existe déjà et n'est pas un lien").arg(m_linkPath);
        } else {
            if (info.isSymLink())
                QFile::remove(m_linkPath);
            if (!QFile::link(m_slavePath, m_linkPath))
                m_error = QStringLiteral("lien %1 impossible").arg(m_linkPath);
        }
        if (!m_error.isEmpty()) {
            closeFds();
            return false;
        }
    }

    newGeneration();
    m_readNotifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &PtyEndpoint::onReadable);
    m_writeNotifier = new QSocketNotifier(m_master, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &PtyEndpoint::onWritable);
    return true;
}

qint32 PtyEndpoint::lineSpeed() const
{
    // Both ends of a pseudo-terminal share the slave's settings. The kernel's own structure
    // carries every speed as a number, the ones without a Bxxx constant (28800) too.
    struct Termios2 {
        tcflag_t c_iflag, c_oflag, c_cflag, c_lflag;
        cc_t c_line;
        cc_t c_cc[19];
        speed_t c_ispeed, c_ospeed;
    } tio{};
    if (m_master < 0 || ::ioctl(m_master, _IOR('T', 0x2A, Termios2), &tio) != 0)
        return 0;
    return qint32(tio.c_ospeed);
}

void PtyEndpoint::hangUp()
{
    closeFds();
}

void PtyEndpoint::closeFds()
{
    newGeneration();
    delete m_readNotifier;
    m_readNotifier = nullptr;
    delete m_writeNotifier;
    m_writeNotifier = nullptr;
    m_pending.clear();
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
    m_master = m_slave = -1;
}

void PtyEndpoint::onReadable()
{
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n > 0) {
            handleIncoming(QByteArray(buf, n));
            if (m_master < 0)
                return; // the model's signals may have hung us up
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return;
        // EIO or end of file: the slave side is gone; stop watching rather than spin.
        m_readNotifier->setEnabled(false);
        return;
    }
}

bool PtyEndpoint::writeLine(const QByteArray &bytes)
{
    if (m_master < 0)
        return false;
    appendPending(m_pending, bytes);
    onWritable();
    return true;
}

void PtyEndpoint::onWritable()
{
    while (!m_pending.isEmpty()) {
        const ssize_t n = ::write(m_master, m_pending.constData(), size_t(m_pending.size()));
        if (n > 0) {
            m_pending.remove(0, n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            break; // the program is not reading: wait for room
        } else {
            m_pending.clear(); // the line is broken: what was on its way is lost
        }
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(!m_pending.isEmpty());
}

} // namespace velor::sim
