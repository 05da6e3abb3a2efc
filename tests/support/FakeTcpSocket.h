#pragma once

#include "platform/TcpSocket.h"

#include <QByteArray>
#include <QStringList>

namespace velor::test {

// A TCP socket that never touches the network: it records the settings and the connect, and
// reaches the state the test gives it.
class FakeTcpSocket : public TcpSocket {
public:
    QStringList calls;
    int stateAfterConnect = StateConnecting;
    int currentState = StateClosed;
    QString refuseWith; // the connect ends at once with this reason
    QByteArray sent;
    QByteArray incoming;
    DataArrival onData;
    QString remote;
    qint32 port = 0;

    QString localIP() const override { return QStringLiteral("127.0.0.1"); }
    int localPort() const override { return 0; }
    QString localHostName() const override { return QStringLiteral("poste-atelier"); }
    bool setLocalPort(int p) override
    {
        calls << QStringLiteral("LocalPort=%1").arg(p);
        return currentState == StateClosed;
    }
    bool setRemoteHost(const QString &host) override
    {
        calls << QStringLiteral("RemoteHost=") + host;
        remote = host;
        return currentState == StateClosed;
    }
    QString remoteHost() const override { return remote; }
    bool setRemotePort(qint32 p) override
    {
        calls << QStringLiteral("RemotePort=%1").arg(p);
        port = p;
        return currentState == StateClosed;
    }
    qint32 remotePort() const override { return port; }
    bool connectToRemote() override
    {
        calls << QStringLiteral("Connect");
        if (currentState != StateClosed)
            return false;
        currentState = stateAfterConnect;
        // A gateway that answers at once (as the loopback does within the open's wait).
        if (stateAfterConnect == StateConnected && onConnected)
            onConnected();
        else if (!refuseWith.isEmpty()) {
            currentState = StateError;
            if (onEnded)
                onEnded(refuseWith);
        }
        return true;
    }
    int state() const override { return currentState; }
    QByteArray getData() override { return std::exchange(incoming, QByteArray()); }
    bool sendData(const QByteArray &bytes) override
    {
        if (currentState != StateConnected)
            return false;
        sent += bytes;
        return true;
    }
    bool close() override
    {
        calls << QStringLiteral("Close");
        currentState = StateClosed;
        return true;
    }
    void setDataArrival(DataArrival d) override { onData = std::move(d); }
    void setConnectionNotifiers(Connected c, Ended e) override
    {
        onConnected = std::move(c);
        onEnded = std::move(e);
    }

    Connected onConnected;
    Ended onEnded;
    // The gateway accepts the pending connection.
    void peerAccepts()
    {
        currentState = StateConnected;
        if (onConnected)
            onConnected();
    }
    // The pending or made connection ends (refused, reset, closed by the gateway).
    void peerEnds(const QString &reason = QStringLiteral("Connection refused"))
    {
        currentState = StateError;
        if (onEnded)
            onEnded(reason);
    }
    void peerSends(const QByteArray &bytes)
    {
        incoming += bytes;
        if (onData)
            onData(incoming.size());
    }
    QString errorString() const override { return QString(); }
};

} // namespace velor::test
