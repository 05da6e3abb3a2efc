#pragma once

#include <QString>

namespace velor {

// The device libraries the program uses and their versions, one per line ("hidapi 0.13.1",
// "libftdi 1.5"), for the About box. Part of the device backends: the program asks its device
// module for it.
QString deviceLibraryVersions();

} // namespace velor
