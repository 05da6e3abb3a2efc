/*
 * Runs one parsed command-line request against a VELOR display, either over USB HID (read,
 * program, reset, and watch when no line is given) or over a serial, TCP or FTDI line (send, test,
 * keys, scan, break, lines, watch). run() dispatches on the command, lets endCapture close the
 * line and settle any capture error, then reports: the error text goes to the error sink, and in
 * JSON mode one compact object that every step has filled in m_json goes to the output sink. Waits
 * block in local QEventLoops; m_loop and m_onInterrupt let interrupt() cut the current wait short,
 * and the commands check stopping() between steps. Every failure goes through fail(), which
 * records the message and hands back the exit code, so a command just returns it.
 */
#include "cli/CliRunner.h"

#include "config/ConfigController.h"
#include "config/ConfigFile.h"
#include "config/ConfigRecord.h"
#include "console/BusScan.h"
#include "console/BusWatch.h"
#include "console/WatchMetrics.h"
#include "console/ConsoleLog.h"
#include "console/Frames.h"
#include "console/ReplyCodes.h"
#include "console/ReplyParser.h"
#include "console/TrafficCapture.h"
#include "hid/HidChannel.h"
#include "links/ComLink.h"
#include "links/FtdiLink.h"
#include "links/HidLink.h"
#include "links/TcpLink.h"
#include "platform/Cp1252.h"
#include "platform/MetricsHttpServer.h"
#include "platform/SerialPort.h"
#include "platform/TcpSocket.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QEventLoop>
#include <QJsonArray>
#include <QLocale>
#include <QJsonDocument>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <tuple>

namespace velor::cli {

namespace {

// "1 trame", "0 trame", "2 trames": French puts the plural from two on.
QString frames(int n)
{
    return QStringLiteral("%1 trame%2").arg(n).arg(n > 1 ? QStringLiteral("s") : QString());
}


// The width is a minimum, not a limit: 7 gives "07", 12 stays "12", 123 stays "123".
QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// Gives the "outcome" value of the scan's JSON; the empty string after the switch is reached only
// for a value outside the four enumerators.
QString outcomeName(BusScan::Outcome o)
{
    switch (o) {
    case BusScan::Outcome::Completed: return QStringLiteral("completed");
    case BusScan::Outcome::Cancelled: return QStringLiteral("cancelled");
    case BusScan::Outcome::LinkLost: return QStringLiteral("lost");
    case BusScan::Outcome::Failed: return QStringLiteral("failed");
    }
    return QString();
}

// Assumes the address holds at least two characters: the reply's two address bytes are compared
// with the first two, so for "07" address1 must be '0' and address2 '7'. Anything that is not a
// reply never matches.
bool isAnswerTo(const ReplyParser::Event &e, const QByteArray &address)
{
    return e.isReply() && e.address1 == quint8(address[0]) && e.address2 == quint8(address[1]);
}

// One entry per ConfigField::all(), keyed by the field's name, holding both the raw number and its
// text, so JSON readers need not know the value tables.
QJsonObject fieldsJson(const ConfigState &state)
{
    QJsonObject fields;
    for (const ConfigField &f : ConfigField::all()) {
        const int v = f.value(state);
        fields.insert(f.name(), QJsonObject{{QStringLiteral("value"), v}, {QStringLiteral("text"), f.valueText(v)}});
    }
    return fields;
}

} // namespace

// Only stores the request, the services and the two sinks; nothing is opened until run() picks a
// command.
CliRunner::CliRunner(CliRequest request, Services services, Sink out, Sink err, QObject *parent)
    : QObject(parent)
    , m_r(std::move(request))
    , m_services(std::move(services))
    , m_out(std::move(out))
    , m_err(std::move(err))
{
}

CliRunner::~CliRunner() = default;

// Used by test, scan and watch, each with the tally it owns; repeated keys overwrite, so only one
// tally is reported per command.
void CliRunner::insertTally(const LineTally &tally)
{
    m_json.insert(QStringLiteral("noisy"), tally.noisy());
    m_json.insert(QStringLiteral("strayBytes"), tally.strayBytes);
    m_json.insert(QStringLiteral("answerBytes"), tally.answerBytes);
}

// Prose goes out only in text mode; in JSON mode it is dropped so the output holds JSON alone.
void CliRunner::line(const QString &text)
{
    if (!m_r.json)
        m_out(text + QLatin1Char('\n'));
}

// The last call wins: m_error is overwritten, and run() reports only the final message next to the
// code returned.
int CliRunner::fail(int code, const QString &message)
{
    m_error = message;
    return code;
}

// The flag is set first so any later stopping() check sees it; then the command's own hook cancels
// what is running (a scan, a watch, a break) and the current local loop, if any, is quit.
void CliRunner::interrupt()
{
    m_interrupted = true;
    if (m_onInterrupt)
        m_onInterrupt();
    if (m_loop)
        m_loop->quit();
}

// Exactly one command runs; its exit code may then be changed by the capture and by a late stop
// before anything is printed.
int CliRunner::run()
{
    int code = Success;
    switch (m_r.command) {
    case CliRequest::Command::Read: code = runRead(); break;
    case CliRequest::Command::Program: code = runProgram(); break;
    case CliRequest::Command::Reset: code = runReset(); break;
    case CliRequest::Command::Send: code = runSend(); break;
    case CliRequest::Command::Test: code = runTest(); break;
    case CliRequest::Command::Keys: code = runKeys(); break;
    case CliRequest::Command::Scan: code = runScan(); break;
    case CliRequest::Command::Break: code = runBreak(); break;
    case CliRequest::Command::Lines: code = runLines(); break;
    case CliRequest::Command::Watch: code = runWatch(); break;
    }
    // Runs whatever the outcome, so the line is always closed and a capture write error can still
    // turn a success into BadFile.
    code = endCapture(code);
    // A stop that came too late to cut the command short is still not lost.
    if (stopping() && code == Success)
        code = fail(Interrupted, QStringLiteral("interrompu (la commande était terminée)"));
    // The error line goes to the error sink in both modes, so JSON readers also see it on that
    // stream.
    if (code != Success)
        m_err(QStringLiteral("velor-cli: ") + m_error + QLatin1Char('\n'));
    // The command-specific keys are already in m_json; these four are added last and overwrite
    // nothing the commands set.
    if (m_r.json) {
        m_json.insert(QStringLiteral("command"), m_r.commandName);
        m_json.insert(QStringLiteral("ok"), code == Success);
        m_json.insert(QStringLiteral("exit"), code);
        if (code != Success)
            m_json.insert(QStringLiteral("error"), m_error);
        m_out(QString::fromUtf8(QJsonDocument(m_json).toJson(QJsonDocument::Compact)) + QLatin1Char('\n'));
    }
    return code;
}

// ------------------------------------------------------------------------------ USB HID

bool CliRunner::openHid(int *code)
{
    // Either a missing factory or a factory that gives nothing for this path ends as NoDevice.
    m_hidService = m_services.hid ? m_services.hid(m_r.hidPath) : nullptr;
    if (!m_hidService) {
        *code = fail(NoDevice, QStringLiteral("pas de service USB HID pour « %1 »").arg(m_r.hidPath));
        return false;
    }
    // The channel is given a no-op callback; setStopCheck lets its exchanges poll stopping() and
    // end early.
    m_hid = std::make_unique<HidChannel>(*m_hidService, [] {});
    m_hid->setStopCheck([this] { return stopping(); });
    // On failure, a refused interface is reported as a permission problem only when the user named
    // a path or an advice text exists; otherwise it is a plain "not found".
    if (!m_hid->FindTheHid()) {
        // A node or socket the user may not open is no missing display: say what is refused.
        // Without a path, only an interface known to be the display's (the advisor spoke) counts.
        const QByteArray refused = m_hid->refusedInterface();
        if (!refused.isEmpty() && (!m_r.hidPath.isEmpty() || !m_hid->refusedAdvice().isEmpty())) {
            // A refused interface given as "?" has no name of its own, so the path the user asked
            // for is shown instead.
            const QString where = refused == "?" ? m_r.hidPath : QString::fromLocal8Bit(refused);
            QString text = QStringLiteral("permission refusée : %1 ne peut pas être ouvert").arg(where);
            if (!m_hid->refusedAdvice().isEmpty())
                text += QLatin1Char('\n') + m_hid->refusedAdvice();
            *code = fail(NoDevice, text);
            return false;
        }
        *code = fail(NoDevice, m_r.hidPath.isEmpty()
                                   ? QStringLiteral("aucun afficheur VELOR trouvé sur l'USB HID")
                                   : QStringLiteral("aucun afficheur VELOR sur %1").arg(m_r.hidPath));
        return false;
    }
    // The controller drives read, program and reset through the same channel; openHid must succeed
    // before any But_*_Click call, since the commands use m_config and m_hid unchecked.
    m_config = std::make_unique<ConfigController>(*m_hid, m_dialogs);
    m_config->setPauseFunction([](std::chrono::microseconds) {}); // the animation is the window's
    return true;
}

// Used by watch when the request has no line: the same HID channel becomes a Link, opened in the
// requested format; ownership moves to m_link only once open succeeds.
Link *CliRunner::openHidLink(int *code)
{
    if (!openHid(code))
        return nullptr;
    auto link = std::make_unique<HidLink>(*m_hid);
    if (const Link::Result opened = link->open(m_r.format); !opened) {
        *code = fail(NoDevice, QStringLiteral("USB HID impossible à ouvrir : %1").arg(opened.reason));
        return nullptr;
    }
    m_json.insert(QStringLiteral("link"), link->endpoint());
    m_link = std::move(link);
    return m_link.get();
}

// Maps the last exchange onto exit codes: Interrupted stays Interrupted, TimedOut becomes NoReply
// and every other outcome NoDevice; the message is "what : reason".
int CliRunner::hidFailure(const QString &what)
{
    const ExchangeResult r = m_hid->lastExchange();
    const int code = r.outcome == ExchangeOutcome::Interrupted ? Interrupted
                     : r.outcome == ExchangeOutcome::TimedOut  ? NoReply
                                                               : NoDevice;
    return fail(code, what + QStringLiteral(" : ") + r.reason);
}

// Used when a write may have reached the display, so its content can no longer be assumed. A final
// period is dropped so the advice continues the sentence: "programmation impossible : délai."
// becomes "programmation impossible : délai ; état de l'afficheur inconnu …".
int CliRunner::unknownState(int code, const QString &what)
{
    m_json.insert(QStringLiteral("displayState"), QStringLiteral("unknown"));
    QString text = what;
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1); // the reason's sentence goes on
    return fail(code, text + QStringLiteral(" ; état de l'afficheur inconnu : relisez-le (velor-cli read)"));
}

// The controller's read fills the channel's buffer; the record is then copied byte by byte from
// m_hid->byte(), decoded and either written to a file or printed.
int CliRunner::runRead()
{
    int code = Success;
    if (!openHid(&code))
        return code;
    m_config->But_LIRE_Click();
    if (const ExchangeResult r = m_hid->lastExchange(); !r.reachedDisplay())
        return hidFailure(r.outcome == ExchangeOutcome::Interrupted ? QStringLiteral("lecture interrompue")
                                                                    : QStringLiteral("lecture impossible"));
    // Checked after a successful read so that a stop asked during it still leaves no output file
    // behind.
    if (stopping())
        return fail(Interrupted, QStringLiteral("lecture interrompue : rien n'a été écrit"));
    QByteArray record(kRecordLength, '\0');
    for (int i = 0; i < kRecordLength; ++i)
        record[i] = char(m_hid->byte(i));
    // The raw bytes go into the JSON before validation, so even a rejected record can be
    // inspected.
    m_json.insert(QStringLiteral("record"), QString::fromLatin1(record.toHex(' ').toUpper()));
    const DecodedRecord decoded = decodeRecord(record);
    // An invalid record names its first three bytes, where the signature is looked for.
    if (!decoded.valid)
        return fail(BadRecord, QStringLiteral("Paramètres EEPROM non valide : la signature ZOR manque (octets %1)")
                                   .arg(QString::fromLatin1(record.left(3).toHex(' ').toUpper())));
    // The rejection message can span lines; it is joined with "; " so the error stays on one line.
    if (!decoded.rejected.isEmpty())
        return fail(BadRecord, rejectedFieldsMessage(decoded.rejected).replace(QLatin1Char('\n'), QStringLiteral("; ")));
    m_json.insert(QStringLiteral("fields"), fieldsJson(decoded.state));
    if (!m_r.output.isEmpty()) {
        if (const SafeFile::Result w = ConfigFile::write(m_r.output, decoded.state); !w)
            return fail(BadFile, QStringLiteral("%1 : %2").arg(m_r.output, w.reason));
        m_json.insert(QStringLiteral("file"), m_r.output);
        line(QStringLiteral("Configuration lue écrite dans %1.").arg(m_r.output));
        return Success;
    }
    if (!m_r.json)
        m_out(Cp1252::decode(ConfigFile::encode(decoded.state)).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    return Success;
}

// The file is read and checked before USB is touched, so a bad file never reaches the display;
// after the write the display is read back and compared with the bytes that were meant to be
// stored.
int CliRunner::runProgram()
{
    const ConfigFile::ReadResult file = ConfigFile::read(m_r.file);
    if (!file.ok())
        return fail(BadFile, QStringLiteral("%1 : %2").arg(m_r.file, file.message));
    int code = Success;
    if (!openHid(&code))
        return code;
    m_config->loadConfigFile(m_r.file); // on the tab; it programs nothing by itself
    // The exact bytes the write should leave behind, kept for the byte-for-byte check after the
    // read-back.
    const QByteArray expected = recordToWrite(*file.state);
    m_config->But_PROG_Click();
    if (const ExchangeResult w = m_hid->lastExchange(); !w.reachedDisplay()) {
        // If no report left, the display is known unchanged and a plain failure is enough; once
        // one was sent, the state becomes unknown.
        if (!w.reportSent)
            return hidFailure(w.outcome == ExchangeOutcome::Interrupted
                                  ? QStringLiteral("programmation interrompue avant l'envoi, l'afficheur n'a pas changé")
                                  : QStringLiteral("programmation impossible, l'afficheur n'a rien reçu"));
        // The display may hold the new record, or a part of it, though it did not answer.
        const int code = hidFailure(w.outcome == ExchangeOutcome::Interrupted
                                        ? QStringLiteral("programmation interrompue")
                                        : QStringLiteral("programmation impossible"));
        return unknownState(code, m_error);
    }
    // The write succeeded but was not yet verified, so a stop here still leaves the display's
    // state unknown.
    if (stopping())
        return unknownState(Interrupted, QStringLiteral("interrompu avant la relecture de la configuration envoyée"));
    // The display does not say whether it kept the record: read it back.
    m_config->But_LIRE_Click();
    if (!m_hid->lastExchange().reachedDisplay()) {
        const int code = hidFailure(QStringLiteral("configuration envoyée, mais la relecture a échoué"));
        return unknownState(code, m_error);
    }
    // Any difference, even in bytes no field shows, counts as a refusal.
    QByteArray stored(kRecordLength, '\0');
    for (int i = 0; i < kRecordLength; ++i)
        stored[i] = char(m_hid->byte(i));
    m_json.insert(QStringLiteral("record"), QString::fromLatin1(stored.toHex(' ').toUpper()));
    if (stored != expected) {
        const DecodedRecord d = decodeRecord(stored);
        QString why = QStringLiteral("l'afficheur n'a pas gardé la configuration programmée");
        // Field differences are listed only when the stored record decodes; otherwise the message
        // stays generic.
        if (d.valid) {
            QStringList list;
            for (const ConfigDifference &x : compareConfigs(*file.state, d.state))
                list << x.text();
            why += QStringLiteral(" : ") + list.join(QStringLiteral("; "));
        }
        return fail(Refused, why);
    }
    line(QStringLiteral("Configuration de %1 programmée et relue à l'identique.").arg(m_r.file));
    return Success;
}

// Success only means the display answered the reset exchange; nothing is read back.
int CliRunner::runReset()
{
    int code = Success;
    if (!openHid(&code))
        return code;
    m_config->But_RESET_Click();
    if (const ExchangeResult r = m_hid->lastExchange(); !r.reachedDisplay())
        return hidFailure(r.outcome == ExchangeOutcome::Interrupted ? QStringLiteral("reset interrompu")
                                                                    : QStringLiteral("reset impossible"));
    line(QStringLiteral("Reset envoyé : l'afficheur a répondu."));
    return Success;
}

// ------------------------------------------------------------------------------ lines

Link *CliRunner::openLink(int *code)
{
    // Dereferences m_r.link, so it is only called when the request has a line; runWatch checks
    // this, the other line commands rely on the request.
    const LinkSpec &spec = *m_r.link;
    std::unique_ptr<Link> link;
    switch (spec.kind) {
    // Each kind needs its service factory; without it the link stays empty and the command fails
    // with NoDevice below.
    case LinkSpec::Kind::Serial:
        if (m_services.newSerialPort)
            link = std::make_unique<ComLink>(m_services.newSerialPort(), spec.target);
        break;
    case LinkSpec::Kind::Tcp:
        if (m_services.newTcpSocket)
            link = std::make_unique<TcpLink>(m_services.newTcpSocket(), spec.target, QString::number(spec.port));
        break;
    case LinkSpec::Kind::Ftdi:
        if (m_services.ftdi)
            link = std::make_unique<FtdiLink>(*m_services.ftdi, 0, QByteArray(), spec.target.toLatin1());
        break;
    }
    if (!link) {
        *code = fail(NoDevice, QStringLiteral("ce type de liaison n'est pas disponible"));
        return nullptr;
    }
    // The capture's file is refused before the line is touched.
    if (!m_r.capture.isEmpty() && !startCapture(code))
        return nullptr;
    // Until the end of this method the link is owned by the local pointer, so any early return
    // destroys it unopened or closed.
    const Link::Result opened = link->open(m_r.format);
    if (!opened) {
        *code = fail(NoDevice, QStringLiteral("liaison %1 impossible à ouvrir : %2").arg(link->endpoint(), opened.reason));
        return nullptr;
    }
    m_json.insert(QStringLiteral("link"), link->endpoint());
    // Attached only after a successful open, labelled with the endpoint.
    if (m_capture)
        m_capture->attach(link.get(), link->endpoint());
    // RTS then DTR: each tuple holds the name, the optional wanted level and a pointer to the Link
    // setter; a level the user did not give is left as the link set it.
    for (const auto &[name, wanted, set] : {std::tuple{QStringLiteral("RTS"), m_r.rts, &Link::setRts},
                                            std::tuple{QStringLiteral("DTR"), m_r.dtr, &Link::setDtr}}) {
        if (!wanted)
            continue;
        // The setter is called through the member pointer; a refusal ends the command as
        // NotAvailable before anything is sent.
        if (const Link::Result r = (link.get()->*set)(*wanted); !r) {
            *code = fail(NotAvailable, QStringLiteral("%1 de la liaison %2 : %3").arg(name, link->endpoint(), r.reason));
            return nullptr;
        }
    }
    if (m_r.rs485) {
        if (const Link::Result r = link->setRs485(true); !r) {
            *code = fail(NotAvailable, QStringLiteral("RS 485 de la liaison %1 : %2").arg(link->endpoint(), r.reason));
            return nullptr;
        }
        m_json.insert(QStringLiteral("rs485"), true);
    }
    // Ownership moves to m_link only on full success, so endCapture later closes exactly the line
    // that was used.
    m_link = std::move(link);
    return m_link.get();
}

// Connected before start() so a failure the capture reports while starting is already stored and
// can supply the message when start() gives no reason.
bool CliRunner::startCapture(int *code)
{
    m_capture = std::make_unique<TrafficCapture>();
    // Told once the command has ended: a write that fails stops the capture, not the command.
    connect(m_capture.get(), &TrafficCapture::failed, this, [this](const QString &message) { m_captureFailure = message; });
    if (const Result started = m_capture->start(m_r.capture); !started) {
        *code = fail(BadFile, started.reason.isEmpty() ? m_captureFailure : started.reason);
        m_capture.reset();
        return false;
    }
    m_json.insert(QStringLiteral("capture"), m_r.capture);
    return true;
}

// Order matters: the line is closed, then detached, before the capture stops, so the closing shows
// in the file and the capture never points at a link being destroyed.
int CliRunner::endCapture(int code)
{
    // The line is let go when the command ends, and written down before the capture's last line.
    if (m_link)
        m_link->close();
    if (!m_capture)
        return code;
    m_capture->attach(nullptr, QString());
    m_capture->stop();
    m_link.reset();
    m_capture.reset();
    // A capture error that arose during the command ends here in both JSON ("captureError") and
    // the exit code.
    if (m_captureFailure.isEmpty())
        return code;
    m_json.insert(QStringLiteral("captureError"), m_captureFailure);
    // A successful command becomes BadFile; a command that already failed keeps its own code, and
    // the capture error is printed separately.
    if (code == Success)
        return fail(BadFile, m_captureFailure);
    m_err(QStringLiteral("velor-cli: ") + m_captureFailure + QLatin1Char('\n'));
    return code;
}

// Sends one frame and waits for the first reply from the requested address, a timeout, the loss of
// the line or a stop; a timeout is not an error here, it comes back as an unanswered reply.
std::optional<CliRunner::LineReply> CliRunner::ask(Link &link, const QByteArray &frame, int *code)
{
    // A fresh parser per question, so bytes left from one frame are never read as part of the next
    // one's answer.
    ReplyParser parser;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    LineReply reply;
    QString lost;
    QElapsedTimer clock;
    // The two address bytes the answer must carry, compared by isAnswerTo for every parsed event.
    const QByteArray address = m_r.address.toLatin1();
    // Everything but the one answer is counted as stray: noise, other addresses, a second reply.
    const auto received = connect(&link, &Link::received, &loop, [&](const QByteArray &bytes) {
        for (const ReplyParser::Event &e : parser.feed(bytes)) {
            if (isAnswerTo(e, address) && !reply.answered) {
                // The reply time is measured from the end of send() to the moment the answer is
                // parsed, in whole milliseconds.
                reply = {true, e.code, int(clock.elapsed())};
                m_tally.answer();
                loop.quit();
            } else {
                m_tally.stray(e);
            }
        }
    });
    const auto gone = connect(&link, &Link::lost, &loop, [&](const QString &why) {
        lost = why.isEmpty() ? QStringLiteral("liaison perdue") : why;
        loop.quit();
    });
    const Link::Result sent = link.send(frame);
    // The line can be reported lost during send() itself; the wait is then skipped.
    if (sent && lost.isEmpty()) {
        clock.start();
        // The wait is the user's timeout plus what BusScan::lineTimeMs gives for the frame and a
        // reply of kReplyBytes in the link's format: with a 200 ms timeout, 200 ms plus that
        // figure.
        timer.start(m_r.timeoutMs + BusScan::lineTimeMs(link.lineFormat(), int(frame.size()) + BusScan::kReplyBytes));
        m_loop = &loop;
        // A stop that came before the wait skips it entirely; the reply then stays unanswered.
        if (!stopping())
            loop.exec();
    }
    // Both lambdas capture locals by reference, so they are disconnected before those locals go
    // out of scope.
    disconnect(received);
    disconnect(gone);
    ReplyParser::Events rest;
    // Anything still partial in the parser is counted as stray, not lost from the tally.
    parser.flush(rest);
    for (const ReplyParser::Event &e : rest)
        m_tally.stray(e);
    // A lost line wins over an answer that came first; the message is the loss text when the send
    // worked, otherwise the send's reason.
    if (!sent || !lost.isEmpty()) {
        *code = fail(NoDevice, QStringLiteral("liaison %1 : %2").arg(link.endpoint(), sent ? lost : sent.reason));
        return std::nullopt;
    }
    // An answer that came is kept: the caller stops before its next frame.
    if (stopping() && !reply.answered) {
        *code = fail(Interrupted, QStringLiteral("interrompu"));
        return std::nullopt;
    }
    // The reply may be unanswered (a timeout); callers decide what that means.
    return reply;
}

int CliRunner::runSend()
{
    int code = Success;
    Link *link = openLink(&code);
    if (!link)
        return code;
    // The frame is recorded in hex before sending, so a failed exchange still shows what was sent.
    const QByteArray frame = Frames::textFrame(m_r.address, m_r.position, m_r.text, m_r.withPosition, m_r.blink);
    m_json.insert(QStringLiteral("frame"), QString::fromLatin1(frame.toHex(' ').toUpper()));
    const std::optional<LineReply> reply = ask(*link, frame, &code);
    if (!reply)
        return code;
    // No answer at all is NoReply; any code other than a NAK counts as success.
    if (!reply->answered)
        return fail(NoReply, QStringLiteral("l'afficheur %1 n'a pas répondu dans les %2 ms").arg(m_r.address).arg(m_r.timeoutMs));
    m_json.insert(QStringLiteral("code"), reply->code);
    m_json.insert(QStringLiteral("codeText"), ConsoleLog::codeText(reply->code));
    m_json.insert(QStringLiteral("replyMs"), reply->ms);
    if (Frames::classifyReplyCode(reply->code) == Frames::ReplyKind::Nak)
        return fail(Refused, QStringLiteral("l'afficheur %1 a refusé la trame (NAK)").arg(m_r.address));
    line(QStringLiteral("Réponse de %1 : %2 en %3 ms.").arg(m_r.address, ConsoleLog::codeWithHex(reply->code)).arg(reply->ms));
    return Success;
}

// Sends the test frame up to count times, classifying each answer and timing the replies; counts
// and timings are reported even when the run stops early or fails.
int CliRunner::runTest()
{
    int code = Success;
    Link *link = openLink(&code);
    if (!link)
        return code;
    const QByteArray frame = Frames::testFrame(m_r.address);
    int acks = 0, naks = 0, others = 0, missing = 0, sent = 0;
    int minMs = -1, maxMs = -1;
    qint64 totalMs = 0;
    // A stop ends the loop before the next frame, so sent can fall short of count.
    for (int i = 0; i < m_r.count && !stopping(); ++i) {
        const std::optional<LineReply> reply = ask(*link, frame, &code);
        // A lost line or a stop during a wait ends the run; ask() has already set code and it is
        // not overwritten below.
        if (!reply)
            break;
        ++sent;
        if (!reply->answered) {
            ++missing;
            continue;
        }
        const Frames::ReplyKind kind = Frames::classifyReplyCode(reply->code);
        (kind == Frames::ReplyKind::Ack ? acks : kind == Frames::ReplyKind::Nak ? naks : others)++;
        // minMs starts at -1 to mean "no answer yet", so the first reply sets it outright.
        minMs = minMs < 0 ? reply->ms : std::min(minMs, reply->ms);
        maxMs = std::max(maxMs, reply->ms);
        totalMs += reply->ms;
    }
    // Only a run cut short without another error becomes Interrupted: count 10, stopped after 4
    // gives "interrompu après 4 trames sur 10".
    if (code == Success && sent < m_r.count)
        code = fail(Interrupted, QStringLiteral("interrompu après %1 sur %2").arg(frames(sent)).arg(m_r.count));
    const int answered = acks + naks + others;
    m_json.insert(QStringLiteral("sent"), sent);
    m_json.insert(QStringLiteral("ack"), acks);
    m_json.insert(QStringLiteral("nak"), naks);
    m_json.insert(QStringLiteral("other"), others);
    m_json.insert(QStringLiteral("noReply"), missing);
    insertTally(m_tally);
    // Timings exist only if something answered; the average is over answered frames only, so
    // replies of 10, 12 and 14 ms give 12.0.
    if (answered > 0) {
        m_json.insert(QStringLiteral("minMs"), minMs);
        m_json.insert(QStringLiteral("avgMs"), double(totalMs) / answered);
        m_json.insert(QStringLiteral("maxMs"), maxMs);
    }
    // The summary is printed even when the command fails, so a partial run still shows its counts.
    line(QStringLiteral("%1 à %2 : %3 ACK, %4 NAK, %5 autres, %6 sans réponse%7.%8")
             .arg(frames(sent))
             .arg(m_r.address)
             .arg(acks)
             .arg(naks)
             .arg(others)
             .arg(missing)
             .arg(answered > 0 ? QStringLiteral(" ; réponse en %1 à %2 ms, %3 ms en moyenne")
                                     .arg(minMs)
                                     .arg(maxMs)
                                     .arg(QLocale(QLocale::French).toString(double(totalMs) / answered, 'f', 1))
                               : QString())
             .arg(!m_tally.noisy()   ? QString()
                  : answered > 0 ? QStringLiteral(" Attention, %1 : des réponses comptées peuvent n'être que du bruit.")
                                       .arg(m_tally.noisyText())
                                 : QStringLiteral(" Attention, %1 : des réponses ont pu s'y perdre.").arg(m_tally.noisyText())));
    // Priority of failures: an earlier error, then missing replies, then NAKs; a run with both
    // reports only the missing ones.
    if (code != Success)
        return code;
    if (missing > 0)
        return fail(NoReply, QStringLiteral("%1 sur %2 sans réponse").arg(frames(missing)).arg(sent));
    if (naks > 0)
        return fail(Refused, QStringLiteral("%1 sur %2 %3 (NAK)").arg(frames(naks)).arg(sent).arg(naks > 1 ? QStringLiteral("refusées") : QStringLiteral("refusée")));
    return Success;
}

// Queries keys 1 to 3 in order; a lost line or a stop aborts at once without the keys array, while
// a key that gets no answer is only counted.
int CliRunner::runKeys()
{
    int code = Success;
    Link *link = openLink(&code);
    if (!link)
        return code;
    QJsonArray keys;
    int missing = 0;
    for (int k = 1; k <= 3; ++k) {
        const std::optional<LineReply> reply = ask(*link, Frames::keyQueryFrame(m_r.address, k), &code);
        if (!reply)
            return code;
        QJsonObject key{{QStringLiteral("key"), k}, {QStringLiteral("answered"), reply->answered}};
        QString state = QStringLiteral("sans réponse");
        if (reply->answered) {
            // Over a line the key query is answered ACK when the key is down, NAK when it is up.
            const bool pressed = reply->code == ReplyCode::Ack;
            // A code that is neither ACK nor NAK is shown with its hex value, and the key is
            // reported as not pressed.
            state = pressed ? QStringLiteral("appuyée") : reply->code == ReplyCode::Nak ? QStringLiteral("relâchée") : ConsoleLog::codeWithHex(reply->code);
            key.insert(QStringLiteral("pressed"), pressed);
            key.insert(QStringLiteral("code"), reply->code);
            key.insert(QStringLiteral("replyMs"), reply->ms);
        } else {
            ++missing;
        }
        keys.append(key);
        line(QStringLiteral("SW%1 : %2").arg(k).arg(state));
    }
    m_json.insert(QStringLiteral("keys"), keys);
    if (missing > 0)
        return fail(NoReply, QStringLiteral("l'afficheur %1 n'a pas répondu pour %2 touche(s)").arg(m_r.address).arg(missing));
    return Success;
}

// Runs a bus scan on the opened line, printing each hit as it comes and then the full result; the
// scan's outcome picks the exit code.
int CliRunner::runScan()
{
    int code = Success;
    Link *link = openLink(&code);
    if (!link)
        return code;
    BusScan scan;
    QEventLoop loop;
    connect(&scan, &BusScan::finished, &loop, &QEventLoop::quit);
    connect(&scan, &BusScan::hitFound, this, [this](const ScanHit &h) {
        QString text = QStringLiteral("%1  %2  %3 ms").arg(twoDigits(h.address), ConsoleLog::codeWithHex(h.code)).arg(h.replyMs);
        if (h.speed > 0)
            text += QStringLiteral("  %1 bauds").arg(h.speed);
        line(text);
    });
    if (m_progress) {
        // Progress goes to the error sink with a carriage return, so each update overwrites the
        // last on the terminal.
        connect(&scan, &BusScan::progress, this, [this, &scan](int done, int total) {
            m_err(QStringLiteral("\rbalayage : %1/%2 à %3 ").arg(done).arg(total).arg(BusScan::speedText(scan.speed())));
        });
    }
    const Link::Result started = scan.start(link, m_r.scan);
    if (!started)
        return fail(Usage, started.reason);
    // The hook holds the local scan by reference; it is cleared right after the wait, before the
    // scan goes out of scope.
    m_onInterrupt = [&scan] { scan.cancel(); };
    // The scan may already have finished inside start(); waiting then would never end.
    if (scan.running())
        loop.exec();
    m_onInterrupt = nullptr;
    if (m_progress)
        m_err(QStringLiteral("\r\033[K"));

    QJsonArray hits;
    // Over a gateway the speed is the gateway's own: no figure is given rather than a wrong one.
    for (const ScanHit &h : scan.hits()) {
        QJsonObject hit{{QStringLiteral("address"), h.address},
                        {QStringLiteral("code"), h.code},
                        {QStringLiteral("codeText"), ConsoleLog::codeText(h.code)},
                        {QStringLiteral("replyMs"), h.replyMs}};
        if (h.speed > 0)
            hit.insert(QStringLiteral("speed"), h.speed);
        hits.append(hit);
    }
    m_json.insert(QStringLiteral("hits"), hits);
    // A speed of 0 means the line's speed was not set by the scan, which is reported as set by the
    // gateway.
    if (scan.speed() > 0)
        m_json.insert(QStringLiteral("speed"), scan.speed());
    else
        m_json.insert(QStringLiteral("speedSetBy"), QStringLiteral("gateway"));
    m_json.insert(QStringLiteral("outcome"), outcomeName(scan.outcome()));
    m_json.insert(QStringLiteral("message"), scan.message());
    insertTally(scan.tally());
    m_json.insert(QStringLiteral("lateReplies"), scan.lateReplies());
    switch (scan.outcome()) {
    case BusScan::Outcome::Completed:
        line(scan.message());
        // A completed scan with no hits prints its message and still fails as NoReply.
        return scan.hits().isEmpty() ? fail(NoReply, scan.message()) : Success;
    case BusScan::Outcome::Cancelled:
        return fail(Interrupted, scan.message());
    case BusScan::Outcome::LinkLost:
    case BusScan::Outcome::Failed:
        return fail(NoDevice, scan.message());
    }
    // Reached only for a value outside the four outcomes.
    return Success;
}

} // namespace velor::cli

namespace velor::cli {

// ------------------------------------------------------------------------------ control lines

int CliRunner::lineRefusal(Link &link, const QString &what, const QString &reason)
{
    // Still open: the link has no such thing. Closed: it was lost on the way.
    return fail(link.isOpen() ? NotAvailable : NoDevice, QStringLiteral("%1 sur %2 : %3").arg(what, link.endpoint(), reason));
}

// Holds a break on the line for breakMs and waits for the link's breakEnded, the line's loss or a
// stop; a stop closes the line, which ends the break.
int CliRunner::runBreak()
{
    int code = Success;
    Link *link = openLink(&code);
    if (!link)
        return code;
    QEventLoop loop;
    QString lost;
    // The link signals the end of the break; this quits the wait.
    connect(link, &Link::breakEnded, &loop, &QEventLoop::quit);
    connect(link, &Link::lost, &loop, [&](const QString &why) {
        lost = why.isEmpty() ? QStringLiteral("liaison perdue") : why;
        loop.quit();
    });
    const Link::Result held = link->sendBreak(m_r.breakMs);
    if (!held)
        return lineRefusal(*link, QStringLiteral("break impossible"), held.reason);
    m_json.insert(QStringLiteral("breakMs"), m_r.breakMs);
    m_loop = &loop;
    // A stop ends the break at once (closing releases it): a line is never left held. A signal
    // says so through interrupt(), a stop asked elsewhere is looked at every 100 ms.
    m_onInterrupt = [link] { link->close(); };
    QTimer watch;
    connect(&watch, &QTimer::timeout, &loop, [&] {
        if (stopping()) {
            link->close();
            loop.quit();
        }
    });
    watch.start(100);
    // The break can be over already when sendBreak returns; waiting then would never end.
    if (link->breakActive() && !stopping())
        loop.exec();
    m_onInterrupt = nullptr;
    // A lost line is reported before a stop, since the break may have ended with the loss.
    if (!lost.isEmpty())
        return fail(NoDevice, QStringLiteral("liaison %1 perdue pendant le break : %2").arg(link->endpoint(), lost));
    // Still active after the wait means the loop was cut short; closing here makes sure the line
    // is not left held.
    if (link->breakActive() || stopping()) {
        link->close();
        return fail(Interrupted, QStringLiteral("break interrompu"));
    }
    line(QStringLiteral("Break de %1 ms envoyé sur %2.").arg(m_r.breakMs).arg(link->endpoint()));
    return Success;
}

// Reads the four modem inputs once and reports them with the RTS and DTR levels the link holds;
// lines the link cannot give end as NotAvailable or, if the line closed meanwhile, NoDevice.
int CliRunner::runLines()
{
    int code = Success;
    Link *link = openLink(&code);
    if (!link)
        return code;
    Link::ModemInputs in;
    if (const Link::Result r = link->readModemInputs(&in); !r)
        return lineRefusal(*link, QStringLiteral("lignes de contrôle non disponibles"), r.reason);
    // RTS and DTR are the output levels the link reports; CTS, DSR, CD and RI are the inputs just
    // read. Each becomes a lowercase JSON key such as "cts".
    const struct {
        const char *name;
        bool on;
    } lines[] = {{"RTS", link->rts()}, {"DTR", link->dtr()}, {"CTS", in.cts}, {"DSR", in.dsr}, {"CD", in.cd}, {"RI", in.ri}};
    for (const auto &l : lines) {
        const QString name = QString::fromLatin1(l.name);
        m_json.insert(name.toLower(), l.on);
        line(QStringLiteral("%1 : %2").arg(name, l.on ? QStringLiteral("active") : QStringLiteral("inactive")));
    }
    return Success;
}

} // namespace velor::cli

namespace velor::cli {

// ------------------------------------------------------------------------------ watch

namespace {

// Converts epoch milliseconds to the machine's local time in ISO form with milliseconds.
QString isoTime(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(Qt::ISODateWithMs);
}

} // namespace

// Same scan as runScan but silent, used only to find addresses for watch; any outcome but
// Completed, or a completed scan with no hits, returns an empty list with code set.
QList<int> CliRunner::scanForWatch(Link &link, int *code)
{
    BusScan scan;
    QEventLoop loop;
    connect(&scan, &BusScan::finished, &loop, &QEventLoop::quit);
    const Link::Result started = scan.start(&link, m_r.scan);
    if (!started) {
        *code = fail(Usage, started.reason);
        return {};
    }
    m_onInterrupt = [&scan] { scan.cancel(); };
    if (scan.running())
        loop.exec();
    m_onInterrupt = nullptr;
    switch (scan.outcome()) {
    case BusScan::Outcome::Completed: break;
    case BusScan::Outcome::Cancelled: *code = fail(Interrupted, scan.message()); return {};
    case BusScan::Outcome::LinkLost:
    case BusScan::Outcome::Failed: *code = fail(NoDevice, scan.message()); return {};
    }
    QList<int> found;
    for (const ScanHit &h : scan.hits())
        found.append(h.address);
    if (found.isEmpty()) {
        *code = fail(NoReply, scan.message() + QStringLiteral(" Rien à surveiller : donnez les adresses (--addresses)."));
        return {};
    }
    return found;
}

// Watches a set of addresses on a line, or on USB HID when the request has no line, until the
// duration runs out, the user stops it or the link fails; state changes are streamed as they
// happen and a summary per address comes at the end.
int CliRunner::runWatch()
{
    int code = Success;
    // Without a line spec the display's HID interface is watched instead.
    Link *link = m_r.link ? openLink(&code) : openHidLink(&code);
    if (!link)
        return code;
    WatchSettings settings = m_r.watch;
    // No addresses given: a scan finds them first; an empty result already carries its error code.
    if (settings.addresses.isEmpty()) {
        settings.addresses = scanForWatch(*link, &code);
        if (settings.addresses.isEmpty())
            return code;
    }
    QStringList names;
    for (int a : std::as_const(settings.addresses))
        names.append(twoDigits(a));

    BusWatch watch;
    const QString endpoint = link->endpoint();
    // Declared after watch so it is destroyed first: its renderer holds watch by reference.
    std::unique_ptr<MetricsHttpServer> metrics;
    if (!m_r.metrics.isEmpty()) {
        QHostAddress host;
        quint16 port = 0;
        QString why;
        if (!MetricsHttpServer::parseAddress(m_r.metrics, &host, &port, &why))
            return fail(Usage, why);
        // A QPointer, so the metrics report the link as down rather than touching a deleted link.
        const QPointer<Link> watched = link;
        metrics = std::make_unique<MetricsHttpServer>(
            [&watch, watched, endpoint] { return WatchMetrics::render(watch, endpoint, watched && watched->isOpen()); });
        if (!metrics->listen(host, port, &why))
            return fail(NoDevice, why);
        const QString where = host.protocol() == QAbstractSocket::IPv6Protocol ? QStringLiteral("[%1]").arg(host.toString())
                                                                               : host.toString();
        const QString url = QStringLiteral("http://%1:%2/metrics").arg(where).arg(metrics->port());
        m_json.insert(QStringLiteral("metrics"), url);
        // In JSON mode the URL is streamed at once as its own event line, ahead of the final
        // object, so it can be used while the watch runs.
        if (m_r.json)
            m_out(QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("event"), QStringLiteral("metrics")},
                                                              {QStringLiteral("url"), url}})
                                        .toJson(QJsonDocument::Compact))
                  + QLatin1Char('\n'));
        else
            line(QStringLiteral("Métriques sur %1").arg(url));
    }

    // Each state change is printed as it comes: a clock-stamped line in text mode, a one-line JSON
    // event otherwise.
    connect(&watch, &BusWatch::stateChanged, this, [this](const WatchEvent &e) {
        if (!m_r.json) {
            m_out(QStringLiteral("%1  %2\n").arg(BusWatch::clockText(QDateTime::currentMSecsSinceEpoch()), e.text));
            return;
        }
        QJsonObject o{{QStringLiteral("event"), QStringLiteral("state")},
                      {QStringLiteral("address"), e.address},
                      {QStringLiteral("from"), QString::fromLatin1(BusWatch::stateKey(e.from))},
                      {QStringLiteral("to"), QString::fromLatin1(BusWatch::stateKey(e.to))},
                      {QStringLiteral("since"), isoTime(e.atMs)},
                      {QStringLiteral("text"), e.text}};
        // silentMs is given only when leaving Silent, where it says how long the address stayed
        // silent.
        if (e.from == WatchState::Silent)
            o.insert(QStringLiteral("silentMs"), e.silentForMs);
        m_out(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)) + QLatin1Char('\n'));
    });
    QEventLoop loop;
    connect(&watch, &BusWatch::finished, &loop, &QEventLoop::quit);
    QTimer duration;
    duration.setSingleShot(true);
    bool timeUp = false;
    // The watch object is the timer's context, so the connection ends with it; timeUp tells an
    // expired duration apart from a stop.
    connect(&duration, &QTimer::timeout, &watch, [&] {
        timeUp = true;
        watch.stop();
    });
    const Link::Result started = watch.start(link, settings);
    if (!started)
        return fail(Usage, started.reason);
    line(QStringLiteral("Surveillance de %1 adresse%2 (%3) sur %4 ; Ctrl-C pour arrêter.")
             .arg(names.size())
             .arg(names.size() > 1 ? QStringLiteral("s") : QString())
             .arg(names.join(QStringLiteral(", ")), endpoint));
    if (m_r.durationMs > 0)
        duration.start(int(std::min<qint64>(m_r.durationMs, std::numeric_limits<int>::max())));
    // A signal stops the watch, whose finished signal then ends the wait.
    m_onInterrupt = [&watch] { watch.stop(); };
    if (watch.running() && !stopping())
        loop.exec();
    // Called again so the watch is stopped however the wait ended, including when it was skipped.
    watch.stop();
    m_onInterrupt = nullptr;

    QJsonArray addresses;
    for (const AddressStatus &st : watch.statuses()) {
        QJsonObject a{{QStringLiteral("address"), st.address},
                      {QStringLiteral("state"), QString::fromLatin1(BusWatch::stateKey(st.state))},
                      {QStringLiteral("queries"), qint64(st.queries)},
                      {QStringLiteral("replies"), qint64(st.replies)},
                      {QStringLiteral("naks"), qint64(st.naks)},
                      {QStringLiteral("lateReplies"), qint64(st.lateReplies)},
                      {QStringLiteral("misses"), qint64(st.misses)},
                      {QStringLiteral("silences"), qint64(st.silences)}};
        QString last = QStringLiteral("jamais de réponse");
        // A last reply time of 0 means the address never answered; the reply fields are then left
        // out.
        if (st.lastReplyAtMs > 0) {
            a.insert(QStringLiteral("lastReply"), isoTime(st.lastReplyAtMs));
            a.insert(QStringLiteral("lastReplyMs"), st.lastReplyMs);
            last = QStringLiteral("dernière réponse à %1 en %2 ms").arg(BusWatch::clockText(st.lastReplyAtMs)).arg(st.lastReplyMs);
        }
        addresses.append(a);
        line(QStringLiteral("%1  %2  %3 réponse(s) sur %4 interrogation(s), %5")
                 .arg(twoDigits(st.address), BusWatch::stateText(st.state))
                 .arg(st.replies)
                 .arg(st.queries)
                 .arg(last));
    }
    m_json.insert(QStringLiteral("addresses"), addresses);
    m_json.insert(QStringLiteral("rounds"), qint64(watch.rounds()));
    m_json.insert(QStringLiteral("message"), watch.message());
    insertTally(watch.tally());
    // A stop caused by the duration is a success; a stop by the user, even one after the time was
    // up, is Interrupted.
    switch (watch.outcome()) {
    case BusWatch::Outcome::Stopped:
        if (timeUp && !stopping()) {
            line(watch.message());
            return Success;
        }
        return fail(Interrupted, watch.message());
    case BusWatch::Outcome::LinkLost:
    case BusWatch::Outcome::Failed:
        return fail(NoDevice, watch.message());
    }
    // Reached only for a value outside the three outcomes.
    return Success;
}

} // namespace velor::cli
