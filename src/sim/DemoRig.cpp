/*
 * Wires one DisplayModel to every link: the pseudo-terminal on Unix, the TCP gateway and the HID
 * service all drive the same display, and the simulator window shows it with the endpoints it
 * knows.
 */
#include "sim/DemoRig.h"

#include "sim/SimWindow.h"

namespace velor::sim {

DemoRig::DemoRig(QObject *parent)
    : QObject(parent)
#ifdef Q_OS_UNIX
    , m_pty(&m_display)
#endif
    , m_gateway(&m_display)
{
    SimHidService::Interface iface;
    iface.path = HidPath;
    iface.display = &m_display;
    m_hid.addInterface(iface);
    m_hid.setWrittenReportLimit(256); // a demo may run for hours
}

DemoRig::~DemoRig()
{
    delete m_window;
}

bool DemoRig::start()
{
#ifdef Q_OS_UNIX
    // Each link opens only if it is not open yet, so a start() retried after a failure keeps what
    // already succeeded.
    if (!m_pty.isOpen() && !m_pty.open()) {
        m_error = m_pty.errorString();
        return false;
    }
#endif
    if (!m_gateway.isListening() && !m_gateway.listen(0)) {
        m_error = m_gateway.errorString();
        return false;
    }
    if (m_window)
        m_window->setEndpoints(ptyPath(), tcpPort(), true);
    return true;
}

SimWindow *DemoRig::window(QWidget *parent)
{
    if (!m_window) {
        m_window = new SimWindow(&m_display, parent);
        // Closing then only hides the window; later calls return the same one, and the destructor
        // deletes it.
        m_window->setAttribute(Qt::WA_DeleteOnClose, false);
#ifdef Q_OS_UNIX
        m_window->setEndpoints(m_pty.isOpen() ? ptyPath() : QString(), tcpPort(), true);
#else
        m_window->setEndpoints(QString(), tcpPort(), true);
#endif
        m_window->setHidInterface(&m_hid, HidIndex);
    }
    return m_window;
}

} // namespace velor::sim
