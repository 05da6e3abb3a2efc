#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace velor {

class Dialogs;
class DocumentOpener;
class HidService;
class SerialPort;
class TcpSocket;
class Ftd2xx;
class Settings;

// The services the program talks to. main() passes the real ones; tests pass fakes or the
// simulator. Nothing here is owned: the creator keeps each service alive; the factories make
// objects their caller owns.
struct Platform {
    Dialogs *dialogs = nullptr;
    DocumentOpener *documents = nullptr;
    HidService *hid = nullptr;
    SerialPort *serial = nullptr;
    TcpSocket *tcp = nullptr;
    Ftd2xx *ftdi = nullptr;
    // Each open COM or TCP link owns a port object of its own.
    std::function<std::unique_ptr<SerialPort>()> newSerialPort;
    std::function<std::unique_ptr<TcpSocket>()> newTcpSocket;
    // The application directory of the help menu: the folder of the help documents (beside the
    // executable in a build tree, <prefix>/share/velor-config once installed).
    QString applicationDir;
    // What the user chose in earlier runs (app/Settings.h); nullptr: nothing is remembered
    // (tests, and the program's picture and timing runs).
    Settings *settings = nullptr;
    // The device libraries and their versions, one per line, for the About box.
    std::function<QString()> deviceLibraries;
    // Ends the program at once, without asking.
    std::function<void()> endProgram;
};

} // namespace velor
