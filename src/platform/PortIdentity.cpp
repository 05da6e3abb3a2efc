#include "platform/PortIdentity.h"

namespace velor {

QStringList PortIdentity::lines() const
{
    QStringList out;
    const struct {
        const char *label;
        const QString &value;
    } fields[] = {
        {"Périphérique", path},      {"Nom système", driverName}, {"Fabricant", manufacturer},
        {"Produit", product},        {"N° de série", serialNumber}, {"Chemin USB", usbPath},
        {"Identifiant USB", usbId},
    };
    for (const auto &f : fields)
        if (!f.value.isEmpty())
            out << QString::fromUtf8(f.label) + QStringLiteral(" : ") + f.value;
    return out;
}

} // namespace velor
