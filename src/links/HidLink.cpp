#include "links/HidLink.h"

#include "hid/HidChannel.h"

namespace velor {

HidLink::HidLink(HidChannel &channel, QObject *parent)
    : Link(parent)
    , m_channel(channel)
{
    connect(&m_channel, &HidChannel::hidDeviceFoundChanged, this, &HidLink::onFound);
}

QString HidLink::endpoint() const
{
    return QString::fromLocal8Bit(m_channel.devicePath());
}

Link::Result HidLink::open(const LineFormat &)
{
    if (!m_channel.HidDeviceFound())
        return Result::failure(QStringLiteral("aucun afficheur détecté sur l'USB HID"));
    m_open = true;
    return Result::success();
}

void HidLink::setReplyWait(int ms)
{
    if (ms > 0) {
        if (m_ownWait < 0)
            m_ownWait = m_channel.readTimeout();
        m_channel.setReadTimeout(ms);
    } else if (m_ownWait >= 0) {
        m_channel.setReadTimeout(m_ownWait);
        m_ownWait = -1;
    }
}

Link::Result HidLink::send(const QByteArray &bytes)
{
    if (!m_open)
        return Result::failure(QStringLiteral("liaison non ouverte"));
    emit transmitted(bytes); // before the reply it brings
    // Only a reply that came back in an input report is handed over.
    m_channel.sendTextInReports(bytes, [this](const QByteArray &reply) {
        if (m_open && !reply.isEmpty())
            deliver(reply);
    });
    const ExchangeResult r = m_channel.lastExchange();
    switch (r.outcome) {
    case ExchangeOutcome::NotRun:
    case ExchangeOutcome::Completed:
    case ExchangeOutcome::Interrupted:
        return Result::success();
    case ExchangeOutcome::DeviceAbsent:
    case ExchangeOutcome::WriteFailed:
    case ExchangeOutcome::TimedOut:
    case ExchangeOutcome::ReadFailed:
        break;
    }
    // Unplugged, or handles left closed by a missing answer: a discovery now tells which.
    m_channel.rediscover();
    if (!m_open)
        return Result::failure(r.reason);
    if (!m_channel.HidDeviceFound()) {
        lose(unpluggedText());
        return Result::failure(r.reason);
    }
    return Result::success();
}

void HidLink::onFound(bool found)
{
    if (found || !m_open)
        return;
    // A discovery says "not found" before it looks: only a display still missing once it is done
    // is gone.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_channel.HidDeviceFound())
                lose(unpluggedText());
        },
        Qt::QueuedConnection);
}

void HidLink::lose(const QString &reason)
{
    if (!m_open)
        return;
    m_open = false;
    QMetaObject::invokeMethod(this, [this, reason] { emit lost(reason); }, Qt::QueuedConnection);
}

} // namespace velor
