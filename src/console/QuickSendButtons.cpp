/*
 * Keeps the eleven quick-send captions and moves them to and from button files, asking the user
 * through an optional Dialogs object. Every caption change, whether typed or loaded, goes through
 * setCaption, which reduces it to what a frame and a button file can carry and emits only real
 * changes. openFile and saveFile pick a path, remember its folder, then hand over to load or save,
 * which report failures in a warning box. load may ask whether a file that looks like UTF-8 should
 * be read that way.
 */
#include "console/QuickSendButtons.h"

#include "console/ButtonFile.h"
#include "platform/Cp1252.h"
#include "platform/Dialogs.h"

#include <QFileInfo>

#include <algorithm>
#include <optional>

namespace velor {

namespace {

const QString kTitle = QStringLiteral("Console de test.");

} // namespace

QuickSendButtons::QuickSendButtons(Dialogs *dialogs, QObject *parent)
    : QObject(parent)
    , m_dialogs(dialogs)
    , m_captions(defaultCaptions())
{
}

// These defaults are not passed through setCaption, so they are taken as written.
QStringList QuickSendButtons::defaultCaptions()
{
    return {
        QStringLiteral("APPEL"),
        QStringLiteral("ABCDE12345"),
        QStringLiteral("98765ABCDE12345"),
        QStringLiteral("DÉFAUT CLIMATISEUR20"),
        QStringLiteral("AAAAAAAAAABBBBBBBBBBCCCCCCCCCCDDDDDDDDDD"),
        QStringLiteral("0000000000111111111122222222223333333333AAAAAAAAAABBBBBBBBBBCCCCCCCCCCDDDDDDDDDD"),
        QStringLiteral("01234567890123456789"),
        QStringLiteral("Il y en a 15 là"),
        QStringLiteral("20 caractères azerty"),
        QStringLiteral("AAAAAAAAAABBBBBBBBBBCCCCCCCCCCDDDDDDDDDD12345"),
        QStringLiteral("Z O R"),
    };
}

QString QuickSendButtons::fileFilter()
{
    // Both cases: file names are case-sensitive here, and files come from other machines.
    return QStringLiteral("Fichier (*.TRA *.tra)");
}

void QuickSendButtons::setCaption(int index, const QString &caption)
{
    if (index < 0 || index >= kCount)
        return;
    QString text = caption;
    // Line breaks become blanks first, since a button file holds one caption per line: "A\r\nB"
    // becomes "A  B".
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Encoding then decoding turns any character Windows-1252 lacks into whatever the codec gives
    // back, and left() then trims to the button file's line limit, one byte per character.
    text = Cp1252::decode(Cp1252::encode(text)).left(ButtonFile::kMaxLineBytes); // what a button file loads back
    // Equal text emits nothing, so reloading the same file stays quiet.
    if (m_captions[index] == text)
        return;
    m_captions[index] = text;
    emit captionChanged(index, text);
}

void QuickSendButtons::editCaption(int index)
{
    if (index < 0 || index >= kCount || !m_dialogs)
        return;
    const QString message = QStringLiteral("Le texte actuel de ce raccourci est :\r\n\r\n") + m_captions[index];
    const std::optional<QString> answer =
        m_dialogs->prompt(message, QStringLiteral("Éditer un nouveau texte: "), QString());
    // A cancelled prompt or an empty answer keeps the current caption.
    if (answer && !answer->isEmpty())
        setCaption(index, *answer);
}

void QuickSendButtons::showFailure(const QString &description, int number)
{
    // The number shown is the ButtonFile::Error value as an integer.
    if (m_dialogs)
        m_dialogs->messageBox(QStringLiteral("Fichier ") + description + QStringLiteral("\r\nErreur N°: ")
                                  + QString::number(number),
                              kTitle, Dialogs::Icon::Warning);
}

bool QuickSendButtons::load(const QString &path)
{
    const ButtonFile::ReadResult r = ButtonFile::read(path);
    QStringList lines = r.lines;
    // The four-iterator mismatch stops at the first line that reads differently in the two
    // decodings, or at the end of the shorter list.
    const auto differs = std::mismatch(lines.cbegin(), lines.cend(), r.utf8Lines.cbegin(), r.utf8Lines.cend());
    // The question is asked only when the file was read, looks like UTF-8 and at least one line
    // actually reads differently; otherwise the Windows-1252 reading stands.
    if (r.usable() && r.looksUtf8() && differs.first != lines.cend()) {
        // Read as Windows-1252 the captions would show, send and save "Ã©" for "é". Without
        // anyone to ask, UTF-8 is what such a file most likely means.
        const auto shown = [](const QString &line) { return line.size() > 40 ? line.left(40) + QStringLiteral("…") : line; };
        const Dialogs::Answer answer =
            m_dialogs ? m_dialogs->messageBox(
                            QStringLiteral("Le fichier %1 semble écrit en UTF-8, et non en Windows-1252 comme un "
                                           "fichier de boutons : « %2 » s'y lirait « %3 ».\r\nLe lire en UTF-8 ?\r\n"
                                           "(Oui : lu en UTF-8, et enregistré ensuite en Windows-1252. Non : lu tel "
                                           "quel. Annuler : rien n'est chargé.)")
                                .arg(QFileInfo(path).fileName(), shown(*differs.second), shown(*differs.first)),
                            kTitle, Dialogs::Icon::Question, Dialogs::Buttons::YesNoCancel)
                      : Dialogs::Answer::Yes;
        // Cancel returns before any caption changes.
        if (answer == Dialogs::Answer::Cancel)
            return false;
        if (answer == Dialogs::Answer::Yes)
            lines = r.utf8Lines;
    }
    // A usable result that also carries an error still updates the captions before the failure is
    // shown and false returned. setCaption ignores lines past the eleventh.
    if (r.usable()) {
        for (int i = 0; i < lines.size(); ++i)
            setCaption(i, lines[i]);
    }
    if (r.error != ButtonFile::Error::None) {
        showFailure(r.description, int(r.error));
        return false;
    }
    return true;
}

bool QuickSendButtons::save(const QString &path)
{
    const ButtonFile::WriteResult r = ButtonFile::write(path, m_captions);
    if (r.error != ButtonFile::Error::None) {
        showFailure(r.description, int(r.error));
        return false;
    }
    return true;
}

void QuickSendButtons::openFile()
{
    if (!m_dialogs)
        return;
    const QString path = m_dialogs->openFileName(QStringLiteral("Ouvrir"), fileFilter(), m_dir);
    if (path.isEmpty())
        return;
    // The folder is remembered before loading, so even a failed load makes the next dialog open
    // there.
    chooseDirectory(path);
    load(path);
}

void QuickSendButtons::saveFile()
{
    if (!m_dialogs)
        return;
    // The dialog adds the extension to a name typed without one before it asks whether to
    // replace an existing file, so the question is about the file that will be written.
    QString path = m_dialogs->saveFileName(QStringLiteral("Enregistrer sous"), fileFilter(), m_dir,
                                           QStringLiteral("TRA"));
    if (path.isEmpty())
        return;
    // ".TRA" is appended only to a name with no suffix at all, so a name such as "x.txt" is saved
    // as typed.
    if (QFileInfo(path).suffix().isEmpty()) {
        // A dialog that left the name bare has asked about the bare name only.
        path += QStringLiteral(".TRA");
        // Declining to replace the file returns before the folder is remembered, and nothing is
        // written.
        if (QFileInfo::exists(path)
            && m_dialogs->messageBox(QStringLiteral("Le fichier ") + QFileInfo(path).fileName()
                                         + QStringLiteral(" existe déjà.\r\nVoulez-vous le remplacer ?"),
                                     kTitle, Dialogs::Icon::Question, Dialogs::Buttons::YesNo)
                   != Dialogs::Answer::Yes)
            return;
    }
    chooseDirectory(path);
    save(path);
}

void QuickSendButtons::chooseDirectory(const QString &path)
{
    // The folder is the file's absolute directory. directoryChanged fires only when it differs
    // from the current one, while setDirectory never emits.
    const QString dir = QFileInfo(path).absolutePath();
    if (dir == m_dir)
        return;
    m_dir = dir;
    emit directoryChanged(dir);
}

} // namespace velor
