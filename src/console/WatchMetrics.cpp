/*
 * Renders a BusWatch as a Prometheus text exposition page into one byte buffer. Writer appends the
 * HELP and TYPE head of each metric family, then one sample line per address, or one line for
 * watch-wide values. Per-address gauges come first, then the reply-time histogram built from the
 * per-bucket counts, then six counters driven by a table of member pointers, and last the link and
 * watch samples.
 */
#include "console/WatchMetrics.h"

#include "console/BusWatch.h"

namespace velor {

namespace {

// 'g' format with 12 significant digits: an epoch time in seconds, with ten integer digits, keeps
// two decimals.
QByteArray number(double v) { return QByteArray::number(v, 'g', 12); }

QByteArray addressLabel(int address)
{
    // Address 7 gives address="07". Addresses of three digits or more are not truncated.
    return "address=\"" + QByteArray::number(address).rightJustified(2, '0') + '"';
}

class Writer {
public:
    explicit Writer(QByteArray &out)
        : m_out(out)
    {
    }
    void head(const char *name, const char *type, const char *help)
    {
        // Each family head is the two comment lines Prometheus reads for help text and type.
        m_out += QByteArray("# HELP ") + name + ' ' + help + "\n# TYPE " + name + ' ' + type + '\n';
    }
    void sample(const char *name, const QByteArray &labels, const QByteArray &value)
    {
        m_out += name;
        // With no labels there are no braces, as in "velor_watch_running 1".
        if (!labels.isEmpty())
            m_out += '{' + labels + '}';
        m_out += ' ' + value + '\n';
    }

private:
    QByteArray &m_out;
};

} // namespace

QByteArray WatchMetrics::labelValue(const QString &text)
{
    QByteArray out;
    // Works byte by byte over UTF-8. Only ASCII bytes are matched, so multibyte characters pass
    // through unchanged.
    for (const char c : text.toUtf8()) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

QByteArray WatchMetrics::render(const BusWatch &watch, const QString &linkEndpoint, bool linkOpen)
{
    QByteArray out;
    // The size is an estimate, so a large page is appended without repeated growth.
    out.reserve(int(watch.statuses().size()) * 1400 + 2048);
    Writer w(out);
    const auto &all = watch.statuses();

    w.head("velor_display_up", "gauge", "1 when the display answers the key query, 0 when silent or never seen.");
    for (const AddressStatus &st : all)
        w.sample("velor_display_up", addressLabel(st.address), st.up() ? "1" : "0");
    w.head("velor_display_state", "gauge", "The display's state: never_seen, answers, nak or silent (1 for the one in force).");
    // Each address gets one sample, with the state in force as a label and the value 1.
    for (const AddressStatus &st : all)
        w.sample("velor_display_state", addressLabel(st.address) + ",state=\"" + BusWatch::stateKey(st.state) + '"', "1");
    w.head("velor_display_state_since_seconds", "gauge", "When the state in force began, in seconds since the epoch (0: never).");
    for (const AddressStatus &st : all)
        w.sample("velor_display_state_since_seconds", addressLabel(st.address), number(st.sinceMs / 1000.0));
    w.head("velor_display_last_reply_seconds", "gauge", "When the display last answered, in seconds since the epoch (0: never).");
    for (const AddressStatus &st : all)
        w.sample("velor_display_last_reply_seconds", addressLabel(st.address), number(st.lastReplyAtMs / 1000.0));

    w.head("velor_display_reply_duration_seconds", "histogram", "Time from the end of the query to the reply.");
    for (const AddressStatus &st : all) {
        const QByteArray a = addressLabel(st.address);
        // buckets holds per-interval counts, and the le samples need running totals. For bounds
        // 100 and 250 ms with buckets 3, 2, 1, this gives le 0.1 = 3, le 0.25 = 5 and +Inf = 6.
        quint64 cumulative = 0;
        for (size_t i = 0; i < kWatchBucketsMs.size(); ++i) {
            cumulative += st.buckets[i];
            w.sample("velor_display_reply_duration_seconds_bucket", a + ",le=\"" + number(kWatchBucketsMs[i] / 1000.0) + '"',
                     QByteArray::number(cumulative));
        }
        // The last entry counts replies beyond the last bound. The loop above and back() need
        // buckets to have one entry more than kWatchBucketsMs.
        cumulative += st.buckets.back();
        w.sample("velor_display_reply_duration_seconds_bucket", a + ",le=\"+Inf\"", QByteArray::number(cumulative));
        w.sample("velor_display_reply_duration_seconds_sum", a, number(st.replyMsSum / 1000.0));
        w.sample("velor_display_reply_duration_seconds_count", a, QByteArray::number(st.replies));
    }

    const struct {
        const char *name;
        const char *help;
        // A pointer to an AddressStatus member lets a single loop write all six counter families.
        quint64 AddressStatus::*field;
    } counters[] = {
        {"velor_display_queries_total", "Key queries sent to the display.", &AddressStatus::queries},
        {"velor_display_replies_total", "Replies taken, in time or late.", &AddressStatus::replies},
        {"velor_display_naks_total", "Replies that were NAK.", &AddressStatus::naks},
        {"velor_display_late_replies_total", "Replies that came after their time-out.", &AddressStatus::lateReplies},
        {"velor_display_misses_total", "Queries not answered in time.", &AddressStatus::misses},
        {"velor_display_silences_total", "Times the display was declared silent.", &AddressStatus::silences},
    };
    for (const auto &c : counters) {
        w.head(c.name, "counter", c.help);
        for (const AddressStatus &st : all)
            w.sample(c.name, addressLabel(st.address), QByteArray::number(st.*c.field));
    }

    // The endpoint is escaped, because quotes, backslashes or line feeds in it would break the
    // label.
    const QByteArray link = "link=\"" + labelValue(linkEndpoint) + '"';
    w.head("velor_link_up", "gauge", "1 while the watched link is open.");
    w.sample("velor_link_up", link, linkOpen ? "1" : "0");
    w.head("velor_watch_running", "gauge", "1 while the watch queries the bus.");
    w.sample("velor_watch_running", {}, watch.running() ? "1" : "0");
    w.head("velor_watch_started_seconds", "gauge", "When the watch started, in seconds since the epoch.");
    w.sample("velor_watch_started_seconds", {}, number(watch.startedAtMs() / 1000.0));
    w.head("velor_watch_addresses", "gauge", "Addresses watched.");
    // The cast picks an integer overload of QByteArray::number for the size type.
    w.sample("velor_watch_addresses", {}, QByteArray::number(qulonglong(all.size())));
    w.head("velor_watch_rounds_total", "counter", "Rounds of queries completed.");
    w.sample("velor_watch_rounds_total", {}, QByteArray::number(watch.rounds()));
    w.head("velor_watch_queries_total", "counter", "Queries sent.");
    w.sample("velor_watch_queries_total", {}, QByteArray::number(watch.queriesSent()));
    w.head("velor_watch_last_round_seconds", "gauge", "Duration of the last whole round.");
    w.sample("velor_watch_last_round_seconds", {}, number(watch.lastRoundMs() / 1000.0));
    w.head("velor_watch_stray_bytes_total", "counter", "Received bytes that belong to no awaited reply (noise).");
    w.sample("velor_watch_stray_bytes_total", {}, QByteArray::number(watch.tally().strayBytes));
    return out;
}

} // namespace velor
