#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QSpinBox;

namespace velor {

class Dialogs;
class TrafficCapture;

// "Capture": starts and stops the capture of the open link's traffic to a file. The capture
// belongs to the program, not to this view: it goes on when the console closes.
class CapturePanel : public QWidget {
    Q_OBJECT
public:
    CapturePanel(TrafficCapture &capture, Dialogs &dialogs, QWidget *parent = nullptr);

    // Asks for a file and starts; stops when a capture runs.
    void toggleClicked();

private:
    void showState();

    TrafficCapture &m_capture;
    Dialogs &m_dialogs;
    QPushButton *m_toggle = nullptr;
    QSpinBox *m_maxMb = nullptr;
    QSpinBox *m_keep = nullptr;
    QLabel *m_state = nullptr;
};

} // namespace velor
