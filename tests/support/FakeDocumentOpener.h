#pragma once

#include "platform/DocumentOpener.h"

#include <QDir>
#include <QStringList>

namespace velor::test {

// Records each path asked for and the current directory at that moment; answers as a desktop
// with a viewer (opens) or without one.
class FakeDocumentOpener : public DocumentOpener {
public:
    QStringList paths;
    QStringList currentDirs;
    bool viewer = true;
    bool open(const QString &path) override
    {
        paths.append(path);
        currentDirs.append(QDir::currentPath());
        return viewer;
    }
};

} // namespace velor::test
