#pragma once

#include <QString>
#include <QStringList>

namespace velor {

// What is behind a serial port, for the technician: the device path and, for a USB serial
// adapter, what the adapter says of itself. Empty fields are unknown.
struct PortIdentity {
    QString path;          // "/dev/ttyUSB0", "COM3"
    QString manufacturer;  // the adapter's maker string
    QString product;       // its product string
    QString serialNumber;
    QString usbPath;       // where it is plugged: bus-port chain ("1-1.2")
    QString usbId;         // vendor:product ("0403:6001")
    QString driverName;    // the system's own name of the device ("\Device\VCP0")

    static PortIdentity ofPath(const QString &path)
    {
        PortIdentity id;
        id.path = path;
        return id;
    }
    // One French line per known field ("Fabricant : FTDI"), for a tooltip.
    QStringList lines() const;
    bool operator==(const PortIdentity &) const = default;
};

} // namespace velor
