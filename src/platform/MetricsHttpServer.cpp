/*
 * Serves one plain-text HTTP answer per connection. onNewConnection() takes each pending socket
 * and gives it a single-shot timer and a Client record in m_clients. onReadyRead() gathers bytes
 * until the blank line that ends the headers, checks the request line, and hands a status to
 * answer(). answer() runs at most once per socket: it writes the status line, headers and body,
 * then closes the socket. A socket's destroyed signal removes its record, so records go with their
 * sockets, and once kMaxClients records exist a new connection is answered 503 at once.
 */
#include "platform/MetricsHttpServer.h"

#include "platform/SystemReasons.h"

#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace velor {

namespace {

// Gives the phrase for the status line and for error bodies; any status not listed here gives
// "Error".
const char *reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 503: return "Service Unavailable";
    }
    return "Error";
}

} // namespace

MetricsHttpServer::MetricsHttpServer(Body body, QObject *parent)
    : QObject(parent)
    , m_body(std::move(body))
    , m_server(new QTcpServer(this))
{
    // The server's queue of accepted connections not yet taken holds at most kMaxClients.
    m_server->setMaxPendingConnections(kMaxClients);
    connect(m_server, &QTcpServer::newConnection, this, &MetricsHttpServer::onNewConnection);
}

MetricsHttpServer::~MetricsHttpServer()
{
    // Detaches this object from the sockets still alive, so the lambdas that edit m_clients no
    // longer run for them once destruction has begun.
    for (auto it = m_clients.begin(); it != m_clients.end(); ++it)
        it.key()->disconnect(this);
}

bool MetricsHttpServer::parseAddress(const QString &text, QHostAddress *host, quint16 *port, QString *error)
{
    // An optional host before the colon (bracketed for IPv6, otherwise without a colon) is
    // followed by one to five digits. "99999" matches the pattern but fails the range check below.
    static const QRegularExpression form(QStringLiteral("^(?:(\\[[^\\]]+\\]|[^:]+):)?([0-9]{1,5})$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    const int p = m.hasMatch() ? m.captured(2).toInt() : 0;
    if (!m.hasMatch() || p > 65535) {
        *error = QStringLiteral("adresse de métriques invalide : « %1 » (port, ou adresse:port comme 127.0.0.1:9464 ; port 0 : un port libre)").arg(text);
        return false;
    }
    QString h = m.captured(1);
    // Brackets are stripped: "[::1]:9464" gives the host "::1".
    if (h.startsWith(QLatin1Char('[')))
        h = h.mid(1, h.size() - 2);
    QHostAddress address(h.isEmpty() ? QStringLiteral("127.0.0.1") : h);
    if (h == QLatin1String("localhost"))
        address = QHostAddress(QHostAddress::LocalHost);
    // Any other host name, such as "host:80", leaves a null address.
    if (address.isNull()) {
        *error = QStringLiteral("adresse de métriques invalide : « %1 » n'est pas une adresse IP").arg(h);
        return false;
    }
    *host = address;
    *port = quint16(p);
    return true;
}

bool MetricsHttpServer::listen(const QHostAddress &host, quint16 port, QString *error)
{
    if (m_server->listen(host, port))
        return true;
    *error = QStringLiteral("métriques sur %1:%2 impossibles : %3")
                 .arg(host.toString())
                 .arg(port)
                 .arg(frenchReason(m_server->errorString()));
    return false;
}

quint16 MetricsHttpServer::port() const { return m_server->serverPort(); }

void MetricsHttpServer::onNewConnection()
{
    // Drains every pending connection, since one signal may stand for several.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // The socket deletes itself once disconnected, and its destruction removes its record,
        // whichever path closed it.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [this, socket] { m_clients.remove(socket); });
        // A refused client still gets a record, with no timer. answer() marks it answered, so
        // later data is read and dropped, and it counts toward the limit until it goes.
        if (m_clients.size() >= kMaxClients) {
            m_clients.insert(socket, Client{});
            answer(socket, 503);
            continue;
        }
        Client c;
        c.timer = new QTimer(socket);
        c.timer->setSingleShot(true);
        // The timer is the socket's child, so it dies with the socket. On expiry an unfinished
        // request gets 408; answer() ignores a socket it has already answered.
        connect(c.timer, &QTimer::timeout, this, [this, socket] { answer(socket, 408); });
        c.timer->start(m_timeoutMs);
        m_clients.insert(socket, c);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // Bytes may be buffered before readyRead is connected, so they are read now rather than
        // waiting for a signal.
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void MetricsHttpServer::onReadyRead(QTcpSocket *socket)
{
    auto it = m_clients.find(socket);
    if (it == m_clients.end() || it->answered) {
        socket->readAll(); // after the answer, nothing more is read
        return;
    }
    // Reads at most one byte past the limit, so an oversize request is caught without buffering it
    // whole: with 8000 bytes held, at most 193 more are read.
    it->request += socket->read(kMaxRequestBytes + 1 - it->request.size());
    const qsizetype end = it->request.indexOf("\r\n\r\n");
    // The headers are not complete yet, so wait for more, unless the buffer has already passed
    // kMaxRequestBytes.
    if (end < 0) {
        if (it->request.size() > kMaxRequestBytes)
            answer(socket, 400);
        return;
    }
    // Only the first line is parsed; the header fields and any body are ignored.
    const QByteArray requestLine = it->request.left(it->request.indexOf("\r\n"));
    const QList<QByteArray> parts = requestLine.split(' ');
    // A method, a target and a version are required, as in "GET /metrics HTTP/1.1"; an
    // absolute-URL target fails the '/' test.
    if (parts.size() != 3 || !parts[2].startsWith("HTTP/1.") || !parts[1].startsWith('/')) {
        answer(socket, 400);
        return;
    }
    const QByteArray &method = parts[0];
    if (method != "GET" && method != "HEAD") {
        answer(socket, 405);
        return;
    }
    QByteArray path = parts[1];
    // The query string is ignored: "/metrics?x=1" is served like "/metrics".
    if (const qsizetype q = path.indexOf('?'); q >= 0)
        path.truncate(q);
    if (path != "/metrics") {
        answer(socket, 404);
        return;
    }
    // HEAD still calls the body function, so Content-Length is that of the GET answer, but no body
    // is sent. Without a body function the answer is an empty 200.
    answer(socket, 200, m_body ? m_body() : QByteArray(), method == "HEAD");
}

void MetricsHttpServer::answer(QTcpSocket *socket, int status, const QByteArray &body, bool head)
{
    auto it = m_clients.find(socket);
    // Answers at most once per socket, since the timer, a read and the limit checks can each reach
    // this point.
    if (it == m_clients.end() || it->answered)
        return;
    it->answered = true;
    // Frees the request buffer, because the record lives on until the socket is destroyed.
    it->request.clear();
    it->request.squeeze();
    if (it->timer)
        it->timer->stop();
    // Error answers carry their reason phrase as the body: "Not Found\n" is sent with
    // Content-Length 10.
    QByteArray text = status == 200 ? body : QByteArray(reasonPhrase(status)) + '\n';
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    out += status == 200 ? "Content-Type: text/plain; version=0.0.4; charset=utf-8\r\n"
                         : "Content-Type: text/plain; charset=utf-8\r\n";
    if (status == 405)
        out += "Allow: GET, HEAD\r\n";
    out += "Content-Length: " + QByteArray::number(text.size()) + "\r\nConnection: close\r\n\r\n";
    if (!head)
        out += text;
    // Only 200 answers are counted by requestsServed(), HEAD answers included.
    if (status == 200)
        ++m_served;
    socket->write(out);
    // Closed once written; a client that never reads is cut off after the time limit.
    socket->disconnectFromHost();
    // The abort is bound to the socket, so it does not run if the socket is gone first.
    QTimer::singleShot(m_timeoutMs, socket, [socket] { socket->abort(); });
}

} // namespace velor
