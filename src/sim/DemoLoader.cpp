/*
 * Creates the demonstration: in a build with modules, through the named entry of the loaded module
 * file; otherwise by calling the velor_demo_new linked into the program.
 */
#include "sim/Demo.h"

#include "platform/ProgramModule.h"

#ifndef VELOR_NETWORK_MODULE
extern "C" velor::sim::Demo *velor_demo_new();
#endif

namespace velor::sim {

std::unique_ptr<Demo> loadDemo(const QString &file, QString *error)
{
#ifdef VELOR_NETWORK_MODULE
    using NewDemo = Demo *(*)();
    const auto newDemo = reinterpret_cast<NewDemo>(ProgramModule::entry(file, Demo::NewDemoEntry, error));
    // A null entry gives nullptr; otherwise the caller owns the new object.
    return newDemo ? std::unique_ptr<Demo>(newDemo()) : nullptr;
#else
    Q_UNUSED(file);
    Q_UNUSED(error);
    return std::unique_ptr<Demo>(velor_demo_new());
#endif
}

} // namespace velor::sim
