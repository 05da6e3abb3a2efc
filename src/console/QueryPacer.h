#pragma once

#include "console/ReplyParser.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QTimer>

#include <optional>

namespace velor {

// One key query at a time on a line, as the bus scan and the bus watch both ask: the wait for
// the reply of the query in flight, the pause before the next, when each address's query left,
// and which query a reply answers. A query is recorded before its bytes go out: over USB HID the
// reply comes back inside the send itself.
class QueryPacer : public QObject {
    Q_OBJECT
public:
    explicit QueryPacer(QObject *parent = nullptr);

    // A new run: the clock starts again and no query is in flight.
    void begin();
    qint64 elapsed() const { return m_clock.elapsed(); }

    // The query to address leaves now; its reply is waited for waitMs. replyInSend: the send
    // blocks until the reply is read (USB HID), so no timer can end the wait meanwhile.
    void sent(int address, int waitMs, bool replyInSend = false);
    // The send of that query failed: nothing is waited for.
    void unsent(int address);
    void pauseFor(int ms) { m_pause.start(ms); }
    bool waiting() const { return m_wait.isActive(); }
    void stopWaiting() { m_wait.stop(); }
    // Both timers stop; queries already sent stay answerable (a late reply is still theirs).
    void stop();
    // Every query is forgotten: what answers them from now on is nobody's.
    void forget() { m_sentAt.clear(); }

    struct Answer {
        int address = 0;
        int replyMs = 0; // from the query's departure to the reply's arrival
        bool inTime = false;
    };
    // The query this reply answers, taken out (each query is answered once); nullopt when it
    // answers none: noise, an address with a non-digit, nobody asked it, or a second reply.
    // inTime: the address waited for, while it is waited for; when the reply comes inside the
    // send, also within its wait by the clock.
    std::optional<Answer> take(const ReplyParser::Event &e, int waitedFor);

signals:
    void waitOver();
    void pauseOver();

private:
    QElapsedTimer m_clock;
    QTimer m_wait;
    QTimer m_pause;
    int m_waitMs = 0;
    bool m_replyInSend = false;
    QHash<int, qint64> m_sentAt; // address -> when its query left, until answered
};

} // namespace velor
