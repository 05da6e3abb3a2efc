#pragma once

#include "platform/DocumentOpener.h"

namespace velor {

// QDesktopServices with a file URL: the path is never handed to a shell.
class DesktopDocumentOpener : public DocumentOpener {
public:
    bool open(const QString &path) override;
};

} // namespace velor
