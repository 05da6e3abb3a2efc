// The bus watch against a line the test plays, on a clock the test plays: when a display is
// declared silent and back, whose a late reply is, what a lost link does, how much is kept.
#include "console/BusWatch.h"
#include "console/Frames.h"
#include "console/WatchMetrics.h"
#include "support/FakeLink.h"
#include "support/WatchRuns.h"

#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

using namespace velor;

namespace {

// Same five-byte reply as in the scan tests: two ASCII address digits, STX, code, ETX.
QByteArray reply(int address, quint8 code)
{
    return QStringLiteral("%1").arg(address, 2, 10, QLatin1Char('0')).toLatin1() + char(2) + char(code) + char(3);
}

// Displays on a line that answer the key query at once, unless silenced; every query moves the
// played wall clock on by one second.
struct Line {
    // Fake line opened at 115200 in the constructor; the watch polls through it.
    FakeLink link;
    BusWatch watch;
    // Address of each display present, mapped to the code it replies with.
    QMap<int, quint8> displays;
    // Addresses that stay present but do not reply; a test adds or removes one to make it fall
    // silent or come back.
    QSet<int> silent;
    // The played wall clock in ms since the epoch. The watch reads it through setWallClock, so
    // event times depend only on how many queries have gone.
    qint64 clock = QDateTime(QDate(2026, 3, 2), QTime(14, 2, 0)).toMSecsSinceEpoch();
    // Every stateChanged event, in order of emission.
    QList<WatchEvent> events;
    // Address of each query, in the order sent.
    QList<int> queried;

    // Opens the line, hands the watch the played clock and answers queries at once. Both
    // connections use the watch as context, so they end with it.
    Line()
    {
        LineFormat f;
        f.speed = 115200;
        link.open(f);
        watch.setWallClock([this] { return clock; });
        QObject::connect(&watch, &BusWatch::querySent, &watch, [this](const QByteArray &, int address) {
            // The clock advances before any reply, so a query and its reply share the same later
            // second.
            clock += 1000;
            queried.append(address);
            if (displays.contains(address) && !silent.contains(address))
                link.farEndSends(reply(address, displays.value(address)));
        });
        QObject::connect(&watch, &BusWatch::stateChanged, &watch, [this](const WatchEvent &e) { events.append(e); });
    }

    // Test settings for the given addresses, built by the shared support helper.
    static WatchSettings fast(QList<int> addresses) { return test::fastWatch(std::move(addresses), 3); }
    // The argument is a total round count, not an increment; tests pass rounds() + n to advance n
    // rounds.
    bool runRounds(quint64 n) { return test::runRounds(watch, n); }
};

// Formats a played time as local HH:mm:ss, the form used in the event texts.
QString clockOf(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm:ss")); }

} // namespace

// Each test drives a real BusWatch over FakeLink under the played clock and reads its per-address
// status, events, counters and output.
class TstConsoleWatch : public QObject {
    Q_OBJECT
private slots:
    // Each row names one bad setting by number, which refused() applies to valid settings for
    // addresses 1 and 2.
    void refused_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("says");
        QTest::newRow("no link") << 0 << "Aucune liaison ouverte";
        QTest::newRow("no address") << 2 << "Aucune adresse";
        QTest::newRow("address 00") << 3 << "Adresses invalides";
        QTest::newRow("twice the same") << 4 << "chacune une fois";
        QTest::newRow("threshold 0") << 5 << "Seuil de silence invalide";
        QTest::newRow("no history") << 6 << "Historique invalide";
    }
    void refused()
    {
        QFETCH(int, fault);
        QFETCH(QString, says);
        FakeLink link;
        link.open(LineFormat{});
        WatchSettings s = Line::fast({1, 2});
        if (fault == 2)
            s.addresses.clear();
        if (fault == 3)
            s.addresses = {0, 1};
        if (fault == 4)
            s.addresses = {7, 7};
        if (fault == 5)
            s.silentAfter = 0;
        if (fault == 6)
            s.historyCapacity = 0;
        BusWatch watch;
        const Link::Result r = watch.start(fault == 0 ? nullptr : &link, s);
        QVERIFY(!r);
        QVERIFY2(r.reason.contains(says), qPrintable(r.reason));
        QVERIFY(!watch.running());
        // A refused watch must not send anything later either.
        QTest::qWait(10);
        QVERIFY(link.sent.isEmpty());
    }

    // Silent after exactly N missed queries in a row, dated from the first of them; back at the
    // first reply, with how long it lasted.
    void silentAtTheThresholdAndBack_data()
    {
        QTest::addColumn<int>("threshold");
        QTest::newRow("1") << 1;
        QTest::newRow("3 (default)") << 3;
        QTest::newRow("5") << 5;
    }
    // Two rounds first: 03 replies 0x15 and rests in Nak, 04 replies 0x06 and rests in Answers.
    // Then 03 is silenced; after threshold − 1 misses it is still Nak with no event, and the
    // threshold-th miss makes it Silent.
    void silentAtTheThresholdAndBack()
    {
        QFETCH(int, threshold);
        Line line;
        line.displays = {{3, 0x15}, {4, 0x06}};
        WatchSettings s = Line::fast({3, 4});
        s.silentAfter = threshold;
        QVERIFY(line.watch.start(&line.link, s));
        QVERIFY(line.runRounds(2));
        QCOMPARE(line.watch.status(3)->state, WatchState::Nak);
        QCOMPARE(line.watch.status(4)->state, WatchState::Answers);
        // Drops the events of the first rounds so that only the silence and the return are
        // counted.
        line.events.clear();

        line.silent.insert(3);
        const quint64 from = line.watch.rounds();
        const qint64 firstMissSent = line.clock + 1000; // the next query of 03 moves the clock on first
        // One round short of the threshold: the misses are counted, but no verdict is given yet.
        QVERIFY(line.runRounds(from + quint64(threshold) - 1));
        QCOMPARE(line.watch.status(3)->state, WatchState::Nak);
        QCOMPARE(line.watch.status(3)->missedInRow, threshold - 1);
        QVERIFY(line.events.isEmpty());
        QVERIFY(line.runRounds(from + quint64(threshold)));
        const AddressStatus &st = *line.watch.status(3);
        QCOMPARE(st.state, WatchState::Silent);
        QCOMPARE(st.silences, 1u);
        QCOMPARE(line.events.size(), 1);
        QCOMPARE(line.events[0].address, 3);
        // Dated from when the first missed query went (to within its wait), not from the verdict.
        QVERIFY(qAbs(line.events[0].atMs - firstMissSent) < 1000);
        QCOMPARE(line.events[0].text, QStringLiteral("03 muet depuis ") + clockOf(line.events[0].atMs));
        QCOMPARE(line.watch.status(4)->state, WatchState::Answers); // the neighbour is untouched

        line.silent.remove(3);
        // One round with 03 replying again ends the silence and resets the run of misses.
        QVERIFY(line.runRounds(line.watch.rounds() + 1));
        QCOMPARE(line.watch.status(3)->state, WatchState::Nak);
        QCOMPARE(line.events.size(), 2);
        const WatchEvent &back = line.events[1];
        QCOMPARE(back.from, WatchState::Silent);
        // The silence's length runs from the silent event's time, which is the first missed query,
        // to the return.
        QCOMPARE(back.silentForMs, back.atMs - line.events[0].atMs);
        QCOMPARE(back.text, QStringLiteral("03 répond de nouveau après ") + BusWatch::durationText(back.silentForMs));
        QCOMPARE(line.watch.status(3)->missedInRow, 0);
    }

    // One that never answered is never seen, not silent; its first reply says so.
    void neverSeenIsNotSilence()
    {
        // For five rounds nothing is at 08: it stays NeverSeen with five misses, and nothing is
        // reported. Once it answers, a single round gives one event.
        Line line;
        QVERIFY(line.watch.start(&line.link, Line::fast({8})));
        QVERIFY(line.runRounds(5));
        QCOMPARE(line.watch.status(8)->state, WatchState::NeverSeen);
        QCOMPARE(line.watch.status(8)->misses, 5u);
        QVERIFY(line.events.isEmpty());
        line.displays = {{8, 0x06}};
        QVERIFY(line.runRounds(6));
        QCOMPARE(line.events.size(), 1);
        QCOMPARE(line.events[0].text, QStringLiteral("08 répond"));
    }

    // A reply that comes while the next address is waited for is its own address's, late: it
    // is no answer of the address waited for.
    void lateReplyCreditedToItsOwnAddress()
    {
        // In round 0 only, 05's reply is sent out as the query for 06 leaves, after 05's wait is
        // over.
        Line line;
        QObject::connect(&line.watch, &BusWatch::querySent, &line.watch, [&](const QByteArray &, int address) {
            if (address == 6 && line.watch.rounds() == 0)
                line.link.farEndSends(reply(5, 0x06)); // 05's reply, one wait too late
        });
        QVERIFY(line.watch.start(&line.link, Line::fast({5, 6})));
        QVERIFY(line.runRounds(1));
        const AddressStatus &five = *line.watch.status(5);
        const AddressStatus &six = *line.watch.status(6);
        // 05 is both missed once (its wait ran out) and credited with the reply, marked late.
        QCOMPARE(five.replies, 1u);
        QCOMPARE(five.lateReplies, 1u);
        QCOMPARE(five.misses, 1u);
        QCOMPARE(five.state, WatchState::Answers);
        QVERIFY(five.lastReplyMs >= 3); // beyond its time-out
        QCOMPARE(six.replies, 0u);
        QCOMPARE(six.state, WatchState::NeverSeen);
        QCOMPARE(six.misses, 1u);
        // A second copy of a reply already taken is nobody's.
        line.link.farEndSends(reply(5, 0x06));
        QCOMPARE(line.watch.status(5)->replies, 1u);
        QVERIFY(line.watch.tally().strayBytes >= 5);
    }

    // The link is lost after two rounds. finished is checked without waiting, so it must have been
    // emitted during farEndGoesAway.
    void lostLinkStopsTheWatchWithTheReason()
    {
        Line line;
        line.displays = {{1, 0x06}};
        QSignalSpy finished(&line.watch, &BusWatch::finished);
        QVERIFY(line.watch.start(&line.link, Line::fast({1, 2})));
        QVERIFY(line.runRounds(2));
        line.link.farEndGoesAway(QStringLiteral("périphérique absent"));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished[0][0].value<BusWatch::Outcome>(), BusWatch::Outcome::LinkLost);
        QCOMPARE(finished[0][1].toString(),
                 QStringLiteral("La liaison a été perdue pendant la surveillance : périphérique absent"));
        QVERIFY(!line.watch.running());
        // No query is sent after the loss.
        const qsizetype sent = line.link.sent.size();
        QTest::qWait(30);
        QCOMPARE(line.link.sent.size(), sent);
        // What was learnt is still there to read.
        QCOMPARE(line.watch.status(1)->state, WatchState::Answers);
    }

    // After one good round, every send is refused; the watch must end as Failed, naming the
    // address and the link's reason.
    void stopAndRefusedSend()
    {
        Line line;
        QSignalSpy finished(&line.watch, &BusWatch::finished);
        QVERIFY(line.watch.start(&line.link, Line::fast({1})));
        QVERIFY(line.runRounds(1));
        line.link.refuseSend = QStringLiteral("tampon plein");
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished[0][0].value<BusWatch::Outcome>(), BusWatch::Outcome::Failed);
        QVERIFY(finished[0][1].toString().contains(QStringLiteral("adresse 01 : tampon plein")));
    }

    // The history keeps the newest replies up to its capacity; the histogram keeps counting.
    void boundedHistory()
    {
        // Thirty rounds of replies against a history of eight: the history keeps the last eight,
        // while the histogram buckets keep counting all thirty.
        Line line;
        line.displays = {{2, 0x06}};
        WatchSettings s = Line::fast({2});
        s.historyCapacity = 8;
        QList<qint64> times;
        connect(&line.watch, &BusWatch::replyTaken, this, [&](int, const WatchSample &x) { times.append(x.atMs); });
        QVERIFY(line.watch.start(&line.link, s));
        QVERIFY(line.runRounds(30));
        // Stopped first so that no further round changes the status being read.
        line.watch.stop();
        const AddressStatus &st = *line.watch.status(2);
        QCOMPARE(st.history.capacity(), 8);
        QCOMPARE(st.history.size(), 8);
        // The oldest kept entry comes first: entry i matches the replyTaken times counted from
        // eight before the end.
        for (int i = 0; i < 8; ++i)
            QCOMPARE(st.history.at(i).atMs, times[times.size() - 8 + i]);
        quint64 inBuckets = 0;
        for (quint64 b : st.buckets)
            inBuckets += b;
        QCOMPARE(inBuckets, st.replies);
        QCOMPARE(st.replies, quint64(times.size()));
    }

    // What a collector parses: every sample line well formed, buckets cumulative up to +Inf,
    // which equals the count; a link name with quotes or backslashes cannot break a line.
    void metricsText()
    {
        // 01 answers, 02 answers with a NAK code, and 03 never answers.
        Line line;
        line.displays = {{1, 0x06}, {2, 0x15}};
        QVERIFY(line.watch.start(&line.link, Line::fast({1, 2, 3})));
        QVERIFY(line.runRounds(4));
        // A link name holding a quote, a backslash and a newline, to check label escaping.
        const QByteArray text = WatchMetrics::render(line.watch, QStringLiteral("a\"b\\c\nd"), true);
        // Metric name, then optional name="value" labels in which only backslash escapes may stand
        // for a quote or backslash, then a space and a number.
        static const QRegularExpression sample(
            QStringLiteral("^[a-z_]+(\\{([a-z]+=\"([^\"\\\\]|\\\\.)*\",?)+\\})? [0-9.e+-]+$"));
        for (const QByteArray &l : text.split('\n')) {
            if (l.isEmpty() || l.startsWith("# HELP ") || l.startsWith("# TYPE "))
                continue;
            QVERIFY2(sample.match(QString::fromUtf8(l)).hasMatch(), l.constData());
        }
        QVERIFY(text.contains("velor_link_up{link=\"a\\\"b\\\\c\\nd\"} 1\n"));
        // 02 counts as up even though it only sends NAKs; 03, which never replied, is 0.
        QVERIFY(text.contains("velor_display_up{address=\"01\"} 1\n"));
        QVERIFY(text.contains("velor_display_up{address=\"02\"} 1\n"));
        QVERIFY(text.contains("velor_display_up{address=\"03\"} 0\n"));
        QVERIFY(text.contains("velor_display_naks_total{address=\"02\"} " + QByteArray::number(line.watch.status(2)->naks) + '\n'));
        const AddressStatus &one = *line.watch.status(1);
        quint64 previous = 0;
        // Each bucket bound is written in seconds with up to 12 significant digits; a 250 ms
        // bound, for example, would print as 0.25. Every bucket must be present, and the counts
        // must never decrease.
        for (size_t i = 0; i < kWatchBucketsMs.size(); ++i) {
            const QByteArray key = "velor_display_reply_duration_seconds_bucket{address=\"01\",le=\""
                                   + QByteArray::number(kWatchBucketsMs[i] / 1000.0, 'g', 12) + "\"} ";
            const qsizetype at = text.indexOf(key);
            QVERIFY2(at >= 0, key.constData());
            const quint64 n = text.mid(at + key.size(), text.indexOf('\n', at) - at - key.size()).toULongLong();
            QVERIFY(n >= previous);
            previous = n;
        }
        // The +Inf bucket and the count both equal every reply of 01.
        QVERIFY(text.contains("velor_display_reply_duration_seconds_bucket{address=\"01\",le=\"+Inf\"} "
                              + QByteArray::number(one.replies) + '\n'));
        QVERIFY(text.contains("velor_display_reply_duration_seconds_count{address=\"01\"} " + QByteArray::number(one.replies) + '\n'));
    }

    // Valid text gives a sorted list without repeats; any invalid part gives an empty list.
    void addressLists_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("addresses");
        QTest::newRow("range") << "1-4" << QList<int>{1, 2, 3, 4};
        QTest::newRow("list and range, out of order, twice") << "17, 3,2-3" << QList<int>{2, 3, 17};
        QTest::newRow("two digits") << "09,99" << QList<int>{9, 99};
        QTest::newRow("00") << "0-3" << QList<int>{};
        QTest::newRow("100") << "100" << QList<int>{};
        QTest::newRow("backwards") << "5-2" << QList<int>{};
        QTest::newRow("letters") << "a" << QList<int>{};
        QTest::newRow("empty") << "" << QList<int>{};
    }
    void addressLists()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, addresses);
        QString error;
        QCOMPARE(BusWatch::parseAddresses(text, &error), addresses);
        // An error is reported exactly when the list comes back empty.
        QCOMPARE(error.isEmpty(), !addresses.isEmpty());
    }

    // Whole seconds only, with at most two units and a zero second unit left out. 45200 gives 45
    // s; 3725000 is 1 h 2 min 5 s, shown as 1 h 02 min; 51 h 10 s gives 2 j 3 h.
    void durations_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "0 s";
        QTest::newRow("45 s") << qint64(45200) << "45 s";
        QTest::newRow("2 min 10 s") << qint64(130000) << "2 min 10 s";
        QTest::newRow("5 min") << qint64(300000) << "5 min";
        QTest::newRow("1 h 02 min") << qint64(3725000) << "1 h 02 min";
        QTest::newRow("2 j 3 h") << qint64((51 * 3600 + 10) * 1000LL) << "2 j 3 h";
    }
    void durations()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(BusWatch::durationText(ms), text);
    }
};

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TstConsoleWatch)
#include "tst_console_watch.moc"
