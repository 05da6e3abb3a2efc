// velor-cli: the display's configuration and test commands without windows, for scripts and
// commissioning many displays.
#include "cli/CliOptions.h"
#include "cli/CliRunner.h"
#include "platform/HidapiService.h"
#include "platform/QtTcpSocket.h"
#include "platform/QtTranslations.h"
#include "platform/SystemBackends.h"
#include "platform/StopSignals.h"
#include "sim/HidSocket.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <cstdio>
#ifdef Q_OS_WIN
#include <io.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace velor;

namespace {

// Writes the text as UTF-8 and flushes at once, so lines reach the stream in the order the runner
// emits them even when output and error go to the same file.
void print(FILE *to, const QString &text)
{
    std::fputs(text.toUtf8().constData(), to);
    std::fflush(to);
}

// The system's HID interfaces, only the one at path.
class OnePathHid : public HidService {
public:
    // The path is kept in the system's file-name encoding, the form compared with what the inner
    // service enumerates.
    explicit OnePathHid(const QString &path)
        : m_path(QFile::encodeName(path))
    {
    }
    QList<QByteArray> enumerate() override
    {
        // Lists the one path only when the system lists it, so a wrong --hid path finds no display
        // rather than some other one.
        return m_inner.enumerate().contains(m_path) ? QList<QByteArray>{m_path} : QList<QByteArray>{};
    }
    // Every other call goes straight to the inner hidapi service.
    Handle open(const QByteArray &path) override { return m_inner.open(path); }
    bool attributes(Handle h, HidAttributes &out) override { return m_inner.attributes(h, out); }
    bool capabilities(Handle h, HidCapabilities &out) override { return m_inner.capabilities(h, out); }
    qint64 write(Handle h, const QByteArray &report) override { return m_inner.write(h, report); }
    bool beginRead(Handle h, int length) override { return m_inner.beginRead(h, length); }
    WaitResult waitRead(Handle h, int timeoutMs, QByteArray &report) override { return m_inner.waitRead(h, timeoutMs, report); }
    void cancelRead(Handle h) override { m_inner.cancelRead(h); }
    bool close(Handle h) override { return m_inner.close(h); }
    quint32 lastError() const override { return m_inner.lastError(); }
    QString errorMessage(quint32 code) const override { return m_inner.errorMessage(code); }

private:
    HidapiService m_inner;
    QByteArray m_path;
};

// Chooses the HID backend for --hid's value: the whole system when empty, the simulator's socket
// client when the path names a socket (a named pipe on Windows), otherwise the system restricted
// to that path.
std::unique_ptr<HidService> hidFor(const QString &path)
{
    if (path.isEmpty())
        return std::make_unique<HidapiService>();
#ifdef Q_OS_WIN
    // The simulator's HID socket is a named pipe here.
    if (path.startsWith(QLatin1String("\\\\.\\pipe\\"), Qt::CaseInsensitive))
        return std::make_unique<sim::HidSocketClient>(path);
#else
    // A path that stat cannot find falls through to OnePathHid, whose enumeration then finds
    // nothing.
    struct stat st{};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISSOCK(st.st_mode))
        return std::make_unique<sim::HidSocketClient>(path);
#endif
    return std::make_unique<OnePathHid>(path);
}

// Scan progress is shown only when the error output is a terminal.
bool stderrIsTerminal()
{
#ifdef Q_OS_WIN
    return ::_isatty(::_fileno(stderr));
#else
    return ::isatty(STDERR_FILENO);
#endif
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velor-cli"));
    installQtFrenchTranslations(app);
    // The error output is the user's: the original English of a reason, and what the backends
    // note on the way (a lost line's last system text), go there only on request
    // (QT_LOGGING_RULES="velor.*.info=true").
    QLoggingCategory::setFilterRules(QStringLiteral("velor.*.info=false"));
    const QStringList arguments = QCoreApplication::arguments();

    const cli::CliParse parsed = cli::parseArguments(arguments);
    // A ready answer from parsing is printed and ends the program with success without touching
    // any device.
    if (parsed.answer) {
        print(stdout, *parsed.answer);
        return cli::Success;
    }
    if (!parsed.request) {
        print(stderr, QStringLiteral("velor-cli: ") + parsed.error + QLatin1Char('\n'));
        // With no request there is no parsed json flag, so the raw arguments are searched; a
        // script that asked for JSON still gets one object with the exit code and the error.
        if (arguments.contains(QStringLiteral("--json"))) {
            const QJsonObject o{{QStringLiteral("ok"), false}, {QStringLiteral("exit"), cli::Usage},
                                {QStringLiteral("error"), parsed.error}};
            print(stdout, QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)) + QLatin1Char('\n'));
        }
        return cli::Usage;
    }

    // services holds only ftdi's address; both live until main returns, so it outlives the runner.
    SystemFtd2xx ftdi;
    cli::CliRunner::Services services;
    services.newSerialPort = [] { return std::make_unique<SystemSerialPort>(); };
    services.newTcpSocket = [] { return std::make_unique<QtTcpSocket>(); };
    services.ftdi = &ftdi;
    services.hid = hidFor;
    cli::CliRunner runner(*parsed.request, services, [](const QString &t) { print(stdout, t); },
                          [](const QString &t) { print(stderr, t); });
    // Progress is off for JSON output and when the error output is redirected.
    runner.setProgressShown(!parsed.request->json && stderrIsTerminal());
    // Ctrl-C and SIGTERM stop the command at its next step rather than killing it mid-write.
    onStopSignals([&runner] { runner.interrupt(); });
    // stopSignalled covers stops that arrive while no event loop runs, polled by the runner
    // between HID exchanges.
    runner.setStopCheck(stopSignalled);
    return runner.run();
}
