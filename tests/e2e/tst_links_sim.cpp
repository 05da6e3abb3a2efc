// The links against the simulated display: COM on pseudo-terminals, TCP to its gateway on
// 127.0.0.1, the serial backend's contract on a pseudo-terminal.
#include "config/ConfigController.h"
#include "sim/DisplayModel.h"
#include "support/FakeDialogs.h"
#include "hid/HidChannel.h"
#include "links/LinkList.h"
#include "sim/PtyEndpoint.h"
#include "platform/QtSerialPort.h"
#include "platform/QtTcpSocket.h"
#include "sim/SimHidService.h"
#include "sim/TcpGateway.h"

#include <QSerialPort>
#include <QTest>

#include <memory>

using namespace velor;

namespace {

const QByteArray kTextFrame = "01\x02" "01AB\x03";
const QByteArray kAck = "01\x02\x06\x03";

struct Rig {
    sim::DisplayModel display;
    sim::PtyEndpoint pty1{&display};
    sim::PtyEndpoint pty3{&display};
    sim::PtyEndpoint busy{&display};
    sim::TcpGateway gateway{&display};
    QSerialPort holder; // another program holding port 2
    test::FakeDialogs dialogs;
    std::unique_ptr<QtSerialPort> serial;
    QtTcpSocket tcp;
    sim::SimHidService hidService;
    HidChannel hid{hidService, [] {}};
    ConfigController config{hid, dialogs};
    std::unique_ptr<LinkList> links;
    QList<QPair<QString, QString>> monitored;

    explicit Rig(bool chooseFormat = true)
    {
        QVERIFY(pty1.open());
        QVERIFY(pty3.open());
        QVERIFY(busy.open());
        QVERIFY(gateway.listen(0));
        holder.setPortName(busy.portPath());
        QVERIFY2(holder.open(QIODevice::ReadWrite), qPrintable(holder.errorString()));
        // Port 4 does not exist.
        serial = std::make_unique<QtSerialPort>(
            QStringList{pty1.portPath(), busy.portPath(), pty3.portPath(), QStringLiteral("/nonexistent/velor-tty")});
        LinkList::Services s;
        s.serial = serial.get();
        s.tcp = &tcp;
        s.dialogs = &dialogs;
        s.hid = &hid;
        s.config = &config;
        links = std::make_unique<LinkList>(s);
        links->setTrafficMonitor([this](QString &text, const QString &source) { monitored.append({text, source}); });
        if (chooseFormat)
            lineFormat(3, 0, 1, 0);
    }
    void lineFormat(int speed, int parity, int bits, int stop)
    {
        config.setListIndex(ConfigList::Vitesse, speed);
        config.setListIndex(ConfigList::Parite, parity);
        config.setListIndex(ConfigList::NbrBit, bits);
        config.setListIndex(ConfigList::Stop, stop);
    }
    LinkList &l() { return *links; }
};

} // namespace

class TstLinksSim : public QObject {
    Q_OBJECT
private slots:
    void comDetection()
    {
        Rig r;
        if (QTest::currentTestFailed())
            return;
        r.l().DETECT_COM_Click();
        QCOMPARE(r.l().comText(1), QStringLiteral("COM  1"));
        QCOMPARE(r.l().dispoText(1), QStringLiteral("Libre."));
        QCOMPARE(r.l().comPath(1), r.pty1.portPath());
        QVERIFY(r.l().comText(2).isEmpty()); // held by another program
        QVERIFY(r.l().dispoText(2).isEmpty());
        QCOMPARE(r.l().comText(3), QStringLiteral("COM  3"));
        for (int i = 4; i <= 16; ++i)
            QVERIFY2(r.l().comText(i).isEmpty(), qPrintable(QString::number(i)));
        // The sweep leaves the port closed, set up for the console's one-byte reads.
        QVERIFY(!r.serial->portOpen());
        QCOMPARE(r.serial->inputLen(), 1);
        QCOMPARE(r.serial->inBufferSize(), 9000);
        QVERIFY(r.dialogs.messages.isEmpty());
    }

    void comOpenSendClose()
    {
        Rig r;
        if (QTest::currentTestFailed())
            return;
        r.l().DETECT_COM_Click();
        r.lineFormat(4, 2, 0, 1); // 19200 bauds, E, 7 bits, 2 stop bits
        r.l().POINTE_EN_VERT_COM(3);
        QCOMPARE(r.l().comColor(3), 0x00FF00u);
        r.l().OUVRIR_PORT_Click();
        QVERIFY(r.dialogs.messages.isEmpty());
        QVERIFY(r.serial->portOpen());
        QCOMPARE(r.serial->settings(), QStringLiteral("19200,E,7,2"));
        QCOMPARE(r.serial->commPort(), 3);
        QCOMPARE(r.l().caption(), QStringLiteral("Connexion  sur: COM 3"));
        QCOMPARE(r.l().openCaption(), QStringLiteral("Connecté"));

        // The raw send reaches the display; its reply waits in the port's buffer, seen
        // without the event loop turning.
        r.l().setSendText(QString::fromLatin1(kTextFrame));
        r.l().but_ENVOI_Click();
        QTRY_COMPARE(r.display.rowText(0).left(2), QByteArray("AB"));
        QByteArray reply;
        QTRY_VERIFY_WITH_TIMEOUT((reply += r.serial->input(), reply.size() >= kAck.size()), 5000);
        QCOMPARE(reply, kAck);

        // A second click closes and reopens the same port.
        r.l().OUVRIR_PORT_Click();
        QVERIFY(r.serial->portOpen());
        QVERIFY(r.dialogs.messages.isEmpty());

        r.l().FERMER_PORT_Click();
        QVERIFY(!r.serial->portOpen());
        QCOMPARE(r.l().caption(), QStringLiteral("Nouvelle connexion  non connectée."));
        QCOMPARE(r.l().openCaption(), QStringLiteral("Connection"));
        QCOMPARE(r.l().comColor(3), 0xFFFFFFu);
        QCOMPARE(r.l().comText(3), QStringLiteral("COM  3")); // lists rebuilt
    }

    void comOpenFailures()
    {
        Rig r;
        if (QTest::currentTestFailed())
            return;
        r.l().DETECT_COM_Click();
        r.l().POINTE_EN_VERT_COM(1);
        // Taken by another program since the detection.
        QSerialPort other(r.pty1.portPath());
        QVERIFY(other.open(QIODevice::ReadWrite));
        r.l().OUVRIR_PORT_Click();
        QCOMPARE(r.dialogs.messages.size(), 1);
        QCOMPARE(r.dialogs.messages[0].text, QStringLiteral("Pas de connexion possible.\n\nConnexion non effectuée."));
        QCOMPARE(r.dialogs.messages[0].icon, Dialogs::Icon::Warning);
        QCOMPARE(r.l().openColor(), 0xFFFFFFu);
        QCOMPARE(r.l().comColor(1), 0x00FF00u);
        other.close();
        // The retry works once the port is free.
        r.l().OUVRIR_PORT_Click();
        QCOMPARE(r.dialogs.messages.size(), 1);
        QVERIFY(r.serial->portOpen());
    }

    // The COM probe reuses the one port object: refused while a COM link is open, so the link
    // stays open and closable; under a TCP link it lists the ports as usual.
    void comDetectionUnderOpenLinks()
    {
        Rig r;
        if (QTest::currentTestFailed())
            return;
        r.l().setIpDestina(QStringLiteral("127.0.0.1"));
        r.l().setIpPortDestina(QString::number(r.gateway.port()));
        r.l().POINTE_EN_VERT_IP();
        r.l().OUVRIR_PORT_Click();
        r.l().DETECT_COM_Click();
        QVERIFY(r.dialogs.messages.isEmpty());
        QCOMPARE(r.l().comText(3), QStringLiteral("COM  3"));
        QCOMPARE(r.l().tcpColor(), 0x00FF00u);
        r.l().FERMER_PORT_Click();

        r.l().POINTE_EN_VERT_COM(3);
        r.l().OUVRIR_PORT_Click();
        QVERIFY(r.serial->portOpen());
        r.l().DETECT_COM_Click();
        QCOMPARE(r.dialogs.messages.size(), 1);
        QCOMPARE(r.dialogs.messages[0].text, QStringLiteral("Connexion en cours."));
        QVERIFY(r.serial->portOpen());
        QCOMPARE(r.serial->commPort(), 3);
        QCOMPARE(r.l().comColor(3), 0x00FF00u);
        r.l().FERMER_PORT_Click();
        QVERIFY(!r.serial->portOpen());
        QCOMPARE(r.l().openColor(), 0xFFFFFFu);
    }

    void comOpenWithoutSpeed()
    {
        Rig r(false); // a freshly loaded window: no line format chosen
        if (QTest::currentTestFailed())
            return;
        r.l().DETECT_COM_Click();
        r.l().POINTE_EN_VERT_COM(1);
        r.l().OUVRIR_PORT_Click();
        QCOMPARE(r.dialogs.messages.size(), 1);
        QCOMPARE(r.dialogs.messages[0].text, LinkList::openFailedText());
        QVERIFY(!r.serial->portOpen());
        QCOMPARE(r.l().openColor(), 0xFFFFFFu);
    }

    void comSendWithoutOpen()
    {
        Rig r;
        if (QTest::currentTestFailed())
            return;
        r.l().DETECT_COM_Click();
        r.l().POINTE_EN_VERT_COM(1);
        r.l().setSendText(QString::fromLatin1(kTextFrame));
        r.l().but_ENVOI_Click();
        QCOMPARE(r.dialogs.messages.size(), 1);
        QCOMPARE(r.dialogs.messages[0].text, QStringLiteral("Non connecté"));
    }

    void tcpOpenReceiveSendClose()
    {
        Rig r;
        if (QTest::currentTestFailed())
            return;
        const QString port = QString::number(r.gateway.port());
        r.l().setIpDestina(QStringLiteral("127.0.0.1"));
        r.l().setIpPortDestina(port);
        r.l().POINTE_EN_VERT_IP();
        r.l().OUVRIR_PORT_Click();
        QVERIFY(r.dialogs.messages.isEmpty());
        const QString caption = QStringLiteral("Connexion  sur: TCP IP: 127.0.0.1 port ") + port;
        QCOMPARE(r.l().caption(), caption);
        QTRY_VERIFY(r.gateway.hasClient());
        QTRY_COMPARE(r.tcp.state(), int(TcpSocket::StateConnected));

        // Raw send to the display; its reply comes back through the data arrival.
        r.l().setSendText(QString::fromLatin1(kTextFrame));
        r.l().but_ENVOI_Click();
        QVERIFY(r.dialogs.messages.isEmpty());
        QTRY_COMPARE(r.display.rowText(0).left(2), QByteArray("AB"));
        QTRY_COMPARE_WITH_TIMEOUT(r.monitored.size(), 1, 5000);
        QCOMPARE(r.monitored[0].first, QStringLiteral("30,31,02,06,03,"));
        QCOMPARE(r.monitored[0].second, caption);

        r.l().DETECT_IP_Click();
        QVERIFY(r.l().ipLocal().startsWith(QStringLiteral("Adresse local : ")));
        QCOMPARE(r.l().ipPortLocal(), QStringLiteral("Port local : ") + QString::number(r.tcp.localPort()));
        QVERIFY(r.tcp.localPort() > 0);

        r.l().FERMER_PORT_Click();
        QCOMPARE(r.tcp.state(), int(TcpSocket::StateClosed));
        QCOMPARE(r.l().caption(), QStringLiteral("Nouvelle connexion  non connectée."));
        QTRY_VERIFY(!r.gateway.hasClient());
    }

    void tcpGatewayAbsent()
    {
        Rig r;
        if (QTest::currentTestFailed())
            return;
        quint16 port = 0;
        {
            sim::TcpGateway gone(&r.display); // a port nobody listens on any more
            QVERIFY(gone.listen(0));
            port = gone.port();
        }
        r.l().setIpDestina(QStringLiteral("127.0.0.1"));
        r.l().setIpPortDestina(QString::number(port));
        r.l().POINTE_EN_VERT_IP();
        r.l().OUVRIR_PORT_Click();
        // Not checked at open time: the flag is green, the send finds no connection.
        QCOMPARE(r.l().openColor(), 0x00FF00u);
        QTRY_VERIFY(r.tcp.state() != int(TcpSocket::StateConnecting));
        r.l().but_ENVOI_Click();
        QCOMPARE(r.dialogs.messages.size(), 1);
        QCOMPARE(r.dialogs.messages[0].text, QStringLiteral("Non connecté"));
    }

    // --- the serial backend on a pseudo-terminal -------------------------------------------------

    void serialContract()
    {
        sim::DisplayModel display;
        sim::PtyEndpoint pty(&display);
        QVERIFY(pty.open());
        QtSerialPort port(QStringList{pty.portPath()});
        QVERIFY(port.setCommPort(1));
        QVERIFY(port.setSettings(QStringLiteral("9600,N,8,1")));
        QVERIFY(port.setPortOpen(true));
        QVERIFY(!port.setCommPort(1)); // refused while open
        QVERIFY(!port.setPortOpen(true));
        // No modem lines on a pseudo-terminal: refused, and the port carries on.
        port.setDTREnable(true);
        port.setRTSEnable(true);
        QVERIFY(port.portOpen());
        port.setInputLen(1);
        QVERIFY(port.output("01\x02\x07\x03")); // clear: the display answers with the frame
        QTRY_COMPARE_WITH_TIMEOUT(port.inBufferCount(), 5, 5000);
        QCOMPARE(port.input(), QByteArray("0"));
        QCOMPARE(port.inBufferCount(), 4);
        port.clearInBuffer();
        QCOMPARE(port.inBufferCount(), 0);

        // The far end goes away: the port closes instead of reporting errors for ever.
        pty.hangUp();
        QTRY_VERIFY_WITH_TIMEOUT((port.inBufferCount(), !port.portOpen()), 5000);
        QCOMPARE(port.inBufferCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TstLinksSim)
#include "tst_links_sim.moc"
