#pragma once

#include "platform/TcpSocket.h"

#include <QObject>
#include <QTcpSocket>

namespace velor {

// The TCP client socket over QTcpSocket.
class QtTcpSocket : public QObject, public TcpSocket {
    Q_OBJECT
public:
    static constexpr qint64 kReadBufferSize = 256 * 1024;

    explicit QtTcpSocket(QObject *parent = nullptr);
    ~QtTcpSocket() override;

    QString localIP() const override;
    int localPort() const override;
    QString localHostName() const override;
    // The network module's answer to localIP() when not connected: what the system's own
    // answer replaces on Unix.
    static QString toolkitLocalIP();

    bool setLocalPort(int port) override;
    bool setRemoteHost(const QString &host) override;
    QString remoteHost() const override { return m_remoteHost; }
    bool setRemotePort(qint32 port) override;
    qint32 remotePort() const override { return m_remotePort; }

    bool connectToRemote() override;
    int state() const override;
    QByteArray getData() override;
    bool sendData(const QByteArray &bytes) override;
    bool close() override;

    void setDataArrival(DataArrival onData) override { m_onData = std::move(onData); }
    void setConnectionNotifiers(Connected connected, Ended ended) override;
    QString errorString() const override { return m_error; }

private:
    bool fail(const QString &why);
    bool isClosed() const;
    static QString socketReason(QAbstractSocket::SocketError error, const QString &text);

    QTcpSocket m_socket;
    QString m_remoteHost;
    qint32 m_remotePort = 0;
    int m_localPort = 0;
    bool m_failed = false;
    bool m_closing = false;
    quint64 m_attempt = 0; // a new connection or a close makes a late end notice stale
    DataArrival m_onData;
    Connected m_onConnected;
    Ended m_onEnded;
    QString m_error;
};

} // namespace velor
