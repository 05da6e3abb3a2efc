#include "platform/DesktopDocumentOpener.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace velor {

bool DesktopDocumentOpener::open(const QString &path)
{
    // A missing document does nothing, quietly.
    if (!QFileInfo::exists(path))
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace velor
