#include "app/JournalView.h"

#include "app/ConsoleControls.h"
#include "app/LineCellDelegate.h"
#include "app/SteadyHeader.h"
#include "console/ConsoleController.h"
#include "console/ConsoleLog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <optional>
#include <utility>

namespace velor {

using namespace console_controls;

namespace {

// The journal's bar: a new row changes its range, but past a few hundred rows the handle stays
// on the same pixels. It is redrawn only when what it shows moves (the handle, an end reached),
// not for every row: the bar is drawn in bands by helper threads, a dozen wake-ups a time.
class JournalScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

    // Following new rows moves the bar twice, its range then its value, and only the second
    // leaves it as it was: while held, a change is weighed once, at release.
    void hold() { m_holding = true; }
    void release()
    {
        m_holding = false;
        if (std::exchange(m_heldChange, false) && look() != m_shown)
            QScrollBar::sliderChange(SliderValueChange);
    }

protected:
    void sliderChange(SliderChange change) override
    {
        // The view sets the steps again at every new row, unchanged or not.
        if (change != SliderOrientationChange && look() == m_shown)
            return;
        if (m_holding && change != SliderOrientationChange) {
            m_heldChange = true;
            return;
        }
        QScrollBar::sliderChange(change);
    }
    void paintEvent(QPaintEvent *event) override
    {
        m_shown = look();
        QScrollBar::paintEvent(event);
    }

private:
    struct Look {
        QRect handle;
        bool atMinimum = false;
        bool atMaximum = false;
        bool operator==(const Look &) const = default;
    };
    Look look() const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
                value() == minimum(), value() == maximum()};
    }

    std::optional<Look> m_shown;
    bool m_holding = false;
    bool m_heldChange = false;
};

// The journal's table: an outcome settled in one row repaints that row's changed cells, not
// every row in sight (the item view repaints any range wider than one cell whole).
class JournalTable : public QTableView {
public:
    using QTableView::QTableView;

    // Rows added at the bottom (none taken from the top) and followed: the view would lay out
    // and repaint every row in sight. Laid out and scrolled unseen, then what was in sight moves
    // by what the rows moved, and only the new rows are painted.
    void followNewRows(int first)
    {
        const int before = verticalHeader()->offset();
        viewport()->setAttribute(Qt::WA_UpdatesDisabled, true);
        scrollToBottom();
        viewport()->setAttribute(Qt::WA_UpdatesDisabled, false);
        viewport()->scroll(0, before - verticalHeader()->offset());
        const int top = rowViewportPosition(first);
        if (top < viewport()->height())
            viewport()->update(QRect(0, qMax(0, top), viewport()->width(), viewport()->height() - qMax(0, top)));
    }

protected:
    // A table at its last row stays there when it gets shorter (the line saying what the full
    // journal let go appears above it): it goes on following the new rows.
    void resizeEvent(QResizeEvent *event) override
    {
        const bool atBottom = verticalScrollBar()->value() >= verticalScrollBar()->maximum();
        QTableView::resizeEvent(event);
        if (atBottom)
            scrollToBottom();
    }
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) override
    {
        if (topLeft.isValid() && topLeft.row() == bottomRight.row() && topLeft != bottomRight) {
            for (int column = topLeft.column(); column <= bottomRight.column(); ++column)
                QTableView::dataChanged(topLeft.siblingAtColumn(column), topLeft.siblingAtColumn(column), roles);
            return;
        }
        QTableView::dataChanged(topLeft, bottomRight, roles);
    }
};

} // namespace

JournalView::JournalView(ConsoleController &controller, QWidget *parent)
    : QGroupBox(QStringLiteral("Journal"), parent)
    , m_controller(controller)
{
    ConsoleLog &log = controller.log();
    auto *journal = this;
    setObjectName(QStringLiteral("Frame_Journal"));
    auto *jl = new QVBoxLayout(journal);
    auto *bar = new QHBoxLayout;
    auto *filterLabel = new QLabel(QStringLiteral("Adresse :"), journal);
    m_logFilter = new QComboBox(journal);
    m_logFilter->setObjectName(QStringLiteral("JOURNAL_FILTRE"));
    m_logFilter->setToolTip(tr8("N'afficher que les trames d'une adresse."));
    m_logFilter->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto *timeoutLabel = new QLabel(tr8("Sans réponse après :"), journal);
    auto *timeout = new QSpinBox(journal);
    timeout->setObjectName(QStringLiteral("JOURNAL_DELAI"));
    timeout->setRange(1, ConsoleLog::kMaxTimeoutMs);
    timeout->setValue(log.timeoutMs());
    timeout->setSuffix(QStringLiteral(" ms"));
    timeout->setToolTip(tr8("Une requête sans réponse dans ce délai compte « Sans réponse »."));
    auto *exportButton = button(journal, QStringLiteral("JOURNAL_EXPORT"), tr8("Exporter…"), QRect(),
                                tr8("Enregistre le journal affiché dans un fichier CSV."));
    auto *clearButton = button(journal, QStringLiteral("JOURNAL_EFFACE"), tr8("Effacer le journal"), QRect(),
                               tr8("Efface le journal et son résumé."));
    filterLabel->setBuddy(m_logFilter);
    timeoutLabel->setBuddy(timeout);
    timeout->setAccessibleName(tr8("Sans réponse après"));
    bar->addWidget(filterLabel);
    bar->addWidget(m_logFilter);
    bar->addSpacing(12);
    bar->addWidget(timeoutLabel);
    bar->addWidget(timeout);
    bar->addStretch(1);
    bar->addWidget(exportButton);
    bar->addWidget(clearButton);
    jl->addLayout(bar);
    // Says what the bounded journal let go, so a flood is never silently shortened.
    auto *losses = new QLabel(journal);
    losses->setObjectName(QStringLiteral("JOURNAL_PERTES"));
    losses->setWordWrap(true);
    jl->addWidget(losses);
    auto showLosses = [losses, &log] {
        losses->setVisible(log.droppedRows() > 0 || log.cutBytes() > 0);
        losses->setText(tr8("Lignes anciennes retirées : %1 ; octets non gardés : %2 (le journal garde au plus "
                            "%3 lignes de %4 octets et %5 Ko)")
                            .arg(log.droppedRows())
                            .arg(log.cutBytes())
                            .arg(log.limit())
                            .arg(ConsoleLog::kRowBytes)
                            .arg(log.byteLimit() / 1024));
    };
    showLosses();
    connect(&log, &ConsoleLog::droppedChanged, losses, showLosses);

    m_logModel = new ConsoleLogModel(log, this);
    m_logView = new JournalTable(journal);
    m_logView->setObjectName(QStringLiteral("JOURNAL"));
    m_logView->setHorizontalHeader(new SteadyHeader(Qt::Horizontal, m_logView));
    m_logView->setModel(m_logModel);
    m_logView->setItemDelegate(new LineCellDelegate(m_logView));
    m_logView->setAccessibleName(tr8("Journal des trames"));
    m_logView->setTabKeyNavigation(false); // arrows move in the table, Tab leaves it
    m_logView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_logView->setWordWrap(false);
    m_logView->verticalHeader()->hide();
    m_logView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_logView->verticalHeader()->setDefaultSectionSize(m_logView->fontMetrics().height() + 4);
    m_logView->horizontalHeader()->setStretchLastSection(true);
    const int widths[] = {92, 34, 100, 56, 150, 130, 90, 60};
    for (int i = 0; i < ConsoleLog::ColumnCount; ++i)
        m_logView->setColumnWidth(i, widths[i]);
    // A scroll bar paints over its parents' background: each new row moves the handle and would
    // have the group box's frame redrawn along the table's whole height (a scaled picture, drawn
    // by helper threads). Filled by itself, only the bar is drawn.
    auto *followBar = new JournalScrollBar(Qt::Vertical, m_logView);
    m_logView->setVerticalScrollBar(followBar);
    for (QScrollBar *bar : {m_logView->verticalScrollBar(), m_logView->horizontalScrollBar()})
        bar->setAutoFillBackground(true);
    jl->addWidget(m_logView, 3);

    m_summary = new QTableWidget(0, 9, journal);
    m_summary->setObjectName(QStringLiteral("JOURNAL_RESUME"));
    m_summary->setToolTip(tr8("Résumé par adresse des requêtes et de leurs réponses."));
    m_summary->setAccessibleName(tr8("Résumé par adresse"));
    m_summary->setTabKeyNavigation(false);
    // Named as the counters: ACK + NAK + the two "Nul" columns (+ what still waits) = Requêtes.
    // The two long names on two lines: nine columns share the journal's width.
    m_summary->setHorizontalHeaderLabels({QStringLiteral("Adresse"), tr8("Requêtes"), QStringLiteral("ACK"),
                                          QStringLiteral("NAK"), tr8("Nul :\nautre code"), tr8("Nul :\nsans réponse"),
                                          QStringLiteral("Min (ms)"), QStringLiteral("Moy (ms)"),
                                          QStringLiteral("Max (ms)")});
    m_summary->horizontalHeaderItem(2)->setToolTip(tr8("Codes comptés ACK par les compteurs (06 et les autres codes "
                                                       "de contrôle sauf 07, 0E, 11 à 15)."));
    m_summary->horizontalHeaderItem(4)->setToolTip(tr8("Réponses d'un code compté ni ACK ni NAK : dans « Nul » aux "
                                                       "compteurs."));
    m_summary->horizontalHeaderItem(5)->setToolTip(tr8("Requêtes restées sans réponse : dans « Nul » aux compteurs."));
    m_summary->verticalHeader()->hide();
    m_summary->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_summary->verticalHeader()->setDefaultSectionSize(m_summary->fontMetrics().height() + 4);
    m_summary->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Its counts change at each reply: drawn as the journal's cells are.
    m_summary->setItemDelegate(new LineCellDelegate(m_summary));
    m_summary->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Room for three addresses; more scroll.
    m_summary->setFixedHeight(m_summary->horizontalHeader()->sizeHint().height()
                              + 3 * m_summary->verticalHeader()->defaultSectionSize() + 4);
    jl->addWidget(m_summary);

    // The summary follows the rows' own sync: one timer for both, and a fast stream of replies
    // repaints it a few times a second, not once per reply.
    connect(&log, &ConsoleLog::summaryChanged, this, [this] {
        m_summaryDue = true;
        m_logModel->schedule();
    });
    connect(m_logModel, &ConsoleLogModel::synced, this, [this] {
        if (m_summaryDue)
            showSummary();
    });
    connect(&log, &ConsoleLog::addressesChanged, this, &JournalView::fillAddressFilter);
    connect(m_logFilter, &QComboBox::currentIndexChanged, this, &JournalView::applyAddressFilter);
    connect(timeout, &QSpinBox::valueChanged, &log, &ConsoleLog::setTimeoutMs);
    connect(exportButton, &QPushButton::clicked, this,
            [this] { m_controller.exportLog(m_logModel->address()); });
    connect(clearButton, &QPushButton::clicked, &log, &ConsoleLog::clear);
    // New rows scroll into view unless the user has scrolled up to read.
    // Whether the table follows is judged before a sync moves anything: rows leaving the top
    // first would shift the bar.
    auto judgeFollow = [this] {
        if (std::exchange(m_followJudged, true))
            return;
        QScrollBar *bar = m_logView->verticalScrollBar();
        m_logFollow = bar->value() >= bar->maximum();
    };
    connect(m_logModel, &QAbstractItemModel::rowsAboutToBeRemoved, this, judgeFollow);
    connect(m_logModel, &QAbstractItemModel::rowsAboutToBeInserted, this, judgeFollow);
    // Rows taken from the top move what is in sight otherwise: laid out and painted whole.
    connect(m_logModel, &QAbstractItemModel::rowsRemoved, this, [this] { m_logShifted = true; });
    connect(m_logModel, &QAbstractItemModel::modelReset, this, [this] { m_logShifted = true; });
    connect(m_logModel, &QAbstractItemModel::rowsInserted, this, [this, followBar](const QModelIndex &, int first) {
        const bool shifted = std::exchange(m_logShifted, false);
        if (!m_logFollow)
            return;
        followBar->hold();
        if (shifted)
            m_logView->scrollToBottom();
        else
            static_cast<JournalTable *>(m_logView)->followNewRows(first);
        followBar->release();
    });
    connect(m_logModel, &ConsoleLogModel::synced, this, [this] {
        m_followJudged = false;
        m_logShifted = false;
    });
    // While the key poll runs (or a repeat as fast), the table catches up in its tick.
    auto pace = [this] {
        m_logModel->setPaced(m_controller.keyPollRunning()
                             || (m_controller.repeatRunning()
                                 && m_controller.repeatIntervalMs() <= ConsoleLogModel::kSyncMs));
    };
    connect(&controller, &ConsoleController::keyPollRunningChanged, this, pace);
    connect(&controller, &ConsoleController::repeatRunningChanged, this, pace);
    connect(&controller, &ConsoleController::viewsDue, m_logModel, &ConsoleLogModel::syncIfDue);
    fillAddressFilter();
    showSummary();
}

void JournalView::fillAddressFilter()
{
    const QString current = m_logModel->address();
    const QSignalBlocker block(m_logFilter);
    m_logFilter->clear();
    m_logFilter->addItem(QStringLiteral("Toutes"), QString());
    for (const QString &a : m_controller.log().addresses())
        m_logFilter->addItem(a, a);
    const int at = m_logFilter->findData(current);
    m_logFilter->setCurrentIndex(qMax(0, at));
    if (at < 0 && !current.isEmpty())
        applyAddressFilter(); // the address went with a clear
}

void JournalView::applyAddressFilter()
{
    m_logModel->setAddress(m_logFilter->currentData().toString());
    m_logView->scrollToBottom();
}

void JournalView::showSummary()
{
    m_summaryDue = false;
    const QList<ConsoleLog::AddressSummary> rows = m_controller.log().summary();
    m_summary->setRowCount(int(rows.size()));
    auto ms = [](qint64 v) { return v < 0 ? QString() : QString::number(v); };
    for (int i = 0; i < rows.size(); ++i) {
        const ConsoleLog::AddressSummary &s = rows[i];
        const double avg = s.averageMs();
        const QStringList cells = {s.address,
                                   QString::number(s.requests),
                                   QString::number(s.acks),
                                   QString::number(s.naks),
                                   QString::number(s.others),
                                   QString::number(s.noReply),
                                   ms(s.minMs),
                                   avg < 0 ? QString() : QLocale(QLocale::French).toString(avg, 'f', 1),
                                   ms(s.maxMs)};
        for (int col = 0; col < cells.size(); ++col) {
            QTableWidgetItem *item = m_summary->item(i, col);
            if (!item) {
                item = new QTableWidgetItem;
                item->setTextAlignment(col == 0 ? Qt::Alignment(Qt::AlignCenter) : (Qt::AlignRight | Qt::AlignVCenter));
                m_summary->setItem(i, col, item);
            }
            item->setText(cells[col]);
        }
    }
}

} // namespace velor
