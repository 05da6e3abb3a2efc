#pragma once

#include "platform/Result.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QTimer>

#include <functional>

namespace velor {

// The traffic monitor: what the receive paths hand over becomes rows (time in ms since the monitor
// started, source caption, the bytes as "02,41,03,"). Every path hands bytes; the text is made
// only where a row is shown or saved. The rows are also the table model of the
// monitor window, which shows the time of day as the console's journal does (the ms in the
// tooltip and in saved files).
//
// Everything it holds is bounded, whatever a device sends: a row holds at most kRowBytes bytes (a
// longer batch becomes several rows, in order), and the history keeps at most a number of rows and
// a number of bytes, dropping the oldest rows first and counting them. New rows reach the model in
// batches, a few times a second at most, so a fast stream costs one view update per batch instead
// of one per row.
class TrafficMonitor : public QAbstractTableModel {
    Q_OBJECT
public:
    // A row's bytes: 768 characters of hex text, well under a screenful, so painting one row
    // stays cheap whatever the batch was.
    static constexpr int kRowBytes = 256;
    static constexpr int kRowChars = 3 * kRowBytes;
    static constexpr int kDefaultLimit = 20000;
    static constexpr qint64 kDefaultByteLimit = 4 * 1024 * 1024;
    // What a row costs beyond its text, counted against the byte limit so many tiny rows are
    // bounded too.
    static constexpr qint64 kRowOverhead = 64;
    // New rows reach the model at most this long after they arrived. One key poll period: the
    // commit a poll's frame starts falls due with the next tick and shares its wake-up.
    static constexpr int kCommitMs = 200;

    enum Column { TimeColumn, DirectionColumn, SourceColumn, TextColumn, ColumnCount };
    // Note: a line of the program's own (a watch event), its text held as UTF-8 in the bytes.
    enum class Direction : quint8 { Received, Sent, Note };

    struct Row {
        qint64 timeMs = 0;
        QString source;
        QByteArray bytes; // shown as "02,41,03,"
        // The last byte of an HID reply, shown "03." as the HID raw send hands it over.
        bool fullStop = false;
        Direction direction = Direction::Received;

        QString text() const;
        qint64 cost() const;
        bool operator==(const Row &) const = default;
    };

    explicit TrafficMonitor(QObject *parent = nullptr);

    // Bytes as a link received them. Never throws: a monitor that fails must not stop the caller.
    void received(const QByteArray &bytes, const QString &source) noexcept;
    // The reply bytes of one chunk of the HID raw send: a row per byte ("30,"), the last one
    // closed by a full stop ("03.").
    void receivedReply(const QByteArray &reply, const QString &source) noexcept;
    // What the program sent over a link: a row marked as sent, on the same clock.
    void sent(const QByteArray &bytes, const QString &source) noexcept;
    // A line of the program's own among the traffic (one row, cut to a row's length).
    void note(const QString &text, const QString &source) noexcept;
    // "Reçu", "Envoyé" or "Note", as the view and the saved file show it.
    static QString directionText(Direction direction);

    // The clock of the rows, which the console's journal shares so both show the same times:
    // monotonic ms, and the time of day of its 0.
    qint64 now() const;
    qint64 wallAtStart() const { return m_wallAtStart; }

    // The rows the model shows; call flush() first to include the ones still on their way.
    const QList<Row> &rows() const { return m_rows; }
    // Hands rows still on their way to the model now.
    void flush();

    int limit() const { return m_limit; }
    void setLimit(int rows);
    qint64 byteLimit() const { return m_byteLimit; }
    void setByteLimit(qint64 bytes);
    // What the history holds, counted as the limit counts it (shown and on their way).
    qint64 heldBytes() const { return m_rowsCost + m_pendingCost; }
    // Rows dropped to keep within the limits since the monitor started or was cleared.
    qint64 droppedRows() const { return m_dropped; }
    void clear();

    // Every row as Windows-1252 text, one line each: time, source, text, tab-separated, CR LF.
    QByteArray toText() const;
    // Writes toText() atomically: the file is either the old one or the whole new one.
    Result saveTo(const QString &path) const;

    // For tests: where the time of a row comes from.
    void setClock(std::function<qint64()> clock);
    // The time of day of a row.
    QDateTime wallTime(const Row &row) const;

    // QAbstractTableModel
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // After new rows reached the model (the view follows the newest).
    void rowsCommitted();
    void droppedRowsChanged(qint64 dropped);

private:
    void store(const QByteArray &bytes, const QString &source, Direction direction) noexcept;
    const QString &sharedSource(const QString &source);
    void append(Row row);
    void dropUnbuilt(qsizetype rows);
    void trimPending();
    void scheduleCommit();

    QList<Row> m_rows;    // in the model
    QList<Row> m_pending; // on their way to it
    qint64 m_rowsCost = 0;
    qint64 m_pendingCost = 0;
    qint64 m_dropped = 0;
    qint64 m_droppedShown = 0;
    bool m_modelObsolete = false; // newer rows than all of the model's were dropped
    int m_limit = kDefaultLimit;
    qint64 m_byteLimit = kDefaultByteLimit;
    QString m_lastSource;
    QTimer m_commitTimer;
    QElapsedTimer m_started;
    qint64 m_wallAtStart = QDateTime::currentMSecsSinceEpoch();
    std::function<qint64()> m_clock;
};

} // namespace velor

Q_DECLARE_TYPEINFO(velor::TrafficMonitor::Row, Q_RELOCATABLE_TYPE);
