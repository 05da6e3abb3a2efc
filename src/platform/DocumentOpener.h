#pragma once

#include <QString>

namespace velor {

// Opens a file with the desktop's viewer for its type. Never through a shell.
class DocumentOpener {
public:
    virtual ~DocumentOpener() = default;
    // Returns false when nothing could be opened; callers may ignore it.
    virtual bool open(const QString &path) = 0;
};

} // namespace velor
