#pragma once

#include "platform/DesktopDocumentOpener.h"
#include "platform/HidapiService.h"
#include "platform/Platform.h"
#include "platform/QtDialogs.h"
#include "platform/SystemBackends.h"
#ifdef VELOR_NETWORK_MODULE
#include "platform/LocalOnlyTcpSocket.h"
#include "platform/NetworkModule.h"
#else
#include "platform/QtTcpSocket.h"
#endif

namespace velor {

// The program's real services, owned together. Build it once VELOR_COM_PORTS is final: the
// serial backend reads its port table when it is constructed.
struct RealServices {
    // networkModule: the file of the network module the TCP links' sockets come from
    // (app/InstallLayout.h finds it); not used where the sockets are linked into the program.
    explicit RealServices(const QString &networkModule = QString())
#ifdef VELOR_NETWORK_MODULE
        : network(networkModule)
#endif
    {
        Q_UNUSED(networkModule);
    }

    QtDialogs dialogs;
    DesktopDocumentOpener documents;
    HidapiService hidapi;
    SystemSerialPort serial;
#ifdef VELOR_NETWORK_MODULE
    // The detection's local address and name, without loading the module.
    LocalOnlyTcpSocket tcp;
    NetworkModule network;
#else
    QtTcpSocket tcp;
#endif
    SystemFtd2xx ftdi;

    // The bundle for the application; hid, when given, stands in for the system's HID devices.
    Platform platform(HidService *hid = nullptr)
    {
        Platform p;
        p.dialogs = &dialogs;
        p.documents = &documents;
        p.hid = hid ? hid : &hidapi;
        p.serial = &serial;
        p.tcp = &tcp;
        p.ftdi = &ftdi;
        p.newSerialPort = [] { return std::make_unique<SystemSerialPort>(); };
#ifdef VELOR_NETWORK_MODULE
        p.newTcpSocket = [this] { return network.newTcpSocket(); };
#else
        p.newTcpSocket = [] { return std::make_unique<QtTcpSocket>(); };
#endif
        return p;
    }
};

} // namespace velor
