#pragma once

#include "links/Link.h"

#include <QPointer>

#include <memory>

class QEventLoop;

namespace velor {

class TcpSocket;

// A TCP link to a serial-to-Ethernet gateway. open() waits for the connection while events run,
// at least kMinOpenWaitMs and at most kMaxOpenWaitMs, and fails when it is not made.
class TcpLink : public Link {
    Q_OBJECT
public:
    static constexpr int kMinOpenWaitMs = 110;
    static constexpr int kMaxOpenWaitMs = 3000;

    TcpLink(std::unique_ptr<TcpSocket> socket, const QString &host, const QString &port, QObject *parent = nullptr);
    ~TcpLink() override;

    Kind kind() const override { return Kind::Tcp; }
    QString endpoint() const override;
    Result open(const LineFormat &format) override;
    void close() override;
    bool isOpen() const override { return m_open; }
    Result send(const QByteArray &bytes) override;
    void discardPending() override;

    TcpSocket &socket() const { return *m_socket; }
    // Waiting limits; tests shorten them.
    void setOpenWait(int minMs, int maxMs);

private:
    void readAll();
    void onEnded(const QString &reason);

    std::unique_ptr<TcpSocket> m_socket;
    QString m_host;
    QString m_portText;
    bool m_open = false;
    int m_minWaitMs = kMinOpenWaitMs;
    int m_maxWaitMs = kMaxOpenWaitMs;
    // While open() waits.
    QPointer<QEventLoop> m_waitLoop;
    bool m_connected = false;
    QString m_endReason;
    bool m_cancelled = false;
    bool m_minElapsed = false;
    bool m_opening = false;
};

} // namespace velor
