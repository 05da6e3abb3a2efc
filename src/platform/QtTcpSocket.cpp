/*
 * Wraps QTcpSocket behind numbered states and French error texts. The local port, remote host and
 * remote port are only taken while the socket is unconnected. connectToRemote starts an attempt,
 * and the socket's signals then report through the data, connected and ended callbacks. Each
 * attempt and each close() bumps m_attempt so that an end report queued for an earlier attempt is
 * dropped, and m_closing keeps close() itself from reporting an end.
 */
#include "platform/QtTcpSocket.h"

#include "platform/LocalHost.h"
#include "platform/SystemReasons.h"

#include <QHostAddress>
#include <QNetworkInterface>
#ifndef Q_OS_UNIX
#include <QHostInfo>
#endif

namespace velor {

QtTcpSocket::QtTcpSocket(QObject *parent) : QObject(parent)
{
    // A fast sender waits in the system's buffers instead of ours: every batch stays bounded.
    m_socket.setReadBufferSize(kReadBufferSize);
    connect(&m_socket, &QTcpSocket::readyRead, this, [this] {
        if (m_onData)
            m_onData(m_socket.bytesAvailable());
    });
    connect(&m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // m_failed makes state() report StateError and makes the end report give m_error instead
        // of the generic closing text. The next connectToRemote or close clears it.
        m_failed = true;
        m_error = socketReason(error, m_socket.errorString());
    });
    connect(&m_socket, &QTcpSocket::connected, this, [this] {
        if (m_onConnected)
            m_onConnected();
    });
    connect(&m_socket, &QTcpSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        if (state != QAbstractSocket::UnconnectedState || m_closing)
            return;
        // A refused or failed attempt turns unconnected before it names its error: the reason is
        // read once the socket has said everything, and only for the attempt it belongs to.
        const quint64 attempt = m_attempt;
        // The call is queued so that errorOccurred, emitted after the state change, has set
        // m_failed first. For example, attempt 3 is refused: the deferred call finds m_attempt
        // still at 3 and the socket unconnected, so it reports "connexion refusée".
        QMetaObject::invokeMethod(
            this,
            [this, attempt] {
                // The report is dropped if a newer attempt or a close has moved m_attempt on, or
                // if the socket has left the unconnected state since.
                if (attempt != m_attempt || m_socket.state() != QAbstractSocket::UnconnectedState)
                    return;
                const QString why = m_failed ? m_error : QStringLiteral("le correspondant a fermé la connexion");
                if (m_onEnded)
                    m_onEnded(why);
            },
            Qt::QueuedConnection);
    });
}

QString QtTcpSocket::socketReason(QAbstractSocket::SocketError error, const QString &text)
{
    // Common errors get fixed French texts; any other goes through frenchReason with the toolkit's
    // message.
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return QStringLiteral("connexion refusée");
    case QAbstractSocket::RemoteHostClosedError: return QStringLiteral("le correspondant a fermé la connexion");
    case QAbstractSocket::HostNotFoundError: return QStringLiteral("hôte introuvable");
    case QAbstractSocket::SocketTimeoutError: return QStringLiteral("délai dépassé");
    default: return frenchReason(text);
    }
}

void QtTcpSocket::setConnectionNotifiers(Connected connected, Ended ended)
{
    m_onConnected = std::move(connected);
    m_onEnded = std::move(ended);
}

QtTcpSocket::~QtTcpSocket()
{
    m_socket.abort();
}

bool QtTcpSocket::fail(const QString &why)
{
    // Stores the reason in French in m_error and returns false, so a setter can end with return
    // fail(...).
    m_error = frenchReason(why);
    return false;
}

QString QtTcpSocket::localIP() const
{
    // Once connected, this is the address the connection actually uses.
    if (m_socket.state() == QAbstractSocket::ConnectedState)
        return m_socket.localAddress().toString();
#ifdef Q_OS_UNIX
    // Straight from the system: the start-up asks before any connection, and the same answer
    // needs none of the network module's machinery.
    return unconnectedLocalIP();
#else
    return toolkitLocalIP();
#endif
}

QString QtTcpSocket::toolkitLocalIP()
{
    // The first address of an interface that is up, as the system would use it; loopback last.
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        // Interfaces that are down, not running or loopback are skipped; only IPv4 addresses
        // count, and the first one found wins.
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning)
            || (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : iface.addressEntries())
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                return entry.ip().toString();
    }
    return QHostAddress(QHostAddress::LocalHost).toString();
}

int QtTcpSocket::localPort() const
{
    // While unconnected this reports the port given to setLocalPort (0 when none was given);
    // otherwise it reports the socket's own port.
    return m_socket.state() == QAbstractSocket::UnconnectedState ? m_localPort : int(m_socket.localPort());
}

QString QtTcpSocket::localHostName() const
{
#ifdef Q_OS_UNIX
    return systemHostName();
#else
    return QHostInfo::localHostName();
#endif
}

bool QtTcpSocket::isClosed() const
{
    return m_socket.state() == QAbstractSocket::UnconnectedState;
}

bool QtTcpSocket::setLocalPort(int port)
{
    // Settings change only while unconnected, so a live connection keeps the values it was made
    // with.
    if (!isClosed())
        return fail(QStringLiteral("opération impossible dans l'état de la connexion"));
    if (port < 0 || port > 65535)
        return fail(QStringLiteral("argument invalide"));
    m_localPort = port;
    return true;
}

bool QtTcpSocket::setRemoteHost(const QString &host)
{
    if (!isClosed())
        return fail(QStringLiteral("opération impossible dans l'état de la connexion"));
    m_remoteHost = host;
    return true;
}

bool QtTcpSocket::setRemotePort(qint32 port)
{
    if (!isClosed())
        return fail(QStringLiteral("opération impossible dans l'état de la connexion"));
    if (port < 0 || port > 65535)
        return fail(QStringLiteral("argument invalide"));
    m_remotePort = port;
    return true;
}

bool QtTcpSocket::connectToRemote()
{
    if (!isClosed())
        return fail(QStringLiteral("opération impossible dans l'état de la connexion"));
    // A blank host or port 0 cannot start an attempt.
    if (m_remoteHost.trimmed().isEmpty() || m_remotePort <= 0)
        return fail(QStringLiteral("argument invalide"));
    m_failed = false;
    m_error.clear();
    // A new attempt number makes any end report still queued for the previous attempt stale.
    ++m_attempt;
    // Only a non-zero local port is bound, on any IPv4 address, before connecting.
    if (m_localPort > 0)
        m_socket.bind(QHostAddress::AnyIPv4, quint16(m_localPort));
    QString host = m_remoteHost.trimmed();
    // "[::1]" as an address is typed before a port: the brackets are no part of it.
    if (host.size() > 2 && host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    // This returns at once; the outcome arrives later through the connected or ended callbacks.
    m_socket.connectToHost(host, quint16(m_remotePort));
    return true;
}

int QtTcpSocket::state() const
{
    switch (m_socket.state()) {
    // After an error, the unconnected socket reads as StateError until the next attempt or close
    // clears m_failed.
    case QAbstractSocket::UnconnectedState: return m_failed ? StateError : StateClosed;
    case QAbstractSocket::HostLookupState: return StateResolvingHost;
    case QAbstractSocket::ConnectingState: return StateConnecting;
    case QAbstractSocket::ConnectedState: return StateConnected;
    case QAbstractSocket::BoundState: return StateOpen;
    case QAbstractSocket::ListeningState: return StateListening;
    case QAbstractSocket::ClosingState: return StateClosing;
    }
    return StateError;
}

QByteArray QtTcpSocket::getData()
{
    // Returns at most kReadBufferSize bytes, since the constructor caps the buffer.
    return m_socket.readAll();
}

bool QtTcpSocket::sendData(const QByteArray &bytes)
{
    if (m_socket.state() != QAbstractSocket::ConnectedState)
        return fail(QStringLiteral("opération impossible dans l'état de la connexion"));
    if (m_socket.write(bytes) != bytes.size())
        return fail(m_socket.errorString());
    m_socket.flush();
    return true;
}

bool QtTcpSocket::close()
{
    // m_closing silences the stateChanged handler during abort, and the new attempt number voids
    // any end report already queued, so a close never reports an end.
    m_closing = true;
    ++m_attempt;
    m_socket.abort();
    m_closing = false;
    // After close, state() reads StateClosed rather than StateError.
    m_failed = false;
    return true;
}

} // namespace velor
