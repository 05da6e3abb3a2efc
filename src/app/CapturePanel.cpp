/*
 * A panel that starts and stops the traffic capture to a file. The button stops a running capture;
 * otherwise it asks for a file and starts one with the size and file-count limits from the two
 * spin boxes. Every change of the capture's running state redraws the button, the spin boxes and
 * the state line. A failure message from the capture replaces the state line until the next
 * redraw.
 */
#include "app/CapturePanel.h"

#include "console/TrafficCapture.h"
#include "platform/Dialogs.h"
#include "platform/Folders.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace velor {

CapturePanel::CapturePanel(TrafficCapture &capture, Dialogs &dialogs, QWidget *parent)
    : QWidget(parent)
    , m_capture(capture)
    , m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("Frame_Capture"));
    m_toggle = new QPushButton(this);
    m_toggle->setObjectName(QStringLiteral("CAPTURE_MARCHE"));
    m_maxMb = new QSpinBox(this);
    m_maxMb->setObjectName(QStringLiteral("CAPTURE_TAILLE"));
    // Megabytes from 1 to 1024; the capture's default byte limit is shown in whole megabytes, any
    // remainder dropped by the integer division.
    m_maxMb->setRange(1, 1024);
    m_maxMb->setValue(int(TrafficCapture::kDefaultMaxFileBytes / (1024 * 1024)));
    m_maxMb->setSuffix(QStringLiteral(" Mo"));
    m_maxMb->setAccessibleName(QStringLiteral("Taille maximale d'un fichier de capture"));
    m_maxMb->setToolTip(QStringLiteral("Au-delà, le fichier est renommé NOM.1.txt et un nouveau commence."));
    m_keep = new QSpinBox(this);
    m_keep->setObjectName(QStringLiteral("CAPTURE_FICHIERS"));
    m_keep->setRange(2, TrafficCapture::kMaxKeepFiles);
    m_keep->setValue(TrafficCapture::kDefaultKeepFiles);
    m_keep->setAccessibleName(QStringLiteral("Nombre de fichiers de capture gardés"));
    m_keep->setToolTip(QStringLiteral("Fichiers gardés en tout, le plus ancien est effacé."));
    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("CAPTURE_ETAT"));
    m_state->setWordWrap(true);
    // Selectable so the capture path shown in the label can be copied.
    m_state->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *row = new QHBoxLayout;
    row->addWidget(m_toggle);
    auto *sizeLabel = new QLabel(QStringLiteral("Taille maximale :"), this);
    sizeLabel->setBuddy(m_maxMb);
    row->addWidget(sizeLabel);
    row->addWidget(m_maxMb);
    auto *keepLabel = new QLabel(QStringLiteral("Fichiers gardés :"), this);
    keepLabel->setBuddy(m_keep);
    row->addWidget(keepLabel);
    row->addWidget(m_keep);
    row->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(m_state);
    layout->addStretch(1);

    connect(m_toggle, &QPushButton::clicked, this, &CapturePanel::toggleClicked);
    connect(&m_capture, &TrafficCapture::runningChanged, this, &CapturePanel::showState);
    connect(&m_capture, &TrafficCapture::failed, m_state, &QLabel::setText);
    // Drawn once here as well, so the button has its text before the capture first signals a
    // change.
    showState();
}

void CapturePanel::toggleClicked()
{
    if (m_capture.running()) {
        m_capture.stop();
        return;
    }
    const QString path = m_dialogs.saveFileName(QStringLiteral("Capturer le trafic dans"),
                                                QStringLiteral("Texte (*.txt)"),
                                                existingFolder(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)),
                                                QStringLiteral("txt"));
    // An empty path means no file was chosen: nothing starts.
    if (path.isEmpty())
        return;
    // Computed in 64 bits: for example, 10 Mo gives 10 × 1024 × 1024 = 10485760 bytes.
    const Result started = m_capture.start(path, {qint64(m_maxMb->value()) * 1024 * 1024, m_keep->value()});
    // A failed start that gives no reason shows no box.
    if (!started && !started.reason.isEmpty())
        m_dialogs.messageBox(started.reason, QStringLiteral("Capture du trafic"), Dialogs::Icon::Warning);
}

void CapturePanel::showState()
{
    const bool running = m_capture.running();
    m_toggle->setText(running ? QStringLiteral("Arrêter la capture") : QStringLiteral("Capturer dans un fichier..."));
    // The limits are handed over only at start, so they stay locked while a capture runs.
    m_maxMb->setEnabled(!running);
    m_keep->setEnabled(!running);
    if (running)
        m_state->setText(QStringLiteral("Capture en cours dans ") + m_capture.path()
                         + QStringLiteral(" : les deux sens, chaque lot avec son heure."));
    else
        m_state->setText(m_capture.path().isEmpty() ? QStringLiteral("Aucune capture.")
                                                    : QStringLiteral("Capture terminée : ") + m_capture.path());
}

} // namespace velor
