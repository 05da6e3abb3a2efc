#pragma once

#include "platform/TcpSocket.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QTimer>

namespace velor::test {

// A TCP socket that never touches the network: it records the settings and the connect, and
// reaches the state the test gives it. It answers as QtTcpSocket does (tst_platform_seams holds
// both to one contract): the notifiers run from the event loop, never inside the call that
// caused them; a refused or ended connection leaves StateError and may connect again.
class FakeTcpSocket : public TcpSocket {
public:
    QStringList calls;
    // StateConnected: the gateway accepts (as the loopback does within the open's wait);
    // StateConnecting: nobody answers.
    int stateAfterConnect = StateConnecting;
    int currentState = StateClosed;
    QString refuseWith; // the connect ends, from the event loop, with this reason
    QByteArray sent;
    QByteArray incoming; // arrived and announced (or set by a test: arrived, not yet announced)
    DataArrival onData;
    QString remote;
    qint32 port = 0;

    QString localIP() const override { return QStringLiteral("127.0.0.1"); }
    int localPort() const override { return 0; }
    QString localHostName() const override { return QStringLiteral("poste-atelier"); }
    bool setLocalPort(int p) override
    {
        calls << QStringLiteral("LocalPort=%1").arg(p);
        return closed() || wrongState();
    }
    bool setRemoteHost(const QString &host) override
    {
        calls << QStringLiteral("RemoteHost=") + host;
        if (!closed())
            return wrongState();
        remote = host;
        return true;
    }
    QString remoteHost() const override { return remote; }
    bool setRemotePort(qint32 p) override
    {
        calls << QStringLiteral("RemotePort=%1").arg(p);
        if (!closed())
            return wrongState();
        port = p;
        return true;
    }
    qint32 remotePort() const override { return port; }
    bool connectToRemote() override
    {
        calls << QStringLiteral("Connect");
        if (!closed())
            return wrongState();
        m_error.clear();
        currentState = StateConnecting;
        const quint64 attempt = ++m_attempt;
        if (!refuseWith.isEmpty()) {
            const QString why = refuseWith;
            later(attempt, [this, why] { end(why); });
        } else if (stateAfterConnect == StateConnected) {
            later(attempt, [this] { peerAccepts(); });
        }
        return true;
    }
    int state() const override { return currentState; }
    QByteArray getData() override { return std::exchange(incoming, QByteArray()); }
    bool sendData(const QByteArray &bytes) override
    {
        if (currentState != StateConnected)
            return wrongState();
        sent += bytes;
        return true;
    }
    bool close() override
    {
        calls << QStringLiteral("Close");
        ++m_attempt; // what was on its way is stale
        currentState = StateClosed;
        incoming.clear();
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
    // The gateway accepts the pending connection (now: the test plays the event loop).
    void peerAccepts()
    {
        currentState = StateConnected;
        if (onConnected)
            onConnected();
    }
    // The pending or made connection ends (refused, reset, closed by the gateway); told from
    // the event loop.
    void peerEnds(const QString &reason = QStringLiteral("connexion refusée"))
    {
        later(m_attempt, [this, reason] { end(reason); });
    }
    // Bytes from the gateway, announced from the event loop.
    void peerSends(const QByteArray &bytes)
    {
        later(m_attempt, [this, bytes] {
            if (currentState != StateConnected)
                return;
            incoming += bytes;
            if (onData)
                onData(incoming.size());
        });
    }
    QString errorString() const override { return m_error; }

private:
    bool closed() const { return currentState == StateClosed || currentState == StateError; }
    bool wrongState()
    {
        m_error = QStringLiteral("opération impossible dans l'état de la connexion");
        return false;
    }
    void end(const QString &reason)
    {
        currentState = StateError;
        m_error = reason;
        if (onEnded)
            onEnded(reason);
    }
    template <typename F>
    void later(quint64 attempt, F f)
    {
        QTimer::singleShot(0, &m_context, [this, attempt, f] {
            if (attempt == m_attempt)
                f();
        });
    }

    QObject m_context; // pending notices die with the socket
    quint64 m_attempt = 0;
    QString m_error;
};

} // namespace velor::test
