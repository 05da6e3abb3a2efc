/*
 * Test double for a Link: the test reads what the program sent from sent, and plays the far end
 * with farEndSends and farEndGoesAway, whose signals are emitted synchronously inside those calls.
 * The refuse strings make open, send or setLineFormat fail with that text. Control-line calls
 * succeed only while the link is open with linesWork set.
 */
#pragma once

#include "links/Link.h"

#include <QList>

namespace velor {

// A link whose far end is the test: what the program sends is recorded, what the far end sends
// is emitted at once, and the far end can go away.
class FakeLink : public Link {
public:
    explicit FakeLink(Kind kind = Kind::Com, QObject *parent = nullptr)
        : Link(parent)
        , m_kind(kind)
    {
    }

    Kind kind() const override { return m_kind; }
    QString endpoint() const override { return QStringLiteral("fake"); }

    Result open(const LineFormat &format) override
    {
        // A refusal leaves the format and open state as they were.
        if (!refuseOpen.isEmpty())
            return Result::failure(refuseOpen);
        m_format = format;
        setFormatInForce(format);
        m_open = true;
        return Result::success();
    }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }

    Result send(const QByteArray &bytes) override
    {
        // The closed check comes before refuseSend, so a closed link fails with "not open"
        // whatever the script; only a successful send is recorded and emitted.
        if (!m_open)
            return Result::failure(QStringLiteral("not open"));
        if (!refuseSend.isEmpty())
            return Result::failure(refuseSend);
        sent.append(bytes);
        emit transmitted(bytes);
        return Result::success();
    }
    // Only counted; nothing queued is dropped, since sends are recorded at once.
    void discardPending() override { ++discards; }
    Result setLineFormat(const LineFormat &format) override
    {
        if (!m_open)
            return Result::failure(QStringLiteral("not open"));
        if (!refuseFormat.isEmpty())
            return Result::failure(refuseFormat);
        // formats records only changes made while open; the format given to open is kept apart in
        // m_format.
        formats.append(format);
        setFormatInForce(format);
        return Result::success();
    }

    // Control lines, when the fake has them (linesWork).
    Result setDtr(bool on) override { return lineResult([&] { dtrOn = on; }); }
    Result setRts(bool on) override { return lineResult([&] { rtsOn = on; }); }
    bool dtr() const override { return dtrOn; }
    bool rts() const override { return rtsOn; }
    Result readModemInputs(ModemInputs *in) override { return lineResult([&] { *in = inputs; }); }
    Result sendBreak(int ms) override { return lineResult([&] { breaks.append(ms); }); }
    void endBreak() { emit breakEnded(); }
    Result setFlowControl(FlowControl f) override { return lineResult([&] { flow = f; }); }
    FlowControl flowControl() const override { return flow; }
    FlowControl flow = FlowControl::None;

    // The far end.
    void farEndSends(const QByteArray &bytes)
    {
        if (m_open && !bytes.isEmpty())
            emit received(bytes);
    }
    void farEndGoesAway(const QString &reason = QStringLiteral("hang-up"))
    {
        // Goes away only once: a closed link emits no second lost.
        if (!m_open)
            return;
        m_open = false;
        emit lost(reason);
    }
    LineFormat format() const { return m_format; }
    QByteArray allSent() const { return sent.join(); }

    QList<QByteArray> sent;
    QString refuseOpen;
    QString refuseSend;
    QString refuseFormat;
    QList<LineFormat> formats; // set while open, in order
    int discards = 0;
    bool linesWork = false;
    // Both lines start high and are reported so even while closed or with linesWork off.
    bool dtrOn = true;
    bool rtsOn = true;
    ModemInputs inputs;
    QList<int> breaks;

private:
    template<typename F>
    Result lineResult(F apply)
    {
        // Closed or without linesWork, the lambda never runs, so the recorded line state stays as
        // it was.
        if (!m_open || !linesWork)
            return Result::failure(linesNotAvailableText());
        apply();
        return Result::success();
    }
    Kind m_kind;
    LineFormat m_format;
    bool m_open = false;
};

} // namespace velor
