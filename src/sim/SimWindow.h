#pragma once

#include "sim/DisplayModel.h"
#include "sim/SimHidService.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTimer;

namespace velor::sim {

// The display's face: character grid with blinking text on its background, LEDs, buzzer,
// the three keys; beside it the EEPROM record, the endpoints, the faults a technician can cause
// (silence it, unplug its USB interface) and a short traffic log.
class ScreenView : public QWidget {
    Q_OBJECT
public:
    explicit ScreenView(const DisplayModel *model, QWidget *parent = nullptr);
    void setBlinkPhase(bool visible);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    const DisplayModel *m_model;
    bool m_blinkVisible = true;
};

class SimWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int LogLines = 200;

    explicit SimWindow(DisplayModel *model, QWidget *parent = nullptr);
    void setEndpoints(const QString &ptyPath, quint16 tcpPort, bool hid);
    // The display's HID interface, which the window can unplug and plug back.
    void setHidInterface(SimHidService *service, int index);

private:
    void refreshState();
    void refreshRecord();
    void blink();
    void appendLog(const QString &line);
    void refreshFaults();

    DisplayModel *m_model;
    ScreenView *m_screen;
    QLabel *m_leds[3];
    QLabel *m_buzzer;
    QLabel *m_status;
    QTableWidget *m_record;
    QLabel *m_recordHex;
    QLabel *m_endpoints;
    QPlainTextEdit *m_log;
    QCheckBox *m_hidPlugged;
    QCheckBox *m_silent;
    SimHidService *m_hid = nullptr;
    int m_hidIndex = 0;
    QTimer *m_blinkTimer;
    QTimer *m_refreshTimer;
    bool m_phase = true;
};

} // namespace velor::sim
