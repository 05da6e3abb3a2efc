/*
 * Follows the control lines of the attached link. attach resets the read state, reapplies the
 * chosen flow control and RS 485 mode, reads the inputs once, and starts the periodic poll only
 * when that read worked and a view can be seen. Each poll emits changed only when availability,
 * the inputs or the failure reason differ from the last read. The setters return French failure
 * text and emit changed.
 */
#include "links/LineControl.h"

#include <algorithm>

namespace velor {

LineControl::LineControl(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(kPollMs);
    connect(&m_timer, &QTimer::timeout, this, &LineControl::poll);
    m_inputsReason = QStringLiteral("aucune liaison ouverte");
}

void LineControl::attach(Link *link)
{
    // The previous link's break end must no longer emit changed.
    disconnect(m_breakEnded);
    m_timer.stop();
    m_link = link;
    m_inputs = {};
    m_inputsOk = false;
    m_inputsReason = QStringLiteral("aucune liaison ouverte");
    m_flowFailure.clear();
    m_rs485Failure.clear();
    if (link) {
        m_breakEnded = connect(link, &Link::breakEnded, this, &LineControl::changed);
        // Only COM and FTDI links take a flow control; a None preference is not pushed at all.
        if (m_flow != Link::FlowControl::None && (link->kind() == Link::Kind::Com || link->kind() == Link::Kind::Ftdi)) {
            const Link::Result r = link->setFlowControl(m_flow);
            if (!r)
                m_flowFailure = QStringLiteral("Contrôle de flux ") + flowText(m_flow) + QStringLiteral(" : ") + r.reason;
        }
        if (m_rs485 && link->kind() == Link::Kind::Com) {
            if (const Link::Result r = link->setRs485(true); !r)
                m_rs485Failure = rs485Text(r.reason);
        }
        // The read comes before the timer decision: a link that cannot read its inputs leaves
        // m_inputsOk false and is never polled.
        poll();
        // Polled only where there is something to read: a pseudo-terminal never grows lines.
        if (m_inputsOk && seen())
            m_timer.start();
    }
    emit changed();
}

bool LineControl::seen() const
{
    // With no view registered this is true, so reading goes on; with one hidden and one shown view
    // it is also true.
    return m_views.isEmpty() || std::any_of(m_views.cbegin(), m_views.cend(), [](bool shown) { return shown; });
}

void LineControl::setViewShown(QObject *view, bool shown)
{
    if (!view)
        return;
    // The destroyed hook is added on a view's first report only, so repeated reports do not stack
    // connections.
    if (!m_views.contains(view))
        connect(view, &QObject::destroyed, this, [this, view] {
            m_views.remove(view);
            followSight();
        });
    m_views.insert(view, shown);
    followSight();
}

void LineControl::followSight()
{
    if (!seen()) {
        m_timer.stop();
        return;
    }
    // Already reading, or nothing attached: nothing to restart.
    if (m_timer.isActive() || !m_link)
        return;
    // Back in sight: what the lines are now, before the lamps are painted.
    poll();
    // The timer restarts only if the fresh read worked.
    if (m_inputsOk && m_link)
        m_timer.start();
}

void LineControl::poll()
{
    // The link was destroyed (the QPointer is then null) or closed: reading stops and the last
    // state stays.
    if (!m_link || !m_link->isOpen()) {
        m_timer.stop();
        return;
    }
    Link::ModemInputs now;
    const Link::Result r = m_link->readModemInputs(&now);
    // A failure repeating the same reason, or a success with equal inputs, emits nothing.
    const bool changedNow = r.ok != m_inputsOk || (r.ok && !(now == m_inputs)) || (!r.ok && r.reason != m_inputsReason);
    m_inputsOk = r.ok;
    m_inputsReason = r.ok ? QString() : r.reason;
    // On failure the inputs of the last good read are kept.
    if (r.ok)
        m_inputs = now;
    if (changedNow)
        emit changed();
}

QString LineControl::outcome(const Link::Result &r, const QString &what)
{
    // changed is emitted whatever the result, so views reread the outputs from the link.
    emit changed();
    return r ? QString() : what + QStringLiteral(" : ") + r.reason;
}

QString LineControl::setDtr(bool on)
{
    if (!m_link)
        return QStringLiteral("DTR : aucune liaison ouverte");
    return outcome(m_link->setDtr(on), QStringLiteral("DTR"));
}

QString LineControl::setRts(bool on)
{
    if (!m_link)
        return QStringLiteral("RTS : aucune liaison ouverte");
    return outcome(m_link->setRts(on), QStringLiteral("RTS"));
}

QString LineControl::flowText(Link::FlowControl flow)
{
    switch (flow) {
    case Link::FlowControl::RtsCts: return QStringLiteral("RTS/CTS");
    case Link::FlowControl::XonXoff: return QStringLiteral("XON/XOFF");
    case Link::FlowControl::None: break;
    }
    return QStringLiteral("aucun");
}

QString LineControl::setFlowControl(Link::FlowControl flow)
{
    // Stored even without a link, so attach applies it to the next one.
    m_flow = flow;
    m_flowFailure.clear();
    if (!m_link) {
        emit changed();
        return QString();
    }
    const Link::Result r = m_link->setFlowControl(flow);
    m_flowFailure = r ? QString() : QStringLiteral("Contrôle de flux ") + flowText(flow) + QStringLiteral(" : ") + r.reason;
    emit changed();
    return m_flowFailure;
}

QString LineControl::rs485Text(const QString &reason)
{
    return QStringLiteral("Mode RS 485 : ") + reason;
}

QString LineControl::setRs485(bool on)
{
    m_rs485 = on;
    m_rs485Failure.clear();
    // Turning off only asks a link that is in RS 485 now.
    if (m_link && (on || m_link->rs485())) {
        const Link::Result r = m_link->setRs485(on);
        if (!r) {
            m_rs485Failure = rs485Text(r.reason);
            // After a refusal the preference follows what the line really does.
            m_rs485 = m_link->rs485(); // the box shows what the line does
        }
    }
    emit changed();
    return m_rs485Failure;
}

QString LineControl::sendBreak(int ms)
{
    if (!m_link)
        return QStringLiteral("Break : aucune liaison ouverte");
    return outcome(m_link->sendBreak(ms), QStringLiteral("Break"));
}

} // namespace velor
