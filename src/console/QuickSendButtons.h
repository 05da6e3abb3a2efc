#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace velor {

class Dialogs;

// The captions of the console's eleven quick-send buttons and the button files that hold them:
// the edit prompt, "Ouvrir" and "Enregistrer" with their dialogs, and the folder those open in.
class QuickSendButtons : public QObject {
    Q_OBJECT
public:
    static constexpr int kCount = 11;

    // dialogs may be nullptr: nothing is asked, nothing opened or saved through a dialog.
    explicit QuickSendButtons(Dialogs *dialogs, QObject *parent = nullptr);

    static QStringList defaultCaptions();
    // "Fichier (*.TRA)" in the dialogs' filter form.
    static QString fileFilter();

    QStringList captions() const { return m_captions; }
    QString caption(int index) const { return m_captions.value(index); }
    // Characters a frame cannot carry are shown as "?", line breaks as blanks: the button shows
    // what goes out and what a button file can hold.
    void setCaption(int index, const QString &caption);
    // The double click: asks for a new text, kept when one is typed.
    void editCaption(int index);

    void setDirectory(const QString &dir) { m_dir = dir; }
    // Asks for a file, then loads or saves it.
    void openFile();
    void saveFile();
    // Without dialogs; on failure the message is shown and false returned.
    bool load(const QString &path);
    bool save(const QString &path);

signals:
    void captionChanged(int index, const QString &caption);
    // The folder of the file just chosen: the dialogs open there next time.
    void directoryChanged(const QString &dir);

private:
    void chooseDirectory(const QString &path);
    void showFailure(const QString &description, int number);

    Dialogs *m_dialogs;
    QString m_dir;
    QStringList m_captions;
};

} // namespace velor
