#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace velor {

// The TCP client socket of CONNEXION (Winsock1): local address display, connection to a
// serial-to-Ethernet gateway, receive and send. Connect returns at once; the state says when
// the connection is made. A call the socket refuses in its current state returns false and
// leaves the reason in errorString().
class TcpSocket {
public:
    // Values of state(), as the socket control numbers them.
    enum State : int {
        StateClosed = 0,
        StateOpen = 1,
        StateListening = 2,
        StateConnectionPending = 3,
        StateResolvingHost = 4,
        StateHostResolved = 5,
        StateConnecting = 6,
        StateConnected = 7,
        StateClosing = 8,
        StateError = 9,
    };

    // Called once per arrival of bytes, with the number of bytes waiting.
    using DataArrival = std::function<void(qint64 bytesTotal)>;

    virtual ~TcpSocket() = default;

    // This computer's address ("a.b.c.d"), the local port of the connection (0 when none)
    // and the host name.
    virtual QString localIP() const = 0;
    virtual int localPort() const = 0;
    virtual QString localHostName() const = 0;

    // Refused unless the socket is closed.
    virtual bool setLocalPort(int port) = 0;
    virtual bool setRemoteHost(const QString &host) = 0;
    virtual QString remoteHost() const = 0;
    virtual bool setRemotePort(qint32 port) = 0;
    virtual qint32 remotePort() const = 0;

    // Starts connecting to remoteHost:remotePort and returns at once; refused unless closed.
    virtual bool connectToRemote() = 0;
    virtual int state() const = 0;
    // Everything received so far; empties the receive buffer.
    virtual QByteArray getData() = 0;
    // Queues bytes for sending; refused unless connected.
    virtual bool sendData(const QByteArray &bytes) = 0;
    // Ends the connection (or the attempt); the socket is closed afterwards.
    virtual bool close() = 0;

    virtual void setDataArrival(DataArrival onData) = 0;
    // connected: the connection is made. ended: a pending or made connection ended by itself
    // (refused, unreachable, closed or reset by the peer), with the system's reason; never called
    // for close().
    using Connected = std::function<void()>;
    using Ended = std::function<void(const QString &reason)>;
    virtual void setConnectionNotifiers(Connected connected, Ended ended) = 0;
    virtual QString errorString() const = 0;
};

} // namespace velor
