#pragma once

// The program's modules a loader must refuse, as rows of a data-driven test: missing, not a
// library, lacking the entry, another program's library, another version. Each row gives the
// file, what to write there, and words the reason must hold.
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

namespace velor::test {

// fileName: the module's own name; withoutEntry: a module of ours lacking the entry;
// entryWords: what the reason says of the missing entry.
inline void refusedModuleRows(const QString &fileName, const QString &withoutEntry, const QString &entryWords,
                              const QString &foreignLibrary, const QString &otherVersion)
{
    QTest::addColumn<QString>("file"); // relative: in a scratch folder
    QTest::addColumn<QByteArray>("contents"); // written there when not empty
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << QStringLiteral("absent/") + fileName << QByteArray()
                             << fileName + QStringLiteral(" : fichier introuvable");
    QTest::newRow("not a library") << fileName << QByteArray("not a shared library\n")
                                   << QStringLiteral("impossible de charger la bibliothèque");
    QTest::newRow("no entry") << withoutEntry << QByteArray() << entryWords;
    QTest::newRow("another program's library") << foreignLibrary << QByteArray() << QStringLiteral("velor_module_version");
    QTest::newRow("another version") << otherVersion << QByteArray() << QStringLiteral("module de la version 0.0-other");
}

// The file of the current row, written into dir when the row has contents; empty on failure.
inline QString refusedModuleFile(const QTemporaryDir &dir)
{
    QFETCH(QString, file);
    QFETCH(QByteArray, contents);
    if (QFileInfo(file).isRelative())
        file = dir.filePath(file);
    if (!contents.isEmpty()) {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(contents) != contents.size())
            return QString();
    }
    return file;
}

} // namespace velor::test
