/*
 * Shows the frame the controller will repeat, the count and interval for the next repeat, start
 * and stop buttons, and a progress bar. The start button only asks the controller to repeat. The
 * widgets follow the controller's repeatFrameChanged, repeatRunningChanged and repeatProgress
 * signals, so they also update when a repeat starts or stops somewhere else.
 */
#include "app/RepeatBar.h"

#include "app/ConsoleControls.h"
#include "console/ConsoleController.h"
#include "console/ConsoleLog.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>

namespace velor {

using namespace console_controls;

// The controller is held by reference and must outlive this bar.
RepeatBar::RepeatBar(ConsoleController &controller, QWidget *parent)
    : QGroupBox(tr8("Répétition de la dernière trame"), parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("Frame_Repetition"));
    auto *rl = new QHBoxLayout(this);
    m_frame = new QLineEdit(this);
    m_frame->setObjectName(QStringLiteral("REPETE_TRAME"));
    m_frame->setReadOnly(true);
    m_frame->setFont(fixedFont());
    m_frame->setToolTip(tr8("La trame répétée : la dernière envoyée par un bouton de la console."));
    m_count = new QSpinBox(this);
    m_count->setObjectName(QStringLiteral("REPETE_NOMBRE"));
    // At least one frame per repeat; the default is 10 frames.
    m_count->setRange(1, 1000000);
    m_count->setValue(10);
    m_count->setPrefix(QStringLiteral("x "));
    m_count->setToolTip(tr8("Nombre de trames à envoyer."));
    m_interval = new QSpinBox(this);
    m_interval->setObjectName(QStringLiteral("REPETE_INTERVALLE"));
    // An interval of 0 ms is allowed; the upper limit is one hour, and the default is 200 ms.
    m_interval->setRange(0, 3600000);
    m_interval->setValue(200);
    m_interval->setSuffix(QStringLiteral(" ms"));
    m_interval->setToolTip(tr8("Intervalle entre deux trames."));
    m_start = button(this, QStringLiteral("REPETE_MARCHE"), tr8("Répéter"), QRect(),
                     tr8("Envoie la trame le nombre de fois choisi."));
    m_stop = button(this, QStringLiteral("REPETE_ARRET"), tr8("Arrêter"), QRect(), tr8("Arrête la répétition."));
    m_frame->setAccessibleName(tr8("Trame répétée"));
    m_count->setAccessibleName(tr8("Nombre de trames à envoyer"));
    m_interval->setAccessibleName(tr8("Intervalle entre deux trames"));
    m_stop->setAccessibleName(tr8("Arrêter la répétition"));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("REPETE_PROGRES"));
    m_progress->setFormat(QString()); // no count before a repeat has one
    // A range of 0..1 keeps the bar from showing its busy animation, which a 0..0 range would
    // bring up before any repeat.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    rl->addWidget(m_frame, 3);
    rl->addWidget(m_count);
    rl->addWidget(m_interval);
    rl->addWidget(m_start);
    rl->addWidget(m_stop);
    rl->addWidget(m_progress, 2);

    // The count and interval are read when the button is clicked, not when the bar is built, so
    // the latest spin box values are sent to the controller.
    connect(m_start, &QPushButton::clicked, &controller,
            [this] { m_controller.startRepeat(m_count->value(), m_interval->value()); });
    connect(m_stop, &QPushButton::clicked, &controller, &ConsoleController::stopRepeat);
    connect(&controller, &ConsoleController::repeatFrameChanged, this, &RepeatBar::showFrame);
    connect(&controller, &ConsoleController::repeatRunningChanged, this, &RepeatBar::showRunning);
    connect(&controller, &ConsoleController::repeatProgress, this, &RepeatBar::showProgress);
    // Set up from the controller's current state at once, because the signals only report later
    // changes.
    showFrame(controller.repeatFrame());
    showRunning(false);
}

// Start is enabled only when there is a frame and no repeat is running; showRunning checks the
// same two conditions, so whichever signal arrives last leaves the button in the correct state.
void RepeatBar::showFrame(const QByteArray &frame)
{
    m_frame->setText(ConsoleLog::namedText(frame));
    m_start->setEnabled(!frame.isEmpty() && !m_controller.repeatRunning());
}

// While a repeat runs, the count and interval are locked so they cannot differ from the values the
// repeat was started with. Stop is enabled only during a repeat.
void RepeatBar::showRunning(bool running)
{
    m_start->setEnabled(!running && !m_controller.repeatFrame().isEmpty());
    m_stop->setEnabled(running);
    m_count->setEnabled(!running);
    m_interval->setEnabled(!running);
}

// The "%v / %m" format replaces the blank text used before the first repeat, so the bar shows, for
// example, "3 / 10".
void RepeatBar::showProgress(int done, int total)
{
    // A progress bar paints itself at once when its value moves: held, it is painted with the
    // rest of what the repeat's tick changed, in one repaint.
    m_progress->setUpdatesEnabled(false);
    m_progress->setFormat(QStringLiteral("%v / %m"));
    // A total of 0 is raised to 1, so the range never collapses to 0..0, which would turn the bar
    // into a busy animation.
    m_progress->setRange(0, qMax(1, total));
    m_progress->setValue(done);
    m_progress->setUpdatesEnabled(true);
}

} // namespace velor
