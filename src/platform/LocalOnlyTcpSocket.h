#pragma once

#include "platform/TcpSocket.h"

namespace velor {

// A TCP socket that never connects: this computer's address and name come straight from the
// system, as the toolkit's socket gives them before a connection. The start-up's detection asks
// it, so the network library stays unloaded; and it stands in for a socket of the network module
// when that cannot be loaded, so that the open fails with the reason.
class LocalOnlyTcpSocket : public TcpSocket {
public:
    // refusal: the reason connectToRemote() fails with.
    explicit LocalOnlyTcpSocket(QString refusal = QStringLiteral("this socket does not connect"));

    QString localIP() const override;
    int localPort() const override { return m_localPort; }
    QString localHostName() const override;

    bool setLocalPort(int port) override { return setPort(port, m_localPort); }
    bool setRemoteHost(const QString &host) override;
    QString remoteHost() const override { return m_remoteHost; }
    bool setRemotePort(qint32 port) override { return setPort(port, m_remotePort); }
    qint32 remotePort() const override { return m_remotePort; }

    bool connectToRemote() override;
    int state() const override { return StateClosed; }
    QByteArray getData() override { return {}; }
    bool sendData(const QByteArray &bytes) override;
    bool close() override { return true; }

    // Nothing ever arrives, connects or ends.
    void setDataArrival(DataArrival) override {}
    void setConnectionNotifiers(Connected, Ended) override {}
    QString errorString() const override { return m_error; }

private:
    bool fail(const QString &why);
    bool setPort(qint32 port, qint32 &into);

    QString m_refusal;
    QString m_remoteHost;
    qint32 m_remotePort = 0;
    qint32 m_localPort = 0;
    QString m_error;
};

} // namespace velor
