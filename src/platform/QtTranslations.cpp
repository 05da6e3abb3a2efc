/*
 * Loads Qt's own French catalogue from the installed translations directory and installs it on the
 * application, which owns the translator.
 */
#include "platform/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace velor {

bool installQtFrenchTranslations(QCoreApplication &app)
{
    auto *translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_fr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // A translator that failed to load is still parented to the application, so it is deleted
        // here rather than kept until exit.
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace velor
