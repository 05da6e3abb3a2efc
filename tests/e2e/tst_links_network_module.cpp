// The TCP link as velor-config runs it: its socket from the network module, loaded on the first
// open, against a loopback server; and a module that is missing, broken, foreign or of another
// version, which fails the open with the usual message and the loader's reason.
#include "links/LinkList.h"
#include "platform/LocalOnlyTcpSocket.h"
#include "platform/NetworkModule.h"
#include "support/FakeDialogs.h"
#include "support/RefusedModules.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace velor;

namespace {

// The program's link list with the program's TCP services: the local address without the
// module, the sockets from it.
struct Program {
    test::FakeDialogs dialogs;
    LocalOnlyTcpSocket tcp;
    NetworkModule module;
    std::unique_ptr<LinkList> links;

    explicit Program(const QString &moduleFile) : module(moduleFile)
    {
        LinkList::Services s;
        s.tcp = &tcp;
        s.newTcpSocket = [this] { return module.newTcpSocket(); };
        s.dialogs = &dialogs;
        links = std::make_unique<LinkList>(s);
    }
    void openTcp(quint16 port)
    {
        links->setIpDestina(QStringLiteral("127.0.0.1"));
        links->setIpPortDestina(QString::number(port));
        links->POINTE_EN_VERT_IP();
        links->OUVRIR_PORT_Click();
    }
};

// A gateway on loopback that keeps what it receives.
struct Gateway {
    QTcpServer server;
    QPointer<QTcpSocket> peer;
    QByteArray got;
    Gateway()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            peer = server.nextPendingConnection();
            QObject::connect(peer, &QTcpSocket::readyRead, [this] { got += peer->readAll(); });
        });
    }
};

} // namespace

class TstLinksNetworkModule : public QObject {
    Q_OBJECT
private slots:
    void loadedOnFirstOpen()
    {
        Gateway gateway;
        QVERIFY(gateway.server.isListening());
        Program p(QStringLiteral(VELOR_NET_MODULE));

        // The detection shows the local address without the module.
        p.links->DETECT_IP_Click();
        QVERIFY(p.links->ipLocal().startsWith(QStringLiteral("Adresse local : ")));
        QCOMPARE(p.links->ipPortLocal(), QStringLiteral("Port local : 0"));
        QVERIFY(!p.links->nameLocal().isEmpty());
        QVERIFY(!p.module.isLoaded());

        p.openTcp(gateway.server.serverPort());
        QVERIFY(p.module.isLoaded());
        QVERIFY2(p.dialogs.messages.isEmpty(), qPrintable(p.dialogs.messages.value(0).details));
        QVERIFY(p.links->linkOpen());
        QCOMPARE(p.links->openCaption(), QStringLiteral("Connecté"));
        QTRY_VERIFY(gateway.peer);

        p.links->setSendText(QStringLiteral("BONJOUR"));
        p.links->but_ENVOI_Click();
        QTRY_COMPARE(gateway.got, QByteArray("BONJOUR"));

        // The gateway goes away: the link is lost and says so.
        gateway.peer->abort();
        QTRY_VERIFY(!p.links->linkOpen());
        QCOMPARE(p.dialogs.messages.size(), 1);
        QCOMPARE(p.dialogs.messages[0].text, LinkList::lostText(QStringLiteral("TCP IP 127.0.0.1 port %1")
                                                                    .arg(gateway.server.serverPort())));
    }

    void moduleNotLoadable_data()
    {
        // The demonstration module has no socket entry.
        test::refusedModuleRows(QStringLiteral("velor-net.so"), QStringLiteral(VELOR_DEMO_MODULE),
                                QStringLiteral("velor_net_new_tcp_socket"), QStringLiteral(VELOR_FOREIGN_LIBRARY),
                                QStringLiteral(VELOR_OTHER_VERSION_MODULE));
    }

    void moduleNotLoadable()
    {
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = test::refusedModuleFile(dir);
        QVERIFY(!file.isEmpty());
        Gateway gateway;
        Program p(file);

        for (int attempt = 0; attempt < 2; ++attempt) {
            p.openTcp(gateway.server.serverPort());
            QVERIFY(!p.links->linkOpen());
            QVERIFY(!p.module.isLoaded());
            QCOMPARE(p.dialogs.messages.size(), attempt + 1);
            const test::FakeDialogs::Message &m = p.dialogs.messages.last();
            QCOMPARE(m.text, LinkList::openFailedText());
            QCOMPARE(m.icon, Dialogs::Icon::Warning);
            // The reason names the module and says what the loader found.
            QVERIFY2(m.details.contains(file), qPrintable(m.details));
            QVERIFY2(m.details.contains(reason), qPrintable(m.details));
        }
        QCOMPARE(p.links->openColor(), 0xFFFFFFu);
        QVERIFY(!gateway.server.hasPendingConnections());
        QVERIFY(!gateway.peer);
    }
};

QTEST_GUILESS_MAIN(TstLinksNetworkModule)
#include "tst_links_network_module.moc"
