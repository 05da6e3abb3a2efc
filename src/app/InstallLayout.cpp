#include "app/InstallLayout.h"

#include <QDir>
#include <QFileInfo>

#ifndef VELOR_DATA_FROM_BIN
#define VELOR_DATA_FROM_BIN "../share/velor-config"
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

} // namespace velor::InstallLayout
