#pragma once

#include <QGroupBox>

class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace velor {

class ConsoleController;

// Below the console's panel: the repeat of the last frame a button sent, how many times and how
// far apart, with its progress.
class RepeatBar : public QGroupBox {
    Q_OBJECT
public:
    RepeatBar(ConsoleController &controller, QWidget *parent = nullptr);

private:
    void showFrame(const QByteArray &frame);
    void showRunning(bool running);
    void showProgress(int done, int total);

    ConsoleController &m_controller;
    QLineEdit *m_frame = nullptr;
    QSpinBox *m_count = nullptr;
    QSpinBox *m_interval = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_stop = nullptr;
    QProgressBar *m_progress = nullptr;
};

} // namespace velor
