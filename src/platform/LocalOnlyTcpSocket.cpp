/*
 * Keeps this socket's settings in memory and answers every connect and send with a failure, whose
 * text errorString() then returns. The local address and host name are read from the system on
 * each call.
 */
#include "platform/LocalOnlyTcpSocket.h"

#include "platform/LocalHost.h"

namespace velor {

LocalOnlyTcpSocket::LocalOnlyTcpSocket(QString refusal) : m_refusal(std::move(refusal)) {}

QString LocalOnlyTcpSocket::localIP() const
{
    return unconnectedLocalIP();
}

QString LocalOnlyTcpSocket::localHostName() const
{
    return systemHostName();
}

bool LocalOnlyTcpSocket::fail(const QString &why)
{
    m_error = why;
    return false;
}

// Ports outside 0..65535 fail and leave the earlier value in place; for example, 70000 is refused.
bool LocalOnlyTcpSocket::setPort(qint32 port, qint32 &into)
{
    if (port < 0 || port > 65535)
        return fail(QStringLiteral("argument invalide"));
    into = port;
    return true;
}

bool LocalOnlyTcpSocket::setRemoteHost(const QString &host)
{
    m_remoteHost = host;
    return true;
}

bool LocalOnlyTcpSocket::connectToRemote()
{
    return fail(m_refusal);
}

bool LocalOnlyTcpSocket::sendData(const QByteArray &)
{
    return fail(QStringLiteral("non connecté"));
}

} // namespace velor
