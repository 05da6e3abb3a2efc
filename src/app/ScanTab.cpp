/*
 * Builds the bus scan page: address range, pause, time-out and all-speeds choices, start and stop
 * buttons with keyboard shortcuts, progress, a state line and a results table. Start copies the
 * widget values into a ScanSettings and asks the controller to begin. After that, the page follows
 * the scan object's progress, speedChanged, hitFound and finished signals. When a Settings object
 * is given, the pause and time-out are loaded from it, written back on each change and flushed
 * when a scan starts. Double-clicking a result emits its address for other panels.
 */
#include "app/ScanTab.h"

#include "app/Accessibility.h"
#include "app/ConsoleControls.h"
#include "app/Settings.h"
#include "console/ConsoleController.h"
#include "console/ConsoleLog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace velor {

using namespace console_controls;

// Parented to tabs at construction; the caller still adds the page as a tab, which the shortcut
// needs so indexOf can find it.
ScanTab::ScanTab(ConsoleController &controller, Settings *settings, QTabWidget *tabs, QWidget *keyScope)
    : QGroupBox(tr8("Balayage du bus"), tabs)
    , m_controller(controller)
    , m_settings(settings)
{
    auto *page = this;
    page->setObjectName(QStringLiteral("Frame_Balayage"));
    page->setToolTip(tr8("Interroge chaque adresse sur la liaison ouverte (touche SW1) et liste celles qui répondent."));
    auto *pl = new QVBoxLayout(page);

    // Each spin box is a child of the page, so Qt deletes it together with the page.
    auto spin = [page](const QString &name, int minimum, int maximum, int value, const QString &suffix,
                       const QString &tip) {
        auto *sb = new QSpinBox(page);
        sb->setObjectName(name);
        sb->setRange(minimum, maximum);
        sb->setValue(value);
        sb->setSuffix(suffix);
        sb->setToolTip(tip);
        return sb;
    };
    // A default-constructed ScanSettings supplies the starting address range and the fallback
    // pause and time-out.
    const ScanSettings defaults;
    // Addresses run from 1 to 99 on both ends. Nothing here forces first to be no more than last;
    // start() passes both values to the controller as they are.
    m_first = spin(QStringLiteral("BALAYAGE_DE"), 1, 99, defaults.first, QString(), tr8("Première adresse interrogée."));
    m_last = spin(QStringLiteral("BALAYAGE_A"), 1, 99, defaults.last, QString(), tr8("Dernière adresse interrogée."));
    for (QSpinBox *a : {m_first, m_last})
        a->setMinimumWidth(52);
    // Uses the stored pause when there is a Settings object and the stored value passed its range
    // check; otherwise uses the default.
    m_pause = spin(QStringLiteral("BALAYAGE_PAUSE"), 0, BusScan::kMaxPauseMs,
                       settings && settings->scanPauseMs() ? *settings->scanPauseMs() : defaults.pauseMs,
                       QStringLiteral(" ms"), tr8("Pause entre la fin d'une adresse et l'interrogation suivante."));
    // The time-out starts at 1 ms, matching the range that Settings::scanTimeoutMs accepts, so a
    // stored value always fits this spin box.
    m_timeout = spin(QStringLiteral("BALAYAGE_DELAI"), 1, BusScan::kMaxTimeoutMs,
                         settings && settings->scanTimeoutMs() ? *settings->scanTimeoutMs() : defaults.timeoutMs,
                         QStringLiteral(" ms"),
                         tr8("Attente d'une réponse, en plus du temps de la trame et de la réponse sur la ligne."));
    // Its state is not stored and starts unchecked on each launch.
    m_allSpeeds = new QCheckBox(tr8("Toutes les vitesses"), page);
    m_allSpeeds->setObjectName(QStringLiteral("BALAYAGE_VITESSES"));
    m_allSpeeds->setToolTip(tr8("Recommence à chaque vitesse de 1200 à 115200 bauds jusqu'à ce que des adresses "
                                    "répondent (liaisons COM et FTDI)."));
    // The labels between them are too short to name them: each says what it holds.
    m_first->setAccessibleName(tr8("Première adresse"));
    m_last->setAccessibleName(tr8("Dernière adresse"));
    m_pause->setAccessibleName(tr8("Pause entre deux adresses"));
    m_timeout->setAccessibleName(tr8("Délai de réponse"));
    auto *row = new QHBoxLayout;
    auto *fromLabel = new QLabel(tr8("Adresses de"), page);
    auto *toLabel = new QLabel(tr8("à"), page);
    auto *pauseLabel = new QLabel(tr8("Pause :"), page);
    auto *timeoutLabel = new QLabel(tr8("Délai de réponse :"), page);
    fromLabel->setBuddy(m_first);
    toLabel->setBuddy(m_last);
    pauseLabel->setBuddy(m_pause);
    timeoutLabel->setBuddy(m_timeout);
    row->addWidget(fromLabel);
    row->addWidget(m_first);
    row->addWidget(toLabel);
    row->addWidget(m_last);
    row->addSpacing(12);
    row->addWidget(pauseLabel);
    row->addWidget(m_pause);
    row->addWidget(timeoutLabel);
    row->addWidget(m_timeout);
    row->addSpacing(12);
    row->addWidget(m_allSpeeds);
    row->addStretch(1);
    pl->addLayout(row);

    m_start = button(page, QStringLiteral("BALAYAGE_MARCHE"), tr8("Balayer"), QRect(),
                         tr8("Interroge les adresses choisies sur la liaison ouverte."));
    m_stop = button(page, QStringLiteral("BALAYAGE_ARRET"), tr8("Arrêter"), QRect(), tr8("Arrête le balayage."));
    m_stop->setAccessibleName(tr8("Arrêter le balayage"));
    // The scan's keys work from anywhere in the console: the tab comes forward with them.
    giveShortcut(m_start, Qt::CTRL | Qt::Key_B, [this, tabs] {
        tabs->setCurrentIndex(tabs->indexOf(this));
        m_start->click();
    }, keyScope);
    // Ctrl+Shift+B only clicks stop and does not change the current tab.
    giveShortcut(m_stop, Qt::CTRL | Qt::SHIFT | Qt::Key_B, [this] { m_stop->click(); }, keyScope);
    m_progress = new QProgressBar(page);
    m_progress->setObjectName(QStringLiteral("BALAYAGE_PROGRES"));
    m_progress->setFormat(QString()); // no count before a scan has one
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_state = new QLabel(page);
    m_state->setObjectName(QStringLiteral("BALAYAGE_ETAT"));
    m_state->setWordWrap(true); // a result with its notes on noise and late replies is long
    auto *actions = new QHBoxLayout;
    actions->addWidget(m_start);
    actions->addWidget(m_stop);
    actions->addWidget(m_progress, 1);
    pl->addLayout(actions);
    pl->addWidget(m_state);

    // Four columns: address, reply code, reply time and speed. Rows are only added as replies
    // arrive.
    m_results = new QTableWidget(0, 4, page);
    m_results->setObjectName(QStringLiteral("BALAYAGE_RESULTATS"));
    m_results->setToolTip(tr8("Les adresses qui ont répondu. Double-cliquez une adresse pour l'envoyer dans « Unité »."));
    m_results->setAccessibleName(tr8("Adresses qui ont répondu"));
    m_results->setTabKeyNavigation(false);
    m_results->setHorizontalHeaderLabels({QStringLiteral("Adresse"), tr8("Réponse"), QStringLiteral("Temps (ms)"),
                                              QStringLiteral("Vitesse (bauds)")});
    m_results->verticalHeader()->hide();
    m_results->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows are fixed at one line of text plus 4 pixels, so they stay the same height and cannot be
    // dragged to another size.
    m_results->verticalHeader()->setDefaultSectionSize(m_results->fontMetrics().height() + 4);
    m_results->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_results->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_results->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    pl->addWidget(m_results, 1);

    BusScan &scan = m_controller.scan();
    connect(m_start, &QPushButton::clicked, this, &ScanTab::start);
    // Stop goes straight to the scan's cancel; the buttons are re-enabled only when the scan
    // reports finished.
    connect(m_stop, &QPushButton::clicked, &scan, &BusScan::cancel);
    // Each progress report resets the range to the scan's own total, so a rerun at another speed
    // or over another range shows the correct denominator.
    connect(&scan, &BusScan::progress, this, [this](int done, int total) {
        m_progress->setFormat(QStringLiteral("%v / %m"));
        m_progress->setRange(0, total);
        m_progress->setValue(done);
    });
    connect(&scan, &BusScan::speedChanged, this, [this](qint32 speed) {
        m_state->setText(tr8("Balayage en cours à %1…").arg(BusScan::speedText(speed)));
    });
    // Each reply is appended in the order it arrives, without sorting or removing duplicates.
    connect(&scan, &BusScan::hitFound, this, [this](const ScanHit &hit) {
        const int r = m_results->rowCount();
        m_results->insertRow(r);
        const QStringList cells{ConsoleController::scrollerText(hit.address),
                                ConsoleLog::codeWithHex(hit.code),
                                QString::number(hit.replyMs),
                                hit.speed > 0 ? QString::number(hit.speed) : tr8("passerelle")};
        for (int c = 0; c < cells.size(); ++c)
            m_results->setItem(r, c, new QTableWidgetItem(cells[c]));
    });
    // The outcome is ignored here: whether the scan succeeded, failed or was stopped, the scan's
    // message is shown and the controls are unlocked.
    connect(&scan, &BusScan::finished, this, [this](BusScan::Outcome, const QString &message) {
        m_state->setText(message);
        showRunning(false);
    });
    // Only the row is used, so a double click on any cell sends the address from column 0.
    connect(m_results, &QTableWidget::cellDoubleClicked, this, [this](int r) {
        if (QTableWidgetItem *item = m_results->item(r, 0))
            emit addressChosen(item->text());
    });
    // Each change is stored at once but reaches the file only when Settings saves, at start() or
    // when Settings is destroyed.
    if (Settings *s = m_settings) {
        connect(m_pause, &QSpinBox::valueChanged, this, [s](int ms) { s->setScanPauseMs(ms); });
        connect(m_timeout, &QSpinBox::valueChanged, this, [s](int ms) { s->setScanTimeoutMs(ms); });
    }
    // Starts idle: stop disabled, everything else enabled.
    showRunning(false);
}

// Builds the scan's settings from the current widget values each time, so edits made between scans
// take effect.
void ScanTab::start()
{
    ScanSettings s;
    s.first = m_first->value();
    s.last = m_last->value();
    s.pauseMs = m_pause->value();
    s.timeoutMs = m_timeout->value();
    s.allSpeeds = m_allSpeeds->isChecked();
    // Earlier results and progress are cleared before the start is attempted, so they are gone
    // even when the scan cannot start.
    m_results->setRowCount(0);
    m_progress->setValue(0);
    // On refusal, the controls stay unlocked and only the state line reports the failure.
    if (!m_controller.startScan(s)) {
        m_state->setText(tr8("Balayage impossible."));
        return;
    }
    showRunning(true);
    // Flushing here writes the values this scan used, even if the program later ends without
    // saving cleanly.
    if (Settings *settings = m_settings)
        settings->sync(); // the pause and time-out just used
}

// Locks every scan parameter while a scan runs, so the displayed values are the ones in use.
void ScanTab::showRunning(bool running)
{
    m_start->setEnabled(!running);
    m_stop->setEnabled(running);
    for (QWidget *w : std::initializer_list<QWidget *>{m_first, m_last, m_pause, m_timeout, m_allSpeeds})
        w->setEnabled(!running);
}

} // namespace velor
