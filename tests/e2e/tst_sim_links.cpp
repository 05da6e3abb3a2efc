/*
 * Drives the display simulator's two line endpoints, a pseudo-terminal and a loopback TCP gateway,
 * from the program's side with QSerialPort or QTcpSocket, and compares what comes back byte for
 * byte. Most tests build a Line, which gives the display its address, opens the endpoint, connects
 * the client and gathers every readyRead into one buffer. Data rows run each case once per kind,
 * and QTRY_* macros spin the event loop because replies only arrive once the endpoint has been
 * serviced. Further tests cover hang-up and reopen, the symlink path, a single client at a time
 * and the cap on unread output.
 */
#include "sim/DisplayModel.h"
#include "sim/PtyEndpoint.h"
#include "sim/TcpGateway.h"

#include <QFileInfo>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include <memory>

using namespace velor::sim;

namespace {

// Stored as int in the data columns and cast back in each test, so the row values and this enum
// must stay in step.
enum class Kind { Pty, Tcp };

// A display behind one endpoint and the program's side of the line, opened as the program
// opens it: QSerialPort on the pseudo-terminal, QTcpSocket to 127.0.0.1.
struct Line {
    // Members are destroyed in reverse order: the client closes first, then the endpoint, then the
    // display both endpoints point at.
    DisplayModel display;
    std::unique_ptr<PtyEndpoint> pty;
    std::unique_ptr<TcpGateway> gateway;
    std::unique_ptr<QIODevice> client;
    // Never cleared, so every comparison sees all bytes since the line opened.
    QByteArray received;

    explicit Line(Kind kind, int address = 1)
    {
        // The factory record is copied with its byte at index 4 set to the address before any
        // endpoint opens, so the display answers as that address from the first frame on.
        QByteArray record = DisplayModel::factoryRecord();
        record[4] = char(address);
        display.setRecord(record);
        if (kind == Kind::Pty) {
            pty = std::make_unique<PtyEndpoint>(&display);
            // A failing QVERIFY here returns from the constructor only, leaving a half-built Line;
            // framesAndReplies checks currentTestFailed for that reason.
            QVERIFY2(pty->open(), qPrintable(pty->errorString()));
            auto port = std::make_unique<QSerialPort>(pty->slavePath());
            port->setBaudRate(9600);
            QVERIFY2(port->open(QIODevice::ReadWrite), qPrintable(port->errorString()));
            client = std::move(port);
        } else {
            gateway = std::make_unique<TcpGateway>(&display);
            QVERIFY2(gateway->listen(0), qPrintable(gateway->errorString()));
            auto socket = std::make_unique<QTcpSocket>();
            // waitForConnected covers only the client side; the gateway must also have accepted
            // before a frame is sent, hence the extra wait.
            socket->connectToHost(QHostAddress::LocalHost, gateway->port());
            QVERIFY(socket->waitForConnected(5000));
            QTRY_VERIFY(gateway->hasClient());
            client = std::move(socket);
        }
        // The lambda holds this, so a Line must stay where it was built.
        QObject::connect(client.get(), &QIODevice::readyRead, [this] { received += client->readAll(); });
    }

    void send(const QByteArray &bytes)
    {
        // On the serial port flush pushes the queued bytes to the descriptor at once; the socket
        // writes them from the event loop the QTRY_* macros run.
        client->write(bytes);
        if (auto *port = qobject_cast<QSerialPort *>(client.get()))
            port->flush();
    }
};

// A clear frame's reply marks the end of what came back before it.
const QByteArray kMarker = "01\x02\x07\x03";

// Adds one case twice, with the row name prefixed by its kind and the values in the column order
// declared in framesAndReplies_data.
void addLinkRows(const char *name, int address, const QByteArray &frame, const QByteArray &reply)
{
    QTest::newRow(QByteArray("pty: ") + name) << int(Kind::Pty) << address << frame << reply;
    QTest::newRow(QByteArray("tcp: ") + name) << int(Kind::Tcp) << address << frame << reply;
}

} // namespace

class TstSimLinks : public QObject {
    Q_OBJECT
private slots:
    void framesAndReplies_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("address");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QByteArray>("reply");
        // Each row: the address the display takes, the bytes written in one go, and the exact
        // bytes expected back.
        addLinkRows("text", 1, QByteArray("\x30\x31\x02\x30\x31\x41\x42\x03"), QByteArray("\x30\x31\x02\x06\x03"));
        addLinkRows("blinking text", 1, QByteArray("\x30\x31\x02\x30\x31\x05\x41\x42\x05\x03"),
                    QByteArray("\x30\x31\x02\x06\x03"));
        addLinkRows("clear at 12", 12, QByteArray("\x31\x32\x02\x07\x03"), QByteArray("\x31\x32\x02\x07\x03"));
        addLinkRows("blue LED blinking at 07", 7, QByteArray("\x30\x37\x02\x09\x33\x32\x03"),
                    QByteArray("\x30\x37\x02\x06\x03"));
        addLinkRows("test frame", 1, "01\x02" "00123456789012345678901234567890\x03", "01\x02\x06\x03");
        addLinkRows("CR and LF pass unchanged", 1, "01\x02" "01\r\n\x11\x13\x03", "01\x02\x06\x03");
        addLinkRows("rejected", 1, "01\x02" "AB\x03", "01\x02\x15\x03");
        // One write holding two frames must give two replies in order, so the endpoint has to
        // split a single read into frames.
        addLinkRows("two frames in one write", 1, "01\x02\x11\x03" "01\x02\x0F\x03", "01\x02\x11\x03" "01\x02\x06\x03");
        // Bytes outside a frame are dropped; only the well-formed frame in the middle is answered.
        addLinkRows("garbage around", 1, "\xFF\x01zz\x03" "01\x02" "01A\x03" "..", "01\x02\x06\x03");
    }
    void framesAndReplies()
    {
        QFETCH(int, kind);
        QFETCH(int, address);
        QFETCH(QByteArray, frame);
        QFETCH(QByteArray, reply);
        Line line(Kind(kind), address);
        // Line construction already failed; sending on a half-built line would crash.
        if (QTest::currentTestFailed())
            return;
        line.send(frame);
        QTRY_COMPARE(line.received, reply);
    }

    void oneByteAtATime_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("pty") << int(Kind::Pty);
        QTest::newRow("tcp") << int(Kind::Tcp);
    }
    void oneByteAtATime()
    {
        QFETCH(int, kind);
        Line line{Kind(kind)};
        // The frame is fed byte by byte, so the endpoint must keep a partial frame across reads.
        const QByteArray frame = "01\x02" "01\x05" "SLOW\x05\x03";
        for (char b : frame) {
            line.send(QByteArray(1, b));
            // qWait(0) processes events between writes so each byte arrives in its own read.
            QTest::qWait(0); // let each byte travel on its own
        }
        QTRY_COMPARE(line.received, QByteArray("01\x02\x06\x03"));
        // Besides the reply, the display itself shows the text on its first row with the first
        // cell blinking.
        QCOMPARE(line.display.rowText(0).left(4), QByteArray("SLOW"));
        QVERIFY(line.display.screen().cells[0].blink);
    }

    // Frames that get no reply: a following clear frame's reply must be all that comes back.
    void silentFrames_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("frame");
        for (Kind k : {Kind::Pty, Kind::Tcp}) {
            const char *prefix = k == Kind::Pty ? "pty: " : "tcp: ";
            // Each frame is sent with kMarker after it in the same write; any reply to the silent
            // frame would come before the marker's reply and break the comparison.
            QTest::newRow(QByteArray(prefix) + "other address") << int(k) << QByteArray("02\x02\x07\x03");
            QTest::newRow(QByteArray(prefix) + "broadcast") << int(k) << QByteArray("00\x02" "01ALL\x03");
            // A 600-byte body between the framing bytes.
            QTest::newRow(QByteArray(prefix) + "too long") << int(k) << "01\x02" + QByteArray(600, 'x') + "\x03";
        }
    }
    void silentFrames()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, frame);
        Line line{Kind(kind)};
        line.send(frame + kMarker);
        QTRY_COMPARE(line.received, kMarker);
    }

    // Same rows as oneByteAtATime: one per kind.
    void replyDelayAndNoise_data() { oneByteAtATime_data(); }
    void replyDelayAndNoise()
    {
        QFETCH(int, kind);
        Line line{Kind(kind)};
        line.display.setReplyDelayMs(30);
        line.display.setLineNoise("\x15\x06");
        line.send(kMarker);
        // Checked straight after the write, before any event processing, so a 30 ms delay must
        // leave the buffer empty.
        QCOMPARE(line.received, QByteArray()); // not before the delay
        // The noise bytes come out ahead of the marker's reply.
        QTRY_COMPARE(line.received, "\x15\x06" + kMarker);
    }

    void ptyHangUpAndReopen()
    {
        Line line{Kind::Pty};
        auto *port = static_cast<QSerialPort *>(line.client.get());
        bool lineLost = false;
        connect(port, &QSerialPort::errorOccurred, [&](QSerialPort::SerialPortError e) {
            if (e == QSerialPort::ResourceError || e == QSerialPort::ReadError || e == QSerialPort::WriteError) {
                lineLost = true;
                port->close(); // as the program does, or the errors repeat without end
            }
        });
        // hangUp closes the endpoint's side, so the client's next write must end in one of the
        // errors below.
        line.pty->hangUp();
        QVERIFY(!line.pty->isOpen());
        port->write("01\x02\x07\x03");
        QTRY_VERIFY(lineLost);
        QVERIFY(line.received.isEmpty());

        // The reopened endpoint is reached through a new QSerialPort on the slave path read again
        // after open.
        QVERIFY(line.pty->open());
        QSerialPort again(line.pty->slavePath());
        QVERIFY2(again.open(QIODevice::ReadWrite), qPrintable(again.errorString()));
        QByteArray got;
        connect(&again, &QIODevice::readyRead, [&] { got += again.readAll(); });
        again.write(kMarker);
        QTRY_COMPARE(got, kMarker);
    }

    void ptyLinkPathFollowsThePair()
    {
        QTemporaryDir dir;
        // The link lives in a temporary directory, so its removal at scope end can be checked
        // without touching system paths.
        const QString link = dir.filePath("ttyVELOR0");
        DisplayModel display;
        {
            // Scoped in a block so its destructor runs before the check that the link is gone.
            PtyEndpoint pty(&display);
            pty.setLinkPath(link);
            QVERIFY(pty.open());
            QCOMPARE(pty.portPath(), link);
            QCOMPARE(QFileInfo(link).symLinkTarget(), pty.slavePath());
            QSerialPort port(link);
            QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
            QByteArray got;
            connect(&port, &QIODevice::readyRead, [&] { got += port.readAll(); });
            port.write(kMarker);
            QTRY_COMPARE(got, kMarker);
            port.close();
            // After hang-up and reopen the link must point at the new slave path.
            pty.hangUp();
            QVERIFY(pty.open());
            QCOMPARE(QFileInfo(link).symLinkTarget(), pty.slavePath());
        }
        QVERIFY(!QFileInfo(link).isSymLink()); // removed with the endpoint

        // A real file in the way is never replaced.
        QFile blocker(link);
        // A regular file now sits where the link would go.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.write("keep");
        blocker.close();
        PtyEndpoint pty(&display);
        pty.setLinkPath(link);
        // Open must fail, and the file must still hold its content.
        QVERIFY(!pty.open());
        QVERIFY(!pty.errorString().isEmpty());
        QVERIFY(blocker.open(QIODevice::ReadOnly));
        QCOMPARE(blocker.readAll(), QByteArray("keep"));
    }

    void tcpListensOnLoopbackOnly()
    {
        DisplayModel display;
        TcpGateway gateway(&display);
        // Port 0 lets the system pick a free port, which port() then reports.
        QVERIFY(gateway.listen(0));
        QVERIFY(gateway.port() != 0);
        QCOMPARE(gateway.serverAddress(), QHostAddress(QHostAddress::LocalHost));
        TcpGateway second(&display);
        QVERIFY(!second.listen(gateway.port())); // port in use: a clear error
        QVERIFY(!second.errorString().isEmpty());
    }

    void tcpOneClientAtATime()
    {
        Line line{Kind::Tcp};
        QTcpSocket intruder;
        QSignalSpy gone(&intruder, &QTcpSocket::disconnected);
        // A second connection while one is served is closed by the gateway, seen as one
        // disconnected signal.
        intruder.connectToHost(QHostAddress::LocalHost, line.gateway->port());
        QTRY_VERIFY(gone.count() == 1);
        line.send(kMarker); // the first client is still served
        QTRY_COMPARE(line.received, kMarker);

        auto *first = static_cast<QTcpSocket *>(line.client.get());
        first->disconnectFromHost();
        // The gateway must forget the first client before it accepts the next.
        QTRY_VERIFY(!line.gateway->hasClient());
        QTcpSocket next;
        next.connectToHost(QHostAddress::LocalHost, line.gateway->port());
        QTRY_VERIFY(line.gateway->hasClient());
        QByteArray got;
        connect(&next, &QIODevice::readyRead, [&] { got += next.readAll(); });
        next.write(kMarker);
        QTRY_COMPARE(got, kMarker);
    }

    void tcpCloseAfterAccept()
    {
        DisplayModel display;
        TcpGateway gateway(&display);
        QVERIFY(gateway.listen(0));
        // With this set, each accepted connection is dropped at once and no client is kept.
        gateway.setCloseAfterAccept(true);
        QTcpSocket s;
        QSignalSpy gone(&s, &QTcpSocket::disconnected);
        s.connectToHost(QHostAddress::LocalHost, gateway.port());
        QTRY_COMPARE(gone.count(), 1);
        QVERIFY(!gateway.hasClient());
    }

    // A program that never reads cannot make the display hold its output without limit: what
    // waits stays within the cap, the oldest bytes go first, and once the program reads it gets
    // the newest.
    void unreadOutputIsBounded_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("pty") << int(Kind::Pty);
        QTest::newRow("tcp") << int(Kind::Tcp);
    }
    void unreadOutputIsBounded()
    {
        QFETCH(int, kind);
        DisplayModel display;
        std::unique_ptr<LineEndpoint> endpoint;
        std::unique_ptr<QTcpSocket> socket;
        int fd = -1;
        if (Kind(kind) == Kind::Pty) {
            auto pty = std::make_unique<PtyEndpoint>(&display);
            QVERIFY2(pty->open(), qPrintable(pty->errorString()));
            // Opened non-blocking and left unread until the end, so the pseudo-terminal's buffer
            // fills and the endpoint must hold the rest.
            fd = ::open(QFile::encodeName(pty->slavePath()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            QVERIFY(fd >= 0);
            endpoint = std::move(pty);
        } else {
            auto gateway = std::make_unique<TcpGateway>(&display);
            QVERIFY(gateway->listen(0));
            socket = std::make_unique<QTcpSocket>();
            // With Qt's buffer capped, the kernel buffers fill and the gateway can no longer send.
            socket->setReadBufferSize(1024); // takes no more from the system until read
            socket->connectToHost(QHostAddress::LocalHost, gateway->port());
            QVERIFY(socket->waitForConnected(5000));
            QTRY_VERIFY(gateway->hasClient());
            endpoint = std::move(gateway);
        }
        // Far more than the system's own buffers hold between the two ends.
        const qint64 cap = LineEndpoint::kPendingLimit + 16 * 1024;
        QByteArray last;
        // 512 chunks of 64 KiB each, one letter per chunk cycling through the alphabet; the last
        // (i = 511, 511 % 26 = 17) is all 'R', so the reader can tell it apart from the chunk
        // before.
        for (int i = 0; i < 512; ++i) {
            last = QByteArray(64 * 1024, char('A' + i % 26));
            endpoint->inject(last);
            // Lets the endpoint write whatever the far end accepts before the bound is checked.
            QCoreApplication::processEvents();
            QVERIFY2(endpoint->unsentBytes() <= cap, qPrintable(QString::number(endpoint->unsentBytes())));
        }
        // Shows back pressure really happened; without it the bound would prove nothing.
        QVERIFY(endpoint->unsentBytes() > 0); // the far end really stopped taking bytes

        QByteArray got;
        // Drains everything waiting, keeps only the last 128 KiB to bound memory, and is true once
        // the newest chunk has arrived whole at the end.
        auto readAvailable = [&] {
            if (socket) {
                got += socket->readAll();
            } else {
                char buf[65536];
                // Reads until the non-blocking descriptor returns 0 or -1, that is, nothing more
                // waits.
                for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
                    got.append(buf, n);
            }
            if (got.size() > 2 * last.size())
                got = got.right(2 * last.size());
            return got.endsWith(last);
        };
        // Lifts the cap so the socket takes bytes from the system again.
        if (socket)
            socket->setReadBufferSize(0);
        // Twenty seconds, as the whole capped backlog must pass before the newest chunk.
        QTRY_VERIFY_WITH_TIMEOUT(readAvailable(), 20000);
        if (fd >= 0)
            ::close(fd);
    }

    void tcpDropClient()
    {
        Line line{Kind::Tcp};
        QSignalSpy gone(static_cast<QTcpSocket *>(line.client.get()), &QTcpSocket::disconnected);
        // Closing from the gateway's side must reach the client as exactly one disconnected
        // signal.
        line.gateway->dropClient();
        QTRY_COMPARE(gone.count(), 1);
    }
};

// Needs only a QCoreApplication event loop, no GUI.
QTEST_GUILESS_MAIN(TstSimLinks)
#include "tst_sim_links.moc"
