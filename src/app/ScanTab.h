#pragma once

#include <QGroupBox>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;

namespace velor {

class ConsoleController;
class Settings;

// The console's "Balayage du bus" tab: the addresses, pause and time-out of a scan, its start
// and stop, progress and state, and the addresses that answered.
class ScanTab : public QGroupBox {
    Q_OBJECT
public:
    // settings may be nullptr: the pause and time-out start from their defaults and are not kept.
    // tabs is where this page lies: the scan's key brings it forward from anywhere in keyScope.
    ScanTab(ConsoleController &controller, Settings *settings, QTabWidget *tabs, QWidget *keyScope);

signals:
    // A double click on an address that answered.
    void addressChosen(const QString &address);

private:
    void start();
    void showRunning(bool running);

    ConsoleController &m_controller;
    Settings *m_settings;
    QSpinBox *m_first = nullptr;
    QSpinBox *m_last = nullptr;
    QSpinBox *m_pause = nullptr;
    QSpinBox *m_timeout = nullptr;
    QCheckBox *m_allSpeeds = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_stop = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_state = nullptr;
    QTableWidget *m_results = nullptr;
};

} // namespace velor
