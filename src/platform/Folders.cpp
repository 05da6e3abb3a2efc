/*
 * Walks from the cleaned absolute path up through its parents until one is an existing folder,
 * falling back to home on empty input or at the root.
 */
#include "platform/Folders.h"

#include <QDir>
#include <QFileInfo>

namespace velor {

QString existingFolder(const QString &dir)
{
    if (dir.isEmpty())
        return QDir::homePath();
    QFileInfo info(QDir::cleanPath(QDir(dir).absolutePath()));
    while (!info.isDir()) {
        const QString parent = info.absolutePath();
        if (parent == info.absoluteFilePath())
            return QDir::homePath();
        info = QFileInfo(parent);
    }
    return info.absoluteFilePath();
}

} // namespace velor
