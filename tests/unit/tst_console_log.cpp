// The console's traffic log: rows, the pairing of requests with replies and their outcomes,
// timeouts, the summary per address, bounded history, the address filter and the CSV export.
#include "console/ConsoleLog.h"
#include "console/Frames.h"

#include <QDateTime>
#include <QScopeGuard>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>

using namespace velor;

namespace {

const QString kLink = QStringLiteral("COM /dev/pts/7");

struct Rig {
    ConsoleLog log;
    ReplyParser parser;
    qint64 t = 0;
    const qint64 wallAtZero = QDateTime(QDate(2024, 6, 11), QTime(14, 30, 0)).toMSecsSinceEpoch();

    Rig() { log.setClock([this] { return t; }, wallAtZero); }
    void send(const QString &address, const QByteArray &frame = QByteArray("01\x02\x07\x03", 5))
    {
        log.sent(frame, address, kLink);
    }
    void receive(const QByteArray &bytes) { log.received(parser.feed(bytes), kLink); }
    QString cell(int row, int column) const { return log.data(log.index(row, column)).toString(); }
    QStringList rowTexts(int row) const
    {
        QStringList out;
        for (int c = 0; c < ConsoleLog::ColumnCount; ++c)
            out.append(cell(row, c));
        return out;
    }
};

QByteArray reply(const char *address, char code)
{
    return QByteArray(address, 2) + '\x02' + code + '\x03';
}

} // namespace

class TstConsoleLog : public QObject {
    Q_OBJECT
private slots:
    void outcomes_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QByteArray>("answer"); // empty: none
        QTest::addColumn<int>("after");
        QTest::addColumn<QString>("requestOutcome");
        QTest::addColumn<QString>("delay");
        QTest::addColumn<QString>("replyOutcome");
        QTest::newRow("ACK") << "01" << reply("01", 0x06) << 12 << "ACK" << "12" << "ACK";
        QTest::newRow("NAK") << "01" << reply("01", 0x15) << 40 << "NAK" << "40" << "NAK";
        QTest::newRow("echo of the clear code") << "01" << reply("01", 0x07) << 3 << "Code 07" << "3" << "Code 07";
        QTest::newRow("key code over USB") << "01" << reply("01", 0x1D) << 0 << "Code 1D" << "0" << "Code 1D";
        QTest::newRow("just in time") << "01" << reply("01", 0x06) << 500 << "ACK" << "500" << "ACK";
        QTest::newRow("too late") << "01" << reply("01", 0x06) << 501 << "Sans réponse" << ""
                                  << "ACK (sans requête)";
        QTest::newRow("another address answers") << "01" << reply("02", 0x06) << 10 << "En attente" << ""
                                                 << "ACK (sans requête)";
        QTest::newRow("one-character address") << "5" << reply("55", 0x06) << 10 << "ACK" << "10" << "ACK";
        QTest::newRow("no reply at all") << "01" << QByteArray() << 0 << "En attente" << "" << "";
    }
    void outcomes()
    {
        QFETCH(QString, address);
        QFETCH(QByteArray, answer);
        QFETCH(int, after);
        QFETCH(QString, requestOutcome);
        QFETCH(QString, delay);
        QFETCH(QString, replyOutcome);
        Rig r;
        r.t = 1000;
        r.send(address);
        r.t += after;
        r.receive(answer);
        QCOMPARE(r.cell(0, ConsoleLog::OutcomeColumn), requestOutcome);
        QCOMPARE(r.cell(0, ConsoleLog::DelayColumn), delay);
        QCOMPARE(r.log.size(), answer.isEmpty() ? 1 : 2);
        if (!answer.isEmpty()) {
            QCOMPARE(r.cell(1, ConsoleLog::OutcomeColumn), replyOutcome);
            QCOMPARE(r.cell(1, ConsoleLog::DelayColumn), delay);
        }
        // Past the timeout whatever is still waiting has no reply.
        r.t = 1000 + 10000;
        r.log.expire();
        if (requestOutcome == QLatin1String("En attente"))
            QCOMPARE(r.cell(0, ConsoleLog::OutcomeColumn), QStringLiteral("Sans réponse"));
        else
            QCOMPARE(r.cell(0, ConsoleLog::OutcomeColumn), requestOutcome);
    }

    void rowTexts()
    {
        Rig r;
        r.t = 12;
        r.send("01", QByteArray("01\x02" "01\xE9t\xE9\x05\x03", 10));
        r.t = 20;
        r.receive(QByteArray("x\x7F" "01\x02\x06\x03", 7));
        QCOMPARE(r.rowTexts(0), QStringList({"14:30:00.012", "TX", kLink, "01", "30 31 02 30 31 E9 74 E9 05 03",
                                             "01<STX>01été<ENQ><ETX>", "ACK", "8"}));
        QCOMPARE(r.rowTexts(1), QStringList({"14:30:00.020", "RX", kLink, "", "78 7F", "x<DEL>", "Bruit", ""}));
        QCOMPARE(r.rowTexts(2), QStringList({"14:30:00.020", "RX", kLink, "01", "30 31 02 06 03",
                                             "01<STX><ACK><ETX>", "ACK", "8"}));
        QCOMPARE(r.log.data(r.log.index(0, ConsoleLog::TimeColumn), Qt::ToolTipRole).toString(),
                 QStringLiteral("2024-06-11 14:30:00.012"));
    }

    // A time cell is stored with the zone's offset of its moment and painted without the zone:
    // it says what the local clock said, on both sides of a change of the clocks (Paris, 31
    // March 2024, 02:00 CET became 03:00 CEST at 01:00 UTC), and keeps saying it when the zone
    // changes later.
    void timesFollowTheLocalClock()
    {
#ifdef Q_OS_WIN
        QSKIP("the zone is set through TZ, which names a zone's rules only on Unix");
#endif
        const QByteArray tzBefore = qgetenv("TZ");
        const bool hadTz = qEnvironmentVariableIsSet("TZ");
        auto restore = qScopeGuard([&] {
            if (hadTz)
                qputenv("TZ", tzBefore);
            else
                qunsetenv("TZ");
            tzset();
        });
        qputenv("TZ", "Europe/Paris");
        tzset();
        const qint64 change = QDateTime(QDate(2024, 3, 31), QTime(1, 0), Qt::UTC).toMSecsSinceEpoch();
        ConsoleLog log;
        qint64 t = 0;
        log.setClock([&t] { return t; }, change - 1500);
        ReplyParser parser;
        log.sent("01\x02\x07\x03", "01", kLink); // 00:59:58.500 UTC
        t = 1000;
        log.received(parser.feed(reply("01", 0x06)), kLink); // 00:59:59.500 UTC
        t = 2000;
        log.sent("01\x02\x07\x03", "01", kLink); // 01:00:00.500 UTC, the same minute's second half
        t = 2000 + 60000;
        log.sent("01\x02\x07\x03", "01", kLink); // a minute later
        const QStringList expected = {"01:59:58.500", "01:59:59.500", "03:00:00.500", "03:01:00.500"};
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(log.data(log.index(i, ConsoleLog::TimeColumn)).toString(), expected[i]);
            QCOMPARE(log.data(log.index(i, ConsoleLog::TimeColumn)).toString(),
                     QDateTime::fromMSecsSinceEpoch(log.wallTime(log.row(i).timeMs)).toString("HH:mm:ss.zzz"));
        }
        QCOMPARE(log.data(log.index(2, ConsoleLog::TimeColumn), Qt::ToolTipRole).toString(),
                 QStringLiteral("2024-03-31 03:00:00.500"));
        QVERIFY(log.toCsv().contains("2024-03-31 01:59:59.500;"));
        qputenv("TZ", "UTC");
        tzset();
        QCOMPARE(log.data(log.index(0, ConsoleLog::TimeColumn)).toString(), QStringLiteral("01:59:58.500"));
    }

    void namedText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("every control byte has its name")
            << QByteArray("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F", 16)
            << "<NUL><SOH><STX><ETX><EOT><ENQ><ACK><BEL><BS><HT><LF><VT><FF><CR><SO><SI>";
        QTest::newRow("and the upper half")
            << QByteArray("\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F\x7F", 17)
            << "<DLE><DC1><DC2><DC3><DC4><NAK><SYN><ETB><CAN><EM><SUB><ESC><FS><GS><RS><US><DEL>";
        QTest::newRow("Windows-1252 text") << QByteArray("\x80 \xE9<") << QString::fromUtf8("€ é<");
    }
    void namedText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(ConsoleLog::namedText(bytes), text);
    }

    void repliesAnswerRequestsInOrder()
    {
        Rig r;
        r.send("01");
        r.t = 5;
        r.send("02");
        r.t = 10;
        r.send("01");
        r.t = 30;
        r.receive(reply("01", 0x06) + reply("02", 0x15));
        r.t = 45;
        r.receive(reply("01", 0x07));
        QCOMPARE(r.cell(0, ConsoleLog::OutcomeColumn), QStringLiteral("ACK"));
        QCOMPARE(r.cell(0, ConsoleLog::DelayColumn), QStringLiteral("30"));
        QCOMPARE(r.cell(1, ConsoleLog::OutcomeColumn), QStringLiteral("NAK"));
        QCOMPARE(r.cell(1, ConsoleLog::DelayColumn), QStringLiteral("25"));
        QCOMPARE(r.cell(2, ConsoleLog::OutcomeColumn), QStringLiteral("Code 07"));
        QCOMPARE(r.cell(2, ConsoleLog::DelayColumn), QStringLiteral("35"));
    }

    // A request whose time ran out is not answered by a later reply: that one goes to the next
    // request of the address, which is still in time.
    void lateReplyGoesToTheNextRequest()
    {
        Rig r;
        r.send("01");
        r.t = 400;
        r.send("01");
        r.t = 600;
        r.receive(reply("01", 0x06));
        QCOMPARE(r.cell(0, ConsoleLog::OutcomeColumn), QStringLiteral("Sans réponse"));
        QCOMPARE(r.cell(1, ConsoleLog::OutcomeColumn), QStringLiteral("ACK"));
        QCOMPARE(r.cell(1, ConsoleLog::DelayColumn), QStringLiteral("200"));
    }

    // One classification for the counters and the summary: a code counts in the same column in
    // both (a clear command's 07 is neither ACK nor NAK; an USB key code 1D is ACK).
    void summaryClassesCodesAsTheCounters_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("column");
        QTest::newRow("ACK 06") << 0x06 << "ack";
        QTest::newRow("NAK 15") << 0x15 << "nak";
        QTest::newRow("BEL 07, clear") << 0x07 << "other";
        QTest::newRow("0E") << 0x0E << "other";
        QTest::newRow("14") << 0x14 << "other";
        QTest::newRow("key code 1D") << 0x1D << "ack";
        QTest::newRow("NUL 00") << 0x00 << "ack";
        QTest::newRow("letter A") << 0x41 << "other";
    }
    void summaryClassesCodesAsTheCounters()
    {
        QFETCH(int, code);
        QFETCH(QString, column);
        Rig r;
        r.send("01");
        r.t = 20;
        r.receive(reply("01", char(code)));
        const ConsoleLog::AddressSummary s = r.log.summaryOf("01");
        QCOMPARE(s.acks, column == "ack" ? 1 : 0);
        QCOMPARE(s.naks, column == "nak" ? 1 : 0);
        QCOMPARE(s.others, column == "other" ? 1 : 0);
        const Frames::ReplyKind kind = Frames::classifyReplyCode(quint8(code));
        QCOMPARE(kind == Frames::ReplyKind::Ack, column == "ack");
        QCOMPARE(kind == Frames::ReplyKind::Nak, column == "nak");
    }

    void summaryPerAddress()
    {
        Rig r;
        QSignalSpy addresses(&r.log, &ConsoleLog::addressesChanged);
        for (int i = 0; i < 6; ++i) {
            r.t = i * 1000;
            r.send("01");
            r.t += 10 * (i + 1);
            const char codes[] = {0x06, 0x06, 0x15, 0x07, 0x06, 0};
            if (codes[i])
                r.receive(reply("01", codes[i]));
        }
        r.send("02");
        r.t += 10000;
        r.log.expire();
        QCOMPARE(addresses.size(), 2);
        QCOMPARE(r.log.addresses(), QStringList({"01", "02"}));
        const ConsoleLog::AddressSummary s = r.log.summaryOf("01");
        QCOMPARE(s.requests, 6);
        QCOMPARE(s.acks, 3);
        QCOMPARE(s.naks, 1);
        QCOMPARE(s.others, 1);
        QCOMPARE(s.noReply, 1);
        QCOMPARE(s.waiting(), 0);
        QCOMPARE(s.minMs, 10);
        QCOMPARE(s.maxMs, 50);
        QCOMPARE(s.averageMs(), 30.0); // (10 + 20 + 30 + 40 + 50) / 5
        const ConsoleLog::AddressSummary none = r.log.summaryOf("02");
        QCOMPARE(none.requests, 1);
        QCOMPARE(none.noReply, 1);
        QCOMPARE(none.minMs, -1);
        QCOMPARE(none.averageMs(), -1.0);
        r.log.clear();
        QCOMPARE(r.log.size(), 0);
        QVERIFY(r.log.summary().isEmpty());
    }

    void timeoutRunsByItself()
    {
        ConsoleLog log; // its own clock
        log.setTimeoutMs(20);
        log.sent(QByteArray("01\x02\x07\x03", 5), "01", kLink);
        QCOMPARE(log.data(log.index(0, ConsoleLog::OutcomeColumn)).toString(), QStringLiteral("En attente"));
        QTRY_COMPARE(log.data(log.index(0, ConsoleLog::OutcomeColumn)).toString(), QStringLiteral("Sans réponse"));
        QCOMPARE(log.summaryOf("01").noReply, 1);
    }

    void historyIsBounded()
    {
        Rig r;
        r.log.setLimit(5);
        for (int i = 0; i < 4; ++i)
            r.send("01");
        r.receive("abcdefgh" + reply("01", 0x06) + reply("01", 0x06) + reply("01", 0x06) + reply("01", 0x06));
        QCOMPARE(r.log.size(), 5);
        // The oldest went; the requests they were still count.
        QCOMPARE(r.cell(0, ConsoleLog::DirectionColumn), QStringLiteral("RX"));
        QCOMPARE(r.cell(0, ConsoleLog::HexColumn), QStringLiteral("61 62 63 64 65 66 67 68"));
        QCOMPARE(r.log.summaryOf("01").acks, 4);
        // A batch longer than the history keeps its newest rows.
        QByteArray many;
        for (int i = 0; i < 9; ++i)
            many += reply("01", char(0x10 + i));
        r.receive(many);
        QCOMPARE(r.log.size(), 5);
        QCOMPARE(r.cell(4, ConsoleLog::OutcomeColumn), QStringLiteral("Code 18 (sans requête)"));
    }

    // Noise in large blocks (a far end sending random bytes): a row keeps its first kRowBytes and
    // counts the rest, the rows together stay within the byte limit, and clearing starts anew.
    void noiseIsBoundedInBytes()
    {
        Rig r;
        QSignalSpy dropped(&r.log, &ConsoleLog::droppedChanged);
        QByteArray block(64 * 1024, Qt::Uninitialized);
        for (qsizetype i = 0; i < block.size(); ++i)
            block[i] = char(0x40 + i % 31); // no STX: all of it noise
        for (int i = 0; i < 400; ++i)
            r.receive(block);
        QVERIFY(r.log.size() > 0);
        QVERIFY(r.log.heldBytes() <= r.log.byteLimit());
        qint64 kept = 0;
        for (int i = 0; i < r.log.size(); ++i) {
            QVERIFY(r.log.row(i).bytes.size() <= ConsoleLog::kRowBytes);
            QVERIFY(r.log.row(i).bytes.capacity() <= ConsoleLog::kRowBytes + 32);
            kept += r.log.row(i).bytes.size();
        }
        // Every byte is a kept one or a counted one (the parser may still hold the last two).
        const qint64 total = 400 * block.size();
        QVERIFY(kept + r.log.cutBytes() <= total && kept + r.log.cutBytes() >= total - 2);
        QVERIFY(r.log.row(0).cutBytes > 60000);
        const QString hex = r.cell(0, ConsoleLog::HexColumn);
        QVERIFY2(hex.endsWith(QStringLiteral(" … (+%1 octets)").arg(r.log.row(0).cutBytes)), qPrintable(hex.right(40)));
        QVERIFY(!dropped.isEmpty());

        // A smaller byte limit lets the oldest rows go, and says how many.
        r.log.setByteLimit(10 * (ConsoleLog::kRowBytes + ConsoleLog::kRowOverhead));
        QCOMPARE(r.log.size(), 10);
        QCOMPARE(r.log.droppedRows(), 390);
        r.receive(block);
        QCOMPARE(r.log.size(), 10);
        QCOMPARE(r.log.droppedRows(), 391);

        r.log.clear();
        QCOMPARE(r.log.size(), 0);
        QCOMPARE(r.log.heldBytes(), 0);
        QCOMPARE(r.log.droppedRows(), 0);
        QCOMPARE(r.log.cutBytes(), 0);
    }

    // The window's view of the log: one address or all, up to date after a sync.
    void viewModel()
    {
        Rig r;
        r.send("01");
        r.send("02");
        r.send("5");
        r.receive("zz" + reply("02", 0x06) + reply("55", 0x15));
        ConsoleLogModel view(r.log);
        QCOMPARE(view.rowCount(), 6);
        view.setAddress("02");
        QCOMPARE(view.rowCount(), 2);
        QCOMPARE(view.data(view.index(0, ConsoleLog::DirectionColumn)).toString(), QStringLiteral("TX"));
        QCOMPARE(view.data(view.index(1, ConsoleLog::OutcomeColumn)).toString(), QStringLiteral("ACK"));
        view.setAddress("5"); // a one-character address is answered as "55"
        QCOMPARE(view.rowCount(), 2);
        // New rows and outcomes reach the view at its next sync, which comes by itself.
        r.send("5");
        QCOMPARE(view.rowCount(), 2);
        QSignalSpy changed(&view, &QAbstractItemModel::dataChanged);
        r.receive(reply("55", 0x06));
        QTRY_COMPARE(view.rowCount(), 4);
        QCOMPARE(view.data(view.index(2, ConsoleLog::OutcomeColumn)).toString(), QStringLiteral("ACK"));
        QCOMPARE(changed.size(), 1);
        // Rows the history lets go of leave the view at the top.
        view.setAddress(QString());
        r.log.setLimit(3);
        QCOMPARE(view.data(view.index(0, ConsoleLog::AddressColumn)), QVariant()); // gone, not yet synced
        view.sync();
        QCOMPARE(view.rowCount(), 3);
        QCOMPARE(view.data(view.index(2, ConsoleLog::AddressColumn)).toString(), QStringLiteral("55"));
        r.log.clear();
        QCOMPARE(view.rowCount(), 0);
    }

    // Paced by the key poll, the view catches up at the poll's tick only, never on its own
    // timer in between; once the pace stops, what waits comes by itself.
    void pacedViewWaitsForTheTick()
    {
        Rig r;
        ConsoleLogModel view(r.log);
        QSignalSpy synced(&view, &ConsoleLogModel::synced);
        view.setPaced(true);
        r.send("01");
        r.receive(reply("01", 0x06));
        QTest::qWait(2 * ConsoleLogModel::kSyncMs);
        QCOMPARE(view.rowCount(), 0);
        QCOMPARE(synced.size(), 0);
        view.syncIfDue();
        QCOMPARE(view.rowCount(), 2);
        QCOMPARE(synced.size(), 1);
        view.syncIfDue(); // nothing waits: no sync, no repaint
        QCOMPARE(synced.size(), 1);
        r.send("01");
        view.setPaced(false);
        QTRY_COMPARE(view.rowCount(), 3);
    }

    // A settled request changes its own row in the view, not the outcome column of every row:
    // a view repaints what it is told changed.
    void settledRowAloneChanges()
    {
        Rig r;
        for (int i = 0; i < 5; ++i)
            r.send("0" + QString::number(i));
        ConsoleLogModel view(r.log);
        QSignalSpy changed(&view, &QAbstractItemModel::dataChanged);
        r.receive(reply("03", 0x06));
        view.sync();
        QCOMPARE(changed.size(), 1);
        const QModelIndex from = changed[0][0].toModelIndex();
        const QModelIndex to = changed[0][1].toModelIndex();
        QCOMPARE(from.row(), 3);
        QCOMPARE(to.row(), 3);
        QCOMPARE(from.column(), int(ConsoleLog::OutcomeColumn));
        QCOMPARE(to.column(), int(ConsoleLog::DelayColumn));
        QCOMPARE(view.data(view.index(3, ConsoleLog::OutcomeColumn)).toString(), QStringLiteral("ACK"));
    }

    void csvExport()
    {
        Rig r;
        r.t = 7;
        r.send("01", QByteArray("01\x02" "a;b\"\x03", 8));
        r.t = 19;
        r.receive(reply("01", 0x06) + "!");
        r.send("02");
        const QByteArray header = "Heure;Sens;Liaison;Adresse;Hexa;Texte;R\xE9sultat;D\xE9lai (ms)\r\n";
        const QByteArray rows01 = "2024-06-11 14:30:00.007;TX;COM /dev/pts/7;01;30 31 02 61 3B 62 22 03;"
                                  "\"01<STX>a;b\"\"<ETX>\";ACK;12\r\n"
                                  "2024-06-11 14:30:00.019;RX;COM /dev/pts/7;01;30 31 02 06 03;01<STX><ACK><ETX>;ACK;12\r\n";
        QCOMPARE(r.log.toCsv("01"), header + rows01);

        QTemporaryDir dir;
        const QString path = dir.filePath("journal.csv");
        QVERIFY(r.log.exportCsv(path));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray all = f.readAll();
        QVERIFY(all.startsWith(header + rows01));
        // Header, the two rows of "01" and the request to "02"; the lone "!" may still begin a
        // reply and waits in the parser.
        QCOMPARE(all.count("\r\n"), 4);
        // A directory where the file should be: refused with a reason, nothing written.
        const SafeFile::Result refused = r.log.exportCsv(dir.path());
        QVERIFY(!refused);
        QVERIFY(!refused.reason.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstConsoleLog)
#include "tst_console_log.moc"
