#pragma once

#include "links/Link.h"

#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>

namespace velor {

// The control lines of the open link, for a technician looking at the wire: RTS and DTR switched,
// CTS, DSR, CD and RI read every kPollMs while the link can read them, a break of a chosen length.
// A link that has no such lines (TCP, HID, a pseudo-terminal) is shown as not available, with why.
class LineControl : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollMs = 250;
    static constexpr int kDefaultBreakMs = 250;

    explicit LineControl(QObject *parent = nullptr);

    // The open link (nullptr: none).
    void attach(Link *link);
    Link *link() const { return m_link; }

    // Inputs read and shown live; otherwise inputsReason() says why not.
    bool inputsAvailable() const { return m_inputsOk; }
    QString inputsReason() const { return m_inputsReason; }
    Link::ModemInputs inputs() const { return m_inputs; }
    bool dtr() const { return m_link && m_link->dtr(); }
    bool rts() const { return m_link && m_link->rts(); }
    bool breakActive() const { return m_link && m_link->breakActive(); }

    // French text of the failure, empty on success.
    QString setDtr(bool on);
    QString setRts(bool on);
    QString sendBreak(int ms);
    // The flow control chosen for COM links: applied to the open one and to those opened later
    // (none until chosen). French text of the failure, empty on success.
    Link::FlowControl flowPreference() const { return m_flow; }
    QString setFlowControl(Link::FlowControl flow);
    // What the open link does now (none when it refused the preference, see flowFailure()).
    Link::FlowControl flowControl() const { return m_link ? m_link->flowControl() : Link::FlowControl::None; }
    QString flowFailure() const { return m_flowFailure; }
    static QString flowText(Link::FlowControl flow);
    // RS 485 (RTS on while sending) on COM links, chosen like the flow control: applied to the
    // open one and to those opened later. French text of the failure, empty on success.
    bool rs485Preference() const { return m_rs485; }
    bool rs485() const { return m_link && m_link->rs485(); }
    QString setRs485(bool on);
    QString rs485Failure() const { return m_rs485Failure; }

    // Reads the inputs now (runs by itself on a timer).
    void poll();

    // A view of the lamps says when it can be seen: the inputs are read only while one can (a
    // view coming into sight reads them at once, so it never shows a stale state). Without any
    // view (velor-cli, the logic alone) they are read all along.
    void setViewShown(QObject *view, bool shown);
    bool reading() const { return m_timer.isActive(); }

signals:
    // Anything shown changed: availability, an input, an output, the break.
    void changed();

private:
    QString outcome(const Link::Result &r, const QString &what);
    bool seen() const;
    void followSight();
    static QString rs485Text(const QString &reason);

    QPointer<Link> m_link;
    QMetaObject::Connection m_breakEnded;
    QTimer m_timer;
    QHash<QObject *, bool> m_views;
    bool m_inputsOk = false;
    QString m_inputsReason;
    Link::ModemInputs m_inputs;
    Link::FlowControl m_flow = Link::FlowControl::None;
    QString m_flowFailure;
    bool m_rs485 = false;
    QString m_rs485Failure;
};

} // namespace velor
