// The local address and host name from the operating system: the choice among interfaces, and
// the same texts as the network module's on this machine.
#include "platform/LocalHost.h"
#include "platform/QtTcpSocket.h"
#ifdef VELOR_NETWORK_MODULE
#include "platform/LocalOnlyTcpSocket.h"
#endif

#include <QHostInfo>
#include <QNetworkInterface>
#include <QTest>

using namespace velor;
using Kind = InterfaceAddress::Kind;

namespace {

// Builds one entry that is up and running; the Link entries in the rows get no IPv4 text, only a
// name that sets the interfaces' order.
InterfaceAddress entry(const QString &name, Kind kind, const QString &ip = {}, bool loopback = false)
{
    InterfaceAddress a;
    a.name = name;
    a.kind = kind;
    a.up = a.running = true;
    a.loopback = loopback;
    a.ipv4 = ip;
    return a;
}

// Takes a copy and clears one flag, so a base entry can appear in a row altered while the original
// stays as it is.
InterfaceAddress down(InterfaceAddress a)
{
    a.up = false;
    return a;
}

InterfaceAddress notRunning(InterfaceAddress a)
{
    a.running = false;
    return a;
}

} // namespace

class TestLocalHost : public QObject {
    Q_OBJECT
private slots:
    void choice_data();
    void choice();
    void sameAsToolkitOnThisMachine();
};

void TestLocalHost::choice_data()
{
    QTest::addColumn<QList<InterfaceAddress>>("addresses");
    QTest::addColumn<QString>("expected");

    const auto lo = entry("lo", Kind::Link, {}, true);
    const auto loIp = entry("lo", Kind::IPv4, "127.0.0.1", true);
    const auto eth0 = entry("eth0", Kind::Link);
    const auto wlan0 = entry("wlan0", Kind::Link);
    const auto eth0Ip = entry("eth0", Kind::IPv4, "192.0.2.2");
    const auto wlan0Ip = entry("wlan0", Kind::IPv4, "198.51.100.7");

    QTest::newRow("loopback only") << QList{lo, loIp} << QString();
    // Loopback entries are passed over, so eth0, the first real link, gives its address.
    QTest::newRow("first real interface") << QList{lo, eth0, wlan0, loIp, eth0Ip, wlan0Ip} << "192.0.2.2";
    // Addresses listed in another order than the links: the links' order decides.
    QTest::newRow("link order wins") << QList{lo, eth0, wlan0, loIp, wlan0Ip, eth0Ip} << "192.0.2.2";
    // An interface with two addresses answers with the first one listed.
    QTest::newRow("first address of an interface") << QList{eth0, eth0Ip, entry("eth0", Kind::IPv4, "192.0.2.9")}
                                                   << "192.0.2.2";
    QTest::newRow("down interface skipped") << QList{eth0, wlan0, down(eth0Ip), wlan0Ip} << "198.51.100.7";
    QTest::newRow("not running skipped") << QList{eth0, wlan0, notRunning(eth0Ip), wlan0Ip} << "198.51.100.7";
    QTest::newRow("IPv6 only interface skipped")
        << QList{eth0, wlan0, entry("eth0", Kind::Other), wlan0Ip} << "198.51.100.7";
    // The eth0:1 address belongs to eth0, whose link comes before wlan0, so it wins although
    // wlan0's address is listed first.
    QTest::newRow("alias counts as its interface")
        << QList{eth0, wlan0, wlan0Ip, entry("eth0:1", Kind::IPv4, "192.0.2.50")} << "192.0.2.50";
    // With no Link entries to give an order, the first non-loopback address in the list is taken.
    QTest::newRow("no link entries: address order") << QList{loIp, wlan0Ip, eth0Ip} << "198.51.100.7";
    // An empty list, like loopback alone, gives an empty string.
    QTest::newRow("nothing") << QList<InterfaceAddress>{} << QString();
}

void TestLocalHost::choice()
{
    QFETCH(QList<InterfaceAddress>, addresses);
    QFETCH(QString, expected);
    QCOMPARE(firstInterfaceIPv4(addresses), expected);
}

// On the real machine, the socket's address and host name must equal the toolkit's, and on Unix
// the system host name must too.
void TestLocalHost::sameAsToolkitOnThisMachine()
{
    QtTcpSocket socket;
    qInfo() << "address:" << socket.localIP() << "host:" << socket.localHostName();
    // toolkitLocalIP is the toolkit's answer, which the socket's own choice among the interfaces
    // must match.
    QCOMPARE(socket.localIP(), QtTcpSocket::toolkitLocalIP());
    QCOMPARE(socket.localHostName(), QHostInfo::localHostName());
#ifdef Q_OS_UNIX
    QCOMPARE(systemHostName(), QHostInfo::localHostName());
#endif
#ifdef VELOR_NETWORK_MODULE
    // What the program's start-up shows without the network module, as the module would show it.
    LocalOnlyTcpSocket localOnly;
    QCOMPARE(localOnly.localIP(), socket.localIP());
    QCOMPARE(localOnly.localHostName(), socket.localHostName());
    QCOMPARE(localOnly.localPort(), socket.localPort());
#endif
#ifdef Q_OS_LINUX
    // The order the choice relies on: the system's link entries in the toolkit's interface order.
    QStringList links, toolkitOrder;
    // Keeps only the Link entries, whose names must come in exactly the order QNetworkInterface
    // lists the interfaces.
    for (const InterfaceAddress &a : systemInterfaceAddresses())
        if (a.kind == Kind::Link)
            links << a.name;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces())
        toolkitOrder << iface.name();
    qInfo() << "interfaces:" << links;
    QCOMPARE(links, toolkitOrder);
#endif
}

QTEST_GUILESS_MAIN(TestLocalHost)
#include "tst_platform_local_host.moc"
