#include "platform/SysfsPortTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace velor {

SysfsPortTable::SysfsPortTable(QString sysfsRoot, UartCheck uartCheck)
    : m_root(std::move(sysfsRoot)), m_uartCheck(std::move(uartCheck))
{
    if (!m_uartCheck)
        m_uartCheck = &SysfsPortTable::uartPresent;
}

#ifdef Q_OS_LINUX

namespace {

// Ttys without a parent device that are serial ports all the same: Bluetooth RFCOMM (0-255),
// virtual null-modem pairs and the USB gadget serial function.
bool parentlessPort(const QString &name)
{
    if (name.startsWith(QLatin1String("rfcomm"))) {
        bool ok = false;
        const int n = name.mid(6).toInt(&ok);
        return ok && n >= 0 && n <= 255;
    }
    return name.startsWith(QLatin1String("tnt")) || name.startsWith(QLatin1String("ttyGS"));
}

// The serial core's ports: bound to the 8250 platform driver on older kernels, to a "port"
// subdevice of the serial-base bus on newer ones (for every UART driver alike).
bool serialCoreDriver(const QByteArray &driver)
{
    return driver == "serial8250" || driver == "port";
}

// The basename of name/device/driver, empty when there is none; parent tells whether
// name/device exists at all.
QByteArray parentDriver(int dirFd, const QByteArray &name, bool *parent)
{
    char target[4096];
    // Most ttys are virtual consoles without a parent, kept under devices/virtual/tty: the
    // class entry's own link says so at the cost of one call.
    ssize_t n = ::readlinkat(dirFd, name.constData(), target, sizeof target);
    if (n > 0 && QByteArray::fromRawData(target, int(n)).endsWith("/virtual/tty/" + name)) {
        *parent = false;
        return {};
    }
    n = ::readlinkat(dirFd, (name + "/device/driver").constData(), target, sizeof target);
    if (n > 0) {
        *parent = true;
        const QByteArray link(target, int(n));
        return link.mid(link.lastIndexOf('/') + 1);
    }
    *parent = ::faccessat(dirFd, (name + "/device").constData(), F_OK, 0) == 0;
    return {};
}

} // namespace

std::optional<QStringList> SysfsPortTable::ports() const
{
    const QByteArray classDir = QFile::encodeName(m_root + QStringLiteral("/class/tty"));
    DIR *dir = ::opendir(classDir.constData());
    if (!dir)
        return std::nullopt;
    const int dirFd = ::dirfd(dir);
    QStringList paths;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QString text = QFile::decodeName(name);
        bool parent = false;
        const QByteArray driver = parentDriver(dirFd, name, &parent);
        if (!parent && !parentlessPort(text))
            continue;
        // sysfs spells a '/' in a device name as '!'.
        const QString node = QStringLiteral("/dev/") + QString(text).replace(QLatin1Char('!'), QLatin1Char('/'));
        if (parent && serialCoreDriver(driver)
            && !m_uartCheck(QFile::decodeName(classDir) + QLatin1Char('/') + text, node))
            continue;
        paths.append(node);
    }
    ::closedir(dir);
    paths.sort();
    return paths;
}

namespace {

// An attribute of sysfs, one line; empty when absent. A device's strings are bounded by the USB
// descriptor's length: a longer file is no attribute of ours.
QString attribute(const QString &dir, const char *name)
{
    QFile f(dir + QLatin1Char('/') + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.read(512)).trimmed().section(QLatin1Char('\n'), 0, 0).trimmed();
}

} // namespace

PortIdentity SysfsPortTable::identity(const QString &devicePath) const
{
    PortIdentity id = PortIdentity::ofPath(devicePath);
    // A name under /dev/serial/by-id or a link of one's own: the tty it leads to.
    QString node = QFileInfo(devicePath).canonicalFilePath();
    if (node.isEmpty())
        node = devicePath;
    if (!node.startsWith(QLatin1String("/dev/")))
        return id;
    const QString name = node.mid(5).replace(QLatin1Char('/'), QLatin1Char('!'));
    if (name.isEmpty() || name.contains(QLatin1String("..")))
        return id;
    QString dir = QFileInfo(m_root + QStringLiteral("/class/tty/") + name + QStringLiteral("/device")).canonicalFilePath();
    const QString root = QFileInfo(m_root).canonicalFilePath();
    // Up from the tty's parent to the USB device, which names its vendor; never above sysfs.
    while (!dir.isEmpty() && !root.isEmpty() && dir.startsWith(root + QLatin1Char('/'))) {
        if (QFileInfo::exists(dir + QStringLiteral("/idVendor"))) {
            id.manufacturer = attribute(dir, "manufacturer");
            id.product = attribute(dir, "product");
            id.serialNumber = attribute(dir, "serial");
            id.usbPath = QFileInfo(dir).fileName();
            const QString vendor = attribute(dir, "idVendor");
            const QString product = attribute(dir, "idProduct");
            if (!vendor.isEmpty() && !product.isEmpty())
                id.usbId = vendor + QLatin1Char(':') + product;
            break;
        }
        dir = QFileInfo(dir).path();
    }
    return id;
}

bool SysfsPortTable::uartPresent(const QString &ttyDir, const QString &node)
{
    // The serial core's "type" attribute is the UART type TIOCGSERIAL would give, 0 for none.
    QFile type(ttyDir + QStringLiteral("/type"));
    if (type.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const int value = type.read(32).trimmed().toInt(&ok);
        if (ok)
            return value != PORT_UNKNOWN;
    }
    const int fd = ::open(QFile::encodeName(node).constData(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == EACCES || errno == EPERM;
    serial_struct info {};
    const bool known = ::ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
    ::close(fd);
    return known;
}

#else

std::optional<QStringList> SysfsPortTable::ports() const
{
    return std::nullopt;
}

PortIdentity SysfsPortTable::identity(const QString &devicePath) const
{
    return PortIdentity::ofPath(devicePath);
}

bool SysfsPortTable::uartPresent(const QString &, const QString &)
{
    return true;
}

#endif

} // namespace velor
