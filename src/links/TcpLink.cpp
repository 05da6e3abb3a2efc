/*
 * Wraps a TcpSocket as a Link. open() checks the port, arms the socket's data and connection
 * callbacks, starts connecting, then runs a local event loop. The loop ends when the connection is
 * made after the minimum wait, when an end is reported, when close() cancels, or when the maximum
 * wait expires. Bytes are handed on only while m_open is set, so data that came during the wait is
 * read by a queued readAll after success. An end after opening becomes a queued lost signal.
 */
#include "links/TcpLink.h"

#include "platform/TcpSocket.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QEventLoop>
#include <QTimer>

namespace velor {

TcpLink::TcpLink(std::unique_ptr<TcpSocket> socket, const QString &host, const QString &port, QObject *parent)
    : Link(parent)
    , m_socket(std::move(socket))
    , m_host(host)
    , m_portText(port)
{
}

TcpLink::~TcpLink()
{
    close();
    if (m_socket) {
        // Clearing the callbacks stops the socket from calling lambdas that capture this once the
        // link is gone.
        m_socket->setDataArrival(nullptr);
        m_socket->setConnectionNotifiers(nullptr, nullptr);
    }
}

QString TcpLink::endpoint() const
{
    // An IPv6 address is bracketed before its port, as it would be typed.
    const bool v6 = m_host.contains(QLatin1Char(':')) && !m_host.startsWith(QLatin1Char('['));
    return (v6 ? QLatin1Char('[') + m_host + QLatin1Char(']') : m_host) + QLatin1Char(':') + m_portText;
}

void TcpLink::setOpenWait(int minMs, int maxMs)
{
    m_minWaitMs = minMs;
    // A maximum below the minimum is raised to it, so setOpenWait(500, 100) gives 500 ms for both
    // limits.
    m_maxWaitMs = qMax(minMs, maxMs);
}

Link::Result TcpLink::open(const LineFormat &format)
{
    close();
    setFormatInForce(format);
    bool numeric = false;
    const qint32 port = m_portText.trimmed().toInt(&numeric);
    // The text is trimmed first, so " 1470 " passes. "0", "70000" or "abc" fail before the socket
    // is touched.
    if (!numeric || port <= 0 || port > 65535)
        return Result::failure(QStringLiteral("port « %1 » invalide : un nombre de 1 à 65535").arg(m_portText));
    if (m_socket->state() != TcpSocket::StateClosed)
        m_socket->close();
    if (!m_socket->setLocalPort(0) || !m_socket->setRemoteHost(m_host) || !m_socket->setRemotePort(port))
        return Result::failure(m_socket->errorString());

    m_connected = false;
    m_cancelled = false;
    m_minElapsed = false;
    m_endReason.clear();
    m_socket->setDataArrival([this](qint64) { readAll(); });
    // The connect callback quits the wait only after the minimum time; before that, the minimum
    // timer sees m_connected and quits then.
    m_socket->setConnectionNotifiers(
        [this] {
            m_connected = true;
            if (m_waitLoop && m_minElapsed)
                m_waitLoop->quit();
        },
        [this](const QString &why) { onEnded(why); });
    m_opening = true;
    if (!m_socket->connectToRemote()) {
        m_opening = false;
        return Result::failure(m_socket->errorString());
    }

    // Events run while we wait, so the window stays alive; the connection decides the outcome.
    QEventLoop loop;
    m_waitLoop = &loop;
    // Both timers use the loop as their context object, so they never fire once the loop object is
    // destroyed at the end of open().
    QTimer::singleShot(m_minWaitMs, &loop, [&loop, this] {
        m_minElapsed = true;
        if (m_connected || !m_endReason.isEmpty())
            loop.quit();
    });
    QTimer::singleShot(m_maxWaitMs, &loop, &QEventLoop::quit);
    QPointer<TcpLink> self(this);
    loop.exec();
    // If the link was deleted during the wait, no member may be touched, so it returns at once.
    if (!self)
        return Result::failure(QStringLiteral("ouverture annulée"));
    m_waitLoop = nullptr;
    m_opening = false;

    if (m_cancelled)
        return Result::failure(QStringLiteral("ouverture annulée"));
    // Success needs the connect callback, no end reason, and a socket still connected. A
    // connection made and then dropped during the minimum wait fails with its end reason.
    if (m_connected && m_endReason.isEmpty() && m_socket->state() == TcpSocket::StateConnected) {
        m_open = true;
        // What came while waiting is handed over once the caller has named the link.
        QMetaObject::invokeMethod(this, &TcpLink::readAll, Qt::QueuedConnection);
        return Result::success();
    }
    // Without an end reason, the failure is the timeout. The French locale prints 3000 ms as "3"
    // and 1500 ms as "1,5".
    const QString why = !m_endReason.isEmpty() ? m_endReason
                                               : QStringLiteral("délai dépassé : pas de connexion en %1 s").arg(QLocale(QLocale::French).toString(m_maxWaitMs / 1000.0));
    m_socket->close();
    return Result::failure(why);
}

void TcpLink::close()
{
    // A close during open() marks the open cancelled and quits the wait, so open() returns the
    // cancelled failure.
    if (m_opening) {
        m_cancelled = true;
        if (m_waitLoop)
            m_waitLoop->quit();
    }
    // What arrived up to the close is still handed over.
    if (m_open) {
        readAll();
    }
    m_open = false;
    if (m_socket && m_socket->state() != TcpSocket::StateClosed)
        m_socket->close();
}

Link::Result TcpLink::send(const QByteArray &bytes)
{
    // Sending needs both m_open and a connected socket, and only a successful sendData emits
    // transmitted.
    if (!m_open || m_socket->state() != TcpSocket::StateConnected)
        return Result::failure(QStringLiteral("non connecté"));
    if (!m_socket->sendData(bytes))
        return Result::failure(m_socket->errorString());
    emit transmitted(bytes);
    return Result::success();
}

void TcpLink::discardPending()
{
    // Pending bytes are read and thrown away, and only while open.
    if (m_open)
        m_socket->getData();
}

void TcpLink::readAll()
{
    // Bytes that come while open() still waits stay in the socket until it succeeds.
    if (!m_open)
        return;
    const QByteArray bytes = m_socket->getData();
    if (!bytes.isEmpty())
        deliver(bytes);
}

void TcpLink::onEnded(const QString &reason)
{
    // During open() the end is only recorded, with a default reason when none was given. open()
    // fails with it once the minimum wait has passed.
    if (m_opening) {
        m_endReason = reason.isEmpty() ? QStringLiteral("échec de la connexion") : reason;
        if (m_waitLoop && m_minElapsed)
            m_waitLoop->quit();
        return;
    }
    // An end after a close, or a second end report, does nothing.
    if (!m_open)
        return;
    // What the gateway sent before it went away is handed over first.
    readAll();
    m_open = false;
    m_socket->close();
    // lost is queued, so its listeners run after the socket callback has returned.
    QMetaObject::invokeMethod(this, [this, reason] { emit lost(reason); }, Qt::QueuedConnection);
}

} // namespace velor
