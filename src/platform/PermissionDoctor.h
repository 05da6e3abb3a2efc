#pragma once

#include <QString>
#include <QStringList>

namespace velor {

// Says, in French for the technician, why a device that exists cannot be opened by this user
// and what gives access: our udev rule for the display's HID interface and FTDI cables, the
// dialout group for serial ports, and a new login when a group was granted after the session
// began. Linux only; elsewhere it never has anything to say.
class PermissionDoctor {
public:
    enum class Device { Unknown, SerialPort, DisplayHid, OtherHid, FtdiUsb, OtherUsb };

    // What the advice is made from: examine() gathers it from the system, tests fill it by hand.
    struct Facts {
        QString path;
        Device device = Device::Unknown;
        bool exists = false;
        bool accessible = true;     // this process may open it for reading and writing
        QString group;              // group owning the device node
        QString user;               // this process's user name
        bool groupIsActive = false; // this process holds the group now
        bool listedInGroup = false; // the group database lists the user (a new login brings it)
        bool ruleInstalled = false; // our rules file is in one of udev's rules folders
    };

    // Where the system is read; tests point these into a temporary folder.
    struct Roots {
        QString sys = QStringLiteral("/sys");
        QString groupFile = QStringLiteral("/etc/group");
        QStringList rulesDirs = {QStringLiteral("/etc/udev/rules.d"), QStringLiteral("/run/udev/rules.d"),
                                 QStringLiteral("/usr/lib/udev/rules.d"), QStringLiteral("/lib/udev/rules.d")};
    };

    static constexpr const char *kRulesFileName = "70-velor-config.rules";

    PermissionDoctor() = default;
    explicit PermissionDoctor(Roots roots) : m_roots(std::move(roots)) {}

    Facts examine(const QString &devicePath) const;
    // Lines of advice joined by '\n'; empty when the device is missing, when this user may open
    // it, or when it is not one of ours (another HID or USB device).
    static QString advice(const Facts &facts);
    QString diagnose(const QString &devicePath) const { return advice(examine(devicePath)); }

    // USB device nodes (/dev/bus/usb/BBB/DDD) of the FTDI cables plugged in.
    QStringList ftdiUsbNodes() const;

private:
    Roots m_roots;
};

// What gives this user access to devicePath (a serial port, a hidraw node, an FTDI cable's USB
// device node), in French; empty when the device is missing or may be opened already.
QString permissionAdvice(const QString &devicePath);
// The same for the FTDI cables plugged in, for the direct driver (it opens USB device nodes,
// which callers do not see): advice for the first cable this user may not open.
QString ftdiPermissionAdvice();

} // namespace velor
