#pragma once

#include <QString>

#include <velor/Version.h>

namespace velor::ProgramModule {

// An entry of one of the program's own shared modules. The module is loaded on the first call
// and stays loaded (objects it made may live until the process ends). nullptr, with the reason
// in *error (the file and the loader's words), when the file cannot be loaded, belongs to another
// version of the program or lacks the entry.
QFunctionPointer entry(const QString &file, const char *symbol, QString *error);

} // namespace velor::ProgramModule

// Every module says which version of the program it was built with: a module left behind by
// another version is refused instead of being called with objects of another layout.
#define VELOR_MODULE_VERSION_ENTRY                                                                 \
    extern "C" Q_DECL_EXPORT const char *velor_module_version() { return VELOR_VERSION_STRING; }
