// The demonstration module (velor-demo): the demonstration rig behind one C entry.
#include "platform/ProgramModule.h"
#include "sim/Demo.h"
#include "sim/DemoRig.h"
#include "sim/SimWindow.h"

#include <string_view>

namespace {

// Forwards each of Demo's calls to the one DemoRig it owns, so the rig's links and window last
// exactly as long as the object loadDemo hands out.
class RigDemo : public velor::sim::Demo {
public:
    bool start() override { return m_rig.start(); }
    QString errorString() const override { return m_rig.errorString(); }
    velor::HidService *hidService() override { return m_rig.hidService(); }
    QString ptyPath() const override { return m_rig.ptyPath(); }
    quint16 tcpPort() const override { return m_rig.tcpPort(); }
    // No parent is passed, so the window is top-level and the rig deletes it.
    QWidget *window() override { return m_rig.window(); }

private:
    velor::sim::DemoRig m_rig;
};

} // namespace

#ifdef VELOR_NETWORK_MODULE
VELOR_MODULE_VERSION_ENTRY
#define VELOR_DEMO_EXPORT Q_DECL_EXPORT
#else
#define VELOR_DEMO_EXPORT
#endif

extern "C" VELOR_DEMO_EXPORT velor::sim::Demo *velor_demo_new()
{
    return new RigDemo;
}

// Catches, at compile time, any difference between the name loadDemo looks up and this function's
// exported name.
static_assert(std::string_view(velor::sim::Demo::NewDemoEntry) == "velor_demo_new");
