/*
 * Finds the host's IPv4 address and name on Unix. systemInterfaceAddresses turns the getifaddrs
 * list into InterfaceAddress entries, and firstInterfaceIPv4 picks one address by interface order.
 * localIPv4 chains the two, and unconnectedLocalIP falls back to the loopback address when no
 * address qualifies.
 */
#include "platform/LocalHost.h"

#include <QStringList>

#ifdef Q_OS_UNIX
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#ifdef AF_PACKET
#define VELOR_AF_LINK AF_PACKET
#elif defined(AF_LINK)
#define VELOR_AF_LINK AF_LINK
#endif
#endif

namespace velor {

QString firstInterfaceIPv4(const QList<InterfaceAddress> &addresses)
{
    // The address list may group addresses otherwise than the links: the links' order decides,
    // an alias counting as its interface.
    QStringList links;
    for (const InterfaceAddress &a : addresses)
        if (a.kind == InterfaceAddress::Kind::Link && !links.contains(a.name))
            links << a.name;
    const InterfaceAddress *best = nullptr;
    qsizetype bestRank = 0;
    for (const InterfaceAddress &a : addresses) {
        if (a.kind != InterfaceAddress::Kind::IPv4 || !a.up || !a.running || a.loopback || a.ipv4.isEmpty())
            continue;
        qsizetype rank = links.indexOf(a.name.section(QLatin1Char(':'), 0, 0));
        if (rank < 0)
            rank = links.size();
        // Strict less-than keeps the earliest address among those of equal rank.
        if (!best || rank < bestRank) {
            best = &a;
            bestRank = rank;
        }
    }
    return best ? best->ipv4 : QString();
}

#ifdef Q_OS_UNIX

QList<InterfaceAddress> systemInterfaceAddresses()
{
    QList<InterfaceAddress> out;
    ifaddrs *list = nullptr;
    // A failed call gives an empty list, so localIPv4 then yields an empty string.
    if (::getifaddrs(&list) != 0)
        return out;
    for (const ifaddrs *i = list; i; i = i->ifa_next) {
        InterfaceAddress a;
        a.name = QString::fromLocal8Bit(i->ifa_name);
        a.up = i->ifa_flags & IFF_UP;
        a.running = i->ifa_flags & IFF_RUNNING;
        a.loopback = i->ifa_flags & IFF_LOOPBACK;
        // Entries with no address, or of another family, are still listed with their name and
        // flags.
        const int family = i->ifa_addr ? i->ifa_addr->sa_family : AF_UNSPEC;
        if (family == AF_INET) {
            char text[INET_ADDRSTRLEN] = {};
            const auto *in = reinterpret_cast<const sockaddr_in *>(i->ifa_addr);
            if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) {
                a.kind = InterfaceAddress::Kind::IPv4;
                a.ipv4 = QString::fromLatin1(text);
            }
#ifdef VELOR_AF_LINK
        } else if (family == VELOR_AF_LINK) {
            a.kind = InterfaceAddress::Kind::Link;
#endif
        }
        out << a;
    }
    ::freeifaddrs(list);
    return out;
}

QString localIPv4()
{
    return firstInterfaceIPv4(systemInterfaceAddresses());
}

QString unconnectedLocalIP()
{
    const QString ip = localIPv4();
    return ip.isEmpty() ? QStringLiteral("127.0.0.1") : ip;
}

QString systemHostName()
{
    char name[256] = {};
    // Passing one byte less than the zeroed buffer leaves a final null even when a long name is
    // cut short.
    if (::gethostname(name, sizeof name - 1) != 0)
        return QString();
    return QString::fromLocal8Bit(name);
}

#endif

} // namespace velor
