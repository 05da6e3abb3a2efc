#pragma once

#include "platform/LineFormat.h"
#include "platform/Result.h"
#include "platform/SerialPort.h"

#include <QByteArray>
#include <QObject>
#include <QString>

namespace velor {

// One open link to a display: it owns its port, says honestly whether it is open, sends bytes and
// reports what it receives and when it is lost. Everything runs on the UI thread.
//
// Contract shared by every kind (the link contract tests run it on each):
// - open() returns once the link is usable or has failed; on failure the reason names the system's
//   cause (busy, permission denied, no such device, connection refused, ...).
// - received() carries each batch once, in arrival order, never empty, at most kMaxBatch bytes,
//   and owning exactly its bytes (never a view into a larger receive block).
// - lost() is emitted once when the far end goes away while open (hang-up, unplug, reset); the link
//   is closed by then, and bytes received before the loss have been emitted before it.
// - close() is idempotent and never emits lost().
// - transmitted() carries the bytes of each send that was accepted, once, before any reply to them.
class Link : public QObject {
    Q_OBJECT
public:
    enum class Kind { Com, Ftdi, Tcp, Hid };

    // A flood reaches listeners in slices they parse quickly, between which the window can paint.
    static constexpr qsizetype kMaxBatch = 4096;

    using Result = velor::Result;

    using QObject::QObject;
    ~Link() override = default;

    virtual Kind kind() const = 0;
    // What the link reaches, for messages and logs ("/dev/ttyUSB0", "127.0.0.1:1470", ...).
    virtual QString endpoint() const = 0;

    virtual Result open(const LineFormat &format) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // Queues bytes for sending; a failure leaves the link open unless the failure means it is lost
    // (then lost() follows).
    virtual Result send(const QByteArray &bytes) = 0;
    // Drops received bytes that were not handed over yet and bytes not yet sent (repeat tests).
    virtual void discardPending() {}
    // For a link that reads its reply inside the send (USB HID): how long that read may wait,
    // so that a watch keeps its own reply time-out; 0 gives the link's own wait back.
    virtual void setReplyWait(int ms) { Q_UNUSED(ms); }

    // The line format in force: as opened, or as last set. A gateway's serial line is set on the
    // gateway itself; a TCP link keeps the format it was opened with, for line-time estimates.
    LineFormat lineFormat() const { return m_format; }
    // Changes the line format of the open link (a bus scan tries each speed). A kind whose line
    // is not set from here refuses, with the reason.
    virtual Result setLineFormat(const LineFormat &format)
    {
        Q_UNUSED(format);
        return Result::failure(QStringLiteral("la vitesse de cette liaison ne se règle pas d'ici"));
    }

    // Control lines of a serial line (COM; FTDI and TCP answer "not available" here).
    using ModemInputs = SerialPort::ModemInputs;
    static QString linesNotAvailableText() { return QStringLiteral("non disponible sur cette liaison"); }
    // RTS and DTR as asked (on at open); a port that cannot drive them says why.
    virtual Result setDtr(bool on)
    {
        Q_UNUSED(on);
        return Result::failure(linesNotAvailableText());
    }
    virtual Result setRts(bool on)
    {
        Q_UNUSED(on);
        return Result::failure(linesNotAvailableText());
    }
    virtual bool dtr() const { return false; }
    virtual bool rts() const { return false; }
    // CTS, DSR, CD and RI now.
    virtual Result readModemInputs(ModemInputs *inputs)
    {
        Q_UNUSED(inputs);
        return Result::failure(linesNotAvailableText());
    }
    // Holds the line in break for ms milliseconds; returns at once, breakEnded() follows.
    virtual Result sendBreak(int ms)
    {
        Q_UNUSED(ms);
        return Result::failure(linesNotAvailableText());
    }
    virtual bool breakActive() const { return false; }
    using FlowControl = SerialPort::FlowControl;
    virtual Result setFlowControl(FlowControl flow)
    {
        Q_UNUSED(flow);
        return Result::failure(linesNotAvailableText());
    }
    virtual FlowControl flowControl() const { return FlowControl::None; }
    // RS 485 with RTS on while sending, as the driver offers it (COM on Linux).
    virtual Result setRs485(bool on)
    {
        Q_UNUSED(on);
        return Result::failure(linesNotAvailableText());
    }
    virtual bool rs485() const { return false; }

signals:
    void breakEnded();
    void received(const QByteArray &bytes);
    // What a send handed to the line, whoever sent it (raw send, console, scan): the monitor and a
    // capture show both directions.
    void transmitted(const QByteArray &bytes);
    void lost(const QString &reason);

protected:
    void setFormatInForce(const LineFormat &format) { m_format = format; }
    // Emits what was read as received() batches. Each is a copy of exactly its bytes: a read may
    // hand out a few bytes of a 64 KB block, and a listener keeping them would keep the block.
    // False when a listener destroyed the link on the way (the rest is dropped with it).
    bool deliver(QByteArrayView bytes);

private:
    LineFormat m_format;
};

} // namespace velor
