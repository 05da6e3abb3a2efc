#pragma once

#include "platform/DocumentOpener.h"

#include <QDir>
#include <QStringList>

namespace velor::test {

// Records each path asked for and the current directory at that moment.
class FakeDocumentOpener : public DocumentOpener {
public:
    QStringList paths;
    QStringList currentDirs;
    bool open(const QString &path) override
    {
        paths.append(path);
        currentDirs.append(QDir::currentPath());
        return false;
    }
};

} // namespace velor::test
