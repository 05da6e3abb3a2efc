#pragma once

#include <QGroupBox>

class QComboBox;
class QTableView;
class QTableWidget;

namespace velor {

class ConsoleController;
class ConsoleLogModel;

// The console's traffic journal: its rows filtered by address, the reply time-out, export and
// clear, what the bounded journal let go, and the summary per address.
class JournalView : public QGroupBox {
    Q_OBJECT
public:
    JournalView(ConsoleController &controller, QWidget *parent = nullptr);

private:
    void fillAddressFilter();
    void applyAddressFilter();
    void showSummary();

    ConsoleController &m_controller;
    QComboBox *m_logFilter = nullptr;
    QTableView *m_logView = nullptr;
    QTableWidget *m_summary = nullptr;
    ConsoleLogModel *m_logModel = nullptr;
    bool m_summaryDue = false;
    bool m_logFollow = true;
    bool m_logShifted = false; // rows left the top since the last sync
    bool m_followJudged = false; // m_logFollow says what this sync found
};

} // namespace velor
