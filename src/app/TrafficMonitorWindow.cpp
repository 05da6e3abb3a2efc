#include "app/TrafficMonitorWindow.h"

#include "platform/Dialogs.h"
#include "links/TrafficMonitor.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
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
    m_table->setModel(&m_monitor);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    // One text line per row: a long capture stays readable.
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 4);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setColumnWidth(TrafficMonitor::TimeColumn, 90);
    m_table->setColumnWidth(TrafficMonitor::SourceColumn, 260);

    m_clear = new QPushButton(QStringLiteral("Effacer"), this);
    m_clear->setObjectName(QStringLiteral("moniClear"));
    m_save = new QPushButton(QStringLiteral("Enregistrer..."), this);
    m_save->setObjectName(QStringLiteral("moniSave"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_clear);
    buttons->addWidget(m_save);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addLayout(buttons);
    resize(640, 360);

    connect(m_clear, &QPushButton::clicked, this, &TrafficMonitorWindow::clearClicked);
    connect(m_save, &QPushButton::clicked, this, &TrafficMonitorWindow::saveClicked);
    // Follow the newest row unless the user scrolled up to read.
    connect(&m_monitor, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] {
        QScrollBar *bar = m_table->verticalScrollBar();
        m_followEnd = bar->value() == bar->maximum();
    });
    connect(&m_monitor, &TrafficMonitor::rowAdded, this, [this] {
        if (m_followEnd)
            m_table->scrollToBottom();
    });
}

void TrafficMonitorWindow::clearClicked()
{
    m_monitor.clear();
}

void TrafficMonitorWindow::saveClicked()
{
    const QString path = m_dialogs.saveFileName(QStringLiteral("Enregistrer le trafic"),
                                                QStringLiteral("Texte (*.txt)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!m_monitor.saveTo(path, &error))
        m_dialogs.messageBox(error, windowTitle(), Dialogs::Icon::Warning);
}

} // namespace velor
