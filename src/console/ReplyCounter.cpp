/*
 * Counts a console's requests and the display's replies. feed() keeps a short window of the last
 * bytes seen and runs them through a ReplyParser. It tallies ACKs, NAKs, serial replies and serial
 * noise, but only for replies whose address bytes match the console's address. The counters feed
 * the on-screen texts and lineTally's byte split. clear() resets them together with the parser and
 * window, while queue() keeps its own capped buffer.
 */
#include "console/ReplyCounter.h"

#include "console/Frames.h"
#include "platform/Cp1252.h"
#include "platform/Hex.h"

#include <algorithm>

namespace velor {

void ReplyCounter::queue(const QByteArray &bytes)
{
    // Copied in (never sharing the link's buffer); when full, the oldest half goes at once, so a
    // flood costs one move per half a queue rather than one per batch.
    m_queue.append(QByteArrayView(bytes));
    // Once the queue passes kMaxQueuedBytes, bytes are removed from the front until exactly half
    // the cap remains.
    if (m_queue.size() > kMaxQueuedBytes)
        m_queue.remove(0, m_queue.size() - kMaxQueuedBytes / 2);
}

void ReplyCounter::requestSent(bool serial)
{
    ++m_requests;
    if (serial)
        ++m_serialRequests;
}

std::vector<quint8> ReplyCounter::feed(QByteArrayView bytes, bool serial, const QString &address)
{
    // The window keeps the last six bytes.
    if (bytes.size() >= kReplyWindow) {
        std::copy(bytes.end() - kReplyWindow, bytes.end(), m_window.begin());
    } else {
        const auto n = size_t(bytes.size());
        // A short batch shifts the window left by its size and lands at the end: a window holding
        // b0..b5 fed "xy" becomes b2..b5, x, y.
        std::copy(m_window.begin() + n, m_window.end(), m_window.begin());
        std::copy(bytes.begin(), bytes.end(), m_window.end() - n);
    }

    std::vector<quint8> codes;
    ReplyParser::Events events;
    m_parser.feed(bytes, events);
    for (const ReplyParser::Event &e : events) {
        // Noise is counted only over the serial line, where lineTally adds it to the stray bytes.
        if (!e.isReply()) {
            if (serial)
                m_noiseBytes += e.noise.size();
            continue;
        }
        if (!matches(e, address))
            continue;
        if (serial)
            ++m_serialReplies;
        switch (Frames::classifyReplyCode(e.code)) {
        case Frames::ReplyKind::Ack:
            ++m_acks;
            break;
        case Frames::ReplyKind::Nak:
            ++m_naks;
            break;
        case Frames::ReplyKind::Neither:
        case Frames::ReplyKind::NotCounted:
            break;
        }
        // Every matching reply's code is returned, echoes and text codes included, so the caller
        // also sees codes the counters skip.
        codes.push_back(e.code);
    }
    return codes;
}

bool ReplyCounter::matches(const ReplyParser::Event &reply, const QString &address) const
{
    // With no address there is nothing to answer to: no reply matches.
    if (address.isEmpty())
        return false;
    // Only the first and last characters of the address are compared: "01" matches address bytes
    // '0' and '1', and a one-character "5" needs both bytes to be '5'.
    const quint8 first = Cp1252::fromUnicode(address.front().unicode());
    const quint8 last = Cp1252::fromUnicode(address.back().unicode());
    return reply.address1 == first && reply.address2 == last;
}

QString ReplyCounter::windowText() const
{
    QString shown = QStringLiteral("  ");
    // Index 0 of the window is not shown; bytes 1 to 5 appear as two hex digits each.
    for (int i = 1; i <= 4; ++i)
        shown += hex::twoDigits(m_window[size_t(i)]) + QStringLiteral(", ");
    shown += hex::twoDigits(m_window[5]) + QStringLiteral(" . ");
    return shown;
}

void ReplyCounter::clear()
{
    // The queue is not emptied here.
    m_window = {};
    m_parser.reset();
    m_requests = 0;
    m_acks = 0;
    m_naks = 0;
    m_serialRequests = 0;
    m_serialReplies = 0;
    m_noiseBytes = 0;
}

QStringList ReplyCounter::counterTexts() const
{
    return {QString::number(m_requests), QString::number(m_acks), QString::number(m_naks),
            QString::number(withoutReply())};
}

LineTally ReplyCounter::lineTally() const
{
    LineTally t;
    // Replies beyond the number of requests count as stray: with 10 serial requests, 12 replies
    // and 3 noise bytes, answerBytes is ten reply sizes and strayBytes is 3 plus two reply sizes.
    const qint64 answers = std::min(m_serialReplies, m_serialRequests);
    t.answerBytes = answers * ReplyParser::kReplySize;
    t.strayBytes = m_noiseBytes + (m_serialReplies - answers) * ReplyParser::kReplySize;
    return t;
}

} // namespace velor
