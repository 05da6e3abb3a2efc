#include "sim/LineEndpoint.h"

#include <QPointer>
#include <QTimer>

namespace velor::sim {

LineEndpoint::LineEndpoint(DisplayModel *model, Link link, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_link(link)
{
}

void LineEndpoint::inject(const QByteArray &bytes)
{
    send(bytes);
}

void LineEndpoint::handleIncoming(const QByteArray &bytes)
{
    m_in += quint64(bytes.size());
    emit received(bytes);
    const QByteArray reply = m_model->receive(m_link, bytes);
    if (reply.isEmpty())
        return;
    const int delay = m_model->replyDelayMs();
    if (delay <= 0) {
        send(reply);
        return;
    }
    const quint64 gen = m_generation;
    QTimer::singleShot(delay, this, [this, reply, gen] {
        if (gen == m_generation)
            send(reply);
    });
}

void LineEndpoint::send(const QByteArray &bytes)
{
    if (bytes.isEmpty() || !writeLine(bytes))
        return;
    m_out += quint64(bytes.size());
    emit sent(bytes);
}

void LineEndpoint::appendPending(QByteArray &pending, const QByteArray &bytes)
{
    if (bytes.size() >= kPendingLimit) {
        pending = bytes.right(kPendingLimit);
        return;
    }
    pending += bytes;
    if (pending.size() > kPendingLimit)
        pending.remove(0, pending.size() - kPendingLimit);
}

} // namespace velor::sim
