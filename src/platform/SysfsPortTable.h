#pragma once

#include "platform/PortIdentity.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace velor {

// The serial ports of a Linux system, read from sysfs's tty class folder directly: a few system
// calls per tty, where a udev enumeration walks much of /sys. The set is the one the toolkit's
// enumeration gives: a tty with a parent device, less the serial-core ports without a UART behind
// them (the unused legacy ports a PC announces); of the ttys without a parent, only Bluetooth
// RFCOMM, virtual null-modem and USB gadget ones. Paths are /dev/<name>.
class SysfsPortTable {
public:
    // Whether a serial-core port has a UART behind it. ttyDir: its folder under class/tty;
    // node: its device node.
    using UartCheck = std::function<bool(const QString &ttyDir, const QString &node)>;

    // Tests point the root at a fake tree and may answer the UART question themselves.
    explicit SysfsPortTable(QString sysfsRoot = QStringLiteral("/sys"), UartCheck uartCheck = {});

    // Device paths, sorted; nullopt when the tty class folder cannot be read (or off Linux).
    std::optional<QStringList> ports() const;

    // What is behind a device path ("/dev/ttyUSB0", or a link to it): for a USB serial adapter,
    // the maker, product and serial number strings, its USB path and identifiers, read from the
    // USB device above the tty. Nothing is opened; what cannot be read stays empty.
    PortIdentity identity(const QString &devicePath) const;

    // The default check: the port's "type" attribute (readable by all, nothing is opened), else
    // TIOCGSERIAL on the node. A node this user may not open is kept, so that the sweep lists it
    // as refused and says why instead of hiding it.
    static bool uartPresent(const QString &ttyDir, const QString &node);

private:
    QString m_root;
    UartCheck m_uartCheck;
};

} // namespace velor
