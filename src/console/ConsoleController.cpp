#include "console/ConsoleController.h"

#include "console/ButtonFile.h"
#include "console/ReplyCodes.h"
#include "hid/HidChannel.h"
#include "platform/Colors.h"
#include "platform/Cp1252.h"
#include "platform/Dialogs.h"
#include "platform/Hex.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <QDir>

#include <algorithm>

namespace velor {

namespace {

const QString kTitle = QStringLiteral("Console de test.");
const QString kUsbName = QStringLiteral("USB HID");

} // namespace

ConsoleController::ConsoleController(InterfaceChoice interfaceChoice, HidChannel &hid, Dialogs *dialogs, QObject *parent)
    : QObject(parent)
    , m_interface(std::move(interfaceChoice))
    , m_hid(hid)
    , m_dialogs(dialogs)
    , m_pump([] { QCoreApplication::processEvents(); })
    , m_scan(this)
    , m_watch(this)
    , m_timerRx(this)
    , m_timerKey(this)
    , m_repeatTimer(this)
    , m_log(this)
    , m_captions(defaultQuickSendCaptions())
{
    m_timerRx.setObjectName(QStringLiteral("Timer_RX"));
    m_timerRx.setInterval(kRxPeriodMs);
    m_timerKey.setObjectName(QStringLiteral("Timer_KEY"));
    m_timerKey.setInterval(kKeyPeriodMs);
    // The tick's poll lets events run, and a message shown from one of them would hold this timer
    // (a timer never fires again while its last tick is still running): the tick is a queued call,
    // so the counters keep going while a box is up.
    connect(&m_timerRx, &QTimer::timeout, this,
            [this] { QMetaObject::invokeMethod(this, &ConsoleController::Timer_RX_Timer, Qt::QueuedConnection); });
    connect(&m_timerKey, &QTimer::timeout, this, &ConsoleController::Timer_KEY_Timer);
    connect(&m_repeatTimer, &QTimer::timeout, this, &ConsoleController::repeatTick);
    // The scan's queries go to the traffic log like the console's own frames (the link tells the
    // monitor).
    connect(&m_scan, &BusScan::querySent, this, [this](const QByteArray &frame, int address) {
        m_log.sent(frame, QStringLiteral("%1").arg(address, 2, 10, QLatin1Char('0')), m_linkName);
    });
    connect(&m_watch, &BusWatch::querySent, this, [this](const QByteArray &frame, int address) {
        m_log.sent(frame, QStringLiteral("%1").arg(address, 2, 10, QLatin1Char('0')), m_linkName);
    });
    // Window load: NUM_KEY 3, reply window and counters 0 (the members' defaults), then the poll.
    m_timerRx.start();
}

ConsoleController::~ConsoleController() = default;

QStringList ConsoleController::defaultQuickSendCaptions()
{
    return {
        QStringLiteral("APPEL"),
        QStringLiteral("ABCDE12345"),
        QStringLiteral("98765ABCDE12345"),
        QStringLiteral("DÉFAUT CLIMATISEUR20"),
        QStringLiteral("AAAAAAAAAABBBBBBBBBBCCCCCCCCCCDDDDDDDDDD"),
        QStringLiteral("0000000000111111111122222222223333333333AAAAAAAAAABBBBBBBBBBCCCCCCCCCCDDDDDDDDDD"),
        QStringLiteral("01234567890123456789"),
        QStringLiteral("Il y en a 15 là"),
        QStringLiteral("20 caractères azerty"),
        QStringLiteral("AAAAAAAAAABBBBBBBBBBCCCCCCCCCCDDDDDDDDDD12345"),
        QStringLiteral("Z O R"),
    };
}

QString ConsoleController::buttonFileFilter()
{
    // Both cases: file names are case-sensitive here, and files come from other machines.
    return QStringLiteral("Fichier (*.TRA *.tra)");
}

QString ConsoleController::portNotOpenText()
{
    return QStringLiteral("Commencez d'abord par ouvrir un port COM\r\ndans le menu 'Configuration' puis 'Port COM'.");
}

// ---------------------------------------------------------------- boxes and scrollers

void ConsoleController::setAddressText(const QString &text)
{
    const QString t = text.left(2); // the box takes two characters
    if (t == m_address)
        return;
    m_address = t;
    emit addressTextChanged(t);
}

void ConsoleController::setPositionText(const QString &text)
{
    const QString t = text.left(2);
    if (t == m_position)
        return;
    m_position = t;
    emit positionTextChanged(t);
}

QString ConsoleController::scrollerText(int value)
{
    return (QStringLiteral("0") + QString::number(value)).right(2);
}

void ConsoleController::VScroll1_Change(int value)
{
    m_address.clear(); // the scroller always rewrites the box, even with the same text
    setAddressText(scrollerText(qBound(0, value, kAddressMax)));
}

void ConsoleController::VScroll2_Change(int value)
{
    m_position.clear();
    setPositionText(scrollerText(qBound(0, value, kPositionMax)));
}

// ---------------------------------------------------------------- frame builders

void ConsoleController::BUT_ENVOI_TD_Click()
{
    sendUserFrame(Frames::textFrame(m_address, m_position, m_edition, ticked(m_positionCheck), ticked(m_blinkCheck)));
}

void ConsoleController::but_envoi_fnct_Click(int index)
{
    static const Frames::Function kFunctions[] = {Frames::Function::Clear, Frames::Function::Format1,
                                                  Frames::Function::Format2, Frames::Function::Format3,
                                                  Frames::Function::Format4};
    if (index < 0 || index >= int(std::size(kFunctions)))
        return;
    sendUserFrame(Frames::functionFrame(m_address, kFunctions[index]));
}

void ConsoleController::Command2_Click()
{
    sendUserFrame(Frames::functionFrame(m_address, Frames::Function::Save));
}

void ConsoleController::Command5_Click()
{
    sendUserFrame(Frames::functionFrame(m_address, Frames::Function::Standby));
}

void ConsoleController::Command6_Click()
{
    sendUserFrame(Frames::functionFrame(m_address, Frames::Function::BlueBackground));
}

void ConsoleController::Command7_Click()
{
    sendUserFrame(Frames::functionFrame(m_address, Frames::Function::WhiteBackground));
}

void ConsoleController::deviceButtonClick(int device, int index)
{
    if (device < 0 || device >= kDeviceCount || index < 0 || index > 2)
        return;
    // The window shows the state just commanded before the frame leaves.
    m_devicePicture[size_t(device)] = index;
    emit devicePictureChanged(device, index);
    sendUserFrame(Frames::deviceFrame(m_address, Frames::Device(device + 1), Frames::DeviceState(index)));
}

void ConsoleController::keyPictureClick(int key)
{
    if (key < 1 || key > kKeyCount)
        return;
    sendUserFrame(Frames::keyQueryFrame(m_address, key));
}

void ConsoleController::BUT_RAPIDE_Click(int index)
{
    if (index < 0 || index >= kQuickSendCount)
        return;
    sendUserFrame(Frames::quickSendFrame(m_address, m_position, m_captions[index], ticked(m_blinkCheck)));
}

void ConsoleController::BUT_RAPIDE_DblClick(int index)
{
    if (index < 0 || index >= kQuickSendCount || !m_dialogs)
        return;
    const QString message = QStringLiteral("Le texte actuel de ce raccourci est :\r\n\r\n") + m_captions[index];
    const std::optional<QString> answer =
        m_dialogs->prompt(message, QStringLiteral("Éditer un nouveau texte: "), QString());
    if (answer && !answer->isEmpty())
        setQuickSendCaption(index, *answer);
}

void ConsoleController::setQuickSendCaption(int index, const QString &caption)
{
    if (index < 0 || index >= kQuickSendCount)
        return;
    QString text = caption;
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    text = Cp1252::decode(Cp1252::encode(text)).left(ButtonFile::kMaxLineBytes); // what a button file loads back
    if (m_captions[index] == text)
        return;
    m_captions[index] = text;
    emit quickSendCaptionChanged(index, text);
}

// ---------------------------------------------------------------- output

ConsoleController::Route ConsoleController::route() const
{
    return m_interface && m_interface() == DisplayInterface::Usb ? Route::Usb : Route::Serial;
}

void ConsoleController::sendUserFrame(const QByteArray &frame)
{
    if (frame != m_lastUserFrame) {
        m_lastUserFrame = frame;
        emit repeatFrameChanged(frame);
    }
    BUT_OUT_RS(frame);
}

void ConsoleController::fillTransmitViews(const QByteArray &frame)
{
    QString ascii;
    ascii.reserve(frame.size() * 2 + 1);
    for (char c : frame) {
        ascii += QChar(Cp1252::toUnicode(quint8(c)));
        ascii += QLatin1Char(',');
    }
    ascii += QLatin1Char('.');
    m_txHexa = hex::list(frame) + QLatin1Char('.');
    m_txAscii = ascii;
    emit transmitViewsChanged(m_txHexa, m_txAscii);
    setRxHexa(QStringLiteral(" "));
}

void ConsoleController::setRxHexa(const QString &text)
{
    m_rxHexa = text;
    emit rxHexaChanged(text);
}

QString ConsoleController::linkName(const Link *link)
{
    if (!link)
        return QString();
    QString kind;
    switch (link->kind()) {
    case Link::Kind::Com: kind = QStringLiteral("COM"); break;
    case Link::Kind::Ftdi: kind = QStringLiteral("FTDI"); break;
    case Link::Kind::Tcp: kind = QStringLiteral("TCP"); break;
    case Link::Kind::Hid: kind = QStringLiteral("HID"); break;
    }
    const QString endpoint = link->endpoint();
    return endpoint.isEmpty() ? kind : kind + QLatin1Char(' ') + endpoint;
}

void ConsoleController::attachLink(Link *link)
{
    // A destroyed link has already cleared m_link: it is detached all the same.
    if (link == m_link && m_attached == (link != nullptr))
        return;
    if (m_link)
        disconnect(m_link, nullptr, this, nullptr);
    // What the old link left half-read belongs to it: the log shows it as noise.
    ReplyParser::Events rest;
    m_logParser.flush(rest);
    m_log.received(rest, m_linkName);
    m_link = link;
    m_attached = link != nullptr;
    m_linkName = linkName(link);
    if (link) {
        connect(link, &Link::received, this, &ConsoleController::onReceived);
        connect(link, &Link::lost, this, &ConsoleController::onLost);
        // A link destroyed without a word is gone all the same.
        connect(link, &QObject::destroyed, this, &ConsoleController::onLost);
    }
    emit linkChanged(m_linkName);
}

void ConsoleController::onLost()
{
    // What arrived before the loss stays queued and is counted at the next poll.
    const bool wasAttached = m_attached;
    attachLink(nullptr);
    if (wasAttached)
        linkLost(QString());
}

void ConsoleController::linkLost(const QString &reason)
{
    stopKeyPoll();
    stopRepeat();
    releaseKeys();
    if (m_scan.running())
        m_scan.linkLost(reason.isEmpty() ? QStringLiteral("liaison perdue") : reason);
    if (m_watch.running())
        m_watch.linkLost(reason.isEmpty() ? QStringLiteral("liaison perdue") : reason);
}

void ConsoleController::releaseKeys()
{
    for (int k = 1; k <= kKeyCount; ++k)
        if (keyPressed(k))
            showKey(k, false);
}

bool ConsoleController::startWatch(const WatchSettings &settings)
{
    if (m_scan.running()) {
        warn(QStringLiteral("Un balayage du bus est en cours : attendez sa fin ou arrêtez-le."));
        return false;
    }
    stopKeyPoll();
    stopRepeat();
    const Link::Result r = m_watch.start(m_link, settings);
    if (!r) {
        warn(r.reason);
        return false;
    }
    return true;
}

bool ConsoleController::startScan(const ScanSettings &settings)
{
    if (m_watch.running()) {
        warn(QStringLiteral("Une surveillance du bus est en cours : arrêtez-la d'abord."));
        return false;
    }
    stopKeyPoll();
    stopRepeat();
    const Link::Result r = m_scan.start(m_link, settings);
    if (!r) {
        warn(r.reason);
        return false;
    }
    return true;
}

bool ConsoleController::BUT_OUT_RS(const QByteArray &trame_TX)
{
    if (route() == Route::Usb) {
        BUT_OUT_USB(trame_TX);
        return true;
    }
    if (m_scan.running() || m_watch.running()) {
        // The scan owns the line until it ends: a frame now would be taken for a display's answer.
        stopKeyPoll();
        stopRepeat();
        warn(m_scan.running() ? QStringLiteral("Un balayage du bus est en cours : attendez sa fin ou arrêtez-le.")
                              : QStringLiteral("Une surveillance du bus est en cours : arrêtez-la pour envoyer une trame."));
        return false;
    }
    if (m_link && !m_link->isOpen()) {
        // Lost a moment ago, and the loss is being told: no second message, nothing left running.
        linkLost(QString());
        return false;
    }
    if (!m_link) {
        if (!*m_portWarned) {
            // Marked before asking: timer ticks that run while the box is up stay silent.
            *m_portWarned = true;
            if (m_dialogs)
                m_dialogs->messageBox(portNotOpenText(), kTitle, Dialogs::Icon::Critical);
        }
        return false;
    }
    fillTransmitViews(trame_TX);
    // The link may go while we send (lost() runs inside send()): hold on to what it was.
    const QPointer<Link> link = m_link;
    const QString name = m_linkName;
    const Link::Result sent = link->send(trame_TX);
    if (!sent) {
        // No request to count, and no poll or repeat left to repeat the failure.
        stopKeyPoll();
        stopRepeat();
        warn(QStringLiteral("Échec de l'envoi sur la liaison ") + name + QLatin1Char('.')
             + (sent.reason.isEmpty() ? QString() : QStringLiteral("\r\n") + sent.reason));
        return false;
    }
    ++m_requests;
    ++m_serialRequests;
    m_log.sent(trame_TX, m_address, name);
    return true;
}

void ConsoleController::BUT_OUT_USB(const QByteArray &trame_TX)
{
    fillTransmitViews(trame_TX);
    ++m_requests;
    m_log.sent(trame_TX, m_address, kUsbName);
    if (m_sentSink) {
        // The monitor is only a viewer: whatever it does, the console goes on.
        try {
            m_sentSink(trame_TX, QStringLiteral("CONSOLE ") + kUsbName);
        } catch (...) {
        }
    }
    QPointer<ConsoleController> self(this);
    m_hid.sendTextInReports(trame_TX, [self](const QByteArray &reply) {
        if (self)
            self->MY_RX2(reply);
    });
}

void ConsoleController::warn(const QString &text)
{
    if (m_dialogs)
        m_dialogs->messageBox(text, kTitle, Dialogs::Icon::Warning);
}

void ConsoleController::toMonitor(const QByteArray &bytes, const QString &source)
{
    if (!m_sink || bytes.isEmpty())
        return;
    // The monitor is only a viewer: whatever it does, the console goes on.
    try {
        m_sink(bytes, source);
    } catch (...) {
    }
}

bool ConsoleController::exportLog(const QString &address)
{
    if (!m_dialogs)
        return false;
    const QString path = m_dialogs->saveFileName(QStringLiteral("Exporter le journal"),
                                                 QStringLiteral("Fichier CSV (*.csv *.CSV)"),
                                                 QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                                                 QStringLiteral("csv"));
    if (path.isEmpty())
        return false;
    const SafeFile::Result saved = m_log.exportCsv(path, address);
    if (!saved) {
        warn(QStringLiteral("Le journal n'a pas été enregistré dans ") + QDir::toNativeSeparators(path) + QStringLiteral(" :\r\n") + saved.reason);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- receive

void ConsoleController::logReceived(const QByteArray &bytes, const QString &link)
{
    ReplyParser::Events events;
    m_logParser.feed(bytes, events);
    m_log.received(events, link);
}

void ConsoleController::onReceived(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    // The link list hands what a link receives to the monitor itself.
    logReceived(bytes, m_linkName);
    if (m_scan.running() || m_watch.running())
        return; // the scan's or the watch's answers, not replies to the console's frames
    // Copied in (never sharing the link's buffer); when full, the oldest half goes at once, so a
    // flood costs one move per half a queue rather than one per batch.
    m_rxQueue.append(QByteArrayView(bytes));
    if (m_rxQueue.size() > kMaxQueuedBytes)
        m_rxQueue.remove(0, m_rxQueue.size() - kMaxQueuedBytes / 2);
}

void ConsoleController::MY_RX1()
{
    // A poll that the pump below runs from inside this one leaves the bytes for the next tick:
    // replies are counted in the order they came.
    if (m_rxQueue.isEmpty() || m_inRx1)
        return;
    QPointer<ConsoleController> self(this);
    // A copy: the handlers it runs may destroy this console and its pump, or run a poll of their own.
    const EventPump pump = m_pump;
    m_inRx1 = true;
    if (pump) {
        // Once per batch, so what has just arrived joins it.
        pump();
        if (!self)
            return;
    }
    const QByteArray batch = std::exchange(m_rxQueue, QByteArray());
    // A large backlog (a flooding line) is parsed in slices, pending events running between them,
    // so the window keeps answering.
    for (qsizetype at = 0; at < batch.size(); at += kRxSlice) {
        if (at > 0 && pump) {
            pump();
            if (!self)
                return;
        }
        replyBatch(QByteArrayView(batch).sliced(at, qMin(kRxSlice, batch.size() - at)), Route::Serial);
    }
    m_inRx1 = false;
}

void ConsoleController::MY_RX2(const QByteArray &don)
{
    if (don.isEmpty())
        return;
    // With the device absent the boxes still hold our own bytes: they pass the reply window as
    // specified, but nothing was received, so the log and the monitor are not told.
    if (m_hid.lastExchangeReadReport()) {
        logReceived(don, kUsbName);
        // No link sees these bytes: the monitor hears of them from here.
        toMonitor(don, QStringLiteral("CONSOLE RX ") + kUsbName);
    }
    replyBatch(don, Route::Usb);
}

void ConsoleController::replyBatch(QByteArrayView bytes, Route from)
{
    // The window keeps the last six bytes; RX_HEXA shows its last five, once per batch.
    if (bytes.size() >= kReplyWindow) {
        std::copy(bytes.end() - kReplyWindow, bytes.end(), m_window.begin());
    } else {
        const auto n = size_t(bytes.size());
        std::copy(m_window.begin() + n, m_window.end(), m_window.begin());
        std::copy(bytes.begin(), bytes.end(), m_window.end() - n);
    }
    QString shown = QStringLiteral("  ");
    for (int i = 1; i <= 4; ++i)
        shown += hex::twoDigits(m_window[size_t(i)]) + QStringLiteral(", ");
    shown += hex::twoDigits(m_window[5]) + QStringLiteral(" . ");
    setRxHexa(shown);

    ReplyParser::Events events;
    m_rxParser.feed(bytes, events);
    for (const ReplyParser::Event &e : events) {
        if (e.isReply())
            countReply(e, from);
        else if (from == Route::Serial)
            m_noiseBytes += e.noise.size();
    }
}

LineTally ConsoleController::lineTally() const
{
    LineTally t;
    const qint64 answers = std::min(m_serialReplies, m_serialRequests);
    t.answerBytes = answers * ReplyParser::kReplySize;
    t.strayBytes = m_noiseBytes + (m_serialReplies - answers) * ReplyParser::kReplySize;
    return t;
}

void ConsoleController::countReply(const ReplyParser::Event &reply, Route from)
{
    // With no address there is nothing to answer to: no reply matches.
    if (m_address.isEmpty())
        return;
    const quint8 first = Cp1252::fromUnicode(m_address.front().unicode());
    const quint8 last = Cp1252::fromUnicode(m_address.back().unicode());
    if (reply.address1 != first || reply.address2 != last)
        return;
    if (from == Route::Serial)
        ++m_serialReplies;

    const quint8 code = reply.code;
    switch (Frames::classifyReplyCode(code)) {
    case Frames::ReplyKind::Ack:
        ++m_acks;
        break;
    case Frames::ReplyKind::Nak:
        ++m_naks;
        break;
    case Frames::ReplyKind::Neither:
    case Frames::ReplyKind::NotCounted:
        break;
    }

    if (!m_timerKey.isActive())
        return;
    const int k = m_numKey;
    if (from == Route::Serial) {
        if (code == ReplyCode::Ack)
            showKey(k, true);
        else if (code == ReplyCode::Nak)
            showKey(k, false);
    } else {
        if (code == ReplyCode::keyPressed(k))
            showKey(k, true);
        else if (code == ReplyCode::keyReleased(k))
            showKey(k, false);
    }
    m_numKey = m_numKey > 1 ? m_numKey - 1 : kKeyCount;
}

void ConsoleController::showKey(int key, bool pressed)
{
    m_keyPressed[size_t(key - 1)] = pressed;
    emit keyPictureChanged(key, pressed);
}

void ConsoleController::Timer_RX_Timer()
{
    m_counterTexts = {QString::number(m_requests), QString::number(m_acks), QString::number(m_naks),
                      QString::number(framesWithoutReply())};
    emit countersShown(m_counterTexts);
    // The poll lets events run: the console may be closed inside it.
    QPointer<ConsoleController> self(this);
    MY_RX1();
    if (!self)
        return;
    const LineTally tally = lineTally();
    if (QString text = tally.noisy() ? tally.noisyText() : QString(); text != m_noiseText) {
        m_noiseText = text;
        emit lineNoiseShown(m_noiseText);
    }
}

// ---------------------------------------------------------------- key poll and repeat tests

void ConsoleController::INTERRO_KEY_Click(int index)
{
    if (index < 0 || index > 1)
        return;
    m_interroColour = {};
    if (index == 0) {
        m_timerKey.start();
        m_interroColour[0] = kBgrGreen;
        m_numKey = kKeyCount;
    } else {
        m_timerKey.stop();
        m_interroColour[1] = kBgrRed;
    }
    emit interroKeyColoursChanged();
    emit keyPollRunningChanged(m_timerKey.isActive());
}

void ConsoleController::stopKeyPoll()
{
    if (m_timerKey.isActive())
        INTERRO_KEY_Click(1);
}

void ConsoleController::Timer_KEY_Timer()
{
    QPointer<ConsoleController> self(this);
    MY_RX1();
    if (!self)
        return;
    BUT_OUT_RS(Frames::keyQueryFrame(m_address, m_numKey));
    MY_RX1();
}

void ConsoleController::runRepeatTest(int count)
{
    m_lastUserFrame = Frames::testFrame(m_address);
    emit repeatFrameChanged(m_lastUserFrame);
    if (m_link)
        m_link->discardPending();
    m_rxQueue.clear();
    for (int i = 0; i < count; ++i) {
        // A link that fails has said so once; the rest of the run would only repeat it.
        if (!BUT_OUT_RS(m_lastUserFrame))
            break;
    }
}

bool ConsoleController::startRepeat(int count, int intervalMs)
{
    if (m_lastUserFrame.isEmpty() || repeatRunning() || count < 1)
        return false;
    m_repeatFrame = m_lastUserFrame;
    m_repeatTotal = count;
    m_repeatDone = 0;
    m_repeatTimer.setInterval(qMax(0, intervalMs));
    m_repeatTimer.start();
    emit repeatRunningChanged(true);
    emit repeatProgress(0, count);
    repeatTick(); // the first frame leaves at once
    return true;
}

void ConsoleController::repeatTick()
{
    if (!repeatRunning())
        return;
    QPointer<ConsoleController> self(this);
    const bool sent = BUT_OUT_RS(m_repeatFrame);
    if (!self || !repeatRunning())
        return; // stopped from inside the send (a failure, or the window closed)
    if (!sent) {
        stopRepeat();
        return;
    }
    ++m_repeatDone;
    emit repeatProgress(m_repeatDone, m_repeatTotal);
    if (m_repeatDone >= m_repeatTotal)
        stopRepeat();
}

void ConsoleController::stopRepeat()
{
    if (!m_repeatTimer.isActive())
        return;
    m_repeatTimer.stop();
    emit repeatRunningChanged(false);
}

// ---------------------------------------------------------------- clear

void ConsoleController::Command1_Click()
{
    m_txHexa.clear();
    m_txAscii.clear();
    emit transmitViewsChanged(m_txHexa, m_txAscii);
    setRxHexa(QString());
    m_window = {};
    m_rxParser.reset();
    m_requests = 0;
    m_acks = 0;
    m_naks = 0;
    m_serialRequests = 0;
    m_serialReplies = 0;
    m_noiseBytes = 0;
    Timer_RX_Timer();
}

// ---------------------------------------------------------------- button files

void ConsoleController::showFileFailure(const QString &description, int number)
{
    warn(QStringLiteral("Fichier ") + description + QStringLiteral("\r\nErreur N°: ") + QString::number(number));
}

bool ConsoleController::loadButtonFile(const QString &path)
{
    const ButtonFile::ReadResult r = ButtonFile::read(path);
    QStringList lines = r.lines;
    const auto differs = std::mismatch(lines.cbegin(), lines.cend(), r.utf8Lines.cbegin(), r.utf8Lines.cend());
    if (r.usable() && r.looksUtf8() && differs.first != lines.cend()) {
        // Read as Windows-1252 the captions would show, send and save "Ã©" for "é". Without
        // anyone to ask, UTF-8 is what such a file most likely means.
        const auto shown = [](const QString &line) { return line.size() > 40 ? line.left(40) + QStringLiteral("…") : line; };
        const Dialogs::Answer answer =
            m_dialogs ? m_dialogs->messageBox(
                            QStringLiteral("Le fichier %1 semble écrit en UTF-8, et non en Windows-1252 comme un "
                                           "fichier de boutons : « %2 » s'y lirait « %3 ».\r\nLe lire en UTF-8 ?\r\n"
                                           "(Oui : lu en UTF-8, et enregistré ensuite en Windows-1252. Non : lu tel "
                                           "quel. Annuler : rien n'est chargé.)")
                                .arg(QFileInfo(path).fileName(), shown(*differs.second), shown(*differs.first)),
                            kTitle, Dialogs::Icon::Question, Dialogs::Buttons::YesNoCancel)
                      : Dialogs::Answer::Yes;
        if (answer == Dialogs::Answer::Cancel)
            return false;
        if (answer == Dialogs::Answer::Yes)
            lines = r.utf8Lines;
    }
    if (r.usable()) {
        for (int i = 0; i < lines.size(); ++i)
            setQuickSendCaption(i, lines[i]);
    }
    if (r.error != ButtonFile::Error::None) {
        showFileFailure(r.description, int(r.error));
        return false;
    }
    return true;
}

bool ConsoleController::saveButtonFile(const QString &path)
{
    const ButtonFile::WriteResult r = ButtonFile::write(path, m_captions);
    if (r.error != ButtonFile::Error::None) {
        showFileFailure(r.description, int(r.error));
        return false;
    }
    return true;
}

void ConsoleController::Command3_Click()
{
    if (!m_dialogs)
        return;
    const QString path = m_dialogs->openFileName(QStringLiteral("Ouvrir"), buttonFileFilter(), m_fileDir);
    if (path.isEmpty())
        return;
    chooseFileDirectory(path);
    loadButtonFile(path);
}

void ConsoleController::Command4_Click()
{
    if (!m_dialogs)
        return;
    // The dialog adds the extension to a name typed without one before it asks whether to
    // replace an existing file, so the question is about the file that will be written.
    QString path = m_dialogs->saveFileName(QStringLiteral("Enregistrer sous"), buttonFileFilter(), m_fileDir,
                                           QStringLiteral("TRA"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty()) {
        // A dialog that left the name bare has asked about the bare name only.
        path += QStringLiteral(".TRA");
        if (QFileInfo::exists(path)
            && m_dialogs->messageBox(QStringLiteral("Le fichier ") + QFileInfo(path).fileName()
                                         + QStringLiteral(" existe déjà.\r\nVoulez-vous le remplacer ?"),
                                     kTitle, Dialogs::Icon::Question, Dialogs::Buttons::YesNo)
                   != Dialogs::Answer::Yes)
            return;
    }
    chooseFileDirectory(path);
    saveButtonFile(path);
}

void ConsoleController::chooseFileDirectory(const QString &path)
{
    const QString dir = QFileInfo(path).absolutePath();
    if (dir == m_fileDir)
        return;
    m_fileDir = dir;
    emit fileDirectoryChanged(dir);
}

} // namespace velor
