// A stop asked while an exchange waits for the display's answer: the wait is cut into slices that
// add up to the usual time-out, and the stop ends it between two slices.
#include "hid/HidChannel.h"

#include <QTest>

#include <cerrno>

using namespace velor;

namespace {

// One display that answers at a given slice of the wait (never: -1). Waiting costs no time: a
// slice is counted as granted, as a real wait would spend it.
class SliceHidService : public HidService {
public:
    int answerAtSlice = -1;
    QList<int> slices; // the time asked of each waitRead
    int writes = 0;
    int openHandles = 0;
    std::function<void()> onSlice;

    QList<QByteArray> enumerate() override { return {"/dev/hidraw0"}; }
    Handle open(const QByteArray &) override
    {
        ++openHandles;
        return ++m_next;
    }
    bool attributes(Handle, HidAttributes &out) override
    {
        out.vendorId = HidChannel::kVendorId;
        out.productId = HidChannel::kProductId;
        return true;
    }
    bool capabilities(Handle, HidCapabilities &out) override
    {
        out.inputReportByteLength = 65;
        out.outputReportByteLength = 65;
        return true;
    }
    qint64 write(Handle, const QByteArray &report) override
    {
        ++writes;
        return report.size();
    }
    bool beginRead(Handle, int) override
    {
        m_pending = true;
        return true;
    }
    WaitResult waitRead(Handle, int timeoutMs, QByteArray &report) override
    {
        if (!m_pending)
            return WaitResult::Failed;
        slices.append(timeoutMs);
        if (onSlice)
            onSlice();
        if (int(slices.size()) - 1 == answerAtSlice) {
            m_pending = false;
            report = QByteArray(65, '\0');
            report[1] = 0x5A;
            return WaitResult::Completed;
        }
        return WaitResult::TimedOut;
    }
    void cancelRead(Handle) override { m_pending = false; }
    bool close(Handle) override
    {
        --openHandles;
        return true;
    }
    quint32 lastError() const override { return 0; }
    QString errorMessage(quint32 code) const override { return posixErrorMessage(code); }

private:
    Handle m_next = 0x10;
    bool m_pending = false;
};

} // namespace

class TstHidStop : public QObject {
    Q_OBJECT
private slots:
    void sliceAndStop_data()
    {
        QTest::addColumn<bool>("withStopCheck");
        QTest::addColumn<int>("answerAt"); // slice that brings the answer, -1 never
        QTest::addColumn<int>("stopAt");   // slice during which the stop is asked, -1 never, -2 before sending
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("slices");
        QTest::addColumn<bool>("sent");
        using O = ExchangeOutcome;
        QTest::newRow("no stop check: one wait of 6 s") << false << -1 << -1 << int(O::TimedOut) << 1 << true;
        QTest::newRow("silent display: 6 s in slices") << true << -1 << -1 << int(O::TimedOut) << 60 << true;
        QTest::newRow("answer in the fifth slice") << true << 4 << -1 << int(O::Completed) << 5 << true;
        QTest::newRow("stop during the third slice") << true << -1 << 2 << int(O::Interrupted) << 3 << true;
        QTest::newRow("answer and stop in one slice: the answer counts") << true << 2 << 2 << int(O::Completed) << 3 << true;
        QTest::newRow("stop before sending") << true << -1 << -2 << int(O::Interrupted) << 0 << false;
    }
    void sliceAndStop()
    {
        QFETCH(bool, withStopCheck);
        QFETCH(int, answerAt);
        QFETCH(int, stopAt);
        QFETCH(int, outcome);
        QFETCH(int, slices);
        QFETCH(bool, sent);
        SliceHidService hid;
        hid.answerAtSlice = answerAt;
        HidChannel channel(hid, [] {});
        QVERIFY(channel.FindTheHid());
        bool stop = stopAt == -2;
        hid.onSlice = [&] { stop = stop || int(hid.slices.size()) - 1 == stopAt; };
        if (withStopCheck)
            channel.setStopCheck([&stop] { return stop; });

        channel.setByte(0, 0x11);
        channel.but_RD_HID_Click();
        const ExchangeResult r = channel.lastExchange();
        QCOMPARE(int(r.outcome), outcome);
        QCOMPARE(r.reportSent, sent);
        QCOMPARE(hid.writes, sent ? 1 : 0);
        QCOMPARE(hid.slices.size(), slices);
        // However it is cut, the wait never asks more than the one time-out, nor a slice more
        // than its length once a stop check is there.
        int total = 0;
        for (int s : std::as_const(hid.slices)) {
            total += s;
            if (withStopCheck)
                QVERIFY(s > 0 && s <= HidChannel::kReadSliceMs);
        }
        QVERIFY(total <= HidChannel::kReadTimeoutMs);
        if (answerAt < 0 && stopAt == -1)
            QCOMPARE(total, HidChannel::kReadTimeoutMs);
        if (r.outcome == ExchangeOutcome::Completed)
            QCOMPARE(channel.byte(0), quint8(0x5A));
        // A wait that ended unanswered drops the handles: a late answer cannot pass for the next.
        if (r.outcome == ExchangeOutcome::Interrupted && sent) {
            QCOMPARE(hid.openHandles, 0);
            QCOMPARE(channel.label4Caption(), QStringLiteral("Interrompu."));
        }
    }
};

QTEST_GUILESS_MAIN(TstHidStop)
#include "tst_hid_stop.moc"
