/*
 * Tests how a simulated display's EEPROM is kept on disk, through EepromFile's encode, decode and
 * load and through an EepromStore attached to a DisplayModel. A file holds the 24-byte record
 * alone, or the record followed by a saved-screen block that starts with "SCRN". The tests
 * round-trip content, feed malformed bytes and unusable paths to load, check that programming the
 * record or saving the screen rewrites the file, and check that a failed write is reported once
 * through saveFailed. After such a failure the old file must be left as it was and no temporary
 * file may remain. readAll and writeAll are plain file helpers for setup and checks.
 */
#include "sim/DisplayModel.h"
#include "platform/SystemReasons.h"
#include "sim/EepromFile.h"
#include "support/FileFaults.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <optional>

using namespace velor::sim;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as an empty array, so a missing file compares equal to
    // zero bytes.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // QVERIFY returns from this helper only. The failure is still recorded, but the calling test
    // goes on running.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class TstSimEeprom : public QObject {
    Q_OBJECT
private slots:
    // A record with no saved screen encodes to exactly its 24 bytes, with no trailer. Decoding a
    // bare record gives no saved screen, here with a null error pointer.
    void recordAloneIsTwentyFourBytes()
    {
        const EepromContent c{DisplayModel::factoryRecord(), std::nullopt};
        QCOMPARE(EepromFile::encode(c), DisplayModel::factoryRecord());
        QCOMPARE(EepromFile::decode(DisplayModel::blankRecord(), nullptr),
                 (EepromContent{DisplayModel::blankRecord(), std::nullopt}));
    }

    void savedScreenRoundTrips()
    {
        DisplayModel m;
        // The frames clear the screen and select format 3 (0x13). They then write text at position
        // 01 with only "A" between the 0x05 blink markers, set an LED, switch to white background
        // (0x0F) and save (0x0D). The saved screen therefore has blinking and plain cells, an LED
        // state and a byte above 0x7F.
        m.receive(Link::Serial, "01\x02\x07\x03" "01\x02\x13\x03" "01\x02" "01\x05" "A\x05" "b\xE9\x03"
                                "01\x02\x09" "22\x03" "01\x02\x0F\x03" "01\x02\x0D\x03");
        QVERIFY(m.savedScreen());
        // The content pairs the current record with the saved screen. Encoding and then decoding
        // it must give back an equal value.
        const EepromContent c{m.record(), m.savedScreen()};
        QString error;
        const std::optional<EepromContent> back = EepromFile::decode(EepromFile::encode(c), &error);
        QVERIFY2(back, qPrintable(error));
        QCOMPARE(*back, c);
    }

    void badFilesAreRefusedWithAMessage_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("words");
        const QByteArray rec = DisplayModel::factoryRecord();
        // As the rows below show, byte 5 of this block is read as the format, byte 7 as an LED
        // state and the last byte as a blink flag. The unchanged block decodes to two cells with
        // LED index 2 blinking.
        QByteArray screen = "SCRN" + QByteArray::fromHex("01" "01" "000102" "00" "0002") + "AB" + QByteArray(2, '\0');
        QTest::newRow("empty") << QByteArray() << "trop court";
        QTest::newRow("23 bytes") << rec.left(23) << "trop court";
        // Bytes after the record that do not form a screen block are refused as unknown, not
        // ignored.
        QTest::newRow("unknown trailer") << rec + "hello world!" << "inconnues";
        QByteArray badFormat = screen;
        badFormat[5] = 9;
        QTest::newRow("format 9") << rec + badFormat << "illisible";
        QByteArray badLed = screen;
        badLed[7] = 3;
        QTest::newRow("LED state 3") << rec + badLed << "illisible";
        // chopped(1) removes the last byte, so the block ends one byte before its cells do.
        QTest::newRow("cells cut short") << rec + screen.chopped(1) << "illisible";
        QByteArray badBlink = screen;
        badBlink[screen.size() - 1] = 7;
        QTest::newRow("blink flag 7") << rec + badBlink << "illisible";
        QTest::newRow("the good one") << rec + screen << QString();
    }
    void badFilesAreRefusedWithAMessage()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, words);
        QTemporaryDir dir;
        const QString path = dir.filePath("eeprom.bin");
        // Each row writes its bytes to a fresh file and loads it back through load, not decode, so
        // the message must also name the path.
        writeAll(path, bytes);
        QString error;
        const std::optional<EepromContent> c = EepromFile::load(path, &error);
        // An empty words column marks the valid row, which must load and show the decoded cells
        // and LED.
        if (words.isEmpty()) {
            QVERIFY2(c, qPrintable(error));
            QCOMPARE(c->saved->cells.size(), 2);
            QCOMPARE(c->saved->leds[2], LedState::Blinking);
        } else {
            QVERIFY(!c);
            QVERIFY2(error.contains(words) && error.contains(path), qPrintable(error));
        }
        // Loading, even a refused file, must never rewrite it: the bytes on disk stay exactly as
        // written.
        QCOMPARE(readAll(path), bytes); // never touched
    }

    // Anything but a regular file of sensible size is refused at once, naming the file and why.
    void unusableFilesAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "none.bin" << "n'existe pas";
        QTest::newRow("huge") << "big.bin" << "trop grand";
        // The FIFO row exists only when kUnixFileFaults is set, matching the makeFifo call in the
        // test body.
        if (velor::test::kUnixFileFaults)
            QTest::newRow("a FIFO") << "fifo" << "pas un fichier ordinaire";
        QTest::newRow("a directory") << "sub" << "dossier";
    }
    void unusableFilesAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        // 1 << 17 is 131072 bytes, which load refuses as too large. Every row gets the same
        // fixtures; only the loaded name changes.
        writeAll(dir.filePath("big.bin"), QByteArray(1 << 17, 'x'));
        // When kUnixFileFaults is false, the || skips makeFifo and the check passes with no FIFO
        // created.
        QVERIFY(!velor::test::kUnixFileFaults || velor::test::makeFifo(dir.filePath("fifo")));
        QVERIFY(QDir(dir.path()).mkdir("sub"));
        QString error;
        {
            // The load runs inside a HangGuard scope. Opening a FIFO for reading can block until a
            // writer appears, and the FIFO row does exactly that.
            velor::test::HangGuard guard;
            QVERIFY(!EepromFile::load(dir.filePath(name), &error));
        }
        // The message has the form "<path> : <reason>", with a space before the colon.
        QVERIFY2(error.startsWith(dir.filePath(name) + " : ") && error.contains(reason), qPrintable(error));
    }

    void storeFollowsProgrammingAndSave()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("eeprom.bin");
        DisplayModel m;
        EepromStore store(&m, path);
        QByteArray record = DisplayModel::factoryRecord();
        // Byte 4 of the record is the display address, so after programming, the display answers
        // frames for "33".
        record[4] = 33;
        // Programming through the HID report (0x10 followed by the record) is answered with 0x10
        // and ACK (0x06). The store must then have written exactly the 24 new bytes.
        QCOMPARE(m.hidReport(char(0x10) + record), QByteArray("\x10\x06"));
        QCOMPARE(readAll(path), record);
        // Text is written at address 33 and then saved (0x0D). The file must now hold the saved
        // screen next to the unchanged record.
        m.receive(Link::Serial, "33\x02" "01SAVED\x03" "33\x02\x0D\x03");
        const std::optional<EepromContent> c = EepromFile::load(path, nullptr);
        QVERIFY(c && c->saved);
        QCOMPARE(c->record, record);
        // A new model built from the loaded record and given the saved screen shows "SAVED" after
        // reset. So the file holds what reset restores.
        DisplayModel restarted(c->record);
        restarted.setSavedScreen(c->saved);
        restarted.reset();
        QCOMPARE(restarted.rowText(0).left(5), QByteArray("SAVED"));
    }

    // A save that cannot complete leaves the old file whole and says which file and why; the
    // display itself carries on.
    void failedSaveIsReported_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("sizeLimit"); // 0: none
        QTest::addColumn<QString>("reason");
        if (velor::test::kUnixFileFaults)
            QTest::newRow("disk full while writing") << "eeprom.bin" << 10 << velor::frenchErrno(EFBIG);
        // The parent "file" is a regular file, so the path cannot be created. The reason is empty
        // and contains() on an empty string is true, so only the path prefix is checked.
        QTest::newRow("under a plain file") << "file/eeprom.bin" << 0 << QString(); // not even root creates it
        if (velor::test::kUnixFileFaults)
            QTest::newRow("a FIFO") << "fifo" << 0 << "pas un fichier ordinaire";
        QTest::newRow("a directory") << "sub" << 0 << "dossier";
    }
    void failedSaveIsReported()
    {
        QFETCH(QString, name);
        QFETCH(int, sizeLimit);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        // Fixtures: "file" holds "keep", "eeprom.bin" holds the factory record, a FIFO exists
        // where supported, and "sub" is a directory.
        writeAll(dir.filePath("file"), "keep");
        const QByteArray old = DisplayModel::factoryRecord();
        writeAll(dir.filePath("eeprom.bin"), old);
        QVERIFY(!velor::test::kUnixFileFaults || velor::test::makeFifo(dir.filePath("fifo")));
        QVERIFY(QDir(dir.path()).mkdir("sub"));
        const QString path = dir.filePath(name);
        DisplayModel m;
        EepromStore store(&m, path);
        // The spy records each saveFailed emission. A failed save must produce exactly one.
        QSignalSpy failed(&store, &EepromStore::saveFailed);
        {
            velor::test::HangGuard guard;
            // The limit lives in an optional inside this block, so its lifetime covers only the
            // setRecord call and ends before the files are read back.
            std::optional<velor::test::FileSizeLimit> limit;
            if (sizeLimit > 0)
                limit.emplace(qint64(sizeLimit)); // a record is 24 bytes
            // Changing the record makes the store save, and that save fails on every row.
            m.setRecord(DisplayModel::blankRecord());
        }
        QCOMPARE(failed.count(), 1);
        // The first argument of the first emission is the message text.
        const QString message = failed.first().first().toString();
        QVERIFY2(message.startsWith(path + " : ") && message.contains(reason), qPrintable(message));
        // Whatever the target path was, eeprom.bin and file keep their old contents.
        QCOMPARE(readAll(dir.filePath("eeprom.bin")), old);
        QCOMPARE(readAll(dir.filePath("file")), QByteArray("keep"));
        // QDir::Files lists only regular files, so "sub" and the FIFO are absent. Exactly these
        // two names show that no temporary file was left behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"eeprom.bin", "file"})); // no temporary left
        // The model keeps its new record even though the file still holds the old one.
        QCOMPARE(m.record(), DisplayModel::blankRecord());
    }
};

QTEST_GUILESS_MAIN(TstSimEeprom)
#include "tst_sim_eeprom.moc"
