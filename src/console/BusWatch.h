#pragma once

#include "console/QueryPacer.h"
#include "console/ReplyParser.h"
#include "links/Link.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>

#include <array>
#include <functional>
#include <vector>

namespace velor {

// What a bus watch asks, and how patiently. The pause and the time-out are the scan's.
struct WatchSettings {
    QList<int> addresses; // 01..99, each once
    int pauseMs = 20;
    int timeoutMs = 100;
    // A round of queries starts at most this often; the line rests between rounds.
    int roundMs = 1000;
    // Missed queries in a row before a display that answered is declared silent.
    int silentAfter = 3;
    int key = 1;
    // Reply times kept per address: an hour at one round a second.
    int historyCapacity = 4096;

    static constexpr int kMaxSilentAfter = 1000;
    static constexpr int kMaxRoundMs = 3600 * 1000;
    static constexpr int kMaxHistory = 1 << 20;
};

enum class WatchState : quint8 { NeverSeen, Answers, Nak, Silent };

// One reply: when it came (ms since the epoch) and how long it took.
struct WatchSample {
    qint64 atMs = 0;
    qint32 replyMs = 0;
};

// The reply times of one address, oldest dropped first once full.
class WatchHistory {
public:
    explicit WatchHistory(int capacity = 0) { setCapacity(capacity); }
    void setCapacity(int capacity);
    void append(const WatchSample &s);
    int size() const { return m_size; }
    int capacity() const { return int(m_ring.size()); }
    // i = 0 is the oldest kept.
    const WatchSample &at(int i) const { return m_ring[(m_start + i) % m_ring.size()]; }
    void clear() { m_start = m_size = 0; }

private:
    std::vector<WatchSample> m_ring;
    int m_start = 0;
    int m_size = 0;
};

// Upper bounds of the reply-time buckets in ms; the last bucket has none.
inline constexpr std::array<int, 11> kWatchBucketsMs{5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000};

struct AddressStatus {
    int address = 0;
    WatchState state = WatchState::NeverSeen;
    qint64 sinceMs = 0;      // when the state began (a silence: its first missed query)
    qint64 lastReplyAtMs = 0;
    int lastReplyMs = -1;
    quint8 lastCode = 0;
    int missedInRow = 0;
    qint64 firstMissAtMs = 0; // of the run of misses in progress
    quint64 queries = 0;
    quint64 replies = 0;      // in time or late
    quint64 naks = 0;
    quint64 lateReplies = 0;
    quint64 misses = 0;       // queries not answered in time
    quint64 silences = 0;     // times declared silent
    // Every reply time ever taken, in kWatchBucketsMs's buckets (the last: beyond them).
    std::array<quint64, kWatchBucketsMs.size() + 1> buckets{};
    double replyMsSum = 0;
    WatchHistory history;

    bool up() const { return state == WatchState::Answers || state == WatchState::Nak; }
};

struct WatchEvent {
    int address = 0;
    WatchState from = WatchState::NeverSeen;
    WatchState to = WatchState::NeverSeen;
    qint64 atMs = 0;      // the state's own start (a silence: its first missed query)
    qint64 silentForMs = 0; // back after a silence: how long it lasted
    QString text;         // "03 muet depuis 14:02:11"
};

// Keeps a station in view: the harmless key query to each watched address in turn, over and
// over, with the scan's pacing and time-out, over any open COM, FTDI or TCP link. Per address
// it keeps the state (answers, NAK, silent, never seen) and since when, the last reply, a
// bounded history of reply times and counts, and tells each change of state. The line is the
// watch's while it runs. QtCore only: the console and velor-cli share it.
class BusWatch : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Stopped, LinkLost, Failed };
    Q_ENUM(Outcome)

    explicit BusWatch(QObject *parent = nullptr);
    ~BusWatch() override;

    // "03 ", "muet", ...
    static QString stateText(WatchState s);
    // "never_seen", "answers", "nak", "silent": for scripts and metrics.
    static const char *stateKey(WatchState s);
    // "2 min 10 s", "45 s", "1 h 02 min"
    static QString durationText(qint64 ms);
    static QString clockText(qint64 epochMs);
    // "1-20", "3,17,40-42": a French message in *error when it names no usable set.
    static QList<int> parseAddresses(const QString &text, QString *error);

    // Where wall-clock times come from (tests play the clock).
    void setWallClock(std::function<qint64()> now) { m_now = std::move(now); }

    Link::Result start(Link *link, const WatchSettings &settings);
    void stop();
    void linkLost(const QString &reason);
    bool running() const { return m_running; }

    // Changed while running: the next wait, pause or round takes them.
    Link::Result setPacing(int pauseMs, int roundMs);
    Link::Result setSilentAfter(int n);

    const WatchSettings &settings() const { return m_settings; }
    const std::vector<AddressStatus> &statuses() const { return m_status; }
    const AddressStatus *status(int address) const;
    quint64 rounds() const { return m_rounds; }
    quint64 queriesSent() const { return m_queries; }
    qint64 startedAtMs() const { return m_startedAt; }
    // The last whole round, from its first query to its last settle.
    qint64 lastRoundMs() const { return m_lastRoundMs; }
    const LineTally &tally() const { return m_tally; }
    Outcome outcome() const { return m_outcome; }
    QString message() const { return m_message; }
    // The address queried now (0 between rounds).
    int current() const { return m_current < 0 ? 0 : m_settings.addresses.value(m_current); }

signals:
    void querySent(const QByteArray &frame, int address);
    // A reply was taken (in time or late) or a query missed: one cell to repaint.
    void addressUpdated(int address);
    void replyTaken(int address, const velor::WatchSample &sample);
    void stateChanged(const velor::WatchEvent &event);
    void roundCompleted(quint64 rounds);
    void finished(velor::BusWatch::Outcome outcome, const QString &message);

private:
    void query();
    void onTimeout();
    void next();
    void onReceived(const QByteArray &bytes);
    void credit(AddressStatus &st, quint8 code, int replyMs, bool late);
    void changeState(AddressStatus &st, WatchState to, qint64 at, qint64 silentFor);
    void finish(Outcome outcome, const QString &message);
    qint64 now() const { return m_now ? m_now() : QDateTime::currentMSecsSinceEpoch(); }
    AddressStatus *find(int address);

    QPointer<Link> m_link;
    WatchSettings m_settings;
    std::vector<AddressStatus> m_status;
    std::array<int, 100> m_index{}; // address -> row in m_status, -1 when not watched
    bool m_running = false;
    int m_current = -1;
    int m_waitMs = 0;
    ReplyParser m_parser;
    LineTally m_tally;
    quint64 m_rounds = 0;
    quint64 m_queries = 0;
    qint64 m_startedAt = 0;
    qint64 m_roundStart = 0;
    qint64 m_lastRoundMs = 0;
    QueryPacer m_pacer;
    std::function<qint64()> m_now;
    Outcome m_outcome = Outcome::Stopped;
    QString m_message;
};

} // namespace velor

Q_DECLARE_METATYPE(velor::WatchEvent)
Q_DECLARE_METATYPE(velor::WatchSample)
