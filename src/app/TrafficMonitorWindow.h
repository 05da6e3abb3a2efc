#pragma once

#include <QWidget>

class QPushButton;
class QTableView;

namespace velor {

class Dialogs;
class TrafficMonitor;

// "Moniteur de trafic": the batches the receive paths handed to moni_RX, newest last.
class TrafficMonitorWindow : public QWidget {
    Q_OBJECT
public:
    TrafficMonitorWindow(TrafficMonitor &monitor, Dialogs &dialogs, QWidget *parent = nullptr);

    QTableView *table() const { return m_table; }

    void clearClicked();
    // Asks for a file name and writes the rows there; a failure is shown, nothing is lost.
    void saveClicked();

private:
    TrafficMonitor &m_monitor;
    Dialogs &m_dialogs;
    QTableView *m_table = nullptr;
    QPushButton *m_clear = nullptr;
    QPushButton *m_save = nullptr;
    bool m_followEnd = true;
};

} // namespace velor
