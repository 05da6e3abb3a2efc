/*
 * Keeps watching a chosen set of addresses. Each address gets one key query in turn, round after
 * round, and each query ends with an in-time reply or with a time-out from the QueryPacer, whose
 * pauseOver signal drives query and whose waitOver signal drives onTimeout. Received bytes go
 * through the ReplyParser; the pacer matches each reply to a pending query, and the reply is
 * credited to that address's AddressStatus. The status keeps counts, a latency histogram, a ring
 * of recent samples and a state that moves between never seen, answering, NAK and silent. Each
 * emit is followed by a check of m_running, because a listener may stop the watch from inside the
 * signal. start must succeed before anything is sent, and finish disconnects the link and sets its
 * reply wait back to 0.
 */
#include "console/BusWatch.h"

#include "console/BusScan.h"
#include "console/Frames.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>

namespace velor {

namespace {

QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

} // namespace

// A capacity below 1 becomes 1, so the modulo in append never divides by zero; resizing drops
// every sample held.
void WatchHistory::setCapacity(int capacity)
{
    m_ring.assign(size_t(std::max(capacity, 1)), WatchSample{});
    m_ring.shrink_to_fit();
    clear();
}

// The ring fills until it is full, then overwrites the oldest slot and moves m_start past it: with
// capacity 3 holding a,b,c, appending d replaces a and moves m_start to 1, so reading from m_start
// gives b,c,d.
void WatchHistory::append(const WatchSample &s)
{
    const int cap = int(m_ring.size());
    if (m_size < cap) {
        m_ring[(m_start + m_size) % cap] = s;
        ++m_size;
        return;
    }
    m_ring[m_start] = s;
    m_start = (m_start + 1) % cap;
}

BusWatch::BusWatch(QObject *parent)
    : QObject(parent)
    , m_pacer(this)
{
    // Registered so that these types can travel through queued signal connections.
    qRegisterMetaType<WatchEvent>();
    qRegisterMetaType<WatchSample>();
    // -1 marks an address that is not watched; find and status test for it.
    m_index.fill(-1);
    connect(&m_pacer, &QueryPacer::waitOver, this, &BusWatch::onTimeout);
    connect(&m_pacer, &QueryPacer::pauseOver, this, &BusWatch::query);
}

BusWatch::~BusWatch()
{
    if (m_link) {
        disconnect(m_link, nullptr, this, nullptr);
        // Puts back the 0 reply wait that finish would have set, if the watch is destroyed while
        // still attached to a link.
        m_link->setReplyWait(0);
    }
}

QString BusWatch::stateText(WatchState s)
{
    switch (s) {
    case WatchState::NeverSeen: return QStringLiteral("jamais vu");
    case WatchState::Answers: return QStringLiteral("répond");
    case WatchState::Nak: return QStringLiteral("répond NAK");
    case WatchState::Silent: return QStringLiteral("muet");
    }
    return QString();
}

const char *BusWatch::stateKey(WatchState s)
{
    switch (s) {
    case WatchState::NeverSeen: return "never_seen";
    case WatchState::Answers: return "answers";
    case WatchState::Nak: return "nak";
    case WatchState::Silent: return "silent";
    }
    return "";
}

QString BusWatch::durationText(qint64 ms)
{
    // Rounded to the nearest second: 59 500 ms gives 60 s, shown as "1 min"; 3 725 000 ms gives "1
    // h 02 min"; from 24 h on, the minutes are dropped.
    qint64 s = std::max<qint64>(0, (ms + 500) / 1000);
    if (s < 60)
        return QStringLiteral("%1 s").arg(s);
    if (s < 3600)
        return s % 60 ? QStringLiteral("%1 min %2 s").arg(s / 60).arg(s % 60) : QStringLiteral("%1 min").arg(s / 60);
    const qint64 h = s / 3600;
    const qint64 m = (s % 3600) / 60;
    if (h < 24)
        return QStringLiteral("%1 h %2 min").arg(h).arg(m, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1 j %2 h").arg(h / 24).arg(h % 24);
}

QString BusWatch::clockText(qint64 epochMs)
{
    return QDateTime::fromMSecsSinceEpoch(epochMs).toString(QStringLiteral("HH:mm:ss"));
}

// Items are separated by commas, and each is one number or a range; overlapping items merge, and
// the result comes out in ascending order, so "40-42,3,41" gives 3,40,41,42. The first bad item
// sets *error and returns an empty list, so error must point somewhere.
QList<int> BusWatch::parseAddresses(const QString &text, QString *error)
{
    static const QRegularExpression item(QStringLiteral("^\\s*([0-9]{1,2})\\s*(?:-\\s*([0-9]{1,2})\\s*)?$"));
    std::array<bool, 100> in{};
    for (const QString &part : text.split(QLatin1Char(','))) {
        const QRegularExpressionMatch m = item.match(part);
        if (!m.hasMatch()) {
            *error = QStringLiteral("adresses invalides : « %1 » (par exemple 1-20 ou 3,17,40-42)").arg(part.trimmed());
            return {};
        }
        const int a = m.captured(1).toInt();
        const int b = m.captured(2).isEmpty() ? a : m.captured(2).toInt();
        // 0 is refused here; the regex caps each number at two digits, so the 100-slot array
        // covers every value that gets through.
        if (a < 1 || b < 1 || a > b) {
            *error = QStringLiteral("adresses invalides : « %1 » (01 à 99, la première avant la dernière)").arg(part.trimmed());
            return {};
        }
        for (int x = a; x <= b; ++x)
            in[size_t(x)] = true;
    }
    QList<int> out;
    for (int x = 1; x <= 99; ++x) {
        if (in[size_t(x)])
            out.append(x);
    }
    return out;
}

// The pointer points into m_status and stays valid until start rebuilds that vector.
AddressStatus *BusWatch::find(int address)
{
    if (address < 0 || address > 99 || m_index[size_t(address)] < 0)
        return nullptr;
    return &m_status[size_t(m_index[size_t(address)])];
}

const AddressStatus *BusWatch::status(int address) const
{
    if (address < 0 || address > 99 || m_index[size_t(address)] < 0)
        return nullptr;
    return &m_status[size_t(m_index[size_t(address)])];
}

Link::Result BusWatch::setPacing(int pauseMs, int roundMs)
{
    if (pauseMs < 0 || pauseMs > BusScan::kMaxPauseMs)
        return Link::Result::failure(QStringLiteral("Pause invalide : de 0 à %1 ms.").arg(BusScan::kMaxPauseMs));
    if (roundMs < 0 || roundMs > WatchSettings::kMaxRoundMs)
        return Link::Result::failure(QStringLiteral("Période de tour invalide : de 0 à %1 ms.").arg(WatchSettings::kMaxRoundMs));
    m_settings.pauseMs = pauseMs;
    m_settings.roundMs = roundMs;
    return Link::Result::success();
}

Link::Result BusWatch::setSilentAfter(int n)
{
    if (n < 1 || n > WatchSettings::kMaxSilentAfter)
        return Link::Result::failure(QStringLiteral("Seuil de silence invalide : de 1 à %1 interrogations sans réponse.")
                                         .arg(WatchSettings::kMaxSilentAfter));
    m_settings.silentAfter = n;
    return Link::Result::success();
}

Link::Result BusWatch::start(Link *link, const WatchSettings &settings)
{
    if (m_running)
        return Link::Result::failure(QStringLiteral("Une surveillance est déjà en cours."));
    if (!link || !link->isOpen())
        return Link::Result::failure(QStringLiteral("Aucune liaison ouverte : ouvrez d'abord une liaison COM, FTDI, TCP ou USB HID."));
    if (settings.addresses.isEmpty())
        return Link::Result::failure(QStringLiteral("Aucune adresse à surveiller."));
    for (int a : settings.addresses) {
        if (a < 1 || a > 99 || settings.addresses.count(a) > 1)
            return Link::Result::failure(QStringLiteral("Adresses invalides : de 01 à 99, chacune une fois."));
    }
    if (settings.timeoutMs < 1 || settings.timeoutMs > BusScan::kMaxTimeoutMs)
        return Link::Result::failure(QStringLiteral("Délai de réponse invalide : de 1 à %1 ms.").arg(BusScan::kMaxTimeoutMs));
    if (settings.key < 1 || settings.key > 3)
        return Link::Result::failure(QStringLiteral("Touche invalide : 1, 2 ou 3."));
    if (settings.historyCapacity < 1 || settings.historyCapacity > WatchSettings::kMaxHistory)
        return Link::Result::failure(QStringLiteral("Historique invalide : de 1 à %1 réponses par adresse.").arg(WatchSettings::kMaxHistory));
    // setPacing and setSilentAfter write into m_settings, so the previous settings are kept and
    // put back if either one refuses.
    WatchSettings checked = m_settings;
    m_settings = settings;
    if (const Link::Result r = setPacing(settings.pauseMs, settings.roundMs); !r) {
        m_settings = checked;
        return r;
    }
    if (const Link::Result r = setSilentAfter(settings.silentAfter); !r) {
        m_settings = checked;
        return r;
    }

    m_link = link;
    m_status.clear();
    m_status.reserve(size_t(settings.addresses.size()));
    m_index.fill(-1);
    for (int a : settings.addresses) {
        // m_index maps each address to its position in m_status, which follows the order of
        // settings.addresses.
        m_index[size_t(a)] = int(m_status.size());
        AddressStatus st;
        st.address = a;
        st.history.setCapacity(settings.historyCapacity);
        m_status.push_back(std::move(st));
    }
    m_parser.reset();
    m_tally = {};
    m_rounds = 0;
    m_queries = 0;
    m_lastRoundMs = 0;
    m_outcome = Outcome::Stopped;
    m_message.clear();
    ScanSettings asScan;
    asScan.timeoutMs = m_settings.timeoutMs;
    asScan.waitLineTime = link->kind() != Link::Kind::Hid; // the USB display has no serial line to wait for
    // The per-query wait is the time-out plus, on a serial line, the time the query and the reply
    // take at the link's speed.
    m_waitMs = BusScan::waitMs(asScan, link->lineFormat());
    // Over USB the reply is read inside the send: the exchange's own 6 s would make each silent
    // display hold the whole round.
    link->setReplyWait(m_waitMs);
    connect(link, &Link::received, this, &BusWatch::onReceived);
    connect(link, &Link::lost, this, &BusWatch::linkLost);
    connect(link, &QObject::destroyed, this, [this] { linkLost(QStringLiteral("liaison fermée")); });
    m_running = true;
    m_pacer.begin();
    m_startedAt = now();
    m_roundStart = m_pacer.elapsed();
    m_current = 0;
    m_pacer.pauseFor(0);
    return Link::Result::success();
}

void BusWatch::query()
{
    if (!m_running)
        return;
    if (m_link && !m_link->isOpen())
        return; // closed underneath: its loss is on its way and ends the watch with the reason
    // A round is timed from its first query to the moment next() passes its last address.
    if (m_current == 0)
        m_roundStart = m_pacer.elapsed();
    const int address = m_settings.addresses.at(m_current);
    const QByteArray frame = Frames::keyQueryFrame(twoDigits(address), m_settings.key);
    AddressStatus *st = find(address);
    // Counted and timed before the bytes go: over USB HID the reply is read inside the send.
    ++m_queries;
    ++st->queries;
    const QPointer<Link> link = m_link;
    const bool replyInSend = link->kind() == Link::Kind::Hid;
    // Over HID the reply arrives inside send, so the query is logged first to keep the journal in
    // order.
    if (replyInSend)
        emit querySent(frame, address); // the journal shows the query before its reply
    if (!m_running)
        return;
    m_pacer.sent(address, m_waitMs, replyInSend);
    const Link::Result r = link->send(frame);
    if (!m_running)
        return; // lost while sending
    if (!r) {
        // The counts are taken back, so only queries that actually left are counted.
        --m_queries;
        --st->queries;
        m_pacer.unsent(address);
        if (link && !link->isOpen())
            return; // lost on the way: its loss ends the watch with the reason
        finish(Outcome::Failed, QStringLiteral("Échec de l'envoi à l'adresse %1 : %2").arg(twoDigits(address), r.reason));
        return;
    }
    if (!replyInSend)
        emit querySent(frame, address);
}

void BusWatch::onTimeout()
{
    if (!m_running)
        return;
    AddressStatus &st = *find(m_settings.addresses.at(m_current));
    // Its query stays answerable: a reply that comes later is credited to this address as late.
    ++st.misses;
    if (st.missedInRow++ == 0)
        st.firstMissAtMs = now() - m_waitMs;
    const bool wasUp = st.up();
    // With silentAfter 3, the third miss in a row of an address that was up declares it silent and
    // counts one silence.
    if (wasUp && st.missedInRow >= m_settings.silentAfter) {
        ++st.silences;
        changeState(st, WatchState::Silent, st.firstMissAtMs, 0);
        if (!m_running)
            return;
    }
    emit addressUpdated(st.address);
    if (m_running)
        next();
}

void BusWatch::next()
{
    if (m_current + 1 < m_settings.addresses.size()) {
        ++m_current;
        m_pacer.pauseFor(m_settings.pauseMs);
        return;
    }
    ++m_rounds;
    m_lastRoundMs = m_pacer.elapsed() - m_roundStart;
    m_current = 0;
    emit roundCompleted(m_rounds);
    if (!m_running)
        return;
    // The line rests until the round's period is over, at least the pause.
    const qint64 rest = std::max<qint64>(m_settings.pauseMs, m_settings.roundMs - m_lastRoundMs);
    m_pacer.pauseFor(int(rest));
}

void BusWatch::onReceived(const QByteArray &bytes)
{
    if (!m_running)
        return;
    bool settled = false;
    // The pacer can still credit a reply to an address queried earlier, as a late one; waitedFor
    // is only the address whose query is current.
    const int waitedFor = m_settings.addresses.at(m_current);
    for (const ReplyParser::Event &e : m_parser.feed(bytes)) {
        const std::optional<QueryPacer::Answer> a = m_pacer.take(e, waitedFor);
        AddressStatus *st = a ? find(a->address) : nullptr;
        if (!st) {
            m_tally.stray(e); // nobody asked it: noise, or a second reply
            continue;
        }
        m_tally.answer();
        credit(*st, e.code, a->replyMs, !a->inTime);
        if (!m_running)
            return;
        // Only an in-time reply settles the current address; a late reply is credited, but the
        // wait for the current one goes on.
        settled = settled || a->inTime;
    }
    if (settled) {
        m_pacer.stopWaiting();
        next();
    }
}

void BusWatch::credit(AddressStatus &st, quint8 code, int replyMs, bool late)
{
    const qint64 at = now();
    ++st.replies;
    if (late)
        ++st.lateReplies;
    st.lastReplyAtMs = at;
    st.lastReplyMs = replyMs;
    st.lastCode = code;
    const bool nak = Frames::classifyReplyCode(code) == Frames::ReplyKind::Nak;
    if (nak)
        ++st.naks;
    // lower_bound picks the first bound not below replyMs; a reply above every bound lands at
    // index kWatchBucketsMs.size(), one past the last bound.
    const auto bucket = std::lower_bound(kWatchBucketsMs.begin(), kWatchBucketsMs.end(), replyMs);
    ++st.buckets[size_t(bucket - kWatchBucketsMs.begin())];
    st.replyMsSum += replyMs;
    const WatchSample sample{at, replyMs};
    st.history.append(sample);
    const WatchState was = st.state;
    // Taken before changeState, because changeState overwrites sinceMs.
    const qint64 silentFor = was == WatchState::Silent ? at - st.sinceMs : 0;
    // Any reply ends the run of misses, so silence is counted again from the next miss.
    st.missedInRow = 0;
    const WatchState to = nak ? WatchState::Nak : WatchState::Answers;
    emit replyTaken(st.address, sample);
    if (!m_running)
        return;
    if (was != to)
        changeState(st, to, at, silentFor);
    if (m_running)
        emit addressUpdated(st.address);
}

void BusWatch::changeState(AddressStatus &st, WatchState to, qint64 at, qint64 silentFor)
{
    WatchEvent e;
    e.address = st.address;
    e.from = st.state;
    e.to = to;
    e.atMs = at;
    e.silentForMs = silentFor;
    const QString a = twoDigits(st.address);
    // The text depends on the transition: going silent shows the clock time, recovering from
    // silence shows how long it lasted, and a first reply has its own wording.
    if (to == WatchState::Silent)
        e.text = QStringLiteral("%1 muet depuis %2").arg(a, clockText(at));
    else if (e.from == WatchState::Silent)
        e.text = QStringLiteral("%1 répond de nouveau après %2").arg(a, durationText(silentFor));
    else if (e.from == WatchState::NeverSeen)
        e.text = QStringLiteral("%1 %2").arg(a, to == WatchState::Nak ? QStringLiteral("répond (NAK)") : QStringLiteral("répond"));
    else
        e.text = QStringLiteral("%1 %2").arg(a, to == WatchState::Nak ? QStringLiteral("répond NAK") : QStringLiteral("répond ACK"));
    st.state = to;
    st.sinceMs = at;
    emit stateChanged(e);
}

void BusWatch::linkLost(const QString &reason)
{
    if (m_running)
        finish(Outcome::LinkLost, QStringLiteral("La liaison a été perdue pendant la surveillance : %1").arg(reason));
}

void BusWatch::stop()
{
    if (m_running)
        finish(Outcome::Stopped, QStringLiteral("Surveillance arrêtée après %1 tour(s), %2 interrogation(s).")
                                     .arg(m_rounds)
                                     .arg(m_queries));
}

void BusWatch::finish(Outcome outcome, const QString &message)
{
    ReplyParser::Events rest;
    m_parser.flush(rest);
    for (const ReplyParser::Event &e : rest)
        m_tally.stray(e);
    m_running = false;
    m_pacer.stop();
    // Pending queries are dropped so that nothing left from this watch can be matched against a
    // later start.
    m_pacer.forget();
    if (m_link) {
        disconnect(m_link, nullptr, this, nullptr);
        m_link->setReplyWait(0);
    }
    m_link = nullptr;
    // -1 while stopped; start sets it back to 0.
    m_current = -1;
    m_outcome = outcome;
    m_message = message;
    emit finished(outcome, message);
}

} // namespace velor
