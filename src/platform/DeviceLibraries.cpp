#include "platform/DeviceLibraries.h"

#include <hidapi/hidapi.h>
#ifndef Q_OS_WIN
#include <libftdi1/ftdi.h>
#endif

namespace velor {

QString deviceLibraryVersions()
{
#ifdef Q_OS_WIN
    // The cable maker's library, loaded when a cable is looked for.
    const QString ftdiText = QStringLiteral("FTDI D2XX (FTD2XX.DLL du pilote)");
#else
    const QString ftdiText = QStringLiteral("libftdi ") + QString::fromLatin1(ftdi_get_library_version().version_str);
#endif
    return QStringLiteral("hidapi ") + QString::fromLatin1(hid_version_str()) + QLatin1Char('\n') + ftdiText;
}

} // namespace velor
