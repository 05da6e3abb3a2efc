#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace velor {

class Dialogs;
class FileSender;

// "Envoi de fichier": sends a file over the open link, as bytes or as lines one frame each,
// with its progress and a stop. The send belongs to the program: it goes on if the console
// closes, and the next console shows it.
class FileSendPanel : public QWidget {
    Q_OBJECT
public:
    FileSendPanel(FileSender &sender, Dialogs &dialogs, QWidget *parent = nullptr);

    // Asks for a file and starts; stops the send under way.
    void toggleClicked();

private:
    void showState();

    FileSender &m_sender;
    Dialogs &m_dialogs;
    QPushButton *m_toggle = nullptr;
    QComboBox *m_mode = nullptr;
    QSpinBox *m_pause = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_state = nullptr;
};

} // namespace velor
