#pragma once

#include "cli/CliOptions.h"
#include "console/ReplyParser.h"
#include "platform/Dialogs.h"
#include "platform/HidService.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QEventLoop;

namespace velor {
class ConfigController;
class Ftd2xx;
class HidChannel;
class Link;
class SerialPort;
class TcpSocket;
class TrafficCapture;
} // namespace velor

namespace velor::cli {

// The configuration logic asks through dialogs; on the command line nobody answers, so what it
// would show is kept for the messages.
class SilentDialogs : public Dialogs {
public:
    QStringList texts;
    Answer messageBox(const QString &text, const QString &, Icon, Buttons, const QString &) override
    {
        texts.append(text);
        return Answer::Ok;
    }
    std::optional<QString> prompt(const QString &, const QString &, const QString &) override { return std::nullopt; }
    QString openFileName(const QString &, const QString &, const QString &) override { return QString(); }
    QString saveFileName(const QString &, const QString &, const QString &, const QString &) override { return QString(); }
};

// Runs one velor-cli request on the program's own libraries (HID channel, configuration logic,
// links, frames, reply parser, bus scan) and says how it ended: human lines or one JSON object on
// the output, every failure in a French message on the error output, and the exit code.
class CliRunner : public QObject {
    Q_OBJECT
public:
    struct Services {
        std::function<std::unique_ptr<SerialPort>()> newSerialPort;
        std::function<std::unique_ptr<TcpSocket>()> newTcpSocket;
        Ftd2xx *ftdi = nullptr;
        // The HID services for --hid's value (empty: the first display the system has).
        std::function<std::unique_ptr<HidService>(const QString &path)> hid;
    };
    using Sink = std::function<void(const QString &text)>;

    CliRunner(CliRequest request, Services services, Sink out, Sink err, QObject *parent = nullptr);
    ~CliRunner() override;

    // Scan progress on the error output (a terminal wants it, a log file does not).
    void setProgressShown(bool shown) { m_progress = shown; }
    // Runs to the end (event loops turn inside) and returns the exit code.
    int run();
    // Ctrl-C: the command in progress stops as soon as it can.
    void interrupt();
    // A stop asked where no event loop runs (a signal during an HID exchange): looked at
    // between exchanges and between slices of an exchange's wait.
    void setStopCheck(std::function<bool()> stop) { m_stopCheck = std::move(stop); }

private:
    struct LineReply {
        bool answered = false;
        quint8 code = 0;
        int ms = 0;
    };

    int runRead();
    int runProgram();
    int runReset();
    int runSend();
    int runTest();
    int runKeys();
    int runScan();
    int runBreak();
    int runLines();
    int runWatch();
    // The addresses a scan finds, for a watch given none (empty and *code on failure).
    QList<int> scanForWatch(Link &link, int *code);
    // A control-line operation the link refused.
    int lineRefusal(Link &link, const QString &what, const QString &reason);
    bool startCapture(int *code);
    // The line closes and the capture ends with the command; a write that failed is the
    // command's failure.
    int endCapture(int code);

    bool openHid(int *code);
    int hidFailure(const QString &what);
    // A program that failed or stopped after its record may have reached the display.
    int unknownState(int code, const QString &what);
    bool stopping() const { return m_interrupted || (m_stopCheck && m_stopCheck()); }
    // The link of a line command, open, held by the runner (nullptr and *code on failure).
    Link *openLink(int *code);
    // The USB display's HID channel as a link, the same way.
    Link *openHidLink(int *code);
    // Sends frame and waits for the reply of the request's address.
    std::optional<LineReply> ask(Link &link, const QByteArray &frame, int *code);
    int fail(int code, const QString &message);
    void line(const QString &text);
    void insertTally(const LineTally &tally);

    CliRequest m_r;
    Services m_services;
    Sink m_out;
    Sink m_err;
    bool m_progress = false;
    bool m_interrupted = false;
    std::function<bool()> m_stopCheck;
    QPointer<QEventLoop> m_loop;
    std::function<void()> m_onInterrupt;
    QJsonObject m_json;
    // The line's bytes over the commands that wait for answers.
    LineTally m_tally;
    QString m_error;

    std::unique_ptr<HidService> m_hidService;
    std::unique_ptr<HidChannel> m_hid;
    SilentDialogs m_dialogs;
    std::unique_ptr<ConfigController> m_config;
    // Declared last: the link goes before the capture that follows it.
    std::unique_ptr<TrafficCapture> m_capture;
    QString m_captureFailure;
    std::unique_ptr<Link> m_link;
};

} // namespace velor::cli
