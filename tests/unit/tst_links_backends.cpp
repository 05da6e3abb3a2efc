// The real link backends where no device is needed: settings texts, absent ports, refused
// calls, and the FTDI library with no cable.
#include "links/TcpLink.h"
#include "platform/LineFormat.h"
#include "platform/QtTcpSocket.h"
#include "platform/SystemBackends.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

using namespace velor;

// Exercises the serial port, TCP socket, TCP link and FTDI backends without hardware: parsing of
// settings texts, port tables read from VELOR_COM_PORTS, a port that cannot open, refused socket
// calls, the French reasons given when a connection ends, and FTDI calls with no device attached.
class TstLinksBackends : public QObject {
    Q_OBJECT
    // VELOR_COM_PORTS set to nothing. qputenv() with an empty value removes a variable on
    // Windows; the system call keeps it, as a parent's environment passes it on.
    static void setEmptyPortList()
    {
#ifdef Q_OS_WIN
        SetEnvironmentVariableW(L"VELOR_COM_PORTS", L"");
#else
        qputenv("VELOR_COM_PORTS", "");
#endif
    }
private slots:
    // The settings text and the line format are one: what a port is given is what it parses.
    void settingsText_data()
    {
        // Invalid rows carry zeros in the numeric columns; settingsText returns before reading
        // them, so their values never matter.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("parity");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("stop");
        using P = LineFormat::Parity;
        using S = LineFormat::StopBits;
        // The text is speed, parity letter, data bits and stop bits, and each valid row must come
        // back unchanged from both the port and settingsText.
        QTest::newRow("9600,N,8,1") << "9600,N,8,1" << true << 9600 << int(P::None) << 8 << int(S::One);
        QTest::newRow("19200,E,7,2") << "19200,E,7,2" << true << 19200 << int(P::Even) << 7 << int(S::Two);
        QTest::newRow("mark") << "1200,M,7,1" << true << 1200 << int(P::Mark) << 7 << int(S::One);
        QTest::newRow("space") << "115200,S,8,1" << true << 115200 << int(P::Space) << 8 << int(S::One);
        // Each invalid row breaks one thing: an empty speed, the unknown parity letter X, 9 data
        // bits, 3 stop bits, only three fields, or no text at all.
        QTest::newRow("no speed") << ",N,8,1" << false << 0 << 0 << 0 << 0;
        QTest::newRow("bad parity") << "9600,X,8,1" << false << 0 << 0 << 0 << 0;
        QTest::newRow("bad bits") << "9600,N,9,1" << false << 0 << 0 << 0 << 0;
        QTest::newRow("bad stop") << "9600,N,8,3" << false << 0 << 0 << 0 << 0;
        QTest::newRow("short") << "9600,N,8" << false << 0 << 0 << 0 << 0;
        QTest::newRow("empty") << "" << false << 0 << 0 << 0 << 0;
    }
    void settingsText()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const auto f = LineFormat::fromSettings(text);
        QCOMPARE(f.has_value(), valid);
        // An empty port table is enough, because settings are stored without opening any port.
        SystemSerialPort port(QStringList{});
        // The settings from before a refused change are kept so the test can show that a bad text
        // leaves them untouched.
        const QString before = port.settings();
        QCOMPARE(port.setSettings(text), valid);
        if (!valid) {
            QCOMPARE(port.settings(), before);
            QVERIFY(!port.errorString().isEmpty());
            return;
        }
        QCOMPARE(port.settings(), text);
        QCOMPARE(f->settingsText(), text);
        // QTEST compares with the named column of the current row; only valid rows reach these
        // four checks.
        QTEST(int(f->speed), "baud");
        QTEST(int(f->parity), "parity");
        QTEST(f->dataBits, "bits");
        QTEST(int(f->stopBits), "stop");
    }

    void portTable()
    {
        // Port numbers start at 1, so number 1 is the first table entry, and both 0 and a number
        // past the table give an empty path.
        SystemSerialPort port(QStringList{"/dev/a", "/dev/b"});
        QCOMPARE(port.portPath(1), QStringLiteral("/dev/a"));
        QCOMPARE(port.portPath(2), QStringLiteral("/dev/b"));
        QVERIFY(port.portPath(3).isEmpty());
        QVERIFY(port.portPath(0).isEmpty());
        // 17 and 0 are refused outright, while absentPort shows that an in-range number is
        // accepted even with no table row behind it.
        QVERIFY(!port.setCommPort(17));
        QVERIFY(!port.setCommPort(0));

        // Entries are split at ':' and the empty piece between the two colons is dropped, which
        // leaves two paths.
        qputenv("VELOR_COM_PORTS", "/dev/x::/dev/y");
        QCOMPARE(SystemSerialPort::systemPortTable(), (QStringList{"/dev/x", "/dev/y"}));
        // Set but empty: no ports, never the machine's own.
        setEmptyPortList();
        QCOMPARE(SystemSerialPort::systemPortTable(), QStringList{});
        // Removed afterwards so the variable does not carry into later tests.
        qunsetenv("VELOR_COM_PORTS");
    }

    void absentPort()
    {
        // The path does not exist, so choosing number 1 succeeds but opening fails and leaves an
        // error text.
        SystemSerialPort port(QStringList{"/nonexistent/velor-tty"});
        QVERIFY(port.setCommPort(1));
        QVERIFY(!port.setPortOpen(true));
        QVERIFY(!port.portOpen());
        QVERIFY(!port.errorString().isEmpty());
        QVERIFY(port.setCommPort(2)); // no row in the table: a number still, opening fails
        QVERIFY(!port.setPortOpen(true));
        // A closed port: nothing waiting, writes refused, discarding does nothing.
        QCOMPARE(port.inBufferCount(), 0);
        QVERIFY(port.input().isEmpty());
        QVERIFY(!port.output("x"));
        port.clearInBuffer();
        port.clearOutBuffer();
        QVERIFY(!port.setDTREnable(true));
    }

    void propertiesKept()
    {
        SystemSerialPort port(QStringList{});
        port.setInputLen(1);
        port.setInBufferSize(9000);
        port.setTag(QStringLiteral("une fois"));
        QCOMPARE(port.inputLen(), 1);
        QCOMPARE(port.inBufferSize(), 9000);
        QCOMPARE(port.tag(), QStringLiteral("une fois"));
    }

#ifdef Q_OS_WIN
    // COM names above 9 only open in the device namespace; paths of the port table stay as given.
    void windowsDevicePaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("device");
        QTest::newRow("COM1") << "COM1" << "\\\\.\\COM1";
        QTest::newRow("COM12") << "COM12" << "\\\\.\\COM12";
        QTest::newRow("lower case") << "com3" << "\\\\.\\com3";
        QTest::newRow("already a device path") << "\\\\.\\COM4" << "\\\\.\\COM4";
        QTest::newRow("not a COM name") << "COMX" << "COMX";
    }
    void windowsDevicePaths()
    {
        QFETCH(QString, path);
        QTEST(WinSerialPort::devicePath(path), "device");
    }

    // Row n is COMn: a table of sixteen rows with the system's COM ports in their own rows.
    void windowsTableKeepsComNumbers()
    {
        qunsetenv("VELOR_COM_PORTS");
        // Each non-empty row n must be exactly COMn, so a port's number here matches its Windows
        // COM number.
        const QStringList table = WinSerialPort::systemPortTable();
        QCOMPARE(table.size(), SerialPort::kMaxPorts);
        for (int n = 1; n <= SerialPort::kMaxPorts; ++n)
            QVERIFY(table[n - 1].isEmpty() || table[n - 1] == QStringLiteral("COM%1").arg(n));
        // Leaves VELOR_COM_PORTS set but empty, so later lookups in this process get no ports.
        setEmptyPortList();
    }
#endif

    void tcpRefusals()
    {
        QtTcpSocket socket;
        // A fresh socket is closed, so sending fails until a connection exists.
        QCOMPARE(socket.state(), int(TcpSocket::StateClosed));
        QVERIFY(!socket.sendData("x"));
        // 70000 and -1 lie outside the 16-bit port range and are refused when set.
        QVERIFY(!socket.setRemotePort(70000));
        QVERIFY(!socket.setRemotePort(-1));
        // An empty host is accepted when stored, and the missing host only shows up when
        // connecting.
        QVERIFY(socket.setRemoteHost(QString()));
        QVERIFY(socket.setRemotePort(1470));
        QVERIFY(!socket.connectToRemote()); // no host
        QVERIFY(socket.getData().isEmpty());
        // Closing a socket that never connected still reports success.
        QVERIFY(socket.close());
        QVERIFY(!socket.localIP().isEmpty());
        QVERIFY(!socket.localHostName().isEmpty());
        // No local port is bound before a connection, so it reads 0.
        QCOMPARE(socket.localPort(), 0);
    }

    // A connection that ends says why, in French: nothing listening is a refusal, not a close.
    void tcpEndReasons_data()
    {
        QTest::addColumn<bool>("listening");
        QTest::addColumn<QString>("reason");
        QTest::newRow("nothing listening") << false << "connexion refusée";
        QTest::newRow("gateway closes") << true << "le correspondant a fermé la connexion";
    }
    void tcpEndReasons()
    {
        QFETCH(bool, listening);
        QFETCH(QString, reason);
        QTcpServer server;
        // Listening first yields a port number the system gave out. For the refusal row the server
        // is closed again, leaving a loopback port with nothing behind it.
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const quint16 port = server.serverPort();
        if (!listening)
            server.close();
        // The server side disconnects each new peer at once, so the client sees the remote end
        // close the connection.
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
            QTcpSocket *peer = server.nextPendingConnection();
            peer->disconnectFromHost();
        });

        QtTcpSocket socket;
        QStringList ended;
        // The first notifier is for a successful connection and is ignored here; the second
        // collects each end reason so the test can count them.
        socket.setConnectionNotifiers([] {}, [&ended](const QString &why) { ended << why; });
        QVERIFY(socket.setRemoteHost(QStringLiteral("127.0.0.1")));
        QVERIFY(socket.setRemotePort(port));
        QVERIFY(socket.connectToRemote());
        // Connecting is asynchronous, so QTRY runs the event loop for up to 5 s until the one end
        // reason arrives.
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 5000);
        QCOMPARE(ended.first(), reason);
        // A short extra wait gives any second notification time to arrive, so the count proves the
        // end is reported only once, with the state left at error.
        QTest::qWait(20);
        QCOMPARE(ended.size(), 1);
        QCOMPARE(socket.state(), int(TcpSocket::StateError));
    }

    // The link's open gives the same reason, and a closed socket says nothing late.
    void tcpLinkRefused()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const QString port = QString::number(server.serverPort());
        // Closing the server after reading its port gives a loopback port that refuses
        // connections.
        server.close();
        TcpLink link(std::make_unique<QtTcpSocket>(), QStringLiteral("127.0.0.1"), port);
        link.setOpenWait(0, 5000);
        // The failed open returns the same French refusal text that the socket's end notifier
        // gives.
        const Link::Result r = link.open(LineFormat());
        QVERIFY(!r.ok);
        QCOMPARE(r.reason, QStringLiteral("connexion refusée"));
        QVERIFY(!link.isOpen());

        // A port text that is not a number is refused by the link itself, with a message that
        // names the text and the accepted range 1 to 65535.
        TcpLink badPort(std::make_unique<QtTcpSocket>(), QStringLiteral("127.0.0.1"), QStringLiteral("abc"));
        QCOMPARE(badPort.open(LineFormat()).reason, QStringLiteral("port « abc » invalide : un nombre de 1 à 65535"));
    }

    // An IPv6 address may be typed in brackets, as before a port.
    void tcpIpv6InBrackets()
    {
        QTcpServer server;
        // Machines without an IPv6 loopback skip this test rather than fail it.
        if (!server.listen(QHostAddress::LocalHostIPv6))
            QSKIP("no IPv6 loopback on this machine");
        TcpLink link(std::make_unique<QtTcpSocket>(), QStringLiteral("[::1]"), QString::number(server.serverPort()));
        // The endpoint puts the address in brackets before the port whether or not the host was
        // typed with them, so host and port stay separable.
        QCOMPARE(link.endpoint(), QStringLiteral("[::1]:%1").arg(server.serverPort()));
        link.setOpenWait(0, 5000);
        const Link::Result r = link.open(LineFormat());
        QVERIFY2(r.ok, qPrintable(r.reason));
        QVERIFY(link.isOpen());
        TcpLink bare(std::make_unique<QtTcpSocket>(), QStringLiteral("::1"), QStringLiteral("5000"));
        QCOMPARE(bare.endpoint(), QStringLiteral("[::1]:5000"));
    }

    void ftdiWithoutCable()
    {
        SystemFtd2xx ftdi;
        qint32 count = -1;
        // A non-empty unavailableReason means the driver library could not be loaded, and the test
        // then skips.
        if (!ftdi.unavailableReason().isEmpty())
            QSKIP("no FTDI driver library on this machine (tst_platform_d2xx tests the loader without it)");
        // FT_LIST_NUMBER_ONLY fills count with the number of attached devices. With any device
        // present the failing calls below could succeed, so the test skips.
        QCOMPARE(ftdi.FT_ListDevices(count, Ftd2xx::FT_LIST_NUMBER_ONLY), Ftd2xx::FT_OK);
        if (count != 0)
            QSKIP("an FTDI cable is attached to this machine");
        Ftd2xx::Text text{};
        // With no device, both listing index 0 by description and opening by description fail, and
        // the handle stays 0.
        QVERIFY(ftdi.FT_ListDevices(0, text, Ftd2xx::FT_LIST_BY_INDEX | Ftd2xx::FT_OPEN_BY_DESCRIPTION) != Ftd2xx::FT_OK);
        Ftd2xx::Handle h = 0;
        QVERIFY(ftdi.FT_OpenEx("USB Serial", Ftd2xx::FT_OPEN_BY_DESCRIPTION, h) != Ftd2xx::FT_OK);
        QCOMPARE(h, Ftd2xx::Handle(0));
        // Handles it never gave out are refused, as the position of a device never opened.
        quint32 n = 0;
        // Handles 0 and 7 were never returned by FT_OpenEx, so each call reports
        // FT_INVALID_HANDLE.
        QCOMPARE(ftdi.FT_ResetDevice(0), Ftd2xx::FT_INVALID_HANDLE);
        QCOMPARE(ftdi.FT_Write(0, "x", 1, n), Ftd2xx::FT_INVALID_HANDLE);
        QCOMPARE(ftdi.FT_GetQueueStatus(7, n), Ftd2xx::FT_INVALID_HANDLE);
        QCOMPARE(ftdi.FT_Close(0), Ftd2xx::FT_INVALID_HANDLE);
    }
};

// Runs the tests under a QCoreApplication, whose event loop the socket tests need.
QTEST_GUILESS_MAIN(TstLinksBackends)
#include "tst_links_backends.moc"
