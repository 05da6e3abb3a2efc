/*
 * Shows the TrafficMonitor model in a table view, with Clear and Save buttons and a label for rows
 * the history had to drop. The monitor's signals drive the window: rowsAboutToBeInserted records
 * whether the view sits at the bottom, rowsCommitted scrolls there only if it did, and
 * droppedRowsChanged refreshes the label. Saving asks the Dialogs object for a file name and uses
 * it again to show a failure.
 */
#include "app/TrafficMonitorWindow.h"

#include "app/LineCellDelegate.h"
#include "app/SteadyHeader.h"
#include "platform/Dialogs.h"
#include "platform/Folders.h"
#include "links/TrafficMonitor.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTableView>
#include <QVBoxLayout>

namespace velor {

TrafficMonitorWindow::TrafficMonitorWindow(TrafficMonitor &monitor, Dialogs &dialogs, QWidget *parent)
    : QWidget(parent)
    , m_monitor(monitor)
    , m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("MONITEUR"));
    setWindowTitle(QStringLiteral("Moniteur de trafic"));

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("moniTable"));
    // With SteadyHeader, a stream of new rows does not make the header re-measure every column
    // label.
    m_table->setHorizontalHeader(new SteadyHeader(Qt::Horizontal, m_table));
    m_table->setModel(&m_monitor);
    m_table->setItemDelegate(new LineCellDelegate(m_table));
    m_table->setAccessibleName(QStringLiteral("Trafic reçu"));
    m_table->setTabKeyNavigation(false); // arrows move in the table, Tab leaves it
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    // One text line per row, all of one height: a long capture stays readable, and tens of
    // thousands of rows cost the view nothing to measure.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 4);
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideRight);
    m_table->horizontalHeader()->setStretchLastSection(true);
    // Widths in pixels for the first three columns; the last column takes whatever room is left,
    // because the header stretches it.
    m_table->setColumnWidth(TrafficMonitor::TimeColumn, 90);
    m_table->setColumnWidth(TrafficMonitor::DirectionColumn, 64);
    m_table->setColumnWidth(TrafficMonitor::SourceColumn, 260);

    m_clear = new QPushButton(QStringLiteral("Effacer"), this);
    m_clear->setObjectName(QStringLiteral("moniClear"));
    m_save = new QPushButton(QStringLiteral("Enregistrer..."), this);
    m_save->setObjectName(QStringLiteral("moniSave"));
    m_dropped = new QLabel(this);
    m_dropped->setObjectName(QStringLiteral("moniDropped"));
    m_dropped->hide();

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_clear);
    buttons->addWidget(m_save);
    buttons->addStretch();
    buttons->addWidget(m_dropped);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addLayout(buttons);
    resize(640, 360);

    connect(m_clear, &QPushButton::clicked, this, &TrafficMonitorWindow::clearClicked);
    connect(m_save, &QPushButton::clicked, this, &TrafficMonitorWindow::saveClicked);
    // Follow the newest row unless the user scrolled up to read. Rows come in batches, so
    // this runs once per batch, not once per row.
    connect(&m_monitor, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] {
        QScrollBar *bar = m_table->verticalScrollBar();
        // Read before the rows arrive: if the user scrolled up by even one step, m_followEnd
        // becomes false and the batch leaves the view where it is. An empty table has value 0 and
        // maximum 0, so it follows.
        m_followEnd = bar->value() == bar->maximum();
    });
    connect(&m_monitor, &TrafficMonitor::rowsCommitted, this, [this] {
        if (m_followEnd)
            m_table->scrollToBottom();
    });
    connect(&m_monitor, &TrafficMonitor::droppedRowsChanged, this, &TrafficMonitorWindow::showDropped);
    // Called once directly, so a monitor that had already dropped rows before this window was
    // built shows the label at once.
    showDropped(m_monitor.droppedRows());
}

void TrafficMonitorWindow::showDropped(qint64 dropped)
{
    // The text is set even while the label is hidden. byteLimit is in bytes and is shown in whole
    // Ko by integer division: 1048576 gives 1024.
    m_dropped->setVisible(dropped > 0);
    m_dropped->setText(QStringLiteral("Lignes anciennes effacées : %1 (l'historique garde au plus %2 lignes et %3 Ko)")
                           .arg(dropped)
                           .arg(m_monitor.limit())
                           .arg(m_monitor.byteLimit() / 1024));
}

void TrafficMonitorWindow::clearClicked()
{
    m_monitor.clear();
}

void TrafficMonitorWindow::saveClicked()
{
    const QString path = m_dialogs.saveFileName(QStringLiteral("Enregistrer le trafic"),
                                                QStringLiteral("Texte (*.txt)"),
                                                existingFolder(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)),
                                                QStringLiteral("txt"));
    // With an empty path from the dialog, nothing is written and no message is shown.
    if (path.isEmpty())
        return;
    // On failure the monitor's reason is shown as a warning under this window's title; the
    // captured rows stay as they were.
    if (const Result saved = m_monitor.saveTo(path); !saved)
        m_dialogs.messageBox(saved.reason, windowTitle(), Dialogs::Icon::Warning);
}

} // namespace velor
