#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>

#include <functional>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace velor {

// A read-only HTTP endpoint for a metrics collector: GET (or HEAD) /metrics answers the text the
// body function gives; anything else gets 400, 404, 405 or 408 and a closed socket. Requests
// are bounded in size, time and number at once, so a bad or slow client cannot hang or swell
// the program. Loopback unless told otherwise.
class MetricsHttpServer : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxRequestBytes = 8 * 1024;
    static constexpr int kRequestTimeoutMs = 5000;
    static constexpr int kMaxClients = 16;

    using Body = std::function<QByteArray()>;
    explicit MetricsHttpServer(Body body, QObject *parent = nullptr);
    ~MetricsHttpServer() override;

    // "9464", "127.0.0.1:9464", "[::1]:9464", "0.0.0.0:9464" (port 0: a free one); false with a
    // French message when it is not an address and a port.
    static bool parseAddress(const QString &text, QHostAddress *host, quint16 *port, QString *error);

    // False with a French reason (port taken, address not here).
    bool listen(const QHostAddress &host, quint16 port, QString *error);
    quint16 port() const;
    quint64 requestsServed() const { return m_served; }
    void setRequestTimeoutMs(int ms) { m_timeoutMs = ms; }

private:
    struct Client {
        QByteArray request;
        QTimer *timer = nullptr;
        bool answered = false;
    };
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void answer(QTcpSocket *socket, int status, const QByteArray &body = {}, bool head = false);
    void drop(QTcpSocket *socket);

    Body m_body;
    QTcpServer *m_server;
    QHash<QTcpSocket *, Client> m_clients;
    quint64 m_served = 0;
    int m_timeoutMs = kRequestTimeoutMs;
};

} // namespace velor
