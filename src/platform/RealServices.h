#pragma once

#include "platform/DesktopDocumentOpener.h"
#include "platform/Platform.h"
#include "platform/QtDialogs.h"
#include "platform/SystemBackends.h"
#ifdef VELOR_NETWORK_MODULE
#include "platform/DeviceModule.h"
#include "platform/LocalOnlyTcpSocket.h"
#include "platform/NetworkModule.h"
#else
#include "platform/DeviceLibraries.h"
#include "platform/HidapiService.h"
#include "platform/QtTcpSocket.h"
#endif

namespace velor {

// The program's real services, owned together. Build it once VELOR_COM_PORTS is final: the
// serial backend reads its port table when it is constructed.
struct RealServices {
    // networkModule, deviceModule: the files of the modules the TCP links' sockets and the HID
    // and FTDI backends come from (app/InstallLayout.h finds them); not used where those are
    // linked into the program.
    explicit RealServices(const QString &networkModule = QString(), const QString &deviceModule = QString())
#ifdef VELOR_NETWORK_MODULE
        : network(networkModule), devices(deviceModule)
#endif
    {
        Q_UNUSED(networkModule);
        Q_UNUSED(deviceModule);
    }

    QtDialogs dialogs;
    DesktopDocumentOpener documents;
    SystemSerialPort serial;
#ifdef VELOR_NETWORK_MODULE
    // The detection's local address and name, without loading the module.
    LocalOnlyTcpSocket tcp;
    NetworkModule network;
    DeviceModule devices;
    HidService &hidapi = devices.hid();
    Ftd2xx &ftdi = devices.ftdi();
#else
    QtTcpSocket tcp;
    HidapiService hidapi;
    SystemFtd2xx ftdi;
#endif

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
        p.deviceLibraries = [this] { return devices.libraryVersions(); };
#else
        p.newTcpSocket = [] { return std::make_unique<QtTcpSocket>(); };
        p.deviceLibraries = [] { return deviceLibraryVersions(); };
#endif
        return p;
    }
};

} // namespace velor
