/*
 * Passes bytes from a line to every attached display and writes their replies back, counting bytes
 * each way. Each display that can hear the current speed gets the bytes; the others are told the
 * line was garbled. Replies go out at once or after the display's delay, and a delayed reply is
 * dropped if m_generation has changed meanwhile.
 */
#include "sim/LineEndpoint.h"

#include <QPointer>
#include <QTimer>

namespace velor::sim {

LineEndpoint::LineEndpoint(DisplayModel *model, Link link, QObject *parent)
    : QObject(parent)
    , m_displays{model}
    , m_link(link)
{
}

void LineEndpoint::addDisplay(DisplayModel *display)
{
    if (display && !m_displays.contains(display))
        m_displays.append(display);
}

void LineEndpoint::inject(const QByteArray &bytes)
{
    send(bytes);
}

void LineEndpoint::handleIncoming(const QByteArray &bytes)
{
    m_in += quint64(bytes.size());
    emit received(bytes);
    // Speed 0 is passed unless several displays share the line or the one display checks line
    // speed. first() is valid because the constructor puts model in the list.
    const qint32 speed = m_displays.size() > 1 || m_displays.first()->checksLineSpeed() ? lineSpeed() : 0;
    for (DisplayModel *display : std::as_const(m_displays)) {
        if (!display->hearsAt(speed)) {
            display->lineGarbled(m_link);
            continue;
        }
        const QByteArray reply = display->receive(m_link, bytes);
        if (reply.isEmpty())
            continue;
        const int delay = display->nextReplyDelayMs();
        if (delay <= 0) {
            send(reply);
            continue;
        }
        const quint64 gen = m_generation;
        QTimer::singleShot(delay, this, [this, reply, gen] {
            if (gen == m_generation)
                send(reply);
        });
    }
}

void LineEndpoint::send(const QByteArray &bytes)
{
    // Empty replies and failed writes are neither counted nor signalled.
    if (bytes.isEmpty() || !writeLine(bytes))
        return;
    m_out += quint64(bytes.size());
    emit sent(bytes);
}

void LineEndpoint::appendPending(QByteArray &pending, const QByteArray &bytes)
{
    // Keeps only the newest kPendingLimit bytes: a chunk at least that long replaces pending with
    // its tail, and otherwise the oldest bytes are trimmed after appending.
    if (bytes.size() >= kPendingLimit) {
        pending = bytes.right(kPendingLimit);
        return;
    }
    pending += bytes;
    if (pending.size() > kPendingLimit)
        pending.remove(0, pending.size() - kPendingLimit);
}

} // namespace velor::sim
