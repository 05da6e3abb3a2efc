/*
 * Unit tests for TrafficMonitor, a table model that turns the bytes a link receives and sends into
 * timed rows of hex text. Every test builds a ClockedMonitor, whose clock advances 10 ms on each
 * read, so the timestamps the tests expect follow from the order of receive, reply and send calls.
 * Rows wait in a pending batch and reach the model only on flush(), or when the monitor's own
 * timer commits them. The tests cover splitting at kRowBytes, dropping oldest rows under the row
 * and byte limits, clear, sent-row marking, and saving to a Windows-1252 file with failures
 * reported.
 */
#include "links/TrafficMonitor.h"
#include "platform/Hex.h"
#include "platform/SystemReasons.h"
#include "support/FileFaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

using namespace velor;

namespace {

// A monitor whose clock reads 10, 20, 30, ... ms.
struct ClockedMonitor {
    // The monitor under test; every check goes through it.
    TrafficMonitor monitor;
    qint64 now = 0;
    ClockedMonitor()
    {
        // Adding before returning makes the first read 10, then 20, 30 and so on. The lambda
        // captures this, so each ClockedMonitor is used where it was built.
        monitor.setClock([this] { return now += 10; });
    }
    void receive(const QByteArray &bytes, const QString &source = QStringLiteral("Configuration."))
    {
        monitor.received(bytes, source);
    }
    // Every byte the rows hold, oldest first.
    QByteArray heldBytes()
    {
        // Flushing first makes rows still pending count too, so the result covers everything
        // received so far.
        monitor.flush();
        QByteArray all;
        for (const TrafficMonitor::Row &row : monitor.rows())
            all += row.bytes;
        return all;
    }
};

// Builds n distinct-looking bytes. The i / 256 term shifts each 256-byte block by one, so a moved
// block shows up: byte 256 is 01, not 00. The from argument offsets the whole run, so counting(3)
// is 00,07,0E and counting(3, 1) is 01,08,0F.
QByteArray counting(qsizetype n, int from = 0)
{
    // Left uninitialized because the loop writes every byte.
    QByteArray out(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        out[i] = char((from + i * 7 + i / 256) & 0xFF);
    return out;
}

} // namespace

class TstLinksMonitor : public QObject {
    Q_OBJECT
private slots:
    void oneRowPerBatch_data()
    {
        QTest::addColumn<QList<QByteArray>>("batches");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("source");
        // Each byte shows as two uppercase hex digits and a comma. An empty batch still gives one
        // row, with empty text.
        QTest::newRow("FTDI poll") << QList<QByteArray>{"\x02\x41\x03"} << QStringList{"02,41,03,"}
                                   << QStringLiteral("Connexion 0 sur: USB FTDI ");
        QTest::newRow("TCP, empty event") << QList<QByteArray>{""} << QStringList{""}
                                          << QStringLiteral("Connexion  sur: TCP IP: 127.0.0.1 port 1470");
        QTest::newRow("two batches") << QList<QByteArray>{"\x06", "\x0a\xff"} << QStringList{"06,", "0A,FF,"} << QString();
    }
    // Each receive call is expected to give one row, stamped by one clock read, so row i has time
    // 10 * (i + 1).
    void oneRowPerBatch()
    {
        QFETCH(QList<QByteArray>, batches);
        QFETCH(QStringList, texts);
        QFETCH(QString, source);
        ClockedMonitor m;
        for (const QByteArray &b : batches)
            m.receive(b, source);
        m.monitor.flush();
        QCOMPARE(m.monitor.rowCount(), texts.size());
        for (int i = 0; i < texts.size(); ++i) {
            QCOMPARE(m.monitor.rows()[i].timeMs, 10 * (i + 1));
            QCOMPARE(m.monitor.rows()[i].text(), texts[i]);
            // Cell data must agree with Row::text() and with the source given to receive.
            QCOMPARE(m.monitor.data(m.monitor.index(i, TrafficMonitor::TextColumn)).toString(), texts[i]);
            QCOMPARE(m.monitor.data(m.monitor.index(i, TrafficMonitor::SourceColumn)).toString(), source);
            const QModelIndex time = m.monitor.index(i, TrafficMonitor::TimeColumn);
            // The time column keeps the raw ms under Qt::UserRole and shows a formatted wall-clock
            // time.
            QCOMPARE(m.monitor.data(time, Qt::UserRole).toLongLong(), 10 * (i + 1));
            // The time of day, on the journal's clock; the ms in the tooltip.
            QCOMPARE(m.monitor.data(time).toString(),
                     m.monitor.wallTime(m.monitor.rows()[i]).toString(QStringLiteral("HH:mm:ss.zzz")));
            QCOMPARE(m.monitor.data(time, Qt::ToolTipRole).toString(),
                     QStringLiteral("%1 ms depuis le démarrage du moniteur").arg(10 * (i + 1)));
        }
        QCOMPARE(m.monitor.droppedRows(), 0);
    }

    // The reply of one HID chunk: a row per byte, all of one time, the last closed by a full
    // stop as the raw send hands it over.
    void hidReplyRows()
    {
        ClockedMonitor m;
        // The reply starts with the characters '0' and '1', so they show as 30 and 31. Each byte
        // becomes its own row.
        m.monitor.receivedReply(QByteArray("01\x02\x07\x03"), QStringLiteral("Connexion  sur: USB HID "));
        m.monitor.flush();
        QStringList texts;
        for (const TrafficMonitor::Row &row : m.monitor.rows()) {
            texts << row.text();
            // The whole reply takes one clock read, so every row shares time 10.
            QCOMPARE(row.timeMs, 10);
            QCOMPARE(row.source, QStringLiteral("Connexion  sur: USB HID "));
        }
        QCOMPARE(texts, (QStringList{"30,", "31,", "02,", "07,", "03."}));
        // Split into rows, the raw bytes still join back into the reply unchanged.
        QCOMPARE(m.heldBytes(), QByteArray("01\x02\x07\x03"));
    }

    // A batch longer than a row becomes several rows, in order, all of the batch's time.
    void longBatchSplitsInOrder_data()
    {
        QTest::addColumn<int>("size");
        const int row = TrafficMonitor::kRowBytes;
        // Sizes around the row boundary: 1 byte and exactly kRowBytes give one row, kRowBytes + 1
        // gives two, 10 * kRowBytes + 3 gives eleven.
        for (int size : {1, row, row + 1, 10 * row + 3, 1000 * row})
            QTest::addRow("%d bytes", size) << size;
    }
    void longBatchSplitsInOrder()
    {
        QFETCH(int, size);
        ClockedMonitor m;
        const QByteArray bytes = counting(size);
        m.monitor.received(bytes, QStringLiteral("src"));
        QCOMPARE(m.heldBytes(), bytes);
        // Ceiling division, since a partly filled last row still counts as a row.
        const qsizetype rows = (size + TrafficMonitor::kRowBytes - 1) / TrafficMonitor::kRowBytes;
        QCOMPARE(m.monitor.rowCount(), rows);
        for (const TrafficMonitor::Row &row : m.monitor.rows()) {
            QVERIFY(row.bytes.size() <= TrafficMonitor::kRowBytes);
            QVERIFY(row.text().size() <= TrafficMonitor::kRowChars);
            QCOMPARE(row.timeMs, 10);
            QCOMPARE(row.source, QStringLiteral("src"));
        }
        QCOMPARE(m.monitor.droppedRows(), 0);
    }

    // The history drops its oldest rows first, keeps within both limits, and counts what went;
    // what it keeps is whole and in order.
    void limitsDropOldestFirst_data()
    {
        QTest::addColumn<int>("rowLimit");
        QTest::addColumn<qint64>("byteLimit");
        QTest::addColumn<int>("batchBytes");
        QTest::addColumn<int>("batches");
        const qint64 big = TrafficMonitor::kDefaultByteLimit;
        // The byte cost of one full row, data plus per-row overhead, so 20 * fullRow leaves room
        // for about 20 full rows.
        const qint64 fullRow = TrafficMonitor::kRowBytes + TrafficMonitor::kRowOverhead;
        QTest::newRow("row limit, small batches") << 100 << big << 5 << 250;
        QTest::newRow("row limit, one huge batch") << 100 << big << 1000 * TrafficMonitor::kRowBytes << 1;
        // Fifty full rows offered where about twenty fit.
        QTest::newRow("byte limit, full rows") << 100000 << 20 * fullRow << TrafficMonitor::kRowBytes << 50;
        // More than the limit arrives between two commits: the model's rows all go, or the
        // history would keep an old row before a hole.
        QTest::newRow("byte limit, over it between commits") << 100000 << 20 * fullRow << 2061 << 60;
        // One batch far larger than the default byte limit; the test still expects drops and an
        // unbroken tail.
        QTest::newRow("byte limit, one 20 MB batch") << TrafficMonitor::kDefaultLimit << big << 20 * 1024 * 1024 << 1;
    }
    void limitsDropOldestFirst()
    {
        QFETCH(int, rowLimit);
        QFETCH(qint64, byteLimit);
        QFETCH(int, batchBytes);
        QFETCH(int, batches);
        ClockedMonitor m;
        m.monitor.setLimit(rowLimit);
        m.monitor.setByteLimit(byteLimit);
        // Only the last emission matters: its argument must equal the final drop count.
        QSignalSpy dropped(&m.monitor, &TrafficMonitor::droppedRowsChanged);
        QByteArray sent;
        qint64 rowsMade = 0;
        for (int b = 0; b < batches; ++b) {
            const QByteArray batch = counting(batchBytes, b);
            sent += batch;
            // Counted like the monitor splits, one row per started kRowBytes, so dropped plus kept
            // can be checked against it.
            rowsMade += (batchBytes + TrafficMonitor::kRowBytes - 1) / TrafficMonitor::kRowBytes;
            m.monitor.received(batch, QStringLiteral("src"));
            // Flushes at b = 0, 7, 14, ..., so limits act both on committed rows and on rows still
            // pending.
            if (b % 7 == 0)
                m.monitor.flush(); // some rows dropped from the model, some before they reach it
        }
        const QByteArray held = m.heldBytes();
        QVERIFY(m.monitor.rowCount() <= rowLimit);
        QVERIFY(m.monitor.heldBytes() <= m.monitor.byteLimit());
        QVERIFY(!held.isEmpty());
        // Whatever is kept must be exactly the tail of all bytes sent: oldest bytes go first and
        // nothing is missing inside it.
        QCOMPARE(held, sent.right(held.size()));
        QCOMPARE(m.monitor.droppedRows() + m.monitor.rowCount(), rowsMade);
        QVERIFY(m.monitor.droppedRows() > 0);
        QCOMPARE(dropped.last().first().toLongLong(), m.monitor.droppedRows());
    }

    void loweringTheLimitDropsAtOnce()
    {
        ClockedMonitor m;
        // Ten one-byte rows, 00 to 09.
        for (int i = 0; i < 10; ++i)
            m.receive(QByteArray(1, char(i)));
        m.monitor.flush();
        QSignalSpy removed(&m.monitor, &QAbstractItemModel::rowsRemoved);
        // A limit of 3 keeps 07, 08 and 09. The seven older rows go in one removal, so rowsRemoved
        // reports first 0 and last 6, both inclusive.
        m.monitor.setLimit(3);
        QCOMPARE(m.monitor.rowCount(), 3);
        QCOMPARE(removed.size(), 1);
        // Arguments of rowsRemoved are parent, first and last, hence indexes 1 and 2.
        QCOMPARE(removed[0][1].toInt(), 0);
        QCOMPARE(removed[0][2].toInt(), 6);
        QCOMPARE(m.monitor.rows().first().text(), QStringLiteral("07,"));
        QCOMPARE(m.monitor.droppedRows(), 7);
    }

    // Rows reach the model in batches: many receive calls, one insertion; the timer commits
    // without being asked.
    void rowsReachTheModelInBatches()
    {
        ClockedMonitor m;
        QSignalSpy inserted(&m.monitor, &QAbstractItemModel::rowsInserted);
        QSignalSpy committed(&m.monitor, &TrafficMonitor::rowsCommitted);
        for (int i = 0; i < 1000; ++i)
            m.receive(QByteArray("\x02\x41\x03"));
        // Right after the calls nothing is in the model; the rows wait for a commit.
        QCOMPARE(m.monitor.rowCount(), 0);
        // QTRY_COMPARE runs the event loop until the commit timer fires, without any flush.
        QTRY_COMPARE(m.monitor.rowCount(), 1000);
        // All 1000 rows arrive in a single insertion and a single commit signal.
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(committed.size(), 1);
    }

    void clearEmpties()
    {
        ClockedMonitor m;
        // With a limit of 1, the second row pushes out the first, giving one drop.
        m.monitor.setLimit(1);
        m.receive(QByteArray("\x01"));
        m.receive(QByteArray("\x02"));
        m.monitor.flush();
        QCOMPARE(m.monitor.droppedRows(), 1);
        m.receive(QByteArray("\x03")); // still on its way
        QSignalSpy reset(&m.monitor, &QAbstractItemModel::modelReset);
        QSignalSpy dropped(&m.monitor, &TrafficMonitor::droppedRowsChanged);
        m.monitor.clear();
        // Flushing after clear shows that the pending row was discarded too, not only the
        // committed ones.
        m.monitor.flush();
        QCOMPARE(m.monitor.rowCount(), 0);
        QCOMPARE(m.monitor.heldBytes(), 0);
        QCOMPARE(reset.size(), 1);
        QCOMPARE(m.monitor.droppedRows(), 0);
        // Resetting the drop count from 1 to 0 emits exactly one change.
        QCOMPARE(dropped.size(), 1);
    }

    // Sent rows are marked as such, interleaved with the received ones in the order things happened,
    // split and bounded like them; an empty send leaves no row.
    void sentRowsAreMarked_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("sentRows");
        QTest::newRow("a frame") << 5 << 1;
        QTest::newRow("longer than a row") << TrafficMonitor::kRowBytes + 1 << 2;
        // An empty send must add no row at all.
        QTest::newRow("nothing") << 0 << 0;
    }
    void sentRowsAreMarked()
    {
        QFETCH(int, size);
        QFETCH(int, sentRows);
        ClockedMonitor m;
        m.receive(QByteArray("\x06"));
        // Sent between two receives, it gets the middle clock read, so its rows sit between the
        // two received rows.
        m.monitor.sent(counting(size), QStringLiteral("Connexion  sur: COM 1"));
        m.receive(QByteArray("\x15"));
        m.monitor.flush();
        QCOMPARE(m.monitor.rowCount(), 2 + sentRows);
        auto direction = [&](int r) { return m.monitor.index(r, TrafficMonitor::DirectionColumn).data().toString(); };
        QCOMPARE(direction(0), QStringLiteral("Reçu"));
        QCOMPARE(direction(1 + sentRows), QStringLiteral("Reçu"));
        QByteArray sent;
        for (int r = 1; r <= sentRows; ++r) {
            QCOMPARE(direction(r), QStringLiteral("Envoyé"));
            // Under Qt::UserRole the direction column gives the Direction value as an int.
            QCOMPARE(m.monitor.index(r, TrafficMonitor::DirectionColumn).data(Qt::UserRole).toInt(),
                     int(TrafficMonitor::Direction::Sent));
            QCOMPARE(m.monitor.index(r, TrafficMonitor::SourceColumn).data().toString(), QStringLiteral("Connexion  sur: COM 1"));
            sent += m.monitor.rows().at(r).bytes;
        }
        QCOMPARE(sent, counting(size));
        QCOMPARE(m.monitor.headerData(TrafficMonitor::DirectionColumn, Qt::Horizontal).toString(), QStringLiteral("Sens"));
    }

    void savesWindows1252Atomically()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("trafic.txt"));
        // Prefilled with 5000 bytes, so any leftover tail of the old file would show in the
        // comparison.
        QVERIFY(test::writeFileBytes(path, QByteArray(5000, 'x'))); // longer than the new content: must not survive
        ClockedMonitor m;
        m.receive(QByteArray("\x02\x41\x03"), QStringLiteral("Nouvelle connexion  non connectée."));
        // The reply "0\x03" gives two rows at time 20: 30 with a comma and 03 closed by a full
        // stop.
        m.monitor.receivedReply(QByteArray("0\x03"), QStringLiteral("Connexion  sur: USB HID "));
        // The string is split so that the A is not read as part of the \x02 hex escape.
        m.monitor.sent(QByteArray("\x02" "A\x03"), QStringLiteral("Connexion  sur: USB HID "));
        // Rows still on their way are saved too.
        QVERIFY(m.monitor.saveTo(path));
        // Header line, tab-separated columns, CRLF line ends, and ç and é as the single bytes E7
        // and E9. The literal is split after \xE9 so that the e is not taken into the hex escape.
        QCOMPARE(test::fileBytes(path), QByteArray("Temps (ms)\tSens\tSource\tTexte\r\n"
                                                   "10\tRe\xE7u\tNouvelle connexion  non connect\xE9" "e.\t02,41,03,\r\n"
                                                   "20\tRe\xE7u\tConnexion  sur: USB HID \t30,\r\n"
                                                   "20\tRe\xE7u\tConnexion  sur: USB HID \t03.\r\n"
                                                   "30\tEnvoy\xE9\tConnexion  sur: USB HID \t02,41,03,\r\n"));
        // No temporary file is left beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"trafic.txt"});
    }

    void saveFailureIsReported_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<QString>("reason");
        // No specific reason expected; an empty string is contained in any message.
        QTest::newRow("missing directory") << QStringLiteral("absent/trafic.txt") << QString();
        QTest::newRow("target is a directory") << QStringLiteral("sub") << QStringLiteral("dossier");
        if (test::kUnixFileFaults)
            QTest::newRow("target is a FIFO") << QStringLiteral("fifo") << QStringLiteral("pas un fichier ordinaire");
        if (test::kUnixFileFaults)
            QTest::newRow("disk full while writing") << QStringLiteral("old.txt") << frenchErrno(EFBIG);
    }
    void saveFailureIsReported()
    {
        QFETCH(QString, relative);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        // Every case gets the same directory, FIFO and old file, whichever target it names.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        QVERIFY(!test::kUnixFileFaults || test::makeFifo(dir.filePath(QStringLiteral("fifo"))));
        const QByteArray old = "Temps (ms)\tSens\tSource\tTexte\r\n";
        QVERIFY(test::writeFileBytes(dir.filePath(QStringLiteral("old.txt")), old));
        ClockedMonitor m;
        for (int i = 0; i < 100; ++i)
            m.monitor.received(counting(TrafficMonitor::kRowBytes), QStringLiteral("src"));
        QString error;
        {
            // Both guards live only in this block, so the size limit no longer holds during the
            // checks that follow.
            test::HangGuard guard;
            test::FileSizeLimit limit(4096); // the export is ~80 kB: it fails part-way
            QVERIFY(!test::kUnixFileFaults || limit.isActive());
            const Result saved = m.monitor.saveTo(dir.filePath(relative));
            // Result tests false on failure, and its reason carries the message.
            QVERIFY(!saved);
            error = saved.reason;
        }
        // The message starts with a fixed French prefix followed by the target path with native
        // separators.
        QVERIFY2(error.startsWith(QStringLiteral("Impossible d'enregistrer le fichier ") + QDir::toNativeSeparators(dir.filePath(relative))),
                 qPrintable(error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        m.monitor.flush();
        // A failed save must leave every row in the monitor.
        QCOMPARE(m.monitor.rowCount(), 100); // nothing lost
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("sub"))).isDir());
        // The old file keeps its bytes, and no temporary file sits beside it.
        QCOMPARE(test::fileBytes(dir.filePath(QStringLiteral("old.txt"))), old);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"old.txt"}); // no temporary left
    }
};

// A QCoreApplication without GUI, enough for the commit timer's event loop. The moc include is
// needed because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TstLinksMonitor)
#include "tst_links_monitor.moc"
