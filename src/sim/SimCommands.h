#pragma once

#include <QList>
#include <QString>

namespace velor::sim {

class DisplayModel;
class HidSocketServer;
class PtyEndpoint;
class SimHidService;
class TcpGateway;

// Faults a technician causes on the simulated display by typing a command (velor-sim's standard
// input): silence it and restore it, unplug it and plug it back. Each command answers with one
// line per change, so a script can follow.
//   silent   the display takes nothing and answers nothing ("silent 03": only the one at 03)
//   restore  it answers again ("restore 03")
//   delay    "delay 40 10": every display answers after 40 ms plus up to 10 ms at random;
//            "delay 03 40 10": only the one at 03
//   unplug   the HID interface leaves the bus, the serial line hangs up, the gateway drops its
//            client and closes every new connection at once
//   replug   back again (a new pseudo-terminal pair: its path is printed as "pty=...")
//   status   one line of state (with the bytes the lines have received)
//   help     the list
class SimCommands {
public:
    struct Targets {
        DisplayModel *display = nullptr;
        SimHidService *hid = nullptr; // with the display's interface index
        int hidIndex = 0;
        PtyEndpoint *pty = nullptr;
        TcpGateway *gateway = nullptr;
        HidSocketServer *hidSocket = nullptr;
        // Every display on the lines (silent and restore reach them all); empty: display alone.
        QList<DisplayModel *> displays = {};
    };

    explicit SimCommands(const Targets &targets)
        : m_t(targets)
    {
    }

    // The answer to one typed line; empty lines answer nothing.
    QString run(const QString &line);
    QString status() const;
    static QString help();

private:
    void setPlugged(bool plugged, QString &answer);

    Targets m_t;
    bool m_unplugged = false;
};

} // namespace velor::sim
