#pragma once

#include <QWidget>

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace velor {

class LineControl;

// "Lignes": RTS and DTR of the open link, its CTS, DSR, CD and RI lit as they change, and a
// break of a chosen length. What the link cannot do is shown as not available, with why.
class LinesPanel : public QWidget {
    Q_OBJECT
public:
    LinesPanel(LineControl &lines, QWidget *parent = nullptr);

private:
    void show();
    void said(const QString &failure);

    LineControl &m_lines;
    QCheckBox *m_rts = nullptr;
    QCheckBox *m_dtr = nullptr;
    std::array<QLabel *, 4> m_inputs{};
    QSpinBox *m_breakMs = nullptr;
    QPushButton *m_break = nullptr;
    QComboBox *m_flow = nullptr;
    QCheckBox *m_rs485 = nullptr;
    QLabel *m_state = nullptr;
};

} // namespace velor
