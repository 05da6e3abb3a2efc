/*
 * Drives the window's single link through Closed, Opening and Open. open() releases any previous
 * link, takes ownership of the new one, relays its received, transmitted and lost signals, and
 * waits inside Link::open while events run. Since those events may replace the link or delete this
 * object, open() checks both afterwards. release() closes and drops the link, and emits closed()
 * only for a link that was open.
 */
#include "links/OpenLink.h"

#include "links/LinkLog.h"

#include <QPointer>

namespace velor {

OpenLink::~OpenLink()
{
    if (m_link) {
        // Disconnecting first keeps signals raised by the close from reaching this object while it
        // is being destroyed.
        disconnect(m_link.get(), nullptr, this, nullptr);
        m_link->close();
        m_link.release()->deleteLater();
    }
}

void OpenLink::setState(State state)
{
    m_state = state;
    emit stateChanged();
}

void OpenLink::setClosed()
{
    setState(State::Closed);
}

void OpenLink::drop()
{
    disconnect(m_link.get(), nullptr, this, nullptr);
    // deleteLater defers the deletion to the event loop, so a Link whose code may still be running
    // is not freed underneath it.
    m_link.release()->deleteLater();
}

OpenLink::Outcome OpenLink::open(std::unique_ptr<Link> link, const QString &what,
                                 const std::optional<LineFormat> &format, const QString &noFormat)
{
    release();
    if (m_hook)
        m_hook(*link);
    if (!format)
        return {Outcome::Failed, noFormat};
    Link *raw = link.get();
    m_link = std::move(link);
    connect(raw, &Link::received, this, &OpenLink::received);
    connect(raw, &Link::transmitted, this, &OpenLink::transmitted);
    // The relay checks that raw is still the held link and that the state is Open. A late signal
    // from a replaced link or from one still opening is therefore ignored.
    connect(raw, &Link::lost, this, [this, raw](const QString &reason) {
        if (raw == m_link.get() && m_state == State::Open)
            emit lost(raw, reason);
    });
    m_cancelled = false;
    setState(State::Opening);

    // Link::open may delete this object or replace m_link. The QPointer and the identity check
    // catch both cases, and Gone tells the caller to stop.
    QPointer<OpenLink> self(this);
    const Link::Result result = raw->open(*format);
    if (!self || m_link.get() != raw)
        return {Outcome::Gone, QString()};
    if (!result) {
        // The flag is read before drop(), so a failure caused by cancelOpening() is reported as
        // Cancelled, not as Failed.
        const bool cancelled = m_cancelled;
        m_cancelled = false;
        drop();
        setState(State::Closed);
        if (cancelled) {
            qCInfo(lcLinks) << "open of" << what << "cancelled";
            return {Outcome::Cancelled, QString()};
        }
        return {Outcome::Failed, result.reason};
    }
    qCInfo(lcLinks) << "opened" << what << raw->endpoint();
    m_name = what;
    setState(State::Open);
    emit opened(raw);
    return {Outcome::Opened, QString()};
}

void OpenLink::cancelOpening()
{
    m_cancelled = true;
    if (m_link)
        m_link->close();
}

void OpenLink::release()
{
    if (!m_link)
        return;
    const bool wasOpen = m_state == State::Open;
    // Closing may hand over the last bytes: they still reach the monitor under the link's caption.
    m_link->close();
    drop();
    m_state = State::Closed;
    emit stateChanged();
    if (wasOpen)
        emit closed();
}

} // namespace velor
