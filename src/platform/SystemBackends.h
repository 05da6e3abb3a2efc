#pragma once

// The serial-port and FTDI backends of the system the program is built for.
#include <QtGlobal>

#ifdef Q_OS_WIN
#include "platform/D2xxLibrary.h"
#include "platform/WinSerialPort.h"
namespace velor {
using SystemSerialPort = WinSerialPort;
using SystemFtd2xx = D2xxLibrary;
} // namespace velor
#else
#include "platform/LibFtdi.h"
#include "platform/QtSerialPort.h"
namespace velor {
using SystemSerialPort = QtSerialPort;
using SystemFtd2xx = LibFtdi;
} // namespace velor
#endif
