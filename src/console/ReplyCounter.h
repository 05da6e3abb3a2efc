#pragma once

#include "console/ReplyParser.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace velor {

// What the console received and what it made of it: the queue of bytes not yet polled, the
// six-byte reply window behind RX_HEXA, the replies found in it and the counters (requests, ACK,
// NAK, frames without a reply) with the weight of noise on the serial line. No timers and no
// output: the console decides when to poll and what a reply means for its key poll.
class ReplyCounter {
public:
    static constexpr int kReplyWindow = 6;
    // Received bytes waiting for the poll beyond this are dropped, oldest first: a line that
    // floods the console cannot eat the memory. A second of a fast line; the journal sees every
    // byte on its own way.
    static constexpr int kMaxQueuedBytes = 1024 * 1024;

    // --- the queue between the link and the poll
    void queue(const QByteArray &bytes);
    QByteArray takeQueue() { return std::exchange(m_queue, QByteArray()); }
    void clearQueue() { m_queue.clear(); }
    qsizetype queuedBytes() const { return m_queue.size(); }

    // A frame left for the display; serial says it went to a link (and may be answered there).
    void requestSent(bool serial);
    // Bytes through the reply window and the parser. Returns the codes of the replies addressed
    // to `address`, counted, in the order they came.
    std::vector<quint8> feed(QByteArrayView bytes, bool serial, const QString &address);
    // RX_HEXA for the window as it stands: its last five bytes.
    QString windowText() const;
    // "Efface traffic": window, parser and counters back to zero (the queue stays).
    void clear();

    qint64 requests() const { return m_requests; }
    qint64 acks() const { return m_acks; }
    qint64 naks() const { return m_naks; }
    qint64 withoutReply() const { return m_requests - (m_acks + m_naks); }
    // NNBR_requete, NNBR_ACK, NNBR_NAK, NNBR_sans_rep as they are shown.
    QStringList counterTexts() const;
    // Since the last clear, over the serial route: the bytes of replies to the frames sent
    // against those of noise and of replies beyond one per frame.
    LineTally lineTally() const;
    std::array<quint8, kReplyWindow> window() const { return m_window; }

private:
    bool matches(const ReplyParser::Event &reply, const QString &address) const;

    QByteArray m_queue;
    // Its held bytes are part of the reply window.
    ReplyParser m_parser;
    std::array<quint8, kReplyWindow> m_window{};
    // Wider than the display's counters, so a long run never wraps.
    qint64 m_requests = 0;
    qint64 m_acks = 0;
    qint64 m_naks = 0;
    qint64 m_serialRequests = 0;
    qint64 m_serialReplies = 0; // matched, any code
    qint64 m_noiseBytes = 0;
};

} // namespace velor
