#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QTableView;

namespace velor {

class Dialogs;
class TrafficMonitor;

// "Moniteur de trafic": the batches the receive paths handed to the monitor, newest last.
class TrafficMonitorWindow : public QWidget {
    Q_OBJECT
public:
    TrafficMonitorWindow(TrafficMonitor &monitor, Dialogs &dialogs, QWidget *parent = nullptr);

    QTableView *table() const { return m_table; }
    // "Lignes anciennes effacées : N ...", shown once the history had to drop rows.
    QLabel *droppedLabel() const { return m_dropped; }

    void clearClicked();
    // Asks for a file name and writes the rows there; a failure is shown, nothing is lost.
    void saveClicked();

private:
    void showDropped(qint64 dropped);

    TrafficMonitor &m_monitor;
    Dialogs &m_dialogs;
    QTableView *m_table = nullptr;
    QPushButton *m_clear = nullptr;
    QPushButton *m_save = nullptr;
    QLabel *m_dropped = nullptr;
    bool m_followEnd = true;
};

} // namespace velor
