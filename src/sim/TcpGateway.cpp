#include "sim/TcpGateway.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace velor::sim {

TcpGateway::TcpGateway(DisplayModel *model, QObject *parent)
    : LineEndpoint(model, Link::Tcp, parent)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &TcpGateway::onNewConnection);
}

TcpGateway::~TcpGateway()
{
    if (m_client)
        m_client->abort();
}

bool TcpGateway::listen(quint16 port)
{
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
        newGeneration();
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(s, &QTcpSocket::readyRead, this, [this, s] {
            if (s == m_client)
                handleIncoming(s->readAll());
        });
        connect(s, &QTcpSocket::disconnected, this, [this, s] {
            if (s == m_client) {
                m_client.clear();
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
    m_client->write(bytes);
    return true;
}

} // namespace velor::sim
