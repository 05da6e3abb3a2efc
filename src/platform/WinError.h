#pragma once

#include <QString>

namespace velor {

// The system's description of a Win32 error code (GetLastError()), one line, with the code.
QString winErrorText(unsigned long code);

} // namespace velor
