#pragma once

#include "links/Link.h"
#include "links/LineBreak.h"
#include "platform/Ftd2xx.h"

#include <QTimer>

namespace velor {

// An FTDI link: one cable through the D2XX-shaped library, opened by its serial number when it
// has one (two cables may share a description), polled for received bytes every millisecond.
class FtdiLink : public Link {
    Q_OBJECT
public:
    static constexpr int kPollMs = 1;
    // After this many empty polls in a row the poll slows down, and comes back to kPollMs with
    // the first byte received or sent: a 1 ms timer alone costs a few per cent of a core. The
    // slow poll comes at most every kIdlePollMs, and before a line starting to talk at full
    // speed could fill half of the chip's 256-byte buffer.
    static constexpr int kIdlePolls = 100;
    static constexpr int kIdlePollMs = 10;
    static int idlePollMs(qint32 speed);
    // Reads of what waits that discarding makes at most.
    static constexpr int kDiscardRounds = 16;

    FtdiLink(Ftd2xx &library, int position, const QByteArray &description, const QByteArray &serial,
             QObject *parent = nullptr);
    ~FtdiLink() override;

    Kind kind() const override { return Kind::Ftdi; }
    QString endpoint() const override;
    Result open(const LineFormat &format) override;
    void close() override;
    bool isOpen() const override { return m_handle != 0; }
    Result send(const QByteArray &bytes) override;
    Result setLineFormat(const LineFormat &format) override;
    Result setDtr(bool on) override;
    Result setRts(bool on) override;
    bool dtr() const override { return m_dtr; }
    bool rts() const override { return m_rts; }
    Result readModemInputs(ModemInputs *inputs) override;
    Result sendBreak(int ms) override;
    bool breakActive() const override { return m_break.active(); }
    Result setFlowControl(FlowControl flow) override;
    FlowControl flowControl() const override { return m_flow; }
    static constexpr int kMaxBreakMs = LineBreak::kMaxMs;
    // Also at open: bytes the chip held from before are dropped.
    void discardPending() override;

    int position() const { return m_position; }
    int pollInterval() const { return m_poll.interval(); }
    Ftd2xx::Handle handle() const { return m_handle; }
    Ftd2xx::Status reset();
    // One receive poll (the timer's tick).
    void poll();

    static QString statusText(Ftd2xx::Status status);

private:
    // The cable's line set to format: FT_SetBaudRate, FT_SetDataCharacteristics; the failing
    // step and status in *step when it fails.
    Ftd2xx::Status applyFormat(Ftd2xx::Handle handle, const LineFormat &format, QString *step);
    void loseLink(const QString &reason);

    Ftd2xx &m_lib;
    int m_position;
    QByteArray m_description;
    QByteArray m_serial;
    Ftd2xx::Handle m_handle = 0;
    QTimer m_poll;
    LineBreak m_break;
    bool m_dtr = true;
    bool m_rts = true;
    FlowControl m_flow = FlowControl::None;
    int m_emptyPolls = 0;
    int m_idlePollMs = kIdlePollMs;
};

} // namespace velor
