#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

class QWidget;

namespace velor {
class HidService;
}

namespace velor::sim {

// The demonstration as the program sees it (velor-config --demo): one simulated display on
// every link (sim/DemoRig.h). It lives in the demonstration module, with the simulator and its
// TCP gateway, so that the program itself needs neither.
class Demo {
public:
    static constexpr const char *FileName = "velor-demo.so";
    static constexpr const char *NewDemoEntry = "velor_demo_new";

    virtual ~Demo() = default;
    // Opens the display's pseudo-terminal and its gateway; false with errorString() on failure.
    virtual bool start() = 0;
    virtual QString errorString() const = 0;
    // The display's HID interface, to stand in for the system's HID devices.
    virtual HidService *hidService() = 0;
    virtual QString ptyPath() const = 0;
    virtual quint16 tcpPort() const = 0;
    // The simulator window, created on first call and owned by the demonstration.
    virtual QWidget *window() = 0;
};

// The demonstration from its module in `file` (the module is loaded here), or the one linked
// into the program where it is built without modules. nullptr with the reason in *error.
std::unique_ptr<Demo> loadDemo(const QString &file, QString *error);

} // namespace velor::sim
