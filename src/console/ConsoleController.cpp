#include "console/ConsoleController.h"

#include "console/ButtonFile.h"
#include "platform/Colors.h"
#include "platform/Cp1252.h"
#include "platform/Dialogs.h"
#include "hid/HidChannel.h"
#include "platform/SerialPort.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

namespace velor {

namespace {

const QString kTitle = QStringLiteral("Console de test.");

// One poll never reads more than this: a line that floods the port cannot hold the poll forever.
constexpr int kMaxBytesPerPoll = 65536;

QString hex2(quint8 byte)
{
    return QStringLiteral("%1").arg(uint(byte), 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

ConsoleController::ConsoleController(InterfaceText interfaceText, HidChannel &hid, SerialPort *serial,
                                     Dialogs *dialogs, QObject *parent)
    : QObject(parent)
    , m_interfaceText(std::move(interfaceText))
    , m_hid(hid)
    , m_serial(serial)
    , m_dialogs(dialogs)
    , m_pump([] { QCoreApplication::processEvents(); })
    , m_timerRx(this)
    , m_timerKey(this)
    , m_captions(defaultQuickSendCaptions())
{
    m_timerRx.setObjectName(QStringLiteral("Timer_RX"));
    m_timerRx.setInterval(kRxPeriodMs);
    m_timerKey.setObjectName(QStringLiteral("Timer_KEY"));
    m_timerKey.setInterval(kKeyPeriodMs);
    connect(&m_timerRx, &QTimer::timeout, this, &ConsoleController::Timer_RX_Timer);
    connect(&m_timerKey, &QTimer::timeout, this, &ConsoleController::Timer_KEY_Timer);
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
    BUT_OUT_RS(Frames::textFrame(m_address, m_position, m_edition, ticked(m_positionCheck), ticked(m_blinkCheck)));
}

void ConsoleController::but_envoi_fnct_Click(int index)
{
    static const Frames::Function kFunctions[] = {Frames::Function::Clear, Frames::Function::Format1,
                                                  Frames::Function::Format2, Frames::Function::Format3,
                                                  Frames::Function::Format4};
    if (index < 0 || index >= int(std::size(kFunctions)))
        return;
    BUT_OUT_RS(Frames::functionFrame(m_address, kFunctions[index]));
}

void ConsoleController::Command2_Click()
{
    BUT_OUT_RS(Frames::functionFrame(m_address, Frames::Function::Save));
}

void ConsoleController::Command5_Click()
{
    BUT_OUT_RS(Frames::functionFrame(m_address, Frames::Function::Standby));
}

void ConsoleController::Command6_Click()
{
    BUT_OUT_RS(Frames::functionFrame(m_address, Frames::Function::BlueBackground));
}

void ConsoleController::Command7_Click()
{
    BUT_OUT_RS(Frames::functionFrame(m_address, Frames::Function::WhiteBackground));
}

void ConsoleController::deviceButtonClick(int device, int index)
{
    if (device < 0 || device >= kDeviceCount || index < 0 || index > 2)
        return;
    // The window shows the state just commanded before the frame leaves.
    m_devicePicture[size_t(device)] = index;
    emit devicePictureChanged(device, index);
    BUT_OUT_RS(Frames::deviceFrame(m_address, Frames::Device(device + 1), Frames::DeviceState(index)));
}

void ConsoleController::keyPictureClick(int key)
{
    if (key < 1 || key > kKeyCount)
        return;
    BUT_OUT_RS(Frames::keyQueryFrame(m_address, key));
}

void ConsoleController::BUT_RAPIDE_Click(int index)
{
    if (index < 0 || index >= kQuickSendCount)
        return;
    BUT_OUT_RS(Frames::quickSendFrame(m_address, m_position, m_captions[index], ticked(m_blinkCheck)));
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
    return m_interfaceText && m_interfaceText() == usbInterfaceText() ? Route::Usb : Route::Serial;
}

void ConsoleController::fillTransmitViews(const QByteArray &frame)
{
    QString hexa;
    QString ascii;
    hexa.reserve(frame.size() * 3 + 1);
    ascii.reserve(frame.size() * 2 + 1);
    for (char c : frame) {
        hexa += hex2(quint8(c)) + QLatin1Char(',');
        ascii += QChar(Cp1252::toUnicode(quint8(c)));
        ascii += QLatin1Char(',');
    }
    ascii += QLatin1Char('.');
    hexa += QLatin1Char('.');
    m_txHexa = hexa;
    m_txAscii = ascii;
    emit transmitViewsChanged(hexa, ascii);
    setRxHexa(QStringLiteral(" "));
}

void ConsoleController::setRxHexa(const QString &text)
{
    m_rxHexa = text;
    emit rxHexaChanged(text);
}

bool ConsoleController::BUT_OUT_RS(const QByteArray &trame_TX)
{
    if (route() == Route::Usb) {
        BUT_OUT_USB(trame_TX);
        return true;
    }
    if (!m_serial || !m_serial->portOpen()) {
        const bool warned = m_serial ? m_serial->tag() == QLatin1String(kPortWarnedTag) : m_warnedWithoutPort;
        if (!warned) {
            // Marked before asking: timer ticks that run while the box is up stay silent.
            if (m_serial)
                m_serial->setTag(QLatin1String(kPortWarnedTag));
            else
                m_warnedWithoutPort = true;
            if (m_dialogs)
                m_dialogs->messageBox(portNotOpenText(), kTitle, Dialogs::Icon::Critical);
        }
        return false;
    }
    fillTransmitViews(trame_TX);
    // Pseudo-terminals cannot drive the modem lines; the frame goes out all the same.
    m_serial->setDTREnable(true);
    m_serial->setRTSEnable(true);
    if (!m_serial->output(trame_TX)) {
        // The port went away under us: no request to count, and no poll left to repeat the failure.
        const QString reason = m_serial->errorString();
        stopKeyPoll();
        warn(QStringLiteral("Échec de l'envoi sur le port COM.") + (reason.isEmpty() ? QString() : QStringLiteral("\r\n") + reason));
        return false;
    }
    ++m_requests;
    return true;
}

void ConsoleController::BUT_OUT_USB(const QByteArray &trame_TX)
{
    fillTransmitViews(trame_TX);
    ++m_requests;
    QPointer<ConsoleController> self(this);
    m_hid.sendTextInReports(trame_TX, [self](const QByteArray &reply) {
        for (char b : reply) {
            if (!self)
                return;
            self->MY_RX2(QString(QChar(quint8(b))));
        }
    });
}

void ConsoleController::warn(const QString &text)
{
    if (m_dialogs)
        m_dialogs->messageBox(text, kTitle, Dialogs::Icon::Warning);
}

// ---------------------------------------------------------------- receive

void ConsoleController::MY_RX1()
{
    if (!m_serial || !m_serial->portOpen() || m_serial->inBufferCount() < kRxMinWaiting)
        return;
    QPointer<ConsoleController> self(this);
    int read = 0;
    while (read < kMaxBytesPerPoll && m_serial->inBufferCount() > 0) {
        if (m_pump) {
            // A copy: the handlers it runs may destroy this console and its pump.
            const EventPump pump = m_pump;
            pump();
            // The window may have been closed, the port closed or drained by a nested poll.
            if (!self || !m_serial->portOpen() || m_serial->inBufferCount() <= 0)
                return;
        }
        const QByteArray bytes = m_serial->input();
        if (bytes.isEmpty())
            return;
        for (char c : bytes)
            replyStep(quint8(c), Route::Serial);
        read += int(bytes.size());
    }
}

void ConsoleController::MY_RX2(const QString &don)
{
    if (don.isEmpty())
        return;
    replyStep(quint8(don.at(0).unicode()), Route::Usb);
}

void ConsoleController::replyStep(quint8 byte, Route from)
{
    std::copy(m_window.begin() + 1, m_window.end(), m_window.begin());
    m_window[5] = byte;

    QString shown = QStringLiteral("  ");
    for (int i = 1; i <= 4; ++i)
        shown += hex2(m_window[size_t(i)]) + QStringLiteral(", ");
    shown += hex2(m_window[5]) + QStringLiteral(" . ");
    setRxHexa(shown);

    // With no address there is nothing to answer to: no reply matches.
    if (m_address.isEmpty())
        return;
    const quint8 first = Cp1252::fromUnicode(m_address.front().unicode());
    const quint8 last = Cp1252::fromUnicode(m_address.back().unicode());
    if (m_window[1] != first || m_window[2] != last || m_window[3] != quint8(Frames::kStx)
        || m_window[5] != quint8(Frames::kEtx))
        return;

    const quint8 code = m_window[4];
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
        if (code == 0x06)
            showKey(k, true);
        else if (code == 0x15)
            showKey(k, false);
    } else {
        if (code == 0x1C + k)
            showKey(k, true);
        else if (code == 0x19 + k)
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
    MY_RX1();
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
    if (m_serial) {
        m_serial->clearInBuffer();
        m_serial->clearOutBuffer();
    }
    for (int i = 0; i < count; ++i) {
        // A port that fails has said so once; the rest of the run would only repeat it.
        if (!BUT_OUT_RS(Frames::testFrame(m_address)))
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
    m_window = {};
    m_requests = 0;
    m_acks = 0;
    m_naks = 0;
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
    if (r.usable()) {
        for (int i = 0; i < r.lines.size(); ++i)
            setQuickSendCaption(i, r.lines[i]);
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
    loadButtonFile(path);
}

void ConsoleController::Command4_Click()
{
    if (!m_dialogs)
        return;
    QString path = m_dialogs->saveFileName(QStringLiteral("Enregistrer sous"), buttonFileFilter(), m_fileDir);
    if (path.isEmpty())
        return;
    // A name typed without extension gets the one the open dialog looks for.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".TRA");
    saveButtonFile(path);
}

} // namespace velor
