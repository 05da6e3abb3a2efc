/*
 * Turns a PortIdentity into tooltip lines. Each non-empty field becomes "label : value" in a fixed
 * order, then the USB location follows, with its vendor:product in brackets when known.
 */
#include "platform/PortIdentity.h"

namespace velor {

QStringList PortIdentity::lines() const
{
    QStringList out;
    // The fields are held by reference, so this table lives only for this call.
    const struct {
        const char *label;
        const QString &value;
    } fields[] = {
        {"Périphérique", path},      {"Nom système", driverName}, {"Fabricant", manufacturer},
        {"Produit", product},        {"N° de série", serialNumber},
    };
    for (const auto &f : fields)
        if (!f.value.isEmpty())
            out << QString::fromUtf8(f.label) + QStringLiteral(" : ") + f.value;
    // Where it is plugged, and what it says it is: "USB : 1-1.2 (0403:6001)".
    if (!usbPath.isEmpty())
        out << QStringLiteral("USB : ") + usbPath + (usbId.isEmpty() ? QString() : QStringLiteral(" (") + usbId + QLatin1Char(')'));
    return out;
}

} // namespace velor
