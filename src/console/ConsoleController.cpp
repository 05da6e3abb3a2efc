#include "console/ConsoleController.h"

#include "hid/HidChannel.h"
#include "platform/Cp1252.h"
#include "platform/Dialogs.h"
#include "platform/Hex.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QStandardPaths>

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
    , m_keyPoll(this)
    , m_repeat([this](const QByteArray &frame) { return repeatTick(frame); }, this)
    , m_buttons(dialogs, this)
    , m_log(this)
{
    m_timerRx.setObjectName(QStringLiteral("Timer_RX"));
    m_timerRx.setInterval(kRxPeriodMs);
    // The tick's poll lets events run, and a message shown from one of them would hold this timer
    // (a timer never fires again while its last tick is still running): the tick is a queued call,
    // so the counters keep going while a box is up.
    connect(&m_timerRx, &QTimer::timeout, this, [this] {
        if (const int period = std::exchange(m_rxRestThen, 0))
            m_timerRx.setInterval(period); // it ran the rest of a period the poll left
        QMetaObject::invokeMethod(this, &ConsoleController::Timer_RX_Timer, Qt::QueuedConnection);
    });
    connect(&m_keyPoll, &KeyPoll::runningChanged, this, [this](bool running) {
        if (running && m_timerRx.isActive() && !m_rxRide) {
            m_rxRide = QDeadlineTimer::current().deadline() + m_timerRx.remainingTime();
            // Started again before the rest of a period ran out: the period is the whole one.
            const int rest = std::exchange(m_rxRestThen, 0);
            m_rxPeriod = rest ? rest : m_timerRx.interval();
            m_timerRx.stop();
        } else if (!running && m_rxRide) {
            const qint64 left = *std::exchange(m_rxRide, std::nullopt) - QDeadlineTimer::current().deadline();
            m_timerRx.start(int(qBound(qint64(0), left, qint64(m_rxPeriod))));
            m_rxRestThen = m_rxPeriod;
        }
    });
    connect(&m_keyPoll, &KeyPoll::due, this, &ConsoleController::Timer_KEY_Timer);
    connect(&m_keyPoll, &KeyPoll::keyPictureChanged, this, &ConsoleController::keyPictureChanged);
    connect(&m_keyPoll, &KeyPoll::buttonColoursChanged, this, &ConsoleController::interroKeyColoursChanged);
    connect(&m_keyPoll, &KeyPoll::runningChanged, this, &ConsoleController::keyPollRunningChanged);
    connect(&m_repeat, &FrameRepeat::frameChanged, this, &ConsoleController::repeatFrameChanged);
    connect(&m_repeat, &FrameRepeat::progress, this, &ConsoleController::repeatProgress);
    connect(&m_repeat, &FrameRepeat::runningChanged, this, &ConsoleController::repeatRunningChanged);
    connect(&m_buttons, &QuickSendButtons::captionChanged, this, &ConsoleController::quickSendCaptionChanged);
    connect(&m_buttons, &QuickSendButtons::directoryChanged, this, &ConsoleController::fileDirectoryChanged);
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
    sendUserFrame(Frames::quickSendFrame(m_address, m_position, m_buttons.caption(index), ticked(m_blinkCheck)));
}

// ---------------------------------------------------------------- output

ConsoleController::Route ConsoleController::route() const
{
    return m_interface && m_interface() == DisplayInterface::Usb ? Route::Usb : Route::Serial;
}

void ConsoleController::sendUserFrame(const QByteArray &frame)
{
    m_repeat.setFrame(frame);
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
    m_keyPoll.releaseKeys();
    if (m_scan.running())
        m_scan.linkLost(reason.isEmpty() ? QStringLiteral("liaison perdue") : reason);
    if (m_watch.running())
        m_watch.linkLost(reason.isEmpty() ? QStringLiteral("liaison perdue") : reason);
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
            emit viewsDue();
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
    m_counter.requestSent(true);
    m_log.sent(trame_TX, m_address, name);
    return true;
}

void ConsoleController::BUT_OUT_USB(const QByteArray &trame_TX)
{
    fillTransmitViews(trame_TX);
    m_counter.requestSent(false);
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
    emit viewsDue();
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
    m_counter.queue(bytes);
}

void ConsoleController::MY_RX1()
{
    // A poll that the pump below runs from inside this one leaves the bytes for the next tick:
    // replies are counted in the order they came.
    if (m_counter.queuedBytes() == 0 || m_inRx1)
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
    const QByteArray batch = m_counter.takeQueue();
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
    const bool serial = from == Route::Serial;
    const std::vector<quint8> replies = m_counter.feed(bytes, serial, m_address);
    // RX_HEXA shows the window's last five bytes, once per batch.
    setRxHexa(m_counter.windowText());
    for (quint8 code : replies)
        m_keyPoll.reply(code, serial);
}

void ConsoleController::Timer_RX_Timer()
{
    m_counterTexts = m_counter.counterTexts();
    emit countersShown(m_counterTexts);
    // The poll lets events run: the console may be closed inside it.
    QPointer<ConsoleController> self(this);
    MY_RX1();
    if (!self)
        return;
    const LineTally tally = m_counter.lineTally();
    if (QString text = tally.noisy() ? tally.noisyText() : QString(); text != m_noiseText) {
        m_noiseText = text;
        emit lineNoiseShown(m_noiseText);
    }
}

// ---------------------------------------------------------------- key poll and repeat tests

void ConsoleController::Timer_KEY_Timer()
{
    // The reply window shows the last reply, then the send blanks it: five times a second the
    // views would change twice for nothing.
    emit viewsHeld();
    QPointer<ConsoleController> self(this);
    if (const qint64 now = QDeadlineTimer::current().deadline(); m_rxRide && *m_rxRide - now <= KeyPoll::kPeriodMs / 2) {
        // Its cadence holds; a poll held up for longer than a second starts a fresh one.
        m_rxRide = now - *m_rxRide < m_rxPeriod ? *m_rxRide + m_rxPeriod : now + m_rxPeriod;
        Timer_RX_Timer();
        if (!self)
            return;
    }
    MY_RX1();
    if (!self)
        return;
    BUT_OUT_RS(Frames::keyQueryFrame(m_address, m_keyPoll.nextKey()));
    if (!self)
        return;
    MY_RX1();
    if (self)
        emit viewsDue();
}

bool ConsoleController::repeatTick(const QByteArray &frame)
{
    // As a key poll tick: the views show what the send changed once, at its end, with the
    // journal's catch-up in the same repaint.
    emit viewsHeld();
    QPointer<ConsoleController> self(this);
    const bool sent = BUT_OUT_RS(frame);
    if (self)
        emit viewsDue();
    return sent;
}

void ConsoleController::runRepeatTest(int count)
{
    const QByteArray frame = Frames::testFrame(m_address);
    m_repeat.setFrame(frame);
    if (m_link)
        m_link->discardPending();
    m_counter.clearQueue();
    for (int i = 0; i < count; ++i) {
        // A link that fails has said so once; the rest of the run would only repeat it.
        if (!BUT_OUT_RS(frame))
            break;
    }
}

// ---------------------------------------------------------------- clear

void ConsoleController::Command1_Click()
{
    m_txHexa.clear();
    m_txAscii.clear();
    emit transmitViewsChanged(m_txHexa, m_txAscii);
    setRxHexa(QString());
    m_counter.clear();
    Timer_RX_Timer();
}

} // namespace velor
