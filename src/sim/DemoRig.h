#pragma once

#include "sim/DisplayModel.h"
#ifdef Q_OS_UNIX
#include "sim/PtyEndpoint.h"
#endif
#include "sim/SimHidService.h"
#include "sim/TcpGateway.h"

#include <QObject>
#include <QPointer>

class QWidget;

namespace velor::sim {

class SimWindow;

// One simulated display on every link, for the program's demonstration mode: the display's
// HID interface (the only one of the HID service), its pseudo-terminal and its TCP gateway on
// 127.0.0.1 (any free port).
class DemoRig : public QObject {
    Q_OBJECT
public:
    static constexpr const char *HidPath = "/dev/velor-sim/hidraw0";
    static constexpr int HidIndex = 0; // the display's interface in the HID service

    explicit DemoRig(QObject *parent = nullptr);
    ~DemoRig() override;

    // Opens the pseudo-terminal and the gateway; false with errorString() when one fails.
    bool start();
    QString errorString() const { return m_error; }

    HidService *hidService() { return &m_hid; }
    SimHidService *simHidService() { return &m_hid; }
    DisplayModel *display() { return &m_display; }
#ifdef Q_OS_UNIX
    PtyEndpoint *pty() { return &m_pty; }
    QString ptyPath() const { return m_pty.portPath(); }
#else
    // Windows has no pseudo-terminals: the display is on HID and the gateway only.
    QString ptyPath() const { return QString(); }
#endif
    TcpGateway *gateway() { return &m_gateway; }
    quint16 tcpPort() const { return m_gateway.port(); }

    // Unplugs or replugs the display's HID interface.
    void setHidPlugged(bool plugged) { m_hid.setPlugged(HidIndex, plugged); }
    bool hidPlugged() const { return m_hid.plugged(HidIndex); }

    // The simulator window, created on first call and owned by the rig (shown by the caller).
    SimWindow *window(QWidget *parent = nullptr);

private:
    DisplayModel m_display;
    SimHidService m_hid;
#ifdef Q_OS_UNIX
    PtyEndpoint m_pty;
#endif
    TcpGateway m_gateway;
    QPointer<SimWindow> m_window;
    QString m_error;
};

} // namespace velor::sim
