/*
 * Tests a traffic capture that writes each frame sent or received on a link, and each change in
 * the link's life, as one timestamped, tab-separated line ending in CRLF. The Rig holds a
 * temporary folder, a capture whose clock the test drives, and an open fake link. Each test
 * attaches a link, starts the capture on a path, drives traffic through the fake link, stops or
 * destroys the capture, and then reads the file back as raw bytes or as split lines. The cases
 * cover appending to an earlier file, rotation by size, a disk that fills during or before the
 * first line, refused targets, and teardown.
 */
#include "console/TrafficCapture.h"
#include "platform/SystemReasons.h"
#include "support/FakeLink.h"
#include "support/FileFaults.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <memory>

using namespace velor;

namespace {

// The literal is split after \x02 because a hex escape takes every hex digit after it, so "\x02A"
// would become the single byte 0x2A.
const QByteArray kFrame("01\x02" "A\x03", 5);
const QByteArray kAck("01\x02\x06\x03", 5);

// A capture in a fresh folder, with a link open and a clock that starts at 09:12:33.120 local
// time and moves 1 ms a line.
struct Rig {
    QTemporaryDir dir;
    TrafficCapture capture;
    FakeLink link;
    qint64 t = QDateTime(QDate(2026, 12, 13), QTime(9, 12, 33, 120)).toMSecsSinceEpoch();
    Rig()
    {
        // Each call returns t and then adds one, so consecutive lines are stamped .120, .121, .122
        // and so on. This only holds if the capture reads the clock exactly once per line.
        capture.setClock([this] { return t++; });
        link.open(LineFormat());
    }
    QString path(const QString &name = QStringLiteral("capture.txt")) const { return dir.filePath(name); }
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        // A missing or unreadable file reads as empty, so a comparison against it fails instead of
        // throwing.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QList<QByteArray> lines(const QString &name = QStringLiteral("capture.txt")) const
    {
        QByteArray all = read(path(name));
        // A file whose last line is cut short gives one marker line, so any comparison of lines
        // fails and shows why.
        if (!all.endsWith("\r\n"))
            return {"<not ending on a whole line>"};
        // The final CRLF is dropped before splitting, so the list has no empty last element; each
        // remaining CR is then stripped below.
        all.chop(2);
        QList<QByteArray> lines = all.split('\n');
        for (QByteArray &line : lines) {
            if (line.endsWith('\r'))
                line.chop(1);
        }
        return lines;
    }
};

} // namespace

class TstConsoleCapture : public QObject {
    Q_OBJECT
private slots:
    // Both directions and the link's life, one line each, as they happen.
    void linesAsTheyHappen()
    {
        Rig r;
        r.capture.attach(&r.link, QStringLiteral("COM 1"));
        const Result started = r.capture.start(r.path());
        QVERIFY2(started, qPrintable(started.reason));
        r.link.send(kFrame);
        r.link.farEndSends(kAck);
        // The explicit length keeps the leading NUL byte. The expected line shows control bytes as
        // names and writes 0xE9 and 0xFF through unchanged.
        r.link.farEndSends(QByteArray("\x00\xE9\x7F\xFF", 4));
        r.link.farEndGoesAway(QStringLiteral("la ligne a été coupée"));
        // The link is gone, so this reply must produce no line; the expected text has nothing
        // received after the loss note.
        r.link.farEndSends(kAck); // gone: nothing more from it
        FakeLink next;
        next.open(LineFormat());
        r.capture.attach(&next, QStringLiteral("TCP 127.0.0.1:1470"));
        next.send(kFrame);
        // Detaching writes a closing note for the link that was attached, here the TCP one.
        r.capture.attach(nullptr, QString());
        r.capture.stop();
        QVERIFY(!r.capture.running());
        // Each line has four cells: stamp, direction, hex bytes, and readable text. Notes leave
        // the hex cell empty, and accented letters are single bytes such as \xE9.
        QCOMPARE(Rig::read(r.path()),
                 QByteArray("2026-12-13 09:12:33.120\tNote\t\tD\xE9" "but de la capture : COM 1\r\n"
                            "2026-12-13 09:12:33.121\tEnvoy\xE9\t30 31 02 41 03\t01<STX>A<ETX>\r\n"
                            "2026-12-13 09:12:33.122\tRe\xE7u\t30 31 02 06 03\t01<STX><ACK><ETX>\r\n"
                            "2026-12-13 09:12:33.123\tRe\xE7u\t00 E9 7F FF\t<NUL>\xE9<DEL>\xFF\r\n"
                            "2026-12-13 09:12:33.124\tNote\t\tLiaison perdue : COM 1 (la ligne a \xE9t\xE9 coup\xE9" "e)\r\n"
                            "2026-12-13 09:12:33.125\tNote\t\tLiaison ouverte : TCP 127.0.0.1:1470\r\n"
                            "2026-12-13 09:12:33.126\tEnvoy\xE9\t30 31 02 41 03\t01<STX>A<ETX>\r\n"
                            "2026-12-13 09:12:33.127\tNote\t\tLiaison ferm\xE9" "e : TCP 127.0.0.1:1470\r\n"
                            "2026-12-13 09:12:33.128\tNote\t\tFin de la capture\r\n"));
        // Stopped: the link's traffic no longer goes anywhere.
        next.send(kFrame);
        // The send after stop added nothing, so the file still has the nine lines compared above.
        QCOMPARE(r.lines().size(), 9);
    }

    // A second capture into the same file keeps the first one.
    void appendsToAnEarlierCapture()
    {
        Rig r;
        QVERIFY(r.capture.start(r.path()));
        r.capture.stop();
        QVERIFY(r.capture.start(r.path()));
        r.capture.stop();
        QCOMPARE(r.lines().size(), 4);
        QVERIFY(r.lines().at(2).contains("D\xE9" "but de la capture (aucune liaison ouverte)"));
    }

    // Past the size limit the file moves to NAME.1.EXT and the older ones up; the oldest of
    // keepFiles goes. Every file holds whole lines, within the limit, in order.
    void rotation_data()
    {
        // keep is the number of files kept, batches is the number of six-digit numbers received,
        // and files is the number of files expected afterwards.
        QTest::addColumn<int>("keep");
        QTest::addColumn<int>("batches");
        QTest::addColumn<int>("files");
        QTest::newRow("within one file") << 3 << 10 << 1;
        QTest::newRow("two files") << 3 << 100 << 2;
        QTest::newRow("oldest dropped") << 3 << 2000 << 3;
        QTest::newRow("keep two") << 2 << 2000 << 2;
    }
    void rotation()
    {
        QFETCH(int, keep);
        QFETCH(int, batches);
        QFETCH(int, files);
        Rig r;
        r.capture.attach(&r.link, QStringLiteral("COM 1"));
        // The smallest allowed size limit makes a few hundred lines enough to force rotation.
        QVERIFY(r.capture.start(r.path(), {TrafficCapture::kMinFileBytes, keep}));
        for (int i = 0; i < batches; ++i)
            r.link.farEndSends(QByteArray::number(i).rightJustified(6, '0'));
        r.capture.stop();
        QStringList names = QDir(r.dir.path()).entryList(QDir::Files, QDir::Name);
        QCOMPARE(names.size(), files);
        QList<QByteArray> all;
        // The files are read from the highest number down to the current file, so the joined lines
        // come out oldest first.
        for (int n = files - 1; n >= 0; --n) {
            const QString name = n == 0 ? QStringLiteral("capture.txt") : QStringLiteral("capture.%1.txt").arg(n);
            QVERIFY2(names.contains(name), qPrintable(names.join(' ')));
            QVERIFY(QFileInfo(r.path(name)).size() <= TrafficCapture::kMinFileBytes);
            all += r.lines(name);
        }
        // The batches kept are the newest, in order, none missing between them.
        int expected = -1;
        // Only received lines are checked. The first one kept sets the start, and each one after
        // it must be one higher, so no batch is missing between them.
        for (const QByteArray &line : all) {
            const QList<QByteArray> cells = line.split('\t');
            QCOMPARE(cells.size(), 4);
            if (cells[1] != "Re\xE7u")
                continue;
            const int n = cells[3].trimmed().toInt();
            if (expected >= 0)
                QCOMPARE(n, expected);
            expected = n + 1;
        }
        // Ending at batches means the newest batch is present, whatever older ones rotation
        // dropped.
        QCOMPARE(expected, batches);
        QVERIFY(all.last().endsWith("Fin de la capture"));
        // A name without an extension takes the number as a plain suffix.
        QCOMPARE(TrafficCapture::rotatedPath(QStringLiteral("/x/trace"), 2), QStringLiteral("/x/trace.2"));
    }

    // A full disk stops the capture with a message; the file keeps every whole line written
    // before, and the program goes on.
    void fullDiskStopsAndKeepsWhatWasWritten()
    {
        if (!test::kUnixFileFaults)
            QSKIP("no per-process file-size limit to stand for a full disk here");
        Rig r;
        r.capture.attach(&r.link, QStringLiteral("COM 1"));
        QSignalSpy failed(&r.capture, &TrafficCapture::failed);
        QSignalSpy running(&r.capture, &TrafficCapture::runningChanged);
        QVERIFY(r.capture.start(r.path()));
        {
            // Writes in this scope fail past 3000 bytes, with EFBIG in the message; the limit ends
            // when the block closes.
            test::FileSizeLimit limit(3000);
            QVERIFY(limit.isActive());
            for (int i = 0; i < 200; ++i)
                r.link.farEndSends(QByteArray(20, char('A' + i % 26)));
        }
        // One signal for 200 sends shows that the capture stopped at the first failed write and
        // tried no more.
        QCOMPARE(failed.size(), 1);
        const QString message = failed.at(0).at(0).toString();
        QVERIFY2(message.startsWith(QStringLiteral("La capture du trafic est arrêtée : impossible d'écrire dans ") + r.path()),
                 qPrintable(message));
        QVERIFY2(message.contains(frenchErrno(EFBIG)), qPrintable(message));
        QVERIFY(message.endsWith(QStringLiteral("Ce qui était déjà écrit est conservé.")));
        QVERIFY(!r.capture.running());
        // Two changes: on at start, off at the failure.
        QCOMPARE(running.size(), 2);
        const QList<QByteArray> lines = r.lines();
        QVERIFY(lines.size() > 10);
        QVERIFY(QFileInfo(r.path()).size() <= 3000);
        for (int i = 1; i < lines.size(); ++i)
            QVERIFY(lines[i].endsWith(QByteArray(20, char('A' + (i - 1) % 26))));
        // Traffic after the failure goes nowhere, and a new capture names the link still open.
        r.link.farEndSends(kAck);
        QCOMPARE(r.lines(), lines);
        QVERIFY(r.capture.start(r.path(QStringLiteral("autre.txt"))));
        // The capture still remembers the attached link after failing, so the new file's start
        // note names it.
        QVERIFY(r.lines(QStringLiteral("autre.txt")).at(0).endsWith("D\xE9" "but de la capture : COM 1"));
    }

    // Full before the first line: one message (failed), no second one from start(), the file as it was.
    void fullDiskAtStart()
    {
        if (!test::kUnixFileFaults)
            QSKIP("no per-process file-size limit to stand for a full disk here");
        Rig r;
        const QByteArray earlier = "2026-12-13 09:00:00.000\tNote\t\tFin de la capture\r\n";
        {
            QFile f(r.path());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(earlier);
        }
        QSignalSpy failed(&r.capture, &TrafficCapture::failed);
        QString error;
        {
            // Ten bytes of room is less than one line, whose timestamp alone is 23 characters, so
            // the very first write fails.
            test::FileSizeLimit limit(earlier.size() + 10);
            QVERIFY(limit.isActive());
            const Result started = r.capture.start(r.path());
            QVERIFY(!started);
            error = started.reason;
        }
        // The failure is told only through the signal, so start() returns no reason of its own and
        // no second message appears.
        QVERIFY(error.isEmpty());
        QCOMPARE(failed.size(), 1);
        QVERIFY(!r.capture.running());
        // Nothing was appended, not even part of a line.
        QCOMPARE(Rig::read(r.path()), earlier);
    }

    void refusedFiles_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<QString>("reason");
        QTest::newRow("directory") << QStringLiteral("sub") << QStringLiteral("dossier");
        if (test::kUnixFileFaults)
        QTest::newRow("FIFO") << QStringLiteral("fifo") << QStringLiteral("pas un fichier ordinaire");
        QTest::newRow("missing directory") << QStringLiteral("absent/capture.txt") << QStringLiteral("introuvable");
        QTest::newRow("no name") << QString() << QStringLiteral("aucun nom de fichier");
    }
    void refusedFiles()
    {
        QFETCH(QString, relative);
        QFETCH(QString, reason);
        Rig r;
        QVERIFY(QDir(r.dir.path()).mkdir(QStringLiteral("sub")));
        // The FIFO is made only where the FIFO row exists.
        QVERIFY(!test::kUnixFileFaults || test::makeFifo(r.path(QStringLiteral("fifo"))));
        QSignalSpy running(&r.capture, &TrafficCapture::runningChanged);
        test::HangGuard guard;
        // An empty relative path becomes an empty path, which is the "no name" row.
        const Result started = r.capture.start(relative.isEmpty() ? QString() : r.path(relative));
        QVERIFY(!started);
        const QString error = started.reason;
        QVERIFY2(error.startsWith(QStringLiteral("Impossible de capturer dans le fichier ")), qPrintable(error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        QVERIFY(!r.capture.running());
        // A refused start never turns the capture on, so no change is signalled.
        QCOMPARE(running.size(), 0);
    }

    // The program ends: the capture ends with its closing line, whatever link was open.
    void endsCleanlyWithTheProgram()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("c.txt"));
        FakeLink link;
        link.open(LineFormat());
        {
            // Destroying the capture at the end of the block must still write the closing line.
            auto capture = std::make_unique<TrafficCapture>();
            capture->attach(&link, QStringLiteral("COM 1"));
            QVERIFY(capture->start(path));
            link.send(kFrame);
        }
        link.send(kFrame); // the capture is gone: nothing reaches it
        QByteArray all = Rig::read(path);
        QVERIFY(all.endsWith("\tNote\t\tFin de la capture\r\n"));
        // Three lines: the start note, the one frame sent, and the end note.
        QCOMPARE(all.count('\n'), 3);
    }
};

QTEST_GUILESS_MAIN(TstConsoleCapture)
#include "tst_console_capture.moc"
