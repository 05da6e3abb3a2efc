/*
 * Keeps a bounded, table-shaped history of the frames the console sends, the replies it receives
 * and the noise between them, and gives a filtered view of that history to the window. sent()
 * records a request as waiting, under a deadline and under a two-byte address key. received() then
 * matches each reply, oldest request first, to a request with the same key, and expire() marks the
 * requests whose deadline passed as without reply. settle() closes a request in both paths and
 * adds it to the per-address summary. Rows are dropped oldest first to stay within a row count and
 * a byte budget. ConsoleLogModel follows the log through its signals and shows the rows of one
 * address, grouping bursts of changes into one sync.
 */
#include "console/ConsoleLog.h"

#include "console/Frames.h"
#include "console/ReplyCodes.h"
#include "platform/Bytes.h"
#include "platform/Cp1252.h"
#include "platform/Hex.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <algorithm>
#include <memory>
#include <utility>

namespace velor {

namespace {

// Indexed by the byte value: each byte below 0x20 has an entry here, and namedText shows that
// entry between angle brackets.
const char *const kControlNames[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                       "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                       "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                       "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};


// Quotes a field only when it holds the separator ';', a quote or a line break, and doubles the
// quotes inside it: a"b;c becomes "a""b;c".
QString csvField(const QString &text)
{
    if (!text.contains(QLatin1Char(';')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\r'))
        && !text.contains(QLatin1Char('\n')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

ConsoleLog::ConsoleLog(QObject *parent)
    : QAbstractTableModel(parent)
    , m_expiry(this)
{
    // The elapsed timer is shared with the lambda, so it lives as long as m_clock does.
    // m_wallAtZero is the wall time at monotonic zero, and row times are turned into clock time
    // from it.
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    m_clock = [started] { return started->elapsed(); };
    m_wallAtZero = QDateTime::currentMSecsSinceEpoch();
    // Single shot: armExpiry restarts it for the earliest deadline after every change to the
    // deadlines.
    m_expiry.setSingleShot(true);
    connect(&m_expiry, &QTimer::timeout, this, &ConsoleLog::expire);
}

ConsoleLog::~ConsoleLog() = default;

void ConsoleLog::setClock(std::function<qint64()> monotonicMs, qint64 wallAtZeroMs)
{
    // Rows already held keep the times they were stamped with under the previous clock.
    m_clock = std::move(monotonicMs);
    m_wallAtZero = wallAtZeroMs;
}

qint64 ConsoleLog::now() const
{
    return m_clock();
}

void ConsoleLog::setTimeoutMs(int ms)
{
    // Held to 1..kMaxTimeoutMs, so a deadline always falls after its send and armExpiry's bound
    // covers any wait.
    m_timeoutMs = qBound(1, ms, kMaxTimeoutMs);
}

void ConsoleLog::setLimit(int rows)
{
    // Takes effect at once: with nothing incoming, the oldest rows above the new limit are dropped
    // now.
    m_limit = qMax(1, rows);
    trimToLimits(0, 0);
}

void ConsoleLog::setByteLimit(qint64 bytes)
{
    // Never below the cost of one full row, so a single row always fits within the budget.
    m_byteLimit = qMax<qint64>(bytes, kRowBytes + kRowOverhead);
    trimToLimits(0, 0);
}

// ---------------------------------------------------------------- rows

quint16 ConsoleLog::keyOf(const QString &address)
{
    // An empty address gives key 0, which matches() treats as no address. Otherwise the first and
    // the last character go through CP1252, the first into the high byte: "01" gives 0x3031. Any
    // characters in between are ignored.
    if (address.isEmpty())
        return 0;
    return quint16(Cp1252::fromUnicode(address.front().unicode()) << 8 | Cp1252::fromUnicode(address.back().unicode()));
}

qint64 ConsoleLog::cost(const Row &row)
{
    return bytes::held(row.bytes) + kRowOverhead;
}

void ConsoleLog::keepBytes(Row &row, QByteArrayView bytes)
{
    // Keeps at most kRowBytes bytes and records how many were cut, both in the row and in the
    // running total. A frame 10 bytes over the limit is shown with "+10 octets".
    row.bytes = bytes::owned(bytes.first(qMin(bytes.size(), kRowBytes)));
    row.cutBytes = bytes.size() - row.bytes.size();
    m_cutBytes += row.cutBytes;
}

void ConsoleLog::dropOldest(int rows)
{
    // Without this check, zero rows would open the invalid removal range 0..-1.
    if (rows <= 0)
        return;
    beginRemoveRows(QModelIndex(), 0, rows - 1);
    for (int i = 0; i < rows; ++i) {
        m_heldBytes -= cost(m_rows.front());
        m_rows.pop_front();
    }
    endRemoveRows();
    m_droppedRows += rows;
}

void ConsoleLog::trimToLimits(qint64 incoming, int incomingRows)
{
    // First the count limit: drop enough of the oldest rows that held plus incoming rows fits
    // m_limit, and take their cost off the projected bytes. Then keep dropping the oldest while
    // the projection exceeds m_byteLimit. With limit 100, 98 held and 5 incoming, three rows go.
    int drop = qMax(0, int(m_rows.size()) + incomingRows - m_limit);
    qint64 held = m_heldBytes + incoming;
    for (int i = 0; i < drop; ++i)
        held -= cost(m_rows[size_t(i)]);
    while (drop < int(m_rows.size()) && held > m_byteLimit)
        held -= cost(m_rows[size_t(drop++)]);
    dropOldest(drop);
}

void ConsoleLog::append(QList<Row> &&rows)
{
    if (rows.isEmpty())
        return;
    // Worked out before the rows are moved out of the list.
    const bool cut = std::any_of(rows.cbegin(), rows.cend(), [](const Row &r) { return r.cutBytes > 0; });
    const qint64 droppedBefore = m_droppedRows;
    // A batch larger than the whole history keeps only its newest rows.
    qint64 incoming = 0;
    // Walks the batch from its newest row backwards, taking rows while their count stays under
    // m_limit and their bytes within m_byteLimit. The newest row is taken even when it alone is
    // over the byte budget. Older rows of the batch are discarded and counted as dropped.
    qsizetype first = rows.size();
    while (first > 0 && rows.size() - first < m_limit) {
        const qint64 c = cost(rows[first - 1]);
        if (incoming + c > m_byteLimit && first < rows.size())
            break;
        incoming += c;
        --first;
    }
    if (first > 0) {
        rows.remove(0, first);
        m_droppedRows += first;
    }
    // Room is made before the insertion, so views see the removals first and the history never
    // holds more than the limits.
    trimToLimits(incoming, int(rows.size()));
    const int at = int(m_rows.size());
    beginInsertRows(QModelIndex(), at, at + int(rows.size()) - 1);
    for (Row &r : rows)
        m_rows.push_back(std::move(r));
    endInsertRows();
    // Removed rows were already taken off by dropOldest; only the bytes of the new rows are added
    // here.
    m_heldBytes += incoming;
    if (cut || m_droppedRows != droppedBefore)
        emit droppedChanged();
}

// Finds the row's position as its id minus the front row's id; nullptr when that position lies
// outside the history.
ConsoleLog::Row *ConsoleLog::rowById(qint64 id)
{
    if (m_rows.empty())
        return nullptr;
    const qint64 index = id - m_rows.front().id;
    if (index < 0 || index >= qint64(m_rows.size()))
        return nullptr;
    return &m_rows[size_t(index)];
}

void ConsoleLog::sent(const QByteArray &frame, const QString &address, const QString &link)
{
    const qint64 t = now();
    Row r;
    // Ids come from m_nextId and rise with every row.
    r.id = m_nextId++;
    r.timeMs = t;
    r.utcOffsetS = utcOffsetAt(t);
    r.kind = Kind::Request;
    r.link = link;
    r.address = address;
    r.key = keyOf(address);
    keepBytes(r, frame);
    r.outcome = Outcome::Waiting;

    // A request with an empty address has key 0 and is never queued, so no reply can answer it: it
    // can only expire.
    Pending p{t, t + m_timeoutMs, r.key, address};
    m_pending.emplace(r.id, p);
    m_deadlines.emplace(p.deadline, r.id);
    if (r.key)
        m_waitingByKey[r.key].push_back(r.id);
    // addressesChanged only on the first request to an address; the summary changes on each one.
    const bool newAddress = !m_summary.contains(address);
    AddressSummary &s = m_summary[address];
    s.address = address;
    ++s.requests;

    append({std::move(r)});
    armExpiry();
    if (newAddress)
        emit addressesChanged();
    emit summaryChanged();
}

void ConsoleLog::received(const ReplyParser::Events &events, const QString &link)
{
    // An empty batch adds no row and sends no signal.
    if (events.isEmpty())
        return;
    const qint64 t = now();
    QList<Row> rows;
    rows.reserve(events.size());
    bool settled = false;
    // One arrival time and UTC offset for the whole batch, since its events came in together.
    const qint32 offset = utcOffsetAt(t);

    for (const ReplyParser::Event &e : events) {
        Row r;
        r.id = m_nextId++;
        r.timeMs = t;
        r.utcOffsetS = offset;
        r.link = link;
        if (!e.isReply()) {
            r.kind = Kind::Noise;
            keepBytes(r, e.noise);
            rows.append(std::move(r));
            continue;
        }
        r.kind = Kind::Reply;
        keepBytes(r, e.bytes());
        r.code = e.code;
        // The same layout as keyOf, so a reply from address bytes '0','1' finds the requests sent
        // to "01".
        r.key = quint16(e.address1 << 8 | e.address2);
        r.address = QString(QChar(Cp1252::toUnicode(e.address1))) + QChar(Cp1252::toUnicode(e.address2));
        r.outcome = Outcome::Unrequested;

        // Tries the oldest waiting request for the key first. Entries already settled are popped,
        // and a request whose deadline passed before this reply is closed as without reply. The
        // first request still in time takes the reply. With a 1000 ms timeout, requests at 0 and
        // 500 and a reply at 1200: the first ends without reply, the second is answered in 700 ms.
        for (;;) {
            auto waiting = m_waitingByKey.find(r.key);
            if (waiting == m_waitingByKey.end())
                break;
            const qint64 id = waiting->front();
            auto it = m_pending.find(id);
            if (it == m_pending.end()) { // settled already
                waiting->pop_front();
                if (waiting->empty())
                    m_waitingByKey.erase(waiting);
                continue;
            }
            const Pending p = it->second;
            settled = true;
            if (p.deadline < t) {
                // Its time was up before this reply came: the reply is not its answer.
                settle(id, p, Outcome::NoReply, 0, t);
                continue;
            }
            settle(id, p, Outcome::Answered, e.code, t);
            r.outcome = Outcome::Answered;
            r.delayMs = int(t - p.sentAt);
            break;
        }
        rows.append(std::move(r));
    }
    append(std::move(rows));
    // A settled request may have held the earliest deadline, so the timer is aimed again.
    if (settled) {
        armExpiry();
        emit summaryChanged();
    }
}

void ConsoleLog::settle(qint64 id, const Pending &p, Outcome outcome, quint8 code, qint64 at)
{
    // Removes the request from both indices; only a request still pending can get here, so each
    // one is settled at most once.
    m_pending.erase(id);
    m_deadlines.erase({p.deadline, id});
    // Requests expire oldest first: the one settled is normally at the front of its address's
    // queue, which must not grow with requests nobody answers.
    auto waiting = m_waitingByKey.find(p.key);
    if (waiting != m_waitingByKey.end()) {
        // The queue's front is popped only when it is this request. Any other entry stays until
        // received()'s loop meets it and skips it.
        if (!waiting->empty() && waiting->front() == id)
            waiting->pop_front();
        if (waiting->empty())
            m_waitingByKey.erase(waiting);
    }
    AddressSummary &s = m_summary[p.address];
    s.address = p.address;
    const qint64 delay = at - p.sentAt;
    if (outcome == Outcome::NoReply) {
        ++s.noReply;
    } else {
        // The counters' own classification: the summary's columns add up to what they show.
        switch (Frames::classifyReplyCode(code)) {
        case Frames::ReplyKind::Ack: ++s.acks; break;
        case Frames::ReplyKind::Nak: ++s.naks; break;
        case Frames::ReplyKind::Neither:
        case Frames::ReplyKind::NotCounted: ++s.others; break;
        }
        // minMs below zero means no delay recorded yet; delays only count for answered requests.
        s.minMs = s.minMs < 0 ? delay : qMin(s.minMs, delay);
        s.maxMs = qMax(s.maxMs, delay);
        s.totalMs += delay;
    }
    // The row may already have been dropped; then only the summary records the outcome.
    if (Row *r = rowById(id)) {
        r->outcome = outcome;
        if (outcome == Outcome::Answered) {
            r->code = code;
            r->delayMs = int(delay);
        }
        const int index = int(id - m_rows.front().id);
        emit dataChanged(this->index(index, OutcomeColumn), this->index(index, DelayColumn));
    }
}

void ConsoleLog::expire()
{
    const qint64 t = now();
    bool any = false;
    // Only deadlines strictly before now are due. Each deadline entry has its pending entry,
    // because sent adds both and settle and clear remove both.
    while (!m_deadlines.empty() && m_deadlines.begin()->first < t) {
        const qint64 id = m_deadlines.begin()->second;
        const Pending p = m_pending.at(id);
        settle(id, p, Outcome::NoReply, 0, t);
        any = true;
    }
    armExpiry();
    if (any)
        emit summaryChanged();
}

void ConsoleLog::armExpiry()
{
    if (m_deadlines.empty()) {
        m_expiry.stop();
        return;
    }
    // A request is late once its deadline has passed: one millisecond after it.
    const qint64 wait = m_deadlines.begin()->first + 1 - now();
    m_expiry.start(int(qBound(qint64(0), wait, qint64(kMaxTimeoutMs) + 1)));
}

void ConsoleLog::clear()
{
    beginResetModel();
    // m_nextId is left as it is, so ids keep rising across clears, which ConsoleLogModel's scan
    // position relies on.
    m_rows = {};
    endResetModel();
    m_heldBytes = 0;
    m_droppedRows = 0;
    m_cutBytes = 0;
    m_pending.clear();
    m_deadlines.clear();
    m_waitingByKey.clear();
    m_summary.clear();
    m_expiry.stop();
    // What a flood took goes back to the system, not only to the allocator.
    bytes::releaseFreed();
    emit addressesChanged();
    emit summaryChanged();
    emit droppedChanged();
}

// ---------------------------------------------------------------- texts

QString ConsoleLog::namedText(const QByteArray &bytes)
{
    // Bytes 02 41 03 read "<STX>A<ETX>"; every other byte goes through CP1252.
    QString out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        const auto b = quint8(c);
        if (b < 0x20) {
            out += QLatin1Char('<') + QLatin1String(kControlNames[b]) + QLatin1Char('>');
        } else if (b == 0x7F) {
            out += QStringLiteral("<DEL>");
        } else {
            out += QChar(Cp1252::toUnicode(b));
        }
    }
    return out;
}

QString ConsoleLog::hexText(const QByteArray &bytes)
{
    QString text = hex::list(bytes, QLatin1Char(' '));
    text.chop(1);
    return text;
}

QString ConsoleLog::rowHexText(const Row &row)
{
    const QString text = hexText(row.bytes);
    // The hex text puts a space before the ellipsis; the named text below does not.
    return row.cutBytes ? text + QStringLiteral(" … (+%1 octets)").arg(row.cutBytes) : text;
}

QString ConsoleLog::rowNamedText(const Row &row)
{
    const QString text = namedText(row.bytes);
    return row.cutBytes ? text + QStringLiteral("… (+%1 octets)").arg(row.cutBytes) : text;
}

QString ConsoleLog::codeText(quint8 code)
{
    switch (code) {
    case ReplyCode::Ack: return QStringLiteral("ACK");
    case ReplyCode::Nak: return QStringLiteral("NAK");
    default: return QStringLiteral("Code ") + hex::twoDigits(code);
    }
}

QString ConsoleLog::codeWithHex(quint8 code)
{
    const QString text = codeText(code);
    // Only ACK and NAK get the hex value added, since codeText already writes other codes in hex.
    return code == ReplyCode::Ack || code == ReplyCode::Nak ? text + QStringLiteral(" (") + hex::twoDigits(code) + QLatin1Char(')') : text;
}

bool ConsoleLog::matches(const Row &row, const QString &address)
{
    // An empty filter matches every row. Noise rows and requests with empty addresses have key 0,
    // so they only show unfiltered.
    return address.isEmpty() || (row.key != 0 && row.key == keyOf(address));
}

qint32 ConsoleLog::utcOffsetAt(qint64 timeMs)
{
    const qint64 wall = wallTime(timeMs);
    // Floor division, so a wall time before the epoch falls in the right minute: -1 ms is minute
    // -1, not 0. The offset is looked up again only when the minute changes.
    const qint64 minute = wall >= 0 ? wall / 60000 : (wall - 59999) / 60000;
    if (minute != m_offsetMinute) {
        m_offsetMinute = minute;
        m_offset = QDateTime::fromMSecsSinceEpoch(wall).offsetFromUtc();
    }
    return m_offset;
}

QString ConsoleLog::timeText(const Row &row, bool withDate) const
{
    // Uses the offset stored with the row, so the row keeps the local time it was logged at after
    // an offset change.
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(wallTime(row.timeMs), Qt::OffsetFromUTC, row.utcOffsetS);
    return at.toString(withDate ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss.zzz"));
}

QString ConsoleLog::directionText(const Row &row)
{
    return row.kind == Kind::Request ? QStringLiteral("TX") : QStringLiteral("RX");
}

QString ConsoleLog::outcomeText(const Row &row)
{
    switch (row.outcome) {
    case Outcome::None: return QStringLiteral("Bruit");
    case Outcome::Waiting: return QStringLiteral("En attente");
    case Outcome::Answered: return codeText(row.code);
    case Outcome::NoReply: return QStringLiteral("Sans réponse");
    case Outcome::Unrequested: return codeText(row.code) + QStringLiteral(" (sans requête)");
    }
    return QString();
}

QByteArray ConsoleLog::toCsv(const QString &address) const
{
    QByteArray out;
    // Each field is quoted as needed and joined with ';', and the line is encoded as CP1252 and
    // ends with CRLF.
    auto line = [&out](const QStringList &fields) {
        QStringList quoted;
        quoted.reserve(fields.size());
        for (const QString &f : fields)
            quoted.append(csvField(f));
        out += Cp1252::encode(quoted.join(QLatin1Char(';')));
        out += "\r\n";
    };
    QStringList header;
    for (int c = 0; c < ColumnCount; ++c)
        header.append(headerData(c, Qt::Horizontal).toString());
    line(header);
    for (const Row &r : m_rows) {
        if (!matches(r, address))
            continue;
        // The date is always written, and a negative delay (none) leaves its field empty.
        line({timeText(r, true), directionText(r), r.link, r.address, rowHexText(r), rowNamedText(r),
              outcomeText(r), r.delayMs >= 0 ? QString::number(r.delayMs) : QString()});
    }
    return out;
}

SafeFile::Result ConsoleLog::exportCsv(const QString &path, const QString &address) const
{
    return SafeFile::save(path, toCsv(address));
}

// ---------------------------------------------------------------- model

int ConsoleLog::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ConsoleLog::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ConsoleLog::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row &r = m_rows[size_t(index.row())];
    // Answered for any role, before the role filter below; display and tooltip share texts, except
    // that the tooltip adds the date to the time.
    if (role == Qt::TextAlignmentRole && index.column() == DelayColumn)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case TimeColumn: return timeText(r, role == Qt::ToolTipRole);
    case DirectionColumn: return directionText(r);
    case LinkColumn: return r.link;
    case AddressColumn: return r.address;
    case HexColumn: return rowHexText(r);
    case TextColumn: return rowNamedText(r);
    case OutcomeColumn: return outcomeText(r);
    case DelayColumn: return r.delayMs >= 0 ? QVariant(r.delayMs) : QVariant();
    }
    return {};
}

QVariant ConsoleLog::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case TimeColumn: return QStringLiteral("Heure");
    case DirectionColumn: return QStringLiteral("Sens");
    case LinkColumn: return QStringLiteral("Liaison");
    case AddressColumn: return QStringLiteral("Adresse");
    case HexColumn: return QStringLiteral("Hexa");
    case TextColumn: return QStringLiteral("Texte");
    case OutcomeColumn: return QStringLiteral("Résultat");
    case DelayColumn: return QStringLiteral("Délai (ms)");
    }
    return {};
}

// ---------------------------------------------------------------- the window's view

int ConsoleLog::indexOf(qint64 id) const
{
    if (m_rows.empty())
        return -1;
    const qint64 index = id - m_rows.front().id;
    // Same computation as rowById: -1 for an id the log has dropped or not yet made.
    return index >= 0 && index < qint64(m_rows.size()) ? int(index) : -1;
}

ConsoleLogModel::ConsoleLogModel(ConsoleLog &log, QObject *parent)
    : QAbstractTableModel(parent)
    , m_log(log)
    , m_sync(this)
{
    m_sync.setSingleShot(true);
    m_sync.setInterval(kSyncMs);
    connect(&m_sync, &QTimer::timeout, this, &ConsoleLogModel::sync);
    connect(&log, &QAbstractItemModel::rowsInserted, this, &ConsoleLogModel::schedule);
    // Collects the changed rows' ids until one more than kCellUpdates has been gathered; that
    // extra id tells sync to repaint the outcome and delay cells of every row at once.
    connect(&log, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &from, const QModelIndex &to) {
        for (int row = from.row(); row <= to.row() && m_changedIds.size() <= kCellUpdates; ++row)
            m_changedIds.append(m_log.row(row).id);
        m_changed = true;
        schedule();
    });
    // Removals from the log are not followed here: sync drops vanished ids from the top. Until
    // then, data() returns nothing for them.
    connect(&log, &QAbstractItemModel::modelReset, this, &ConsoleLogModel::rebuild);
    rebuild();
}

void ConsoleLogModel::schedule()
{
    // While paced, work is only marked due and the caller runs syncIfDue. Otherwise the
    // single-shot timer starts unless it is already running, so a burst gives one sync within
    // kSyncMs.
    if (m_paced)
        m_due = true;
    else if (!m_sync.isActive())
        m_sync.start();
}

void ConsoleLogModel::setPaced(bool paced)
{
    if (paced == m_paced)
        return;
    m_paced = paced;
    if (!paced && std::exchange(m_due, false))
        m_sync.start(); // no tick comes any more: what waits still shows within kSyncMs
}

void ConsoleLogModel::syncIfDue()
{
    // Syncs now if work waits, either marked due or on the timer.
    if (m_due || m_sync.isActive())
        sync();
}

void ConsoleLogModel::setAddress(const QString &address)
{
    if (address == m_address)
        return;
    m_address = address;
    rebuild();
}

void ConsoleLogModel::rebuild()
{
    m_sync.stop();
    m_due = false;
    beginResetModel();
    m_ids.clear();
    for (int i = 0; i < m_log.size(); ++i) {
        if (ConsoleLog::matches(m_log.row(i), m_address))
            m_ids.append(m_log.row(i).id);
    }
    // Later syncs scan only rows with ids from here on.
    m_scannedUpTo = m_log.nextId();
    m_changed = false;
    m_changedIds.clear();
    endResetModel();
}

void ConsoleLogModel::sync()
{
    m_sync.stop();
    m_due = false;
    // Rows the log has let go of leave the top.
    qsizetype gone = 0;
    // The log drops rows only from its front, so the vanished ids form a prefix of m_ids; the loop
    // stops at the first id still held.
    while (gone < m_ids.size() && m_log.indexOf(m_ids[gone]) < 0)
        ++gone;
    if (gone > 0) {
        beginRemoveRows(QModelIndex(), 0, int(gone) - 1);
        m_ids.remove(0, gone);
        endRemoveRows();
    }
    // New rows join at the bottom.
    QList<qint64> added;
    // Resumes at the first row whose id is not yet scanned, at 0 when those rows are already gone.
    // Front id 40, scanned up to 45, 10 rows: rows 5..9, ids 45..49.
    const int from = m_log.size() > 0 ? qMax(0, int(m_scannedUpTo - m_log.row(0).id)) : 0;
    for (int i = from; i < m_log.size(); ++i) {
        if (ConsoleLog::matches(m_log.row(i), m_address))
            added.append(m_log.row(i).id);
    }
    m_scannedUpTo = m_log.nextId();
    if (!added.isEmpty()) {
        const int first = int(m_ids.size());
        beginInsertRows(QModelIndex(), first, first + int(added.size()) - 1);
        m_ids.append(added);
        endInsertRows();
    }
    if (m_changed && !m_ids.isEmpty()) {
        if (m_changedIds.size() > kCellUpdates) {
            emit dataChanged(index(0, ConsoleLog::OutcomeColumn), index(int(m_ids.size()) - 1, ConsoleLog::DelayColumn));
        } else {
            // Row by row: a view repaints a range over several rows whole, all rows in sight
            // included, where one row is one strip.
            for (qint64 id : std::as_const(m_changedIds)) {
                // Binary search works because ids are appended in rising order.
                const auto at = std::lower_bound(m_ids.cbegin(), m_ids.cend(), id);
                if (at == m_ids.cend() || *at != id)
                    continue; // filtered out, or gone
                const int row = int(at - m_ids.cbegin());
                emit dataChanged(index(row, ConsoleLog::OutcomeColumn), index(row, ConsoleLog::DelayColumn));
            }
        }
    }
    m_changed = false;
    m_changedIds.clear();
    emit synced();
}

int ConsoleLogModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_ids.size());
}

int ConsoleLogModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ConsoleLog::ColumnCount;
}

QVariant ConsoleLogModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_ids.size())
        return {};
    // The log may have dropped the row before the next sync; then the cell is empty.
    const int at = m_log.indexOf(m_ids[index.row()]);
    return at < 0 ? QVariant() : m_log.data(m_log.index(at, index.column()), role);
}

QVariant ConsoleLogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return m_log.headerData(section, orientation, role);
}

} // namespace velor
