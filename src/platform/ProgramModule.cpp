#include "platform/ProgramModule.h"

#include "platform/SystemReasons.h"

#include <QFileInfo>
#include <QLibrary>

namespace velor::ProgramModule {

QFunctionPointer entry(const QString &file, const char *symbol, QString *error)
{
    // The loader would go on to try other names for a missing file, and name the last one.
    if (!QFileInfo::exists(file)) {
        *error = file + QStringLiteral(" : fichier introuvable");
        return nullptr;
    }
    QLibrary library(file);
    // Never unmapped, even at exit: a socket or window of the module may outlive its last user.
    library.setLoadHints(QLibrary::PreventUnloadHint);
    if (!library.load()) {
        const QString words = frenchReason(library.errorString());
        *error = words.contains(file) ? words : file + QStringLiteral(" : ") + words;
        return nullptr;
    }
    auto missing = [&file](const char *name) {
        return QStringLiteral("%1 : point d'entrée %2 absent").arg(file, QLatin1String(name));
    };
    using Version = const char *(*)();
    const auto version = reinterpret_cast<Version>(library.resolve("velor_module_version"));
    if (!version) {
        *error = missing("velor_module_version");
        return nullptr;
    }
    if (qstrcmp(version(), VELOR_VERSION_STRING) != 0) {
        *error = QStringLiteral("%1 : module de la version %2, le programme est en version %3")
                     .arg(file, QString::fromLatin1(version()), QStringLiteral(VELOR_VERSION_STRING));
        return nullptr;
    }
    const QFunctionPointer found = library.resolve(symbol);
    if (!found)
        *error = missing(symbol);
    return found;
}

} // namespace velor::ProgramModule
