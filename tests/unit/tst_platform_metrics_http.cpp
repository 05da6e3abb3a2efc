// The metrics endpoint against clients that ask well, badly, too much or too slowly: each gets
// its status and a closed socket, and the endpoint goes on serving.
#include "platform/MetricsHttpServer.h"

#include <QTcpSocket>
#include <QTest>

using namespace velor;

namespace {

// Sends bytes, then reads until the server closes; the answer, or "" when it never closed.
QByteArray exchange(quint16 port, const QByteArray &request, int waitMs = 5000)
{
    // Writes at once without waiting for the connection, then polls; the loop ends when the server
    // closes or waitMs has passed.
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    s.write(request);
    QByteArray out;
    QElapsedTimer t;
    t.start();
    while (s.state() != QAbstractSocket::UnconnectedState && t.elapsed() < waitMs) {
        QTest::qWait(5); // the server runs in this thread's event loop
        out += s.readAll();
    }
    out += s.readAll();
    // An empty result signals a socket the server left open, which the callers treat as a failure.
    return s.state() == QAbstractSocket::UnconnectedState ? out : QByteArray();
}

// Reads the three digits after "HTTP/1.1 ", which start at index 9 of the status line.
int status(const QByteArray &answer) { return answer.mid(9, 3).toInt(); }

// Everything after the first blank line that ends the headers.
QByteArray body(const QByteArray &answer) { return answer.mid(answer.indexOf("\r\n\r\n") + 4); }

} // namespace

class TstPlatformMetricsHttp : public QObject {
    Q_OBJECT
private slots:
    void requests_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("withBody");
        QTest::newRow("GET /metrics") << QByteArray("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n") << 200 << true;
        QTest::newRow("with a query") << QByteArray("GET /metrics?x=1 HTTP/1.0\r\n\r\n") << 200 << true;
        QTest::newRow("HEAD") << QByteArray("HEAD /metrics HTTP/1.1\r\n\r\n") << 200 << false;
        QTest::newRow("POST") << QByteArray("POST /metrics HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc") << 405 << true;
        QTest::newRow("DELETE") << QByteArray("DELETE /metrics HTTP/1.1\r\n\r\n") << 405 << true;
        QTest::newRow("other path") << QByteArray("GET / HTTP/1.1\r\n\r\n") << 404 << true;
        QTest::newRow("path beside") << QByteArray("GET /metricsx HTTP/1.1\r\n\r\n") << 404 << true;
        QTest::newRow("not HTTP") << QByteArray("hello\r\n\r\n") << 400 << true;
        QTest::newRow("no version") << QByteArray("GET /metrics\r\n\r\n") << 400 << true;
        // Length given explicitly because the bytes start with a zero, which would otherwise end
        // the literal at once.
        QTest::newRow("binary") << QByteArray("\x00\xff\x16\x03\x01\r\n\r\n", 9) << 400 << true;
        // Twenty thousand bytes of one header and no blank line ever sent: refused with 400 rather
        // than waited on.
        QTest::newRow("huge headers") << ("GET /metrics HTTP/1.1\r\nX: " + QByteArray(20000, 'a')) << 400 << true;
    }
    void requests()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(bool, withBody);
        int asked = 0;
        // The counter proves the metrics text is produced only for a 200 answer, and exactly once.
        MetricsHttpServer server([&] {
            ++asked;
            return QByteArray("velor_display_up{address=\"03\"} 1\n");
        });
        QString why;
        QVERIFY2(server.listen(QHostAddress::LocalHost, 0, &why), qPrintable(why));
        const QByteArray answer = exchange(server.port(), request);
        QVERIFY2(!answer.isEmpty(), "the socket was not closed");
        QCOMPARE(::status(answer), status);
        QVERIFY(answer.contains("Connection: close\r\n"));
        QCOMPARE(asked, status == 200 ? 1 : 0);
        if (status == 405)
            QVERIFY(answer.contains("Allow: GET, HEAD\r\n"));
        if (status == 200)
            QVERIFY(answer.contains("Content-Type: text/plain; version=0.0.4"));
        // HEAD is the only row whose answer has headers but no body; the error answers carry a
        // body too.
        QCOMPARE(body(answer).isEmpty(), !withBody);
        // The endpoint serves the next one as before.
        QCOMPARE(::status(exchange(server.port(), "GET /metrics HTTP/1.1\r\n\r\n")), 200);
    }

    // Cut into single bytes, a request is the same request.
    void byteByByte()
    {
        MetricsHttpServer server([] { return QByteArray("x 1\n"); });
        QString why;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0, &why));
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, server.port());
        // Waits for the connection first, so the bytes are not all queued before it exists.
        QTRY_COMPARE(s.state(), QAbstractSocket::ConnectedState);
        for (char c : QByteArray("GET /metrics HTTP/1.1\r\n\r\n")) {
            s.write(&c, 1);
            s.flush();
            // The wait runs the event loop the server shares, letting it read what has arrived
            // before the next byte is written.
            QTest::qWait(1);
        }
        QTRY_COMPARE(s.state(), QAbstractSocket::UnconnectedState);
        const QByteArray answer = s.readAll();
        QCOMPARE(::status(answer), 200);
        QCOMPARE(body(answer), QByteArray("x 1\n"));
    }

    // A client that never finishes its request is answered and cut off at the time limit, and
    // one that opens many connections at once is refused beyond the limit: the others are served.
    void slowAndManyClients()
    {
        MetricsHttpServer server([] { return QByteArray("x 1\n"); });
        // A 300 ms limit keeps the test short: the unfinished "GET /metr" is answered with 408
        // well inside exchange's five seconds.
        server.setRequestTimeoutMs(300);
        QString why;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0, &why));
        const QByteArray slow = exchange(server.port(), "GET /metr");
        QCOMPARE(::status(slow), 408);

        std::vector<std::unique_ptr<QTcpSocket>> idle;
        // Four sockets more than the server accepts; none of them sends anything.
        for (int i = 0; i < MetricsHttpServer::kMaxClients + 4; ++i) {
            idle.push_back(std::make_unique<QTcpSocket>());
            idle.back()->connectToHost(QHostAddress::LocalHost, server.port());
        }
        // Those beyond the limit are told at once; the rest wait their turn to time out.
        int refused = 0;
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
            refused = 0;
            for (auto &s : idle) {
                // A refused socket is one that already got bytes or was closed; the others are
                // held, waiting.
                if (s->bytesAvailable() || s->state() == QAbstractSocket::UnconnectedState)
                    ++refused;
            }
            return refused >= 4;
        }()), 5000);
        // Then every socket must end closed, the held ones by the 300 ms timeout.
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
            for (auto &s : idle) {
                if (s->state() != QAbstractSocket::UnconnectedState)
                    return false;
            }
            return true;
        }()), 5000);
        QCOMPARE(::status(exchange(server.port(), "GET /metrics HTTP/1.1\r\n\r\n")), 200);
        // Only the final 200 counts as served: neither the 408 nor the refused or timed-out
        // connections add to it.
        QCOMPARE(server.requestsServed(), 1u);
    }

    void addresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        // A bare port binds to loopback.
        QTest::newRow("port alone is loopback") << "9464" << "127.0.0.1" << 9464;
        QTest::newRow("address and port") << "127.0.0.1:9100" << "127.0.0.1" << 9100;
        QTest::newRow("IPv6") << "[::1]:9100" << "::1" << 9100;
        QTest::newRow("localhost") << "localhost:9100" << "127.0.0.1" << 9100;
        QTest::newRow("any free port") << "0" << "127.0.0.1" << 0;
        // A port of -1 marks a row that must fail: 70000 is beyond 65535, and an empty text gives
        // nothing to read.
        QTest::newRow("port too big") << "70000" << "" << -1;
        QTest::newRow("a name") << "station:9100" << "" << -1;
        QTest::newRow("empty") << "" << "" << -1;
    }
    void addresses()
    {
        QFETCH(QString, text);
        QFETCH(QString, host);
        QFETCH(int, port);
        QHostAddress h;
        quint16 p = 0;
        QString why;
        const bool ok = MetricsHttpServer::parseAddress(text, &h, &p, &why);
        QCOMPARE(ok, port >= 0);
        if (ok) {
            QCOMPARE(h.toString(), host);
            QCOMPARE(int(p), port);
        } else {
            // Failures explain themselves with a French message that starts the same way for each
            // failing row.
            QVERIFY(why.startsWith(QStringLiteral("adresse de métriques invalide")));
        }
    }

    void portTaken()
    {
        MetricsHttpServer first([] { return QByteArray(); });
        MetricsHttpServer second([] { return QByteArray(); });
        QString why;
        // Port 0 lets the system choose a free port, which the second server then asks for and
        // must be refused.
        QVERIFY(first.listen(QHostAddress::LocalHost, 0, &why));
        QVERIFY(!second.listen(QHostAddress::LocalHost, first.port(), &why));
        QVERIFY2(why.contains(QStringLiteral("adresse déjà utilisée")), qPrintable(why));
    }
};

QTEST_GUILESS_MAIN(TstPlatformMetricsHttp)
#include "tst_platform_metrics_http.moc"
