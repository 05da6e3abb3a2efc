// A peer on 127.0.0.1 floods the link as fast as loopback goes, with the monitor window shown:
// the program keeps answering clicks, its memory stays bounded, and what the history keeps is
// the stream's tail, whole and in order. Bounds are generous (a machine many times slower still
// passes); the real figures come from bench_monitor.
#include "support/FakeDialogs.h"
#include "support/LoopbackFeed.h"
#include "links/TcpLink.h"
#include "links/TrafficMonitor.h"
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

} // namespace

class TstLinksMonitorBurst : public QObject {
    Q_OBJECT
private slots:
    void fiftyMegabytesAtLoopbackSpeed()
    {
        TrafficMonitor monitor;
        test::FakeDialogs dialogs;
        TrafficMonitorWindow window(monitor, dialogs);
        window.resize(900, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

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

        // The history: within its limits, the stream's tail, whole and in order, and it counts
        // every row it let go.
        monitor.flush();
        QVERIFY(monitor.heldBytes() <= monitor.byteLimit());
        QVERIFY(monitor.rowCount() <= monitor.limit());
        QByteArray held;
        for (const TrafficMonitor::Row &row : monitor.rows()) {
            QVERIFY(row.bytes.size() <= TrafficMonitor::kRowBytes);
            held += row.bytes;
        }
        QVERIFY(held.size() > 1024 * 1024);
        const QByteArray tail = test::streamBytes(kTotal - held.size(), held.size());
        qsizetype firstDiff = 0;
        while (firstDiff < held.size() && held[firstDiff] == tail[firstDiff])
            ++firstDiff;
        QVERIFY2(firstDiff == held.size(), qPrintable(QStringLiteral("held %1 bytes, first difference at %2").arg(held.size()).arg(firstDiff)));
        QCOMPARE(monitor.droppedRows() + monitor.rowCount(), rowsMade);
        auto *dropped = window.findChild<QLabel *>(QStringLiteral("moniDropped"));
        QVERIFY(dropped->isVisible());
        QVERIFY(dropped->text().contains(QString::number(monitor.droppedRows())));
    }
};

QTEST_MAIN(TstLinksMonitorBurst)
#include "tst_links_monitor_burst.moc"
