// The bus watch over the USB display's HID link, against the simulated display's HID interface:
// each reply is read inside its query's exchange, a display that stops answering over USB is
// silent (not lost), the presence watch's ticks leave the link alone, and an unplug ends the
// watch with its reason.
#include "console/BusWatch.h"
#include "hid/HidChannel.h"
#include "links/HidLink.h"
#include "sim/DisplayModel.h"
#include "sim/SimHidService.h"
#include "support/WatchRuns.h"

#include <QSignalSpy>
#include <QTest>

using namespace velor;
using velor::sim::DisplayModel;
using velor::sim::SimHidService;

namespace {

struct UsbDisplay {
    SimHidService service;
    DisplayModel display; // factory record: address 01
    HidChannel hid{service, [] {}};
    std::unique_ptr<HidLink> link;
    BusWatch watch;
    QStringList order; // "Q01" as a query leaves, "R01" as its reply is taken
    QList<WatchEvent> events;

    UsbDisplay()
    {
        SimHidService::Interface i;
        i.path = "/dev/hidraw-sim0";
        i.display = &display;
        service.addInterface(i);
        hid.FindTheHid();
        link = std::make_unique<HidLink>(hid);
        link->open(LineFormat{});
        QObject::connect(&watch, &BusWatch::querySent, &watch, [this](const QByteArray &, int a) { order.append(QStringLiteral("Q%1").arg(a)); });
        QObject::connect(&watch, &BusWatch::replyTaken, &watch, [this](int a, const WatchSample &) { order.append(QStringLiteral("R%1").arg(a)); });
        QObject::connect(&watch, &BusWatch::stateChanged, &watch, [this](const WatchEvent &e) { events.append(e); });
    }
    static WatchSettings fast(QList<int> addresses)
    {
        WatchSettings s = test::fastWatch(std::move(addresses), 200);
        s.silentAfter = 2;
        return s;
    }
    bool runRounds(quint64 n) { return test::runRounds(watch, n); }
};

} // namespace

class TstConsoleWatchHid : public QObject {
    Q_OBJECT
private slots:
    void answersInsideTheExchange()
    {
        UsbDisplay u;
        u.display.setKeyPressed(2, true);
        WatchSettings s = UsbDisplay::fast({1, 2});
        s.key = 2;
        QVERIFY(u.watch.start(u.link.get(), s));
        QVERIFY(u.runRounds(3));
        const AddressStatus &one = *u.watch.status(1);
        QCOMPARE(one.state, WatchState::Answers);
        // Every reply in time, none taken for late although it came back inside the send.
        QCOMPARE(one.lateReplies, quint64(0));
        QVERIFY(one.replies >= 3);
        QVERIFY(one.queries - one.replies <= 1); // the query in flight
        QCOMPARE(one.misses, quint64(0));
        QCOMPARE(one.lastCode, quint8(0x1E)); // key 2 held, as the USB display says it
        QCOMPARE(one.history.size(), int(one.replies));
        const AddressStatus &two = *u.watch.status(2);
        QCOMPARE(two.state, WatchState::NeverSeen);
        QCOMPARE(two.replies, quint64(0));
        QVERIFY(two.misses >= 3);
        QCOMPARE(u.events.size(), 1);
        QCOMPARE(u.events[0].text, QStringLiteral("01 répond"));
        // The journal's order: each query before its reply.
        QCOMPARE(u.order.mid(0, 3), QStringList({"Q1", "R1", "Q2"}));
        QVERIFY(u.watch.tally().strayBytes == 0);
        // One report per query, the key query of its address.
        const QList<QByteArray> reports = u.service.writtenReports(0);
        QVERIFY(reports.size() >= 6);
        QCOMPARE(reports[0].mid(1, 8), QByteArray("\x05\x08" "01\x02\x0B" "2\x03"));
        QCOMPARE(reports[1].mid(1, 8), QByteArray("\x05\x08" "02\x02\x0B" "2\x03"));
        u.watch.stop();
        QCOMPARE(u.watch.outcome(), BusWatch::Outcome::Stopped);
        QVERIFY(u.link->isOpen());
    }

    // No input report at all (the display hung): missed queries, silent, back once it answers;
    // the handles the missing answer closed are found again, and the link stays.
    void unansweredReportsAreSilenceNotLoss()
    {
        UsbDisplay u;
        QSignalSpy lost(u.link.get(), &Link::lost);
        QVERIFY(u.watch.start(u.link.get(), UsbDisplay::fast({1})));
        QVERIFY(u.runRounds(2));
        u.service.setSilent(0, true);
        QVERIFY(QTest::qWaitFor([&] { return u.watch.status(1)->state == WatchState::Silent || !u.watch.running(); }, 10000));
        QVERIFY(u.watch.running());
        u.service.setSilent(0, false);
        QVERIFY(QTest::qWaitFor([&] { return u.watch.status(1)->state == WatchState::Answers || !u.watch.running(); }, 10000));
        QVERIFY(u.watch.running());
        QCOMPARE(u.events.size(), 3);
        QVERIFY(u.events[1].text.startsWith(QStringLiteral("01 muet depuis ")));
        QVERIFY(u.events[2].text.startsWith(QStringLiteral("01 répond de nouveau après ")));
        QCOMPARE(lost.size(), 0);
        QVERIFY(u.link->isOpen());
    }

    // The watch's reply time-out holds over USB too: a reply slower than the watch's wait is a
    // missed query, not an answer the exchange's own 6 s would have waited for; the channel gets
    // its own wait back when the watch ends.
    void slowReplyMissedAtTheWatchsTimeout()
    {
        UsbDisplay u;
        QCOMPARE(u.hid.readTimeout(), HidChannel::kReadTimeoutMs);
        u.display.setReplyDelayMs(1000);
        QVERIFY(u.watch.start(u.link.get(), UsbDisplay::fast({1})));
        QVERIFY(u.runRounds(3));
        const AddressStatus &one = *u.watch.status(1);
        QCOMPARE(one.state, WatchState::NeverSeen);
        QCOMPARE(one.replies, quint64(0));
        QVERIFY(one.misses >= 2);
        u.watch.stop();
        QCOMPARE(u.hid.readTimeout(), HidChannel::kReadTimeoutMs);
        QVERIFY(u.link->isOpen());
    }

    // The presence watch rediscovers the display every 2 s; a display still there is no loss.
    void presenceTicksLeaveTheLinkOpen()
    {
        UsbDisplay u;
        QSignalSpy lost(u.link.get(), &Link::lost);
        QVERIFY(u.watch.start(u.link.get(), UsbDisplay::fast({1})));
        for (int i = 0; i < 3; ++i) {
            u.hid.DETECT_CON_Timer();
            QVERIFY(u.runRounds(u.watch.rounds() + 2));
        }
        QCOMPARE(lost.size(), 0);
        QVERIFY(u.link->isOpen());
        QCOMPARE(u.watch.status(1)->state, WatchState::Answers);
        // Unplugged, the next tick loses it, once.
        u.watch.stop();
        u.service.setPlugged(0, false);
        u.hid.DETECT_CON_Timer();
        QTRY_COMPARE(lost.size(), 1);
        QCOMPARE(lost[0][0].toString(), HidLink::unpluggedText());
        QVERIFY(!u.link->isOpen());
        QTest::qWait(20);
        QCOMPARE(lost.size(), 1);
    }

    // Unplugged mid-watch, with no presence watch running (velor-cli): the failed exchange and the
    // discovery after it end the watch with the reason; nothing more is sent.
    void unplugMidWatchEndsItWithTheReason()
    {
        UsbDisplay u;
        QSignalSpy lost(u.link.get(), &Link::lost);
        QSignalSpy finished(&u.watch, &BusWatch::finished);
        QVERIFY(u.watch.start(u.link.get(), UsbDisplay::fast({1, 2})));
        QVERIFY(u.runRounds(2));
        u.service.setPlugged(0, false);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished[0][0].value<BusWatch::Outcome>(), BusWatch::Outcome::LinkLost);
        QCOMPARE(finished[0][1].toString(),
                 QStringLiteral("La liaison a été perdue pendant la surveillance : afficheur débranché de l'USB"));
        QCOMPARE(lost.size(), 1);
        QVERIFY(!u.link->isOpen());
        QVERIFY(!u.hid.HidDeviceFound());
        const qsizetype reports = u.service.writtenReports(0).size();
        const quint64 queries = u.watch.queriesSent();
        QTest::qWait(50);
        QCOMPARE(u.service.writtenReports(0).size(), reports);
        QCOMPARE(u.watch.queriesSent(), queries);
        // What was learnt stays, and the failed query is not counted as asked.
        QCOMPARE(u.watch.status(1)->state, WatchState::Answers);
        quint64 asked = 0;
        for (const AddressStatus &st : u.watch.statuses())
            asked += st.queries;
        QCOMPARE(asked, queries);
    }
};

QTEST_GUILESS_MAIN(TstConsoleWatchHid)
#include "tst_console_watch_hid.moc"
