#include "console/QueryPacer.h"

namespace velor {

namespace {

bool isDigit(quint8 c) { return c >= '0' && c <= '9'; }

} // namespace

QueryPacer::QueryPacer(QObject *parent)
    : QObject(parent)
    , m_wait(this)
    , m_pause(this)
{
    for (QTimer *t : {&m_wait, &m_pause}) {
        t->setSingleShot(true);
        t->setTimerType(Qt::PreciseTimer);
    }
    connect(&m_wait, &QTimer::timeout, this, &QueryPacer::waitOver);
    connect(&m_pause, &QTimer::timeout, this, &QueryPacer::pauseOver);
}

void QueryPacer::begin()
{
    stop();
    m_sentAt.clear();
    m_clock.start();
}

void QueryPacer::sent(int address, int waitMs, bool replyInSend)
{
    m_sentAt.insert(address, m_clock.elapsed());
    m_waitMs = waitMs;
    m_replyInSend = replyInSend;
    m_wait.start(waitMs);
}

void QueryPacer::unsent(int address)
{
    m_sentAt.remove(address);
    m_wait.stop();
}

void QueryPacer::stop()
{
    m_wait.stop();
    m_pause.stop();
}

std::optional<QueryPacer::Answer> QueryPacer::take(const ReplyParser::Event &e, int waitedFor)
{
    if (!e.isReply() || !isDigit(e.address1) || !isDigit(e.address2))
        return std::nullopt;
    const int address = (e.address1 - '0') * 10 + (e.address2 - '0');
    const auto sent = m_sentAt.constFind(address);
    if (sent == m_sentAt.constEnd())
        return std::nullopt;
    const int replyMs = int(m_clock.elapsed() - *sent);
    m_sentAt.erase(sent);
    // A send that blocks (USB HID) holds the event loop while the wait runs out: the clock says
    // whether its reply was in time. Otherwise the timer does: bytes read a little late on a busy
    // machine may well have come in time.
    const bool inTime = address == waitedFor && m_wait.isActive() && (!m_replyInSend || replyMs <= m_waitMs);
    return Answer{address, replyMs, inTime};
}

} // namespace velor
