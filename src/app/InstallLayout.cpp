#include "app/InstallLayout.h"

#include <QDir>
#include <QFileInfo>

#ifndef VELOR_DATA_FROM_BIN
#define VELOR_DATA_FROM_BIN "../share/velor-config"
#endif

#ifndef VELOR_MODULES_FROM_BIN
#define VELOR_MODULES_FROM_BIN "../lib/velor-config"
#endif

namespace velor::InstallLayout {

QString dataDirFromProgram()
{
    return QStringLiteral(VELOR_DATA_FROM_BIN);
}

QString helpDocumentsDir(const QString &programDir)
{
    const QString installed = QDir::cleanPath(programDir + QLatin1Char('/') + dataDirFromProgram());
    // One of the four documents stands for all: they are generated and installed together.
    if (QFileInfo::exists(installed + QStringLiteral("/VELOR_TANDRIS_QUORAL.pdf")))
        return installed;
    return programDir;
}

QString modulesDirFromProgram()
{
    return QStringLiteral(VELOR_MODULES_FROM_BIN);
}

QString moduleFile(const QString &programDir, const QString &fileName)
{
    const QString beside = QDir::cleanPath(programDir + QLatin1Char('/') + fileName);
    if (QFileInfo::exists(beside))
        return beside;
    // Also when it is missing: the reason of a failed load then names where it belongs.
    return QDir::cleanPath(programDir + QLatin1Char('/') + modulesDirFromProgram() + QLatin1Char('/') + fileName);
}

} // namespace velor::InstallLayout
