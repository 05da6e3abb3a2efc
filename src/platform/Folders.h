#pragma once

#include <QString>

namespace velor {

// Where a file dialog may start: dir itself when it is an existing folder, else its nearest
// existing parent, else the home folder. A dialog given a folder that does not exist takes its
// last part for a file name ("Documents" typed in the name box).
QString existingFolder(const QString &dir);

} // namespace velor
