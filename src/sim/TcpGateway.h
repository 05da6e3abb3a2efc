#pragma once

#include "sim/LineEndpoint.h"

#include <QHostAddress>
#include <QPointer>

class QTcpServer;
class QTcpSocket;

namespace velor::sim {

// A serial-to-Ethernet gateway in front of the display: a TCP server on 127.0.0.1 only, one
// client at a time, bytes passed both ways unchanged.
class TcpGateway : public LineEndpoint {
    Q_OBJECT
public:
    explicit TcpGateway(DisplayModel *model, QObject *parent = nullptr);
    ~TcpGateway() override;

    // Port 0 takes any free port.
    bool listen(quint16 port = 0);
    bool isListening() const;
    quint16 port() const;
    QHostAddress serverAddress() const;
    QString errorString() const { return m_error; }

    bool hasClient() const { return !m_client.isNull(); }
    // Closes the current client's connection, as a gateway restart would.
    void dropClient();
    // Fault: every connection is closed right after it is accepted.
    void setCloseAfterAccept(bool on) { m_closeAfterAccept = on; }
    // The speed of the gateway's serial side, set on the gateway (0: not set, every display hears).
    void setLineSpeed(qint32 speed) { m_lineSpeed = qMax(0, speed); }
    qint32 lineSpeed() const override { return m_lineSpeed; }

    // What waits here and in the socket's own buffer for a client that does not read.
    qint64 unsentBytes() const override;

signals:
    void clientConnected();
    void clientDisconnected();

protected:
    bool writeLine(const QByteArray &bytes) override;

private:
    void onNewConnection();
    void pump();

    QTcpServer *m_server;
    QPointer<QTcpSocket> m_client;
    QByteArray m_pending; // bounded; the socket gets it a little at a time
    QString m_error;
    bool m_closeAfterAccept = false;
    qint32 m_lineSpeed = 0;
};

} // namespace velor::sim
