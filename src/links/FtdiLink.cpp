/*
 * Drives a cable through the driver library's handle. open checks the format, opens by serial
 * number or description, sets speed, framing, no flow control and no special characters, raises
 * DTR and RTS, empties the chip and starts the poll timer. poll reads whatever waits and hands it
 * to deliver. It slows to an idle interval after kIdlePolls empty ticks and returns to kPollMs
 * when data arrives or after a send. The setters, send, readModemInputs and sendBreak fail with
 * "câble non ouvert" while m_handle is 0. A failed queue or read call closes the cable and reports
 * lost from the event loop.
 */
#include "links/FtdiLink.h"

namespace velor {

FtdiLink::FtdiLink(Ftd2xx &library, int position, const QByteArray &description, const QByteArray &serial,
                   QObject *parent)
    : Link(parent)
    , m_lib(library)
    , m_position(position)
    , m_description(description)
    , m_serial(serial)
    , m_break([this] {
        // The break's end hook; with no handle held there is nothing to clear.
        if (m_handle != 0)
            m_lib.FT_SetBreakOff(m_handle);
    })
{
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &FtdiLink::poll);
    connect(&m_break, &LineBreak::ended, this, &Link::breakEnded);
}

FtdiLink::~FtdiLink()
{
    close();
}

// Serial "S1" with description "D" gives "D (S1)"; an empty serial gives "D" alone.
QString FtdiLink::endpoint() const
{
    // Opened by serial number alone (velor-cli), the cable is named by it.
    if (m_description.isEmpty())
        return QString::fromLocal8Bit(m_serial);
    return QString::fromLocal8Bit(m_description)
           + (m_serial.isEmpty() ? QString() : QStringLiteral(" (") + QString::fromLocal8Bit(m_serial) + QLatin1Char(')'));
}

// Known statuses keep their library name with a hint for the technician; any other value reads as
// "état FT" and its number.
QString FtdiLink::statusText(Ftd2xx::Status status)
{
    switch (status) {
    case Ftd2xx::FT_OK: return QStringLiteral("FT_OK");
    case Ftd2xx::FT_INVALID_HANDLE: return QStringLiteral("FT_INVALID_HANDLE (câble non ouvert)");
    case Ftd2xx::FT_DEVICE_NOT_FOUND: return QStringLiteral("FT_DEVICE_NOT_FOUND (câble introuvable)");
    case Ftd2xx::FT_DEVICE_NOT_OPENED: return QStringLiteral("FT_DEVICE_NOT_OPENED (câble occupé ou permission refusée)");
    case Ftd2xx::FT_IO_ERROR: return QStringLiteral("FT_IO_ERROR (erreur d'entrée-sortie)");
    case Ftd2xx::FT_INVALID_PARAMETER: return QStringLiteral("FT_INVALID_PARAMETER (paramètre invalide)");
    case Ftd2xx::FT_INVALID_BAUD_RATE: return QStringLiteral("FT_INVALID_BAUD_RATE (vitesse invalide)");
    case Ftd2xx::FT_NOT_SUPPORTED: return QStringLiteral("non disponible");
    default: return QStringLiteral("état FT %1").arg(status);
    }
}

// The wait to receive 1280 bits, in ms: at 9600 bits/s 1,280,000 / 9600 gives 133. The result is
// clamped to [kPollMs, kIdlePollMs], and a speed of 0 or less takes kIdlePollMs.
int FtdiLink::idlePollMs(qint32 speed)
{
    // 128 characters of 10 bits.
    const qint64 halfBufferMs = speed > 0 ? 1280 * 1000 / qint64(speed) : kIdlePollMs;
    return int(qBound(qint64(kPollMs), halfBufferMs, qint64(kIdlePollMs)));
}

// Speed first, then framing; step names the call under way, so a failure reads as "step : status".
// Bits other than 7 map to 8 and stop bits other than One map to two, which is why callers run
// unsupported() first.
Ftd2xx::Status FtdiLink::applyFormat(Ftd2xx::Handle handle, const LineFormat &format, QString *step)
{
    const quint8 bits = format.dataBits == 7 ? Ftd2xx::FT_BITS_7 : Ftd2xx::FT_BITS_8;
    const quint8 stop = format.stopBits == LineFormat::StopBits::One ? Ftd2xx::FT_STOP_BITS_1 : Ftd2xx::FT_STOP_BITS_2;
    // The parity list names N, O, E, M, S in the order of the library's parity constants.
    const quint8 parity = quint8(format.parity);
    *step = QStringLiteral("FT_SetBaudRate");
    Ftd2xx::Status status = m_lib.FT_SetBaudRate(handle, quint32(format.speed));
    if (status != Ftd2xx::FT_OK)
        return status;
    *step = QStringLiteral("FT_SetDataCharacteristics");
    return m_lib.FT_SetDataCharacteristics(handle, bits, stop, parity);
}

namespace {
// The reason a format cannot be set on the cable, empty when it can; both open and setLineFormat
// check it before touching the handle.
QString unsupported(const LineFormat &format)
{
    if (format.dataBits != 7 && format.dataBits != 8)
        return QStringLiteral("%1 bits de données non pris en charge").arg(format.dataBits);
    if (format.stopBits == LineFormat::StopBits::OneAndHalf)
        return QStringLiteral("1,5 bit de stop non pris en charge");
    return QString();
}
} // namespace

Link::Result FtdiLink::open(const LineFormat &format)
{
    // Reopening releases any earlier handle and stops the poll before a new one is taken.
    close();
    if (const QString why = unsupported(format); !why.isEmpty())
        return Result::failure(why);

    Ftd2xx::Handle handle = 0;
    // The serial number tells two identical cables apart; the description does not.
    const bool bySerial = !m_serial.isEmpty();
    Ftd2xx::Status status = m_lib.FT_OpenEx(bySerial ? m_serial : m_description,
                                            bySerial ? Ftd2xx::FT_OPEN_BY_SERIAL_NUMBER : Ftd2xx::FT_OPEN_BY_DESCRIPTION,
                                            handle);
    // While step still names FT_OpenEx, no handle was obtained, so the release below skips
    // FT_Close.
    QString step = QStringLiteral("FT_OpenEx");
    if (status == Ftd2xx::FT_OK)
        status = applyFormat(handle, format, &step);
    // Each later call runs only while every earlier one succeeded and records its name first, so
    // the failure names the first call that failed.
    auto run = [&](const char *name, auto call) {
        if (status != Ftd2xx::FT_OK)
            return;
        step = QLatin1String(name);
        status = call();
    };
    run("FT_SetFlowControl", [&] { return m_lib.FT_SetFlowControl(handle, Ftd2xx::FT_FLOW_NONE, 0, 0); });
    // No event or error character.
    run("FT_SetChars", [&] { return m_lib.FT_SetChars(handle, 0, 0, 0, 0); });
    if (status != Ftd2xx::FT_OK) {
        // A cable that could not be set up is released, so the next try can open it.
        if (handle != 0 && step != QLatin1String("FT_OpenEx"))
            m_lib.FT_Close(handle);
        // Without the driver library the status says nothing a technician can act on.
        if (const QString why = m_lib.unavailableReason(); !why.isEmpty())
            return Result::failure(why.section(QLatin1Char('\n'), 0, 0));
        // For example "FT_SetBaudRate : FT_INVALID_BAUD_RATE (vitesse invalide)".
        return Result::failure(step + QStringLiteral(" : ") + statusText(status));
    }
    // The handle is kept only after every setup step succeeded: a failed open leaves m_handle 0
    // and the link closed.
    m_handle = handle;
    setFormatInForce(format);
    // RTS and DTR on, as a COM port opens; a library without them still carries bytes.
    m_dtr = m_lib.FT_SetDtr(handle) == Ftd2xx::FT_OK;
    m_rts = m_lib.FT_SetRts(handle) == Ftd2xx::FT_OK;
    m_flow = FlowControl::None;
    // What the chip holds from before belongs to an earlier conversation: a late reply would be
    // counted as the answer to the next frame.
    discardPending();
    m_emptyPolls = 0;
    // The poll starts fast, and its idle interval follows the speed in force.
    m_idlePollMs = idlePollMs(format.speed);
    m_poll.start(kPollMs);
    return Result::success();
}

Link::Result FtdiLink::setLineFormat(const LineFormat &format)
{
    if (m_handle == 0)
        return Result::failure(QStringLiteral("câble non ouvert"));
    if (const QString why = unsupported(format); !why.isEmpty())
        return Result::failure(why);
    QString step;
    const Ftd2xx::Status status = applyFormat(m_handle, format, &step);
    if (status != Ftd2xx::FT_OK)
        return Result::failure(step + QStringLiteral(" : ") + statusText(status));
    setFormatInForce(format);
    // Only the idle interval is recomputed; the running timer keeps its interval until the next
    // back-off.
    m_idlePollMs = idlePollMs(format.speed);
    return Result::success();
}

void FtdiLink::close()
{
    // Stopped first so no tick reads a handle being closed; calling close twice is harmless
    // because the handle is zeroed.
    m_poll.stop();
    m_break.endNow(); // never leave the line held
    if (m_handle != 0) {
        m_lib.FT_Close(m_handle);
        m_handle = 0;
    }
}

Link::Result FtdiLink::send(const QByteArray &bytes)
{
    if (m_handle == 0)
        return Result::failure(QStringLiteral("câble non ouvert"));
    quint32 written = 0;
    // written may be short of the size even when the call itself succeeds.
    const Ftd2xx::Status status = m_lib.FT_Write(m_handle, bytes.constData(), quint32(bytes.size()), written);
    // What left is shown even when the rest did not.
    if (written > 0)
        emit transmitted(bytes.left(qMin<qsizetype>(written, bytes.size())));
    if (status != Ftd2xx::FT_OK)
        return Result::failure(QStringLiteral("FT_Write : ") + statusText(status));
    // For example, 3 of 8 bytes gives "FT_Write : 3 octets écrits sur 8".
    if (written != quint32(bytes.size()))
        return Result::failure(QStringLiteral("FT_Write : %1 octets écrits sur %2").arg(written).arg(bytes.size()));
    // A reply is likely: listen closely again.
    m_emptyPolls = 0;
    if (m_poll.interval() != kPollMs)
        m_poll.start(kPollMs);
    return Result::success();
}

Link::Result FtdiLink::setDtr(bool on)
{
    if (m_handle == 0)
        return Result::failure(QStringLiteral("câble non ouvert"));
    const Ftd2xx::Status s = on ? m_lib.FT_SetDtr(m_handle) : m_lib.FT_ClrDtr(m_handle);
    if (s != Ftd2xx::FT_OK)
        return Result::failure(statusText(s));
    // Recorded only when the library accepted the change.
    m_dtr = on;
    return Result::success();
}

Link::Result FtdiLink::setRts(bool on)
{
    if (m_handle == 0)
        return Result::failure(QStringLiteral("câble non ouvert"));
    const Ftd2xx::Status s = on ? m_lib.FT_SetRts(m_handle) : m_lib.FT_ClrRts(m_handle);
    if (s != Ftd2xx::FT_OK)
        return Result::failure(statusText(s));
    m_rts = on;
    return Result::success();
}

Link::Result FtdiLink::readModemInputs(ModemInputs *inputs)
{
    if (m_handle == 0)
        return Result::failure(QStringLiteral("câble non ouvert"));
    quint32 status = 0;
    const Ftd2xx::Status s = m_lib.FT_GetModemStatus(m_handle, status);
    if (s != Ftd2xx::FT_OK)
        return Result::failure(statusText(s));
    // Each input is tested against the library's mask and stored as a bool.
    inputs->cts = status & Ftd2xx::FT_MODEM_CTS;
    inputs->dsr = status & Ftd2xx::FT_MODEM_DSR;
    inputs->ri = status & Ftd2xx::FT_MODEM_RI;
    inputs->cd = status & Ftd2xx::FT_MODEM_DCD;
    return Result::success();
}

Link::Result FtdiLink::sendBreak(int ms)
{
    if (m_handle == 0)
        return Result::failure(QStringLiteral("câble non ouvert"));
    // m_break times the break; the start call returns an empty string on success or the status
    // text on failure.
    return m_break.start(ms, [this] {
        const Ftd2xx::Status s = m_lib.FT_SetBreakOn(m_handle);
        return s == Ftd2xx::FT_OK ? QString() : statusText(s);
    });
}

Link::Result FtdiLink::setFlowControl(FlowControl flow)
{
    if (m_handle == 0)
        return Result::failure(QStringLiteral("câble non ouvert"));
    const quint16 mode = flow == FlowControl::RtsCts    ? Ftd2xx::FT_FLOW_RTS_CTS
                         : flow == FlowControl::XonXoff ? Ftd2xx::FT_FLOW_XON_XOFF
                                                        : Ftd2xx::FT_FLOW_NONE;
    // 0x11 and 0x13 are the XON and XOFF characters, used only in the XonXoff mode.
    const Ftd2xx::Status s = m_lib.FT_SetFlowControl(m_handle, mode, 0x11, 0x13);
    if (s != Ftd2xx::FT_OK)
        return Result::failure(QStringLiteral("FT_SetFlowControl : ") + statusText(s));
    m_flow = flow;
    return Result::success();
}

void FtdiLink::discardPending()
{
    if (m_handle == 0)
        return;
    // Bounded: a far end that never stops writing must not hold the open.
    QByteArray sink;
    // At most kDiscardRounds reads of up to 65536 bytes each, all thrown away. It stops early on
    // an empty queue, a failed call or a read of nothing.
    for (int round = 0; round < kDiscardRounds; ++round) {
        quint32 waiting = 0;
        if (m_lib.FT_GetQueueStatus(m_handle, waiting) != Ftd2xx::FT_OK || waiting == 0)
            return;
        sink.resize(int(qMin<quint32>(waiting, 65536)));
        quint32 got = 0;
        if (m_lib.FT_Read(m_handle, sink.data(), quint32(sink.size()), got) != Ftd2xx::FT_OK || got == 0)
            return;
    }
}

Ftd2xx::Status FtdiLink::reset()
{
    // The library's status is returned as is, for the caller to report.
    return m_lib.FT_ResetDevice(m_handle);
}

void FtdiLink::poll()
{
    if (m_handle == 0)
        return;
    quint32 waiting = 0;
    Ftd2xx::Status status = m_lib.FT_GetQueueStatus(m_handle, waiting);
    if (status != Ftd2xx::FT_OK) {
        loseLink(QStringLiteral("FT_GetQueueStatus : ") + statusText(status));
        return;
    }
    if (waiting == 0) {
        // The interval is restarted only on reaching exactly kIdlePolls; later empty ticks keep
        // counting without restarting the timer.
        if (++m_emptyPolls == kIdlePolls)
            m_poll.start(m_idlePollMs);
        return;
    }
    m_emptyPolls = 0;
    if (m_poll.interval() != kPollMs)
        m_poll.start(kPollMs);
    // Everything that waits, in one read: the library's own buffer answers it.
    QByteArray bytes(int(qMin<quint32>(waiting, 1u << 20)), Qt::Uninitialized);
    quint32 got = 0;
    status = m_lib.FT_Read(m_handle, bytes.data(), quint32(bytes.size()), got);
    if (status != Ftd2xx::FT_OK) {
        loseLink(QStringLiteral("FT_Read : ") + statusText(status));
        return;
    }
    // got may be less than the size requested, so the tail is cut off.
    bytes.truncate(int(got));
    if (!bytes.isEmpty())
        deliver(bytes);
}

void FtdiLink::loseLink(const QString &reason)
{
    // The cable is gone (unplugged, reset by the system): release it once and stop polling.
    close();
    // Queued, so a listener that deletes the link does so after poll has returned. close already
    // zeroed the handle, so later ticks return early and the loss is reported once.
    QMetaObject::invokeMethod(this, [this, reason] { emit lost(reason); }, Qt::QueuedConnection);
}

} // namespace velor
