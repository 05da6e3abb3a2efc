#pragma once

#include "platform/DesktopDocumentOpener.h"
#include "platform/HidapiService.h"
#include "platform/LibFtdi.h"
#include "platform/Platform.h"
#include "platform/QtDialogs.h"
#include "platform/QtSerialPort.h"
#include "platform/QtTcpSocket.h"

namespace velor {

// The program's real services, owned together. Build it once VELOR_COM_PORTS is final: the
// serial backend reads its port table when it is constructed.
struct RealServices {
    QtDialogs dialogs;
    DesktopDocumentOpener documents;
    HidapiService hidapi;
    QtSerialPort serial;
    QtTcpSocket tcp;
    LibFtdi ftdi;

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
        p.newSerialPort = [] { return std::make_unique<QtSerialPort>(); };
        p.newTcpSocket = [] { return std::make_unique<QtTcpSocket>(); };
        return p;
    }
};

} // namespace velor
