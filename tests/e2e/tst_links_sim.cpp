// The links against the simulated display: COM on pseudo-terminals, TCP to its gateway on
// 127.0.0.1, the serial backend's contract on a pseudo-terminal.
#include "config/ConfigController.h"
#include "sim/DisplayModel.h"
#include "support/FakeDialogs.h"
#include "hid/HidChannel.h"
#include "links/ComLink.h"
#include "links/LinkList.h"
#include "links/TcpLink.h"
#include "sim/PtyEndpoint.h"
#include "platform/Hex.h"
#include "platform/QtSerialPort.h"
#include "platform/QtTcpSocket.h"
#include "sim/SimHidService.h"
#include "sim/TcpGateway.h"

#include <QSerialPort>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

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
        s.newSerialPort = [] { return std::make_unique<QtSerialPort>(); };
        s.tcp = &tcp;
        s.newTcpSocket = [] { return std::make_unique<QtTcpSocket>(); };
        s.dialogs = &dialogs;
        s.hid = &hid;
        s.config = &config;
        links = std::make_unique<LinkList>(s);
        links->setTrafficMonitor([this](const QByteArray &bytes, const QString &source) { monitored.append({hex::list(bytes), source}); });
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
    // A link list with only COM ports, probed through probe.
    std::unique_ptr<LinkList> comOnlyLinks(SerialPort &probe)
    {
        LinkList::Services s;
        s.serial = &probe;
        s.newSerialPort = [] { return std::make_unique<QtSerialPort>(); };
        s.dialogs = &dialogs;
        s.config = &config;
        return std::make_unique<LinkList>(s);
    }
    // The port of the open COM link, nullptr when none is open.
    SerialPort *comPort() const
    {
        auto *link = qobject_cast<ComLink *>(links->openLink());
        return link && link->isOpen() ? &link->port() : nullptr;
    }
    TcpSocket *tcpSocket() const
    {
        auto *link = qobject_cast<TcpLink *>(links->openLink());
        return link ? &link->socket() : nullptr;
    }
    bool monitoredContains(const QString &text) const
    {
        QString all;
        for (const auto &m : monitored)
            all += m.first;
        return all.contains(text);
    }
};

// A pseudo-terminal pair of the test's own: the far end is a file descriptor it reads the line
// settings from.
struct PtyPair {
    int master = -1;
    QString slave;
    PtyPair()
    {
        int s = -1;
        char name[128] = {};
        if (openpty(&master, &s, name, nullptr, nullptr) == 0) {
            slave = QString::fromLocal8Bit(name);
            ::close(s);
        }
    }
    ~PtyPair()
    {
        if (master >= 0)
            ::close(master);
    }
    bool twoStopBits() const
    {
        termios t{};
        tcgetattr(master, &t);
        return t.c_cflag & CSTOPB;
    }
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
        QVERIFY(r.comPort());
        QCOMPARE(r.comPort()->settings(), QStringLiteral("19200,E,7,2"));
        QCOMPARE(r.comPort()->currentPath(), r.pty3.portPath());
        QCOMPARE(r.l().caption(), QStringLiteral("Connexion  sur: COM 3"));
        QCOMPARE(r.l().openCaption(), QStringLiteral("Connecté"));

        // The raw send reaches the display; its reply reaches the monitor under the caption.
        r.l().setSendText(QStringLiteral("01<02>01AB<03>"));
        r.l().but_ENVOI_Click();
        QTRY_COMPARE(r.display.rowText(0).left(2), QByteArray("AB"));
        QTRY_VERIFY_WITH_TIMEOUT(r.monitoredContains(QStringLiteral("30,31,02,06,03,")), 5000);
        QCOMPARE(r.monitored.last().second, QStringLiteral("Connexion  sur: COM 3"));

        // A second click closes and reopens the same port.
        r.l().OUVRIR_PORT_Click();
        QVERIFY(r.comPort());
        QVERIFY(r.dialogs.messages.isEmpty());

        r.l().FERMER_PORT_Click();
        QVERIFY(!r.comPort());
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
        // The system's reason is in the details.
        QVERIFY2(r.dialogs.messages[0].details.contains(r.pty1.portPath()), qPrintable(r.dialogs.messages[0].details));
        QCOMPARE(r.l().openColor(), 0xFFFFFFu);
        QCOMPARE(r.l().comColor(1), 0x00FF00u);
        other.close();
        // The retry works once the port is free.
        r.l().OUVRIR_PORT_Click();
        QCOMPARE(r.dialogs.messages.size(), 1);
        QVERIFY(r.comPort());
    }

    // The COM probe would meet the open COM link's port: refused while a COM link is open, so
    // the link stays open and closable; under a TCP link it lists the ports as usual.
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
        QVERIFY(r.comPort());
        r.l().DETECT_COM_Click();
        QCOMPARE(r.dialogs.messages.size(), 1);
        QCOMPARE(r.dialogs.messages[0].text, QStringLiteral("Connexion en cours."));
        QVERIFY(r.comPort());
        QCOMPARE(r.l().comColor(3), 0x00FF00u);
        r.l().FERMER_PORT_Click();
        QVERIFY(!r.comPort());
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
        QVERIFY(!r.comPort());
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
        QCOMPARE(r.tcpSocket()->state(), int(TcpSocket::StateConnected));

        // Raw send to the display; its reply comes back through the data arrival.
        r.l().setSendText(QStringLiteral("01<02>01AB<03>"));
        r.l().but_ENVOI_Click();
        QVERIFY(r.dialogs.messages.isEmpty());
        QTRY_COMPARE(r.display.rowText(0).left(2), QByteArray("AB"));
        QTRY_COMPARE_WITH_TIMEOUT(r.monitored.size(), 1, 5000);
        QCOMPARE(r.monitored[0].first, QStringLiteral("30,31,02,06,03,"));
        QCOMPARE(r.monitored[0].second, caption);

        r.l().DETECT_IP_Click();
        QVERIFY(r.l().ipLocal().startsWith(QStringLiteral("Adresse local : ")));
        QCOMPARE(r.l().ipPortLocal(), QStringLiteral("Port local : ") + QString::number(r.tcpSocket()->localPort()));
        QVERIFY(r.tcpSocket()->localPort() > 0);

        r.l().FERMER_PORT_Click();
        QVERIFY(!r.tcpSocket());
        QCOMPARE(r.l().caption(), QStringLiteral("Nouvelle connexion  non connectée."));
        QTRY_VERIFY(!r.gateway.hasClient());
    }

    // Nothing listens: the open waits for the refusal and says so; nothing claims "Connecté".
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
        QCOMPARE(r.dialogs.messages.size(), 1);
        QCOMPARE(r.dialogs.messages[0].text, LinkList::openFailedText());
        QVERIFY(!r.dialogs.messages[0].details.isEmpty());
        QCOMPARE(r.l().openColor(), 0xFFFFFFu);
        QCOMPARE(r.l().openCaption(), QStringLiteral("Connexion."));
        QCOMPARE(r.l().caption(), QStringLiteral("Configuration."));
        r.l().but_ENVOI_Click();
        QCOMPARE(r.dialogs.messages.last().text, QStringLiteral("Non connecté"));
    }

    // The far end goes away while the link is open: one close, one message, the flag white,
    // the caption says so, and what came before is kept.
    void farEndGoesAway_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("pseudo-terminal hang-up") << "hang-up";
        QTest::newRow("gateway closes") << "gateway";
    }
    void farEndGoesAway()
    {
        QFETCH(QString, how);
        Rig r;
        if (QTest::currentTestFailed())
            return;
        r.l().DETECT_COM_Click();
        r.l().setIpDestina(QStringLiteral("127.0.0.1"));
        r.l().setIpPortDestina(QString::number(r.gateway.port()));
        if (how == QLatin1String("hang-up"))
            r.l().POINTE_EN_VERT_COM(1);
        else
            r.l().POINTE_EN_VERT_IP();
        r.l().OUVRIR_PORT_Click();
        QVERIFY(r.l().openLink());
        QSignalSpy changes(r.links.get(), &LinkList::openLinkChanged);
        r.l().setSendText(QStringLiteral("01<02>01AB<03>"));
        r.l().but_ENVOI_Click();
        QTRY_VERIFY_WITH_TIMEOUT(r.monitoredContains(QStringLiteral("30,31,02,06,03,")), 5000);
        if (how == QLatin1String("hang-up")) {
            r.pty1.hangUp();
        } else {
            QTRY_VERIFY(r.gateway.hasClient());
            r.gateway.dropClient();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!r.l().openLink(), 5000);
        QCOMPARE(r.dialogs.messages.size(), 1);
        QVERIFY(r.dialogs.messages[0].text.startsWith(QStringLiteral("Liaison perdue : ")));
        QCOMPARE(r.l().openColor(), 0xFFFFFFu);
        QCOMPARE(r.l().openCaption(), QStringLiteral("Connection"));
        QCOMPARE(r.l().caption(), QStringLiteral("Nouvelle connexion  non connectée."));
        QCOMPARE(changes.size(), 1);
        // No spinning on a dead port, no second message.
        QTest::qWait(100);
        QCOMPARE(r.dialogs.messages.size(), 1);
        QVERIFY(r.monitoredContains(QStringLiteral("30,31,02,06,03,")));
    }

    // Each line setting on its own: parity refused by a pseudo-terminal keeps nothing else back.
    void stopBitsReachTheLine()
    {
        PtyPair pty;
        QVERIFY(!pty.slave.isEmpty());
        Rig r;
        if (QTest::currentTestFailed())
            return;
        QtSerialPort probe(QStringList{pty.slave});
        std::unique_ptr<LinkList> owned = r.comOnlyLinks(probe);
        LinkList &links = *owned;
        links.DETECT_COM_Click();
        r.lineFormat(4, 2, 0, 1); // 19200, E, 7, 2
        links.POINTE_EN_VERT_COM(1);
        links.OUVRIR_PORT_Click();
        QVERIFY(links.openLink());
        QVERIFY(pty.twoStopBits());
        links.FERMER_PORT_Click();
        r.lineFormat(3, 0, 1, 0); // 9600, N, 8, 1
        links.POINTE_EN_VERT_COM(1);
        links.OUVRIR_PORT_Click();
        QVERIFY(links.openLink());
        QVERIFY(!pty.twoStopBits());
        QVERIFY(r.dialogs.messages.isEmpty());
    }

    // A row opens the device it was detected on, even when the system's list has moved since.
    void rowKeepsItsPath()
    {
        Rig r;
        if (QTest::currentTestFailed())
            return;
        const QByteArray before = qgetenv("VELOR_COM_PORTS");
        qputenv("VELOR_COM_PORTS", (r.pty1.portPath() + QLatin1Char(':') + r.pty3.portPath()).toLocal8Bit());
        QtSerialPort probe; // the system's table
        std::unique_ptr<LinkList> owned = r.comOnlyLinks(probe);
        LinkList &links = *owned;
        links.DETECT_COM_Click();
        QCOMPARE(links.comPath(2), r.pty3.portPath());
        // An adapter plugged in ahead of them shifts the numbers.
        qputenv("VELOR_COM_PORTS", ("/nonexistent/new:" + r.pty1.portPath() + QLatin1Char(':') + r.pty3.portPath()).toLocal8Bit());
        links.POINTE_EN_VERT_COM(2);
        links.OUVRIR_PORT_Click();
        auto *link = qobject_cast<ComLink *>(links.openLink());
        QVERIFY(link);
        QCOMPARE(link->port().currentPath(), r.pty3.portPath());
        links.FERMER_PORT_Click();
        qputenv("VELOR_COM_PORTS", before);
        if (before.isNull())
            qunsetenv("VELOR_COM_PORTS");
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
