// Which query a reply answers, and whether in time, for the scan and the watch alike.
#include "console/QueryPacer.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

using namespace velor;

namespace {

ReplyParser::Event reply(const char *address) { return ReplyParser::Event::reply(quint8(address[0]), quint8(address[1]), 0x06); }

} // namespace

class TstConsoleQueryPacer : public QObject {
    Q_OBJECT
private slots:
    void matching()
    {
        QueryPacer p;
        p.begin();
        p.sent(3, 1000);
        QVERIFY(!p.take(reply("04"), 3)); // nobody asked 04
        QVERIFY(!p.take(reply("0A"), 3)); // not an address
        QVERIFY(!p.take(ReplyParser::Event::noiseOf("xyz"), 3));
        const auto a = p.take(reply("03"), 3);
        QVERIFY(a);
        QCOMPARE(a->address, 3);
        QVERIFY(a->inTime);
        QVERIFY(!p.take(reply("03"), 3)); // a second reply is nobody's
        // Asked earlier, answered while another is waited for: its own, late.
        p.sent(5, 1000);
        p.sent(6, 1000);
        const auto late = p.take(reply("05"), 6);
        QVERIFY(late);
        QCOMPARE(late->address, 5);
        QVERIFY(!late->inTime);
        // A failed send leaves nothing to answer and nothing waited for.
        p.unsent(6);
        QVERIFY(!p.waiting());
        QVERIFY(!p.take(reply("06"), 6));
        // Forgotten queries (a new pass) are answered by nobody.
        p.sent(7, 1000);
        p.forget();
        QVERIFY(!p.take(reply("07"), 7));
    }

    // The event loop held past the wait before the reply is read, its timer not fired yet: inside
    // a blocking send (USB HID) the reply is late; read from a line, it may have come in time.
    void replyReadAfterTheWait_data()
    {
        QTest::addColumn<bool>("replyInSend");
        QTest::addColumn<bool>("inTime");
        QTest::newRow("read inside the send") << true << false;
        QTest::newRow("read from a line") << false << true;
    }
    void replyReadAfterTheWait()
    {
        QFETCH(bool, replyInSend);
        QFETCH(bool, inTime);
        QueryPacer p;
        QSignalSpy over(&p, &QueryPacer::waitOver);
        p.begin();
        p.sent(1, 20, replyInSend);
        QThread::msleep(40);
        QVERIFY(p.waiting());
        const auto a = p.take(reply("01"), 1);
        QVERIFY(a);
        QVERIFY(a->replyMs >= 40);
        QCOMPARE(a->inTime, inTime);
        QVERIFY(over.wait(1000));
    }
};

QTEST_GUILESS_MAIN(TstConsoleQueryPacer)
#include "tst_console_query_pacer.moc"
