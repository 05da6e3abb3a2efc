#pragma once

#include <QList>
#include <QString>

namespace velor {

// This computer's address and name as the operating system gives them, without the network
// module: the start-up shows both before any connection is made.
struct InterfaceAddress {
    enum class Kind { Link, IPv4, Other };
    QString name; // the interface, or an IPv4 alias's label ("eth0:1")
    Kind kind = Kind::Other;
    bool up = false;
    bool running = false;
    bool loopback = false;
    QString ipv4; // dotted, for Kind::IPv4
};

// The first IPv4 address of an interface that is up, running and not loopback, interfaces taken
// in the system's order (that of their link entries, as the toolkit's interface list has them);
// empty when there is none.
QString firstInterfaceIPv4(const QList<InterfaceAddress> &addresses);

#ifdef Q_OS_UNIX
// getifaddrs(), in its order.
QList<InterfaceAddress> systemInterfaceAddresses();
QString localIPv4();
// localIPv4(), or the loopback address when there is none: the local address shown while no
// connection is made.
QString unconnectedLocalIP();
// gethostname().
QString systemHostName();
#endif

} // namespace velor
