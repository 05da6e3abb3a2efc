/*
 * Builds the file-send panel on a FileSender held elsewhere and keeps its controls in step with
 * it. The constructor lays out a row of start/stop button, mode choice and pause, then a progress
 * bar and a state line. It wires the sender's runningChanged, progress and finished signals, so a
 * panel built while a send is already running shows that send. toggleClicked stops a running send,
 * or asks for a file and starts one with the chosen mode and pause. showState sets the button's
 * caption and which inputs can be edited from whether the sender is running.
 */
#include "app/FileSendPanel.h"

#include "console/FileSender.h"
#include "platform/Dialogs.h"
#include "platform/Folders.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace velor {

FileSendPanel::FileSendPanel(FileSender &sender, Dialogs &dialogs, QWidget *parent)
    : QWidget(parent)
    , m_sender(sender)
    , m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("Frame_EnvoiFichier"));
    m_toggle = new QPushButton(this);
    m_toggle->setObjectName(QStringLiteral("FICHIER_ENVOI"));
    m_mode = new QComboBox(this);
    m_mode->setObjectName(QStringLiteral("FICHIER_MODE"));
    // Each item stores its FileSender::Mode as an int. toggleClicked, showState and the progress
    // text read it back through currentData(), not the index, so the order of the items does not
    // matter.
    m_mode->addItem(QStringLiteral("Octets tels quels"), int(FileSender::Mode::Bytes));
    m_mode->addItem(QStringLiteral("Lignes, une trame chacune"), int(FileSender::Mode::Lines));
    m_mode->setToolTip(QStringLiteral("Octets : le fichier part tel quel, au rythme de la ligne.\nLignes : chaque ligne "
                                      "est une trame, écrite comme dans le texte d'ENVOI de la fenêtre de connexion "
                                      "(<02> pour STX, << pour « < »), suivie de la pause."));
    auto *modeLabel = new QLabel(QStringLiteral("Envoyer :"), this);
    modeLabel->setBuddy(m_mode);
    m_pause = new QSpinBox(this);
    m_pause->setObjectName(QStringLiteral("FICHIER_PAUSE"));
    m_pause->setRange(0, FileSender::kMaxPauseMs);
    // Starts at the pause of a default FileSender::Options, so the panel and the sender agree
    // before the user changes anything.
    m_pause->setValue(FileSender::Options().pauseMs);
    m_pause->setSuffix(QStringLiteral(" ms"));
    m_pause->setToolTip(QStringLiteral("Pause après chaque ligne, en plus du temps de la trame sur la ligne."));
    auto *pauseLabel = new QLabel(QStringLiteral("Pause entre les lignes :"), this);
    pauseLabel->setBuddy(m_pause);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("FICHIER_PROGRESSION"));
    // Progress is counted in thousandths, which gives a finer bar than 0..100.
    m_progress->setRange(0, 1000);
    m_progress->setValue(0);
    m_progress->setAccessibleName(QStringLiteral("Progression de l'envoi du fichier"));
    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("FICHIER_ETAT"));
    m_state->setWordWrap(true);
    m_state->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *row = new QHBoxLayout;
    row->addWidget(m_toggle);
    row->addWidget(modeLabel);
    row->addWidget(m_mode);
    row->addWidget(pauseLabel);
    row->addWidget(m_pause);
    row->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(m_progress);
    layout->addWidget(m_state);
    layout->addStretch(1);

    connect(m_toggle, &QPushButton::clicked, this, &FileSendPanel::toggleClicked);
    // A new mode re-runs showState, so the pause box is enabled only in Lines mode.
    connect(m_mode, &QComboBox::currentIndexChanged, this, &FileSendPanel::showState);
    // Fires whenever a send starts or ends, wherever it was started, so the caption and the
    // enabled inputs follow the sender.
    connect(&m_sender, &FileSender::runningChanged, this, &FileSendPanel::showState);
    connect(&m_sender, &FileSender::progress, this, [this](qint64 done, qint64 total) {
        // The scaling is done in 64-bit before the cast. For example, 1500 bytes done of 6000
        // gives 1500*1000/6000 = 250, a quarter of the bar. A zero total shows 0 rather than
        // dividing by zero.
        m_progress->setValue(total > 0 ? int(done * 1000 / total) : 0);
        const int lines = m_sender.sentLines();
        // The wording depends on the mode shown in the combo box now; only Lines mode also reports
        // the sender's line count.
        m_state->setText(m_mode->currentData().toInt() == int(FileSender::Mode::Lines)
                             ? QStringLiteral("Envoi de %1 : %2 ligne%3, %4 octets lus sur %5.")
                                   .arg(m_sender.path())
                                   .arg(lines)
                                   .arg(lines > 1 ? QStringLiteral("s") : QString())
                                   .arg(done)
                                   .arg(total)
                             : QStringLiteral("Envoi de %1 : %2 octets sur %3.").arg(m_sender.path()).arg(done).arg(total));
    });
    // The sender's final message replaces the progress line. The label is the context object, so
    // the connection ends with it.
    connect(&m_sender, &FileSender::finished, m_state, [this](bool, const QString &message) { m_state->setText(message); });
    // Run once here, so a panel built while an earlier send is still running shows the stop
    // caption and locks its inputs.
    showState();
    // Set only when idle; a running send leaves the line empty until its next progress signal.
    if (!m_sender.running())
        m_state->setText(QStringLiteral("Aucun envoi en cours."));
}

void FileSendPanel::toggleClicked()
{
    // One button both stops and starts. While a send runs, a click only asks the sender to stop,
    // and the finished signal then reports the outcome.
    if (m_sender.running()) {
        m_sender.stop();
        return;
    }
    const QString path = m_dialogs.openFileName(QStringLiteral("Fichier à envoyer sur la liaison"),
                                                QStringLiteral("Tous les fichiers (*);;Texte (*.txt)"),
                                                existingFolder(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));
    // An empty path means the dialog was cancelled: nothing starts and the state line is left
    // unchanged.
    if (path.isEmpty())
        return;
    FileSender::Options options;
    options.mode = FileSender::Mode(m_mode->currentData().toInt());
    options.pauseMs = m_pause->value();
    QString error;
    // Reset before starting, so a bar left full by the last send does not carry over to the new
    // one.
    m_progress->setValue(0);
    // On failure the reason goes both into the state line, where it stays, and into a warning box.
    if (!m_sender.start(path, options, &error)) {
        m_state->setText(error);
        m_dialogs.messageBox(error, QStringLiteral("Envoi de fichier"), Dialogs::Icon::Warning);
    }
}

void FileSendPanel::showState()
{
    const bool running = m_sender.running();
    m_toggle->setText(running ? QStringLiteral("Arrêter l'envoi") : QStringLiteral("Envoyer un fichier..."));
    m_mode->setEnabled(!running);
    // The pause only applies between lines, so it can be edited only in Lines mode and only while
    // no send runs.
    m_pause->setEnabled(!running && m_mode->currentData().toInt() == int(FileSender::Mode::Lines));
}

} // namespace velor
