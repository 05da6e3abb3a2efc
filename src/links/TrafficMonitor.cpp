/*
 * Records received, sent and note events as rows of a table model, in batches. Each event appends
 * rows to m_pending and trims that batch to the row and byte limits. It then starts a single-shot
 * timer whose flush moves the batch into the model with one removal and one insertion. When
 * trimming drops rows newer than the model's, the whole model is emptied at the next flush so the
 * history has no gap. The dropped rows are counted and reported.
 */
#include "links/TrafficMonitor.h"

#include "platform/Bytes.h"
#include "platform/Cp1252.h"
#include "platform/Hex.h"
#include "platform/SafeFile.h"

#include <QDir>

namespace velor {

QString TrafficMonitor::Row::text() const
{
    // Note rows keep their text as UTF-8 in bytes. Other rows show their bytes in hex, with the
    // last character replaced by '.' on the row that ends a reply.
    if (direction == Direction::Note)
        return QString::fromUtf8(bytes);
    QString text = hex::list(bytes);
    if (fullStop && !text.isEmpty())
        text.back() = QLatin1Char('.');
    return text;
}

qint64 TrafficMonitor::Row::cost() const
{
    // The cost is the bytes held plus a fixed kRowOverhead, so even an empty row counts against
    // the byte limit.
    return bytes::held(bytes) + kRowOverhead;
}

TrafficMonitor::TrafficMonitor(QObject *parent)
    : QAbstractTableModel(parent)
{
    m_started.start();
    m_commitTimer.setSingleShot(true);
    m_commitTimer.setInterval(kCommitMs);
    connect(&m_commitTimer, &QTimer::timeout, this, &TrafficMonitor::flush);
}

void TrafficMonitor::setClock(std::function<qint64()> clock)
{
    m_clock = std::move(clock);
}

qint64 TrafficMonitor::now() const
{
    // A clock given to setClock replaces the elapsed timer.
    return m_clock ? m_clock() : m_started.elapsed();
}

const QString &TrafficMonitor::sharedSource(const QString &source)
{
    // Every row of a link holds the same caption: one shared copy, not one per row.
    const QString capped = source.size() > kRowChars ? source.left(kRowChars) : source;
    // The cache is reassigned only on a change, so consecutive rows with the same caption share
    // one string.
    if (capped != m_lastSource)
        m_lastSource = capped;
    return m_lastSource;
}

void TrafficMonitor::received(const QByteArray &bytes, const QString &source) noexcept
{
    store(bytes, source, Direction::Received);
}

void TrafficMonitor::receivedReply(const QByteArray &reply, const QString &source) noexcept
{
    try {
        const qint64 t = now();
        const QString &src = sharedSource(source);
        // Each byte of a reply gets its own row with the same time, and only the last row is
        // flagged fullStop.
        for (qsizetype i = 0; i < reply.size(); ++i)
            append(Row{t, src, bytes::owned(QByteArrayView(reply).sliced(i, 1)), i + 1 == reply.size()});
        trimPending();
        scheduleCommit();
    } catch (...) {
        // Out of memory or a failing view: the rows are lost, the send goes on.
    }
}

void TrafficMonitor::sent(const QByteArray &bytes, const QString &source) noexcept
{
    if (!bytes.isEmpty()) // nothing went out: nothing to show
        store(bytes, source, Direction::Sent);
}

void TrafficMonitor::note(const QString &text, const QString &source) noexcept
{
    try {
        // The note is cut to kRowChars characters before it is encoded to UTF-8.
        append(Row{now(), sharedSource(source), text.left(kRowChars).toUtf8(), false, Direction::Note});
        trimPending();
        scheduleCommit();
    } catch (...) {
        // Out of memory: the note is lost, the caller goes on.
    }
}

QString TrafficMonitor::directionText(Direction direction)
{
    switch (direction) {
    case Direction::Sent: return QStringLiteral("Envoyé");
    case Direction::Note: return QStringLiteral("Note");
    // Received breaks out of the switch so the function ends with a return on every path.
    case Direction::Received: break;
    }
    return QStringLiteral("Reçu");
}

void TrafficMonitor::store(const QByteArray &bytes, const QString &source, Direction direction) noexcept
{
    try {
        const qint64 t = now();
        const QString &src = sharedSource(source);
        if (bytes.isEmpty()) {
            append(Row{t, src, {}, false, direction}); // the event happened, with nothing in it
        } else {
            // Ceiling division: with a row width of 16, 40 bytes make 3 pieces of 16, 16 and 8.
            const qsizetype pieces = (bytes.size() + kRowBytes - 1) / kRowBytes;
            // keep is the most rows that could survive trimming: the row limit, or the number of
            // full rows that fit the byte limit plus one. With a limit of 1000 rows and room for
            // 50 rows, keep is 51, and 200 pieces skip the first 149.
            const qsizetype keep = qMin<qsizetype>(m_limit, m_byteLimit / (kRowBytes + kRowOverhead) + 1);
            const qsizetype skip = qMax<qsizetype>(0, pieces - keep);
            // Skipped pieces are never built; they are only counted as dropped.
            dropUnbuilt(skip);
            for (qsizetype i = skip; i < pieces; ++i)
                append(Row{t, src, bytes::owned(QByteArrayView(bytes).sliced(i * kRowBytes, qMin(kRowBytes, bytes.size() - i * kRowBytes))), false, direction});
        }
        trimPending();
        scheduleCommit();
    } catch (...) {
        // Out of memory or a failing view: the batch is lost, the receive path goes on.
    }
}

void TrafficMonitor::append(Row row)
{
    const qint64 cost = row.cost();
    // The cost is taken before the row is moved from.
    m_pending.append(std::move(row));
    m_pendingCost += cost;
}

void TrafficMonitor::dropUnbuilt(qsizetype rows)
{
    if (rows <= 0)
        return;
    m_dropped += rows;
    // Skipped pieces are newer than every model row, so the next flush must empty the model.
    m_modelObsolete = true;
}

// Rows on their way keep within the limits by themselves, so a burst between two commits
// holds at most one history's worth beside the model's.
void TrafficMonitor::trimPending()
{
    qsizetype drop = 0;
    // The oldest pending rows go first, but the newest always stays, even if it alone exceeds the
    // byte limit.
    while (m_pending.size() - drop > 1 && (m_pending.size() - drop > m_limit || m_pendingCost > m_byteLimit))
        m_pendingCost -= m_pending[drop++].cost();
    if (drop > 0) {
        m_pending.remove(0, drop);
        m_dropped += drop;
        m_modelObsolete = true;
    }
}

void TrafficMonitor::scheduleCommit()
{
    // A running timer is not restarted, so a steady stream still commits every kCommitMs instead
    // of waiting for a pause.
    if (!m_commitTimer.isActive())
        m_commitTimer.start();
}

void TrafficMonitor::flush()
{
    m_commitTimer.stop();
    // Make room in the model: oldest first, one removal for all of them. Once rows newer than
    // all of the model's went, none of the model's may stay: the history would have a hole.
    qsizetype drop = m_modelObsolete ? m_rows.size() : 0;
    m_modelObsolete = false;
    // cost is what the model would hold after the insert. Model rows are dropped oldest first
    // until the model and the batch together fit both limits.
    qint64 cost = m_rowsCost + m_pendingCost;
    for (qsizetype i = 0; i < drop; ++i)
        cost -= m_rows[i].cost();
    while (drop < m_rows.size()
           && (m_rows.size() - drop + m_pending.size() > m_limit || cost > m_byteLimit)) {
        cost -= m_rows[drop].cost();
        ++drop;
    }
    if (drop > 0) {
        beginRemoveRows(QModelIndex(), 0, int(drop - 1));
        m_rows.remove(0, drop);
        // The remaining model cost is the total minus the batch that is still to be added.
        m_rowsCost = cost - m_pendingCost;
        m_dropped += drop;
        endRemoveRows();
    }
    if (!m_pending.isEmpty()) {
        const int first = int(m_rows.size());
        beginInsertRows(QModelIndex(), first, first + int(m_pending.size()) - 1);
        // The whole batch is moved in, and m_pending is reset so the next batch starts empty.
        m_rows.append(std::move(m_pending));
        m_pending = {};
        m_rowsCost += m_pendingCost;
        m_pendingCost = 0;
        endInsertRows();
        emit rowsCommitted();
    }
    // droppedRowsChanged fires only when the count has changed since the last report.
    if (m_dropped != m_droppedShown) {
        m_droppedShown = m_dropped;
        emit droppedRowsChanged(m_dropped);
    }
}

void TrafficMonitor::setLimit(int rows)
{
    // A limit below 1 becomes 1. Trimming and flushing at once apply it to both the batch and the
    // model.
    m_limit = qMax(1, rows);
    trimPending();
    flush();
}

void TrafficMonitor::setByteLimit(qint64 bytes)
{
    // At least one full row always fits.
    m_byteLimit = qMax<qint64>(bytes, 2 * kRowChars + kRowOverhead);
    trimPending();
    flush();
}

void TrafficMonitor::clear()
{
    // Nothing remains to commit, so the timer is stopped before the lists are emptied.
    m_commitTimer.stop();
    beginResetModel();
    m_rows = {};
    m_pending = {};
    m_rowsCost = 0;
    m_pendingCost = 0;
    m_dropped = 0;
    m_modelObsolete = false;
    endResetModel();
    // What a flood took goes back to the system, not only to the allocator.
    bytes::releaseFreed();
    if (m_droppedShown != 0) {
        m_droppedShown = 0;
        emit droppedRowsChanged(0);
    }
}

QByteArray TrafficMonitor::toText() const
{
    // Tab-separated text with CRLF line ends. Each source is encoded once per run of rows with the
    // same caption.
    QByteArray out = "Temps (ms)\tSens\tSource\tTexte\r\n";
    QString lastSource;
    QByteArray lastSourceBytes;
    // Committed rows come before the pending batch, so the export also holds rows the model does
    // not show yet, in time order.
    for (const QList<Row> *list : {&m_rows, &m_pending}) {
        for (const Row &row : *list) {
            if (row.source != lastSource) {
                lastSource = row.source;
                lastSourceBytes = Cp1252::encode(row.source);
            }
            out += QByteArray::number(row.timeMs);
            out += '\t';
            out += Cp1252::encode(directionText(row.direction));
            out += '\t';
            out += lastSourceBytes;
            out += '\t';
            out += Cp1252::encode(row.text());
            out += "\r\n";
        }
    }
    return out;
}

Result TrafficMonitor::saveTo(const QString &path) const
{
    const Result r = SafeFile::save(path, toText());
    // On failure, the reason follows the path written with native separators.
    return r ? r : Result::failure(QStringLiteral("Impossible d'enregistrer le fichier ") + QDir::toNativeSeparators(path) + QStringLiteral(" : ") + r.reason);
}

int TrafficMonitor::rowCount(const QModelIndex &parent) const
{
    // Only committed rows are visible. The model is flat, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TrafficMonitor::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QDateTime TrafficMonitor::wallTime(const Row &row) const
{
    // The start's wall time plus the row's elapsed ms gives its time of day.
    return QDateTime::fromMSecsSinceEpoch(m_wallAtStart + row.timeMs);
}

QVariant TrafficMonitor::data(const QModelIndex &index, int role) const
{
    // Indexes past the committed rows return an empty value.
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const Row &row = m_rows[index.row()];
    if (index.column() == TimeColumn) {
        // The time of day, as the journal shows it; the monitor's own count of ms beside it.
        switch (role) {
        case Qt::DisplayRole: return wallTime(row).toString(QStringLiteral("HH:mm:ss.zzz"));
        case Qt::ToolTipRole: return QStringLiteral("%1 ms depuis le démarrage du moniteur").arg(row.timeMs);
        // UserRole returns the raw elapsed ms as a number.
        case Qt::UserRole: return row.timeMs;
        default: return QVariant();
        }
    }
    // In the direction column, UserRole returns the enum value as an int.
    if (index.column() == DirectionColumn && role == Qt::UserRole)
        return int(row.direction);
    // Every column except the time column gives the same tooltip for a sent row; other rows have
    // none there.
    if (role == Qt::ToolTipRole && row.direction == Direction::Sent)
        return QStringLiteral("Octets envoyés par le programme");
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case DirectionColumn: return directionText(row.direction);
    case SourceColumn: return row.source;
    case TextColumn: return row.text();
    default: return QVariant();
    }
}

QVariant TrafficMonitor::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and other roles fall back to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case TimeColumn: return QStringLiteral("Heure");
    case DirectionColumn: return QStringLiteral("Sens");
    case SourceColumn: return QStringLiteral("Source");
    case TextColumn: return QStringLiteral("Texte");
    default: return QVariant();
    }
}

} // namespace velor
