#pragma once

#include "console/ReplyParser.h"
#include "platform/SafeFile.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <set>

namespace velor {

// The console's traffic log: one row per frame sent and per reply or run of noise received, with
// its time (wall clock, ms), direction, link, address, bytes in hex and as text. Each request is
// paired with the first reply from its address (first and last address character, as the console
// matches replies) that comes within the timeout, and gets its outcome and reply time; a request
// that none answers in time is "no reply". A summary per address adds them up. History is
// bounded: past the limit the oldest rows go (the summary keeps counting). QtCore only: the rows
// are the table model the console window shows.
class ConsoleLog : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kDefaultLimit = 10000;
    // A row keeps at most this many bytes of what it carries, and all rows together at most
    // kDefaultByteLimit (counted as allocated): a far end that floods cannot grow the log.
    static constexpr qsizetype kRowBytes = 256;
    static constexpr qint64 kDefaultByteLimit = 4 * 1024 * 1024;
    static constexpr qint64 kRowOverhead = 160;
    static constexpr int kDefaultTimeoutMs = 500;
    static constexpr int kMaxTimeoutMs = 60000;

    enum Column {
        TimeColumn,
        DirectionColumn,
        LinkColumn,
        AddressColumn,
        HexColumn,
        TextColumn,
        OutcomeColumn,
        DelayColumn,
        ColumnCount
    };
    enum class Kind : quint8 { Request, Reply, Noise };
    enum class Outcome : quint8 {
        None,        // noise
        Waiting,     // a request still within its timeout
        Answered,    // a request with its reply, or a reply to a request
        NoReply,     // a request that no reply answered in time
        Unrequested, // a reply with no request waiting for it
    };

    struct Row {
        qint64 id = 0;
        qint64 timeMs = 0; // on the log's clock
        Kind kind = Kind::Noise;
        // The local time's offset from UTC when the row was stored: a painted time cell is then
        // plain arithmetic, not a look at the system's time zone.
        qint32 utcOffsetS = 0;
        QString link;
        QString address;
        quint16 key = 0; // first and last address byte; 0 when there is no address
        QByteArray bytes;
        qint64 cutBytes = 0; // carried beyond kRowBytes, counted, not kept
        Outcome outcome = Outcome::None;
        quint8 code = 0; // the reply code, once answered
        int delayMs = -1; // reply time, once answered
    };

    struct AddressSummary {
        QString address;
        int requests = 0;
        // As the console's counters class reply codes (Frames::classifyReplyCode): acks + naks
        // are their ACK and NAK, others + noReply + waiting() make up their "Nul".
        int acks = 0;
        int naks = 0;
        int others = 0; // answered with a code counted neither ACK nor NAK
        int noReply = 0;
        qint64 minMs = -1;
        qint64 maxMs = -1;
        qint64 totalMs = 0;
        int waiting() const { return requests - acks - naks - others - noReply; }
        int answered() const { return acks + naks + others; }
        // -1 without any reply
        double averageMs() const { return answered() ? double(totalMs) / answered() : -1.0; }
        bool operator==(const AddressSummary &) const = default;
    };

    explicit ConsoleLog(QObject *parent = nullptr);
    ~ConsoleLog() override;

    // Time source for tests: monotonic milliseconds, and the wall-clock time (ms since the epoch)
    // that matches its 0.
    void setClock(std::function<qint64()> monotonicMs, qint64 wallAtZeroMs);
    qint64 now() const;
    qint64 wallTime(qint64 timeMs) const { return m_wallAtZero + timeMs; }

    int timeoutMs() const { return m_timeoutMs; }
    // Applies to requests sent from now on.
    void setTimeoutMs(int ms);
    int limit() const { return m_limit; }
    void setLimit(int rows);
    qint64 byteLimit() const { return m_byteLimit; }
    void setByteLimit(qint64 bytes);
    // What the rows hold, as the byte limit counts it.
    qint64 heldBytes() const { return m_heldBytes; }
    // Oldest rows removed to stay within the limits, and bytes not kept because a row was full,
    // since the log started or was cleared.
    qint64 droppedRows() const { return m_droppedRows; }
    qint64 cutBytes() const { return m_cutBytes; }

    // A frame left on a link towards this address (the address box's text).
    void sent(const QByteArray &frame, const QString &address, const QString &link);
    // What one received batch held, in order.
    void received(const ReplyParser::Events &events, const QString &link);
    // Settles the requests whose time is up (runs by itself on a timer).
    void expire();
    void clear();

    int size() const { return int(m_rows.size()); }
    const Row &row(int index) const { return m_rows.at(size_t(index)); }
    // The index of the row with this id, -1 when it is gone (or not there yet).
    int indexOf(qint64 id) const;
    // The id the next row will get.
    qint64 nextId() const { return m_nextId; }
    // The summary rows, by address.
    QList<AddressSummary> summary() const { return m_summary.values(); }
    AddressSummary summaryOf(const QString &address) const { return m_summary.value(address); }
    // Addresses requests went to, for the filter.
    QStringList addresses() const { return m_summary.keys(); }

    // Control bytes by name: 30 31 02 06 03 gives "01<STX><ACK><ETX>".
    static QString namedText(const QByteArray &bytes);
    // "30 31 02 06 03"
    static QString hexText(const QByteArray &bytes);
    // A row's bytes as shown, with what was not kept: "30 31 … (+4000 octets)".
    static QString rowHexText(const Row &row);
    static QString rowNamedText(const Row &row);
    static quint16 keyOf(const QString &address);
    // A row belongs to an address when its address characters are the ones replies are matched
    // on; an empty filter takes every row.
    static bool matches(const Row &row, const QString &address);
    QString timeText(const Row &row, bool withDate = false) const;
    static QString directionText(const Row &row);
    static QString outcomeText(const Row &row);
    static QString codeText(quint8 code);
    // With its hex when it has a name: "ACK (06)", "NAK (15)", "Code 07".
    static QString codeWithHex(quint8 code);

    // The rows of one address (all for an empty one) as CSV: ";" between fields, quotes where
    // needed, Windows-1252, CR LF; a header line first.
    QByteArray toCsv(const QString &address = QString()) const;
    SafeFile::Result exportCsv(const QString &path, const QString &address = QString()) const;

    // QAbstractTableModel
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    void summaryChanged();
    void addressesChanged();
    // Rows were removed or bytes not kept to stay within the limits.
    void droppedChanged();

private:
    struct Pending {
        qint64 sentAt = 0;
        qint64 deadline = 0;
        quint16 key = 0;
        QString address;
    };

    void append(QList<Row> &&rows);
    void dropOldest(int rows);
    void trimToLimits(qint64 incoming, int incomingRows);
    void keepBytes(Row &row, QByteArrayView bytes);
    static qint64 cost(const Row &row);
    void settle(qint64 id, const Pending &p, Outcome outcome, quint8 code, qint64 at);
    Row *rowById(qint64 id);
    void armExpiry();
    qint32 utcOffsetAt(qint64 timeMs);

    std::function<qint64()> m_clock;
    qint64 m_wallAtZero = 0;
    int m_timeoutMs = kDefaultTimeoutMs;
    int m_limit = kDefaultLimit;
    qint64 m_byteLimit = kDefaultByteLimit;
    qint64 m_heldBytes = 0;
    qint64 m_droppedRows = 0;
    qint64 m_cutBytes = 0;
    qint64 m_nextId = 1;
    // The zone's offset asked once a minute (its changes fall on whole minutes).
    qint64 m_offsetMinute = std::numeric_limits<qint64>::min();
    qint32 m_offset = 0;

    std::deque<Row> m_rows;
    std::map<qint64, Pending> m_pending;
    std::set<std::pair<qint64, qint64>> m_deadlines; // (deadline, id)
    QHash<quint16, std::deque<qint64>> m_waitingByKey;
    QMap<QString, AddressSummary> m_summary;
    QTimer m_expiry;
};

// What the console window's table shows of the log: the rows of one address (all without a
// filter), brought up to date at most every kSyncMs rather than at every received batch, so a
// fast stream costs the view a few updates a second, not one per batch. The period is the key
// poll's: the sync a poll's frame starts falls due with the next tick and shares its wake-up.
class ConsoleLogModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kSyncMs = 200;

    explicit ConsoleLogModel(ConsoleLog &log, QObject *parent = nullptr);
    QString address() const { return m_address; }
    void setAddress(const QString &address);
    // Brings the rows up to the log now (runs by itself after a change).
    void sync();
    // Asks for a sync at the next turn of its timer: what else the view shows of the log (the
    // summary) is refreshed on synced(), so a burst of changes costs one wake-up, not one per
    // timer.
    void schedule();
    // Paced: something that ticks at least every kSyncMs (the key poll) calls syncIfDue, and a
    // change waits for it rather than for a timer of its own, so the table catches up in the
    // tick's own repaint instead of one a few milliseconds later. Unpaced, what waits is synced
    // on the timer as before.
    void setPaced(bool paced);
    bool paced() const { return m_paced; }
    // Syncs now when a change waits.
    void syncIfDue();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // After every sync, rows added or not.
    void synced();

private:
    void rebuild();

    ConsoleLog &m_log;
    QString m_address;
    QList<qint64> m_ids;       // the log rows shown, by id
    qint64 m_scannedUpTo = 0;  // ids below this have been looked at
    bool m_changed = false;    // outcomes changed since the last sync
    // The log rows whose outcome changed, told row by row at the sync; past this many, as one
    // range.
    static constexpr qsizetype kCellUpdates = 64;
    QList<qint64> m_changedIds;
    bool m_paced = false;
    bool m_due = false;        // a change waits for the pace's tick
    QTimer m_sync;
};

} // namespace velor
