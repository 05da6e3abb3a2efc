/*
 * Shows the Dialogs calls as real modal Qt dialogs over the widget last given to setParentWidget,
 * or with no parent while it is null. Each method builds its dialog, runs it until the user closes
 * it and maps the outcome to the interface's values: an Answer, nullopt on cancel, or an empty
 * path when no file is chosen.
 */
#include "platform/QtDialogs.h"

#include "platform/Folders.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace velor {

Dialogs::Answer QtDialogs::messageBox(const QString &text, const QString &title, Icon icon, Buttons buttons,
                                      const QString &details)
{
    QMessageBox box(m_parent);
    box.setText(text);
    if (!details.isEmpty())
        box.setDetailedText(details);
    box.setWindowTitle(title);
    switch (icon) {
    case Icon::None: box.setIcon(QMessageBox::NoIcon); break;
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    case Icon::Critical: box.setIcon(QMessageBox::Critical); break;
    case Icon::Question: box.setIcon(QMessageBox::Question); break;
    }
    switch (buttons) {
    case Buttons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case Buttons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case Buttons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case Buttons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    // Every result other than Yes, No or Cancel, Ok included, comes back as Ok.
    switch (box.exec()) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Cancel: return Answer::Cancel;
    default: return Answer::Ok;
    }
}

std::optional<QString> QtDialogs::prompt(const QString &text, const QString &title, const QString &initial)
{
    bool ok = false;
    // ok is false when the user cancels, which tells cancelling apart from accepting an empty
    // text.
    const QString value = QInputDialog::getText(m_parent, title, text, QLineEdit::Normal, initial, &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

QString QtDialogs::openFileName(const QString &title, const QString &filter, const QString &directory)
{
    // An empty string comes back when the user cancels.
    return QFileDialog::getOpenFileName(m_parent, title, existingFolder(directory), filter);
}

QString QtDialogs::saveFileName(const QString &title, const QString &filter, const QString &directory,
                                const QString &defaultSuffix)
{
    // An instance rather than getSaveFileName(): only it takes a default suffix, which the dialog
    // adds before its question about replacing an existing file.
    QFileDialog dialog(m_parent, title, existingFolder(directory), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    // A cancelled dialog gives an empty path, as openFileName does.
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    // value(0) gives an empty string should the selection be empty.
    return dialog.selectedFiles().value(0);
}

} // namespace velor
