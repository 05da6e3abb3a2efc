#pragma once

#include "console/BusScan.h"
#include "console/BusWatch.h"
#include "platform/LineFormat.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace velor::cli {

// What velor-cli's exit code says.
enum ExitCode : int {
    Success = 0,
    Usage = 1,       // the arguments are wrong
    NoDevice = 2,    // no display on USB HID, a link that cannot be opened or was lost
    NoReply = 3,     // the display did not answer in time (or no address answered a scan)
    Refused = 4,     // the display answered NAK, or did not keep what was programmed
    BadFile = 5,     // a configuration file that cannot be read or written
    BadRecord = 6,   // the configuration read is not valid (blank EEPROM, values out of the lists)
    Interrupted = 7, // stopped by Ctrl-C or SIGTERM
    NotAvailable = 8, // the link has no such thing (control lines or break over a gateway, a pseudo-terminal)
};

// Where the line commands go.
struct LinkSpec {
    enum class Kind { Serial, Tcp, Ftdi };
    Kind kind = Kind::Serial;
    QString target; // device path, host, or FTDI serial number
    quint16 port = 0; // TCP only

    // "/dev/ttyUSB0", "127.0.0.1:1470", "FT12AB34"; "com:", "tcp:" and "ftdi:" say which when a
    // name could be either. nullopt with a French message when it names nothing usable.
    static std::optional<LinkSpec> parse(const QString &text, QString *error);
};

struct CliRequest {
    enum class Command { Read, Program, Reset, Send, Test, Keys, Scan, Break, Lines, Watch };
    Command command = Command::Read;
    QString commandName;

    // HID
    QString hidPath;   // empty: the first display found
    QString file;      // program
    QString output;    // read: the file to write (empty: standard output)
    // Line
    std::optional<LinkSpec> link;
    LineFormat format;
    QString address = QStringLiteral("01");
    QString position = QStringLiteral("01");
    bool withPosition = true;
    bool blink = false;
    QString text;      // send
    int count = 0;     // test
    int timeoutMs = 500;
    ScanSettings scan;
    int breakMs = 0;   // break
    // RTS and DTR as asked after the open (unset: on, as every open leaves them).
    std::optional<bool> rts;
    std::optional<bool> dtr;
    bool rs485 = false; // the driver's RS 485 mode for the command (COM on Linux)
    QString capture;   // the line's traffic captured to this file (empty: none)
    // watch: the addresses (empty: those a scan of --from..--to finds), pacing, threshold, how
    // long (0: until stopped), and where its metrics are served (empty: nowhere).
    WatchSettings watch;
    qint64 durationMs = 0;
    QString metrics;

    bool json = false;
};

struct CliParse {
    std::optional<CliRequest> request;
    // Answered without running anything (--help, --version): the text for standard output.
    std::optional<QString> answer;
    QString error; // French; the exit code is Usage
};

CliParse parseArguments(const QStringList &arguments);
QString helpText();
QString versionText();

} // namespace velor::cli
