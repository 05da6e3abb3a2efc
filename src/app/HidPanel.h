#pragma once

#include <QObject>

#include <array>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QWidget;

namespace velor {

class HidChannel;

// The HID test area of CONNEXION, in the part of the window shown when it is widened: the report
// boxes Text1(0..64), the exchange buttons, Command1, Label4, the log lstResults, and the
// detection controls HID_CONEC and DETECT_HID. The controls are children of the window itself;
// this object mirrors the channel into them and forwards edits and clicks.
class HidPanel : public QObject {
    Q_OBJECT
public:
    HidPanel(QWidget *connexionWindow, HidChannel &channel);

    QLineEdit *cell(int index) const { return m_cells.at(size_t(index)); }
    QPushButton *readButton() const { return m_read; }
    QPushButton *clearButton() const { return m_clear; }
    QPushButton *writeButton() const { return m_write; }
    QPushButton *quitButton() const { return m_quit; }
    QLabel *label4() const { return m_label4; }
    QListView *lstResults() const { return m_log; }
    QLabel *hidConec() const { return m_hidConec; }
    QPushButton *detectButton() const { return m_detect; }

signals:
    // A click on HID_CONEC: the link list selects the HID link.
    void hidConecClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build(QWidget *window);
    void connectChannel();
    void showLabel4(const QString &caption, quint32 bgr);
    void scheduleLogFollow();

    HidChannel &m_channel;
    std::array<QLineEdit *, 65> m_cells{};
    QPushButton *m_read = nullptr;
    QPushButton *m_clear = nullptr;
    QPushButton *m_write = nullptr;
    QPushButton *m_quit = nullptr;
    QLabel *m_label4 = nullptr;
    QListView *m_log = nullptr;
    class HidLogModel *m_logModel = nullptr;
    QLabel *m_hidConec = nullptr;
    QPushButton *m_detect = nullptr;
    bool m_followPending = false;
    int m_pendingRow = -1;
};

} // namespace velor
