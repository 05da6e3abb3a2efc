/*
 * Serves the display over TCP on the loopback address, to one client at a time. onNewConnection
 * accepts the first client and turns away the others; the current client's bytes go to
 * handleIncoming. Replies given to writeLine wait in m_pending, and pump moves them into the
 * socket in 16 KiB steps each time its buffer drains. Every change of client clears the queue and
 * calls newGeneration.
 */
#include "sim/TcpGateway.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace velor::sim {

namespace {
// The socket's own buffer grows without limit: hand it only this much at a time.
constexpr qint64 kSocketChunk = 16 * 1024;
}

TcpGateway::TcpGateway(DisplayModel *model, QObject *parent)
    : LineEndpoint(model, Link::Tcp, parent)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &TcpGateway::onNewConnection);
}

TcpGateway::~TcpGateway()
{
    // abort closes at once and drops whatever the socket still holds.
    if (m_client)
        m_client->abort();
}

bool TcpGateway::listen(quint16 port)
{
    // Closing first lets listen be called again to move to another port.
    m_server->close();
    if (!m_server->listen(QHostAddress::LocalHost, port)) {
        m_error = m_server->errorString();
        return false;
    }
    m_error.clear();
    return true;
}

bool TcpGateway::isListening() const
{
    return m_server->isListening();
}

quint16 TcpGateway::port() const
{
    return m_server->serverPort();
}

QHostAddress TcpGateway::serverAddress() const
{
    return m_server->serverAddress();
}

void TcpGateway::dropClient()
{
    if (m_client)
        m_client->disconnectFromHost();
}

void TcpGateway::onNewConnection()
{
    while (QTcpSocket *s = m_server->nextPendingConnection()) {
        // A gateway serves one client; later ones are turned away until it leaves.
        if (m_client || m_closeAfterAccept) {
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            s->disconnectFromHost();
            continue;
        }
        m_client = s;
        m_pending.clear();
        newGeneration();
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // Every handler checks s == m_client: signals from a socket that is no longer current are
        // ignored.
        connect(s, &QTcpSocket::readyRead, this, [this, s] {
            if (s == m_client)
                handleIncoming(s->readAll());
        });
        connect(s, &QTcpSocket::bytesWritten, this, [this, s] {
            if (s == m_client)
                pump();
        });
        connect(s, &QTcpSocket::disconnected, this, [this, s] {
            if (s == m_client) {
                m_client.clear();
                m_pending.clear();
                newGeneration();
                emit clientDisconnected();
            }
            s->deleteLater();
        });
        emit clientConnected();
    }
}

bool TcpGateway::writeLine(const QByteArray &bytes)
{
    if (!m_client || m_client->state() != QAbstractSocket::ConnectedState)
        return false;
    appendPending(m_pending, bytes);
    pump();
    return true;
}

void TcpGateway::pump()
{
    // A chunk is written only while the socket holds less than one chunk, so its buffer stays
    // below two; each bytesWritten calls pump again.
    while (m_client && !m_pending.isEmpty() && m_client->bytesToWrite() < kSocketChunk) {
        const qint64 n = m_client->write(m_pending.constData(), qMin<qint64>(m_pending.size(), kSocketChunk));
        if (n <= 0) {
            m_pending.clear(); // the connection is broken: what was on its way is lost
            return;
        }
        m_pending.remove(0, n);
    }
}

qint64 TcpGateway::unsentBytes() const
{
    // With no client only the local queue counts.
    return m_pending.size() + (m_client ? m_client->bytesToWrite() : 0);
}

} // namespace velor::sim
