// A peer on 127.0.0.1 floods the link as fast as loopback goes, with the monitor window shown:
// the program keeps answering clicks, its memory stays bounded, and what the history keeps is
// the stream's tail, whole and in order. Bounds are generous (a machine many times slower still
// passes); the real figures come from bench_monitor.
#include "support/FakeDialogs.h"
#include "support/LoopbackFeed.h"
#include "support/PtyFeed.h"
#include "links/ComLink.h"
#include "links/TcpLink.h"
#include "links/TrafficMonitor.h"
#include "platform/QtSerialPort.h"
#include "platform/QtTcpSocket.h"
#include "app/TrafficMonitorWindow.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace velor;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

struct ShownMonitor {
    TrafficMonitor monitor;
    velor::test::FakeDialogs dialogs;
    TrafficMonitorWindow window{monitor, dialogs};
    ShownMonitor()
    {
        window.resize(900, 500);
        window.show();
    }
};

// The history holds the tail of the stream, whole and in order, and counts every row it let go.
void checkHistoryIsTail(const TrafficMonitor &monitor, qint64 total, qint64 rowsMade)
{
    QVERIFY(monitor.heldBytes() <= monitor.byteLimit());
    QVERIFY(monitor.rowCount() <= monitor.limit());
    QByteArray held;
    for (const TrafficMonitor::Row &row : monitor.rows()) {
        QVERIFY(row.bytes.size() <= TrafficMonitor::kRowBytes);
        held += row.bytes;
    }
    QVERIFY(held.size() > 0);
    const QByteArray tail = velor::test::streamBytes(total - held.size(), held.size());
    qsizetype firstDiff = 0;
    while (firstDiff < held.size() && held[firstDiff] == tail[firstDiff])
        ++firstDiff;
    QVERIFY2(firstDiff == held.size(),
             qPrintable(QStringLiteral("held %1 bytes, first difference at %2").arg(held.size()).arg(firstDiff)));
    QCOMPARE(monitor.droppedRows() + monitor.rowCount(), rowsMade);
}

} // namespace

class TstLinksMonitorBurst : public QObject {
    Q_OBJECT
private slots:
    void fiftyMegabytesAtLoopbackSpeed()
    {
        ShownMonitor shown;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        TrafficMonitor &monitor = shown.monitor;
        TrafficMonitorWindow &window = shown.window;

        const QString source = QStringLiteral("Connexion  sur: TCP IP: 127.0.0.1 port 1470");
        constexpr qint64 kTotal = 50 * 1024 * 1024;
        qint64 rowsMade = 0;
        // The program's own TCP link hands each batch to the monitor, as the link list does.
        test::LoopbackFeed feed([&](const QByteArray &batch) {
            rowsMade += qMax<qint64>(1, (batch.size() + TrafficMonitor::kRowBytes - 1) / TrafficMonitor::kRowBytes);
            monitor.received(batch, source);
        });
        const quint16 port = feed.serve(kTotal);
        QVERIFY(port != 0);
        TcpLink link(std::make_unique<QtTcpSocket>(), QStringLiteral("127.0.0.1"), QString::number(port));
        link.setOpenWait(0, 3000);
        connect(&link, &Link::received, &link, [&feed](const QByteArray &batch) { feed.deliver(batch); });
        // "Enregistrer..." with no file chosen: a click that does its work and returns.
        test::ClickProbe probe(window.findChild<QPushButton *>(QStringLiteral("moniSave")));
        QElapsedTimer clock;
        clock.start();
        const Link::Result opened = link.open(LineFormat());
        QVERIFY2(opened.ok, qPrintable(opened.reason));
        QVERIFY2(feed.waitReceived(240'000), qPrintable(QStringLiteral("%1 of %2 bytes").arg(feed.received()).arg(kTotal)));
        const qint64 drainMs = clock.elapsed();
        QTest::qWait(300); // the last rows reach the view and are painted
        probe.stop();
        QVERIFY(!window.grab().isNull());
        const qint64 peakKb = test::peakRssKb();
        qInfo("drained in %lld ms, %lld batches; slowest click answer %lld ms (%d answered); peak RSS %lld MB",
              drainMs, feed.batches(), probe.worstMs(), probe.answered(), peakKb / 1024);

        QVERIFY(!feed.writerFailed());
        QVERIFY2(probe.answered() > 0, "no click was answered during the burst");
        QVERIFY2(probe.worstMs() < 5000, qPrintable(QString::number(probe.worstMs())));
        if (!kSanitized) // the sanitizers' own bookkeeping dwarfs the program's memory
            QVERIFY2(peakKb < 150 * 1024, qPrintable(QString::number(peakKb)));

        monitor.flush();
        checkHistoryIsTail(monitor, kTotal, rowsMade);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(monitor.heldBytes() > 1024 * 1024);
        auto *dropped = window.findChild<QLabel *>(QStringLiteral("moniDropped"));
        QVERIFY(dropped->isVisible());
        QVERIFY(dropped->text().contains(QString::number(monitor.droppedRows())));
    }

    // The same over a serial port on a pseudo-terminal: a read there hands out a few bytes in a
    // large block, and a far end writing without pause must not keep the window from answering.
    void serialStream_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("writeSize");
        QTest::addColumn<qint64>("bytesPerSecond");
        QTest::newRow("replies trickling at 1 MB/s") << qint64(6 * 1024 * 1024) << 24 << qint64(1024 * 1024);
        QTest::newRow("flood as fast as the line takes") << qint64(40 * 1024 * 1024) << 4096 << qint64(0);
    }
    void serialStream()
    {
        QFETCH(qint64, total);
        QFETCH(int, writeSize);
        QFETCH(qint64, bytesPerSecond);
        ShownMonitor shown;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        TrafficMonitor &monitor = shown.monitor;
        TrafficMonitorWindow &window = shown.window;

        test::PtyFeed far;
        QVERIFY(!far.slavePath().isEmpty());
        const QString source = QStringLiteral("Connexion  sur: COM1");
        qint64 received = 0;
        qint64 rowsMade = 0;
        ComLink link(std::make_unique<QtSerialPort>(QStringList{far.slavePath()}), far.slavePath());
        qsizetype largestBatch = 0;
        connect(&link, &Link::received, &link, [&](const QByteArray &batch) {
            largestBatch = qMax(largestBatch, batch.size());
            received += batch.size();
            rowsMade += (batch.size() + TrafficMonitor::kRowBytes - 1) / TrafficMonitor::kRowBytes;
            monitor.received(batch, source);
        });
        QString lostWhy;
        connect(&link, &Link::lost, &link, [&lostWhy](const QString &why) { lostWhy = why; });
        const Link::Result opened = link.open(LineFormat());
        QVERIFY2(opened.ok, qPrintable(opened.reason));
        test::resetPeakRss();
        const qint64 rssBefore = test::rssKb();
        test::ClickProbe probe(window.findChild<QPushButton *>(QStringLiteral("moniSave")));
        far.start(total, writeSize, bytesPerSecond);
        QElapsedTimer clock;
        clock.start();
        while (received < total && clock.elapsed() < 240'000 && !far.writerFailed() && link.isOpen())
            QTest::qWait(10);
        QTest::qWait(300);
        probe.stop();
        const qint64 grownKb = test::peakRssKb() - rssBefore;
        qInfo("%lld bytes in %lld ms; slowest click answer %lld ms (%d answered); peak RSS grew %lld MB",
              received, clock.elapsed(), probe.worstMs(), probe.answered(), grownKb / 1024);
        QVERIFY(!far.writerFailed());
        QVERIFY2(lostWhy.isEmpty(), qPrintable(lostWhy));
        QCOMPARE(received, total);
        QVERIFY2(largestBatch <= Link::kMaxBatch, qPrintable(QString::number(largestBatch)));
        QVERIFY2(probe.answered() > 0, "no click was answered during the stream");
        QVERIFY2(probe.worstMs() < 2000, qPrintable(QString::number(probe.worstMs())));
        if (!kSanitized)
            QVERIFY2(grownKb < 100 * 1024, qPrintable(QString::number(grownKb)));
        monitor.flush();
        checkHistoryIsTail(monitor, total, rowsMade);
    }
};

QTEST_MAIN(TstLinksMonitorBurst)
#include "tst_links_monitor_burst.moc"
