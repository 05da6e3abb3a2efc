#pragma once

#include <QString>

namespace velor {

// Where the files that ship with the program are, found from the program's own folder so that
// an installed tree can be moved (any prefix, a .deb, a copied folder).
namespace InstallLayout {

// The installed data folder seen from the program's folder ("../share/velor-config").
QString dataDirFromProgram();

// Folder of the help documents of the menu: the installed data folder when the documents are
// there, otherwise the program's own folder (a build tree generates them beside the program).
QString helpDocumentsDir(const QString &programDir);

// The program's private modules folder seen from the program's folder ("../lib/velor-config").
QString modulesDirFromProgram();

// One of the program's modules (platform/ProgramModule.h): beside the program in a build tree,
// otherwise in the installed modules folder.
QString moduleFile(const QString &programDir, const QString &fileName);

} // namespace InstallLayout
} // namespace velor
