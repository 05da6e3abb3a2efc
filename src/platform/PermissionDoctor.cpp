/*
 * examine() resolves a device path and classifies the node. A hidraw node is judged by its HID
 * ids, a USB device node by bus and device numbers matched against sysfs, and tty or pts names
 * count as serial ports. examine() also checks udev's folders for the rules file and, on Unix,
 * gathers access, the owning group and this process's groups into Facts. advice() turns Facts into
 * rule advice for the display and FTDI cables, or group advice for serial ports and unknown nodes,
 * and says nothing for other HID or USB devices. Every system path comes from Roots.
 */
#include "platform/PermissionDoctor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <vector>

namespace velor {

namespace {
// These vendor and product ids are compared with the HID_ID fields of a hidraw node's uevent.
constexpr quint16 kDisplayVendor = 0x1234;
constexpr quint16 kDisplayProduct = 0x0001;
constexpr quint16 kFtdiVendor = 0x0403;
// The chips the direct driver looks for; the udev rule names the same.
constexpr quint16 kFtdiProducts[] = {0x6001, 0x6010, 0x6011, 0x6014, 0x6015};

// A small sysfs attribute, trimmed; empty when unreadable. Never more than a page.
QString readAttribute(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(f.read(4096)).trimmed();
}

bool isFtdiProduct(quint16 product)
{
    for (quint16 p : kFtdiProducts)
        if (p == product)
            return true;
    return false;
}

// HID_ID=0003:00001234:00000001 in the uevent of a hidraw node's device.
PermissionDoctor::Device hidrawDevice(const QString &sys, const QString &node)
{
    const QString uevent = readAttribute(sys + QStringLiteral("/class/hidraw/") + node + QStringLiteral("/device/uevent"));
    // MultilineOption lets ^ and $ match the HID_ID line among the other lines of the uevent. The
    // ids are parsed as hexadecimal numbers, so leading zeros do not matter.
    static const QRegularExpression id(QStringLiteral("^HID_ID=[0-9A-Fa-f]+:([0-9A-Fa-f]+):([0-9A-Fa-f]+)$"),
                                       QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = id.match(uevent);
    if (m.hasMatch() && m.captured(1).toUInt(nullptr, 16) == kDisplayVendor
        && m.captured(2).toUInt(nullptr, 16) == kDisplayProduct)
        return PermissionDoctor::Device::DisplayHid;
    // Any other hidraw node, including one whose uevent cannot be read, is OtherHid and gets no
    // advice.
    return PermissionDoctor::Device::OtherHid;
}

struct UsbDevice {
    int bus = 0;
    int dev = 0;
    quint16 vendor = 0;
    quint16 product = 0;
};

std::vector<UsbDevice> usbDevices(const QString &sys)
{
    std::vector<UsbDevice> out;
    const QDir dir(sys + QStringLiteral("/bus/usb/devices"));
    for (const QString &entry : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const QString base = dir.filePath(entry) + QLatin1Char('/');
        bool okBus = false, okDev = false, okVendor = false, okProduct = false;
        UsbDevice d;
        d.bus = readAttribute(base + QStringLiteral("busnum")).toInt(&okBus);
        d.dev = readAttribute(base + QStringLiteral("devnum")).toInt(&okDev);
        d.vendor = readAttribute(base + QStringLiteral("idVendor")).toUShort(&okVendor, 16);
        d.product = readAttribute(base + QStringLiteral("idProduct")).toUShort(&okProduct, 16);
        // An entry is kept only when all four attributes read and parse; busnum and devnum are
        // decimal, and the ids are hexadecimal.
        if (okBus && okDev && okVendor && okProduct)
            out.push_back(d);
    }
    return out;
}

QString usbNodePath(int bus, int dev)
{
    // Numbers are zero-padded to three digits: bus 1, device 5 give /dev/bus/usb/001/005.
    return QStringLiteral("/dev/bus/usb/%1/%2").arg(bus, 3, 10, QLatin1Char('0')).arg(dev, 3, 10, QLatin1Char('0'));
}

// Members listed on the group's line of a group file ("dialout:x:20:jean,marie").
bool groupFileLists(const QString &groupFile, const QString &group, const QString &user)
{
    QFile f(groupFile);
    // An empty user, or an unreadable file, is never listed.
    if (user.isEmpty() || !f.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    while (!f.atEnd()) {
        const QList<QByteArray> fields = f.readLine(64 * 1024).trimmed().split(':');
        // The first line whose name field equals the group decides the answer, and lines with
        // fewer than four fields are skipped.
        if (fields.size() >= 4 && QString::fromLocal8Bit(fields[0]) == group)
            return QString::fromLocal8Bit(fields[3]).split(QLatin1Char(','), Qt::SkipEmptyParts).contains(user);
    }
    return false;
}

QString quoted(const QString &text)
{
    return QStringLiteral("« ") + text + QStringLiteral(" »");
}

QString ruleAdvice(const PermissionDoctor::Facts &f, const QString &what, const QString &replug)
{
    QStringList lines;
    lines << QStringLiteral("Accès refusé à %1 (%2).").arg(f.path, what);
    // Without the rule, the advice gives the install commands and then the replug step. With the
    // rule present, it says a replug is still needed and that the rule serves the user of the
    // local session.
    if (!f.ruleInstalled) {
        lines << QStringLiteral("Installez la règle udev %1 livrée avec le programme (dossier dist/linux des sources) :")
                     .arg(QLatin1String(PermissionDoctor::kRulesFileName));
        lines << QStringLiteral("  sudo cp %1 /etc/udev/rules.d/").arg(QLatin1String(PermissionDoctor::kRulesFileName));
        lines << QStringLiteral("  sudo udevadm control --reload-rules && sudo udevadm trigger");
        lines << QStringLiteral("puis %1. Le paquet .deb installe cette règle de lui-même.").arg(replug);
    } else {
        lines << QStringLiteral("La règle udev %1 est installée mais ne s'applique pas encore : %2.")
                     .arg(QLatin1String(PermissionDoctor::kRulesFileName), replug);
        lines << QStringLiteral("Elle donne l'accès à l'utilisateur de la session ouverte sur ce poste ; "
                                "depuis une session à distance (SSH), ouvrez une session sur le poste lui-même.");
    }
    return lines.join(QLatin1Char('\n'));
}

QString groupAdvice(const PermissionDoctor::Facts &f, const QString &what)
{
    QStringList lines;
    lines << QStringLiteral("Accès refusé à %1 (%2).").arg(f.path, what);
    // With no group name, or root as the group, only the administrator can grant access.
    if (f.group.isEmpty() || f.group == QLatin1String("root")) {
        lines << QStringLiteral("Seul root peut l'ouvrir : demandez à l'administrateur d'en donner l'accès à votre compte.");
    } else if (f.groupIsActive) {
        // The group is ours already: the refusal comes from the permission bits themselves.
        lines << QStringLiteral("Le groupe %1 n'y a pas accès en lecture et écriture : demandez à l'administrateur "
                                "de corriger les droits.")
                     .arg(quoted(f.group));
    } else if (f.listedInGroup) {
        lines << QStringLiteral("Votre compte fait déjà partie du groupe %1, mais cette session a été ouverte avant : "
                                "fermez la session et reconnectez-vous pour que ce droit prenne effet.")
                     .arg(quoted(f.group));
    } else {
        lines << QStringLiteral("Il est réservé au groupe %1. Ajoutez-y votre compte :").arg(quoted(f.group));
        lines << QStringLiteral("  sudo usermod -aG %1 %2").arg(f.group, f.user.isEmpty() ? QStringLiteral("$USER") : f.user);
        lines << QStringLiteral("puis fermez la session et reconnectez-vous (le nouveau groupe ne vaut qu'après une "
                                "nouvelle connexion).");
    }
    return lines.join(QLatin1Char('\n'));
}
} // namespace

PermissionDoctor::Facts PermissionDoctor::examine(const QString &devicePath) const
{
    Facts f;
    f.path = devicePath;
    const QFileInfo info(devicePath);
    f.exists = info.exists();
    // A missing device keeps every other fact at its default, and advice() says nothing for it.
    if (!f.exists)
        return f;
    // /dev/serial/by-id/... names the same node as /dev/ttyUSB0.
    const QString canonical = info.canonicalFilePath();
    const QString name = QFileInfo(canonical).fileName();

    static const QRegularExpression hidraw(QStringLiteral("^hidraw[0-9]+$"));
    // A USB device node is recognised by its last two path parts, read as bus and device:
    // /dev/bus/usb/001/005 gives bus 1, device 5.
    static const QRegularExpression usbNode(QStringLiteral("/bus/usb/([0-9]+)/([0-9]+)$"));
    if (hidraw.match(name).hasMatch()) {
        f.device = hidrawDevice(m_roots.sys, name);
    } else if (const QRegularExpressionMatch m = usbNode.match(canonical); m.hasMatch()) {
        f.device = Device::OtherUsb;
        const int bus = m.captured(1).toInt();
        const int dev = m.captured(2).toInt();
        // The node becomes FtdiUsb only when a sysfs device with the same bus and device numbers
        // has the FTDI vendor and a listed product; otherwise it stays OtherUsb.
        for (const UsbDevice &d : usbDevices(m_roots.sys))
            if (d.bus == bus && d.dev == dev && d.vendor == kFtdiVendor && isFtdiProduct(d.product))
                f.device = Device::FtdiUsb;
    } else if (name.startsWith(QLatin1String("tty")) || canonical.startsWith(QLatin1String("/dev/pts/"))) {
        f.device = Device::SerialPort;
    }

    // The rule counts as installed when the file exists in any of the folders; its contents are
    // not checked.
    for (const QString &dir : m_roots.rulesDirs)
        if (QFileInfo::exists(dir + QLatin1Char('/') + QLatin1String(kRulesFileName)))
            f.ruleInstalled = true;

#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(devicePath);
    // access() checks with the real user and group ids, and both read and write must be allowed.
    f.accessible = ::access(native.constData(), R_OK | W_OK) == 0;
    struct stat st {};
    // stat() follows symbolic links, so the owning group is that of the node itself, not of a
    // by-id link.
    if (::stat(native.constData(), &st) == 0) {
        if (const struct group *g = ::getgrgid(st.st_gid))
            f.group = QString::fromLocal8Bit(g->gr_name);
        const struct passwd *pw = ::getpwuid(::getuid());
        if (pw)
            f.user = QString::fromLocal8Bit(pw->pw_name);
        // The group is active when it is the effective group or any supplementary group of this
        // process.
        f.groupIsActive = ::getegid() == st.st_gid;
        // getgroups(0, nullptr) returns only the count; the second call fills the list, and only
        // the entries it reports are checked.
        const int count = ::getgroups(0, nullptr);
        if (count > 0) {
            std::vector<gid_t> groups(size_t(count), 0);
            const int got = ::getgroups(count, groups.data());
            for (int i = 0; i < got; ++i)
                if (groups[size_t(i)] == st.st_gid)
                    f.groupIsActive = true;
        }
        // The user counts as listed when the group is the user's primary group in the password
        // database or appears in the group file's member list.
        f.listedInGroup = (pw && pw->pw_gid == st.st_gid) || groupFileLists(m_roots.groupFile, f.group, f.user);
    }
#endif
    return f;
}

QString PermissionDoctor::advice(const Facts &f)
{
    // There is nothing to say when the node is missing or already opens.
    if (!f.exists || f.accessible)
        return {};
    switch (f.device) {
    case Device::SerialPort:
        return groupAdvice(f, QStringLiteral("port série"));
    case Device::DisplayHid:
        return ruleAdvice(f, QStringLiteral("interface USB HID de l'afficheur"),
                          QStringLiteral("débranchez et rebranchez l'afficheur"));
    case Device::FtdiUsb:
        return ruleAdvice(f, QStringLiteral("câble USB FTDI"), QStringLiteral("débranchez et rebranchez le câble"));
    case Device::Unknown:
        return groupAdvice(f, QStringLiteral("périphérique"));
    case Device::OtherHid:
    case Device::OtherUsb:
        break; // not ours: a keyboard's node is root's on purpose
    }
    return {};
}

QStringList PermissionDoctor::ftdiUsbNodes() const
{
    QStringList nodes;
    for (const UsbDevice &d : usbDevices(m_roots.sys))
        if (d.vendor == kFtdiVendor && isFtdiProduct(d.product))
            nodes << usbNodePath(d.bus, d.dev);
    // Sorting makes the order independent of the sysfs listing, so bus 001 comes before 002.
    nodes.sort();
    return nodes;
}

QString permissionAdvice(const QString &devicePath)
{
    // The default Roots make this read the live system.
    return PermissionDoctor().diagnose(devicePath);
}

QString ftdiPermissionAdvice()
{
    const PermissionDoctor doctor;
    // Cables this user can already open give empty advice and are passed over; the first cable
    // with advice ends the search.
    for (const QString &node : doctor.ftdiUsbNodes())
        if (const QString text = doctor.diagnose(node); !text.isEmpty())
            return text;
    return {};
}

} // namespace velor
