// The program's traffic seen from outside: a far end on a pseudo-terminal that is not our
// simulator, the monitor's sent and received rows, and a capture that outlives the link.
#include "app/Application.h"
#include "app/ConnexionWindow.h"
#include "app/ConsoleWindow.h"
#include "app/LinkPanel.h"
#include "app/MainWindow.h"
#include "config/ConfigController.h"
#include "config/ConfigLists.h"
#include "console/ConsoleController.h"
#include "console/TrafficCapture.h"
#include "links/LinkList.h"
#include "links/TrafficMonitor.h"
#include "platform/Platform.h"
#include "platform/QtSerialPort.h"
#include "platform/QtTcpSocket.h"
#include "sim/SimHidService.h"
#include "support/FakeDialogs.h"
#include "support/FakeDocumentOpener.h"
#include "support/PtyFeed.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QFile>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QComboBox>
#include <QListWidget>
#include <QSpinBox>
#include <QTest>

#include <poll.h>
#include <unistd.h>

using namespace velor;

namespace {

QByteArray readFarEnd(int master, int expected)
{
    QByteArray got;
    for (int i = 0; i < 300 && got.size() < expected; ++i) {
        QCoreApplication::processEvents();
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 10) > 0 && (p.revents & POLLIN)) {
            char buf[256];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0)
                got.append(buf, n);
        }
    }
    return got;
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TstAppCapture : public QObject {
    Q_OBJECT
private slots:
    void sentRowsAndCaptureAgainstAForeignFarEnd()
    {
        test::PtyFeed pty;
        QVERIFY(!pty.slavePath().isEmpty());
        QTemporaryDir dir;
        const QString capturePath = dir.filePath(QStringLiteral("trace.txt"));
        test::FakeDialogs dialogs;
        test::FakeDocumentOpener opener;
        sim::SimHidService hid;
        QtSerialPort probe(QStringList{pty.slavePath()});
        Platform platform;
        platform.dialogs = &dialogs;
        platform.documents = &opener;
        platform.hid = &hid;
        platform.serial = &probe;
        platform.newSerialPort = [path = pty.slavePath()] { return std::make_unique<QtSerialPort>(QStringList{path}); };
        platform.newTcpSocket = [] { return std::make_unique<QtTcpSocket>(); };
        platform.applicationDir = QDir::tempPath();
        platform.endProgram = [] {};
        auto app = std::make_unique<Application>(platform);
        app->PR()->show();

        // The capture starts from the console before any link is open.
        ConsoleWindow *console = app->CONSOLE();
        auto *toggle = console->findChild<QPushButton *>(QStringLiteral("CAPTURE_MARCHE"));
        QVERIFY(toggle);
        dialogs.scriptedFiles << capturePath;
        toggle->click();
        QVERIFY(app->trafficCapture().running());
        QCOMPARE(toggle->text(), QStringLiteral("Arrêter la capture"));

        LinkList &links = app->links();
        ConfigController &config = app->config();
        config.setListIndex(ConfigList::Vitesse, 3); // 9600 bauds, N, 8, 1
        config.setListIndex(ConfigList::Parite, 0);
        config.setListIndex(ConfigList::NbrBit, 1);
        config.setListIndex(ConfigList::Stop, 0);
        links.DETECT_COM_Click();
        links.POINTE_EN_VERT_COM(1);
        links.OUVRIR_PORT_Click();
        QVERIFY(links.linkOpen());

        // A pseudo-terminal has no modem lines: the console's "Lignes" says so, in French, and
        // switching RTS says why it did not.
        auto *lineState = console->findChild<QLabel *>(QStringLiteral("LIGNE_ETAT"));
        QVERIFY(lineState);
        QVERIFY2(lineState->text().startsWith(QStringLiteral("Lignes d'entrée non disponibles : opération inadaptée")),
                 qPrintable(lineState->text()));
        auto *rts = console->findChild<QCheckBox *>(QStringLiteral("LIGNE_RTS"));
        QVERIFY(rts && rts->isEnabled());
        rts->click();
        QVERIFY2(lineState->text().startsWith(QStringLiteral("RTS : ")), qPrintable(lineState->text()));
        QVERIFY2(!lineState->text().contains(QStringLiteral("ioctl")), qPrintable(lineState->text()));
        QVERIFY(rts->isChecked()); // not driven: the box goes back to what the link holds
        // The kernel takes a break on a pseudo-terminal and nobody sees it: refused, said why.
        auto *breakButton = console->findChild<QPushButton *>(QStringLiteral("LIGNE_BREAK"));
        breakButton->click();
        QCOMPARE(lineState->text(), QStringLiteral("Break : non disponible sur un pseudo-terminal"));
        QVERIFY(breakButton->isEnabled());
        // Nor RS 485: the driver says it has no such mode.
        auto *rs485 = console->findChild<QCheckBox *>(QStringLiteral("LIGNE_RS485"));
        QVERIFY(rs485);
        rs485->click();
        QVERIFY2(lineState->text().startsWith(QStringLiteral("Mode RS 485 : le pilote de ce port n'a pas de mode RS 485 (")),
                 qPrintable(lineState->text()));
        QVERIFY(!rs485->isChecked());
        QVERIFY(links.linkOpen());

        // CONNEXION's wide area says the same of the lines, and what the row is.
        LinkPanel &panel = app->CONNEXION()->linkPanel();
        Q_UNUSED(panel);
        auto *wideState = app->CONNEXION()->findChild<QLabel *>(QStringLiteral("LIGNES_LIAISON_ETAT"));
        QVERIFY(wideState);
        QCOMPARE(wideState->text(), QStringLiteral("Non disponibles : opération inadaptée à ce périphérique."));
        auto *detail = app->CONNEXION()->findChild<QListWidget *>(QStringLiteral("DETAIL_LIAISON"));
        QVERIFY(detail && detail->count() == 2);
        QCOMPARE(detail->item(1)->text(), QStringLiteral("Périphérique : ") + pty.slavePath());

        // A file of frames, one a line, from the console's "Envoi de fichier" tab.
        const QString frames = dir.filePath(QStringLiteral("sequence.txt"));
        {
            QFile f(frames);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("01<02>QUAI 1<03>\r\n01<02>QUAI 2<03>\r\n");
        }
        auto *sendFile = console->findChild<QPushButton *>(QStringLiteral("FICHIER_ENVOI"));
        auto *mode = console->findChild<QComboBox *>(QStringLiteral("FICHIER_MODE"));
        auto *pause = console->findChild<QSpinBox *>(QStringLiteral("FICHIER_PAUSE"));
        auto *fileState = console->findChild<QLabel *>(QStringLiteral("FICHIER_ETAT"));
        QVERIFY(sendFile && mode && pause && fileState);
        QCOMPARE(sendFile->text(), QStringLiteral("Envoyer un fichier..."));
        mode->setCurrentIndex(1);
        pause->setValue(10);
        dialogs.scriptedFiles << frames;
        sendFile->click();
        QCOMPARE(readFarEnd(pty.master(), 20), QByteArray("01\x02QUAI 1\x03" "01\x02QUAI 2\x03"));
        QTRY_COMPARE_WITH_TIMEOUT(fileState->text(), QStringLiteral("Fichier envoyé : 2 lignes (36 octets lus)."), 3000);
        QCOMPARE(sendFile->text(), QStringLiteral("Envoyer un fichier..."));
        app->trafficMonitor().flush();
        app->trafficMonitor().clear();

        // The raw send and a console frame reach the far end and the monitor as sent rows; the
        // far end's answer as a received row.
        links.setSendText(QStringLiteral("01<02>A<03>"));
        links.but_ENVOI_Click();
        QCOMPARE(readFarEnd(pty.master(), 5), QByteArray("01\x02" "A\x03"));
        console->controller().Command5_Click();
        QCOMPARE(readFarEnd(pty.master(), 5), QByteArray("01\x02\x0A\x03"));
        QCOMPARE(::write(pty.master(), "01\x02\x06\x03", 5), ssize_t(5));
        TrafficMonitor &monitor = app->trafficMonitor();
        QTRY_VERIFY_WITH_TIMEOUT((monitor.flush(), monitor.rows().size() >= 3), 3000);
        QCOMPARE(monitor.rows().size(), 3);
        QCOMPARE(monitor.rows()[0].direction, TrafficMonitor::Direction::Sent);
        QCOMPARE(monitor.rows()[0].bytes, QByteArray("01\x02" "A\x03"));
        QCOMPARE(monitor.rows()[1].direction, TrafficMonitor::Direction::Sent);
        QCOMPARE(monitor.rows()[1].bytes, QByteArray("01\x02\x0A\x03"));
        QCOMPARE(monitor.rows()[2].direction, TrafficMonitor::Direction::Received);
        QCOMPARE(monitor.rows()[2].source, links.caption());
        // The journal's row of the frame and the monitor's are on one clock.
        const ConsoleLog &log = console->controller().log();
        QVERIFY(log.size() >= 1);
        QVERIFY(qAbs(log.wallTime(log.row(0).timeMs) - monitor.wallTime(monitor.rows()[1]).toMSecsSinceEpoch()) <= 2);

        // The far end goes away: the loss is told, and noted in the capture, which goes on.
        pty.closeMaster();
        QTRY_VERIFY_WITH_TIMEOUT(!links.linkOpen(), 3000);
        QVERIFY(app->trafficCapture().running());
        QByteArray text = fileBytes(capturePath);
        QVERIFY2(text.contains("\tEnvoy\xE9\t30 31 02 41 03\t01<STX>A<ETX>\r\n"), text.constData());
        QVERIFY(text.contains("\tEnvoy\xE9\t30 31 02 0A 03\t01<STX><LF><ETX>\r\n"));
        QVERIFY(text.contains("\tRe\xE7u\t30 31 02 06 03\t01<STX><ACK><ETX>\r\n"));
        QVERIFY(text.contains("\tNote\t\tLiaison perdue : "));

        // The next link, a gateway on loopback: followed by the capture; no control lines there.
        QTcpServer gateway;
        QVERIFY(gateway.listen(QHostAddress::LocalHost));
        links.setIpDestina(QStringLiteral("127.0.0.1"));
        links.setIpPortDestina(QString::number(gateway.serverPort()));
        links.POINTE_EN_VERT_IP();
        links.OUVRIR_PORT_Click();
        QTRY_VERIFY_WITH_TIMEOUT(links.linkOpen(), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(gateway.hasPendingConnections(), 3000);
        std::unique_ptr<QTcpSocket> peer(gateway.nextPendingConnection());
        QCOMPARE(lineState->text(), QStringLiteral("Lignes d'entrée non disponibles : non disponible sur cette liaison."));
        rts->click();
        QCOMPARE(lineState->text(), QStringLiteral("RTS : non disponible sur cette liaison"));
        links.setSendText(QStringLiteral("AB"));
        links.but_ENVOI_Click();
        QByteArray got;
        QTRY_VERIFY_WITH_TIMEOUT((got += peer->readAll()) == "AB", 3000);
        text = fileBytes(capturePath);
        QVERIFY2(text.contains("\tNote\t\tLiaison ouverte : "), text.constData());
        QVERIFY(text.contains("\tEnvoy\xE9\t41 42\tAB\r\n"));

        // The program ends: the capture ends with its closing line.
        app.reset();
        text = fileBytes(capturePath);
        QVERIFY(text.endsWith("\tNote\t\tFin de la capture\r\n"));
    }
};

QTEST_MAIN(TstAppCapture)
#include "tst_app_capture.moc"
