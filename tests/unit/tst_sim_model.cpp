/*
 * Tests DisplayModel's handling of addressed frames: two address digits, STX, a body and ETX, fed
 * through receive on a serial or TCP link. The bytes receive returns are the reply: an echo, ACK
 * (0x06), NAK (0x15) or nothing. Helpers build a factory record with a chosen address (byte 4) and
 * reply setting (byte 5), and flatten the screen's text and blink flags for comparison. The tests
 * cover byte-level splitting and garbage, the frame length limit, text placement, formats taken
 * from the record, and LEDs, buzzer, background and standby. They also cover keys, silence,
 * broadcast, suppressed replies, a blank EEPROM, save and reset, injected faults, and separate
 * frame assembly per link.
 */
#include "sim/DisplayModel.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

using namespace velor::sim;

namespace {

// replies defaults to 1. Per the tests below, 2 forbids replies and 0, the blank entry, does not.
QByteArray rec(int address, int replies = 1)
{
    QByteArray r = DisplayModel::factoryRecord();
    r[4] = char(address);
    r[5] = char(replies);
    return r;
}

QByteArray screenText(const DisplayModel &m)
{
    QByteArray t;
    // Rows are joined in order, so on a 4 x 20 screen cell index row * 20 + column is the byte at
    // that offset of the 80-byte result.
    for (int r = 0; r < m.geometry().rows; ++r)
        t += m.rowText(r);
    return t;
}

QByteArray blinkMask(const DisplayModel &m)
{
    QByteArray t;
    // One '1' or '0' per cell, in the same order as the cells list.
    for (const Cell &c : m.screen().cells)
        t += c.blink ? '1' : '0';
    return t;
}

} // namespace

class TstSimModel : public QObject {
    Q_OBJECT
private slots:
    // Frames and replies whose bytes are the worked examples of the frame formats.
    void knownFrames_data()
    {
        QTest::addColumn<int>("address");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QByteArray>("reply");
        // 0x30 0x31 is "01". Body "01AB" writes AB at position 01 and is answered with ACK.
        QTest::newRow("text at position 01") << 1
            << QByteArray("\x30\x31\x02\x30\x31\x41\x42\x03") << QByteArray("\x30\x31\x02\x06\x03");
        QTest::newRow("blinking text") << 1
            << QByteArray("\x30\x31\x02\x30\x31\x05\x41\x42\x05\x03") << QByteArray("\x30\x31\x02\x06\x03");
        // Clear is answered by echoing the whole frame. The format commands and blue background
        // echo too, while the other accepted commands answer ACK.
        QTest::newRow("clear at 12") << 12
            << QByteArray("\x31\x32\x02\x07\x03") << QByteArray("\x31\x32\x02\x07\x03");
        QTest::newRow("blue LED blinking at 07") << 7
            << QByteArray("\x30\x37\x02\x09\x33\x32\x03") << QByteArray("\x30\x37\x02\x06\x03");
        // 3 + 32 digits + 1 = 36 bytes, the test frame that the HID tests split over two reports.
        QTest::newRow("test frame, 36 bytes") << 1
            << QByteArray("01\x02" "00123456789012345678901234567890\x03") << QByteArray("01\x02\x06\x03");
        QTest::newRow("format 1") << 1 << QByteArray("01\x02\x11\x03") << QByteArray("01\x02\x11\x03");
        QTest::newRow("format 4") << 1 << QByteArray("01\x02\x14\x03") << QByteArray("01\x02\x14\x03");
        QTest::newRow("blue background") << 1 << QByteArray("01\x02\x0E\x03") << QByteArray("01\x02\x0E\x03");
        QTest::newRow("white background") << 1 << QByteArray("01\x02\x0F\x03") << QByteArray("01\x02\x06\x03");
        QTest::newRow("save") << 1 << QByteArray("01\x02\x0D\x03") << QByteArray("01\x02\x06\x03");
        QTest::newRow("standby") << 1 << QByteArray("01\x02\x0A\x03") << QByteArray("01\x02\x06\x03");
        QTest::newRow("buzzer intermittent") << 1 << QByteArray("01\x02\x09" "42\x03") << QByteArray("01\x02\x06\x03");
        // No key is pressed in a fresh model, so the query for key 2 is answered NAK.
        QTest::newRow("key 2 released") << 1 << QByteArray("01\x02\x0B" "2\x03") << QByteArray("01\x02\x15\x03");
        // Blink markers with nothing between them are still accepted.
        QTest::newRow("empty text, blinking") << 1 << QByteArray("01\x02" "01\x05\x05\x03") << QByteArray("01\x02\x06\x03");
        QTest::newRow("NAK: empty body") << 1 << QByteArray("01\x02\x03") << QByteArray("01\x02\x15\x03");
        QTest::newRow("NAK: text without position") << 1 << QByteArray("01\x02" "AB\x03") << QByteArray("01\x02\x15\x03");
        QTest::newRow("NAK: one position digit") << 1 << QByteArray("01\x02" "5\x03") << QByteArray("01\x02\x15\x03");
        QTest::newRow("NAK: LED device 5") << 1 << QByteArray("01\x02\x09" "51\x03") << QByteArray("01\x02\x15\x03");
        QTest::newRow("NAK: LED state 3") << 1 << QByteArray("01\x02\x09" "13\x03") << QByteArray("01\x02\x15\x03");
        QTest::newRow("NAK: LED one digit") << 1 << QByteArray("01\x02\x09" "1\x03") << QByteArray("01\x02\x15\x03");
        QTest::newRow("NAK: key 4") << 1 << QByteArray("01\x02\x0B" "4\x03") << QByteArray("01\x02\x15\x03");
        QTest::newRow("NAK: clear with argument") << 1 << QByteArray("01\x02\x07X\x03") << QByteArray("01\x02\x15\x03");
        QTest::newRow("NAK: unknown command") << 1 << QByteArray("01\x02\x15\x03") << QByteArray("01\x02\x15\x03");
        // A frame for another address, the broadcast address 00, or a one-digit address gets no
        // reply.
        QTest::newRow("other address: silence") << 1 << QByteArray("02\x02\x07\x03") << QByteArray();
        QTest::newRow("broadcast: silence") << 1 << QByteArray("00\x02\x07\x03") << QByteArray();
        QTest::newRow("one-character address: silence") << 1 << QByteArray("1\x02\x07\x03") << QByteArray();
        QTest::newRow("address 99") << 99 << QByteArray("99\x02\x07\x03") << QByteArray("99\x02\x07\x03");
    }
    void knownFrames()
    {
        QFETCH(int, address);
        QFETCH(QByteArray, frame);
        QFETCH(QByteArray, reply);
        // Each row runs on both links, each with a fresh model, so the link never changes the
        // reply.
        for (Link link : {Link::Serial, Link::Tcp}) {
            DisplayModel m(rec(address));
            QCOMPARE(m.receive(link, frame), reply);
        }
    }

    // The same stream, whole, one byte at a time and in random splits, gives the same replies
    // and the same screen; garbage before, between and inside frames is skipped.
    void chunkingInvariance()
    {
        // The noise contains a NUL byte, so its length, 9, is given explicitly. The ETX bytes in
        // it end no frame.
        const QByteArray stream =
            QByteArray("\xFF\x00noise\x03\x03", 9)
            + "01\x02\x07\x03"                          // clear
            + "01\x02" "01HELLO\x03"
            + "zz\x02" "01lost"                        // unfinished frame with a foreign address...
            + "01\x02\x09" "12\x03"                    // ...cut by this one's STX
            + "garbage 01 \x05"
            + "01\x02" "21\x05" "BL\x05" "INK\x03"
            + "01\x02" "01AB\x03" "\x03\x03"
            + "01\x02\x0B" "3\x03";
        // Expected replies: the clear echo, ACK for the HELLO text, the LED, the blinking text and
        // the "AB" text, then NAK for the key 3 query. The stray ETXs and the garbage add nothing.
        const QByteArray expected = "01\x02\x07\x03" + QByteArray("01\x02\x06\x03").repeated(4)
            + "01\x02\x15\x03";

        DisplayModel whole(rec(1));
        QCOMPARE(whole.receive(Link::Serial, stream), expected);

        DisplayModel bytewise(rec(1));
        QByteArray replies;
        for (char b : stream)
            replies += bytewise.receive(Link::Serial, QByteArrayView(&b, 1));
        QCOMPARE(replies, expected);
        QCOMPARE(bytewise.screen(), whole.screen());

        QRandomGenerator rng(1234);
        for (int round = 0; round < 50; ++round) {
            DisplayModel split(rec(1));
            replies.clear();
            for (qsizetype i = 0; i < stream.size();) {
                // Pieces of 1 to 8 bytes (the upper bound is exclusive) from a fixed seed, so
                // every run splits the same way.
                const qsizetype n = qMin<qsizetype>(rng.bounded(1, 9), stream.size() - i);
                replies += split.receive(Link::Tcp, QByteArrayView(stream).sliced(i, n));
                i += n;
            }
            QCOMPARE(replies, expected);
            QCOMPARE(split.screen(), whole.screen());
        }

        // "AB" at position 01 overwrote "HE" of HELLO. "BLINK" at position 21 starts row 2, at
        // cell 20.
        QCOMPARE(screenText(whole).left(25), "ABLLO" + QByteArray(15, ' ') + "BLINK");
        // Only "BL" sat between the blink markers, so only cells 20 and 21 blink.
        QCOMPARE(blinkMask(whole).left(25), QByteArray(20, '0') + "11000");
        // The LED frame "12" set LED index 0 blinking.
        QCOMPARE(whole.led(0), LedState::Blinking);
    }

    void longFrameIsDroppedAndTheNextOneRuns_data()
    {
        QTest::addColumn<int>("textLength");
        QTest::addColumn<bool>("kept");
        // Address, STX, two position digits and ETX are 6 bytes around the text.
        QTest::newRow("512 bytes") << 506 << true;
        QTest::newRow("513 bytes") << 507 << false;
        QTest::newRow("10000 bytes") << 9994 << false;
    }
    void longFrameIsDroppedAndTheNextOneRuns()
    {
        QFETCH(int, textLength);
        QFETCH(bool, kept);
        DisplayModel m(rec(1));
        const QByteArray frame = "01\x02" "01" + QByteArray(textLength, 'x') + "\x03";
        QCOMPARE(m.receive(Link::Serial, frame), kept ? QByteArray("01\x02\x06\x03") : QByteArray());
        // After a dropped frame, the next frame is still parsed and echoed.
        QCOMPARE(m.receive(Link::Serial, "01\x02\x07\x03"), QByteArray("01\x02\x07\x03"));
    }

    void textFillsCellsInRowOrder_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("screen");
        const QByteArray blank(80, ' ');
        // Positions 00 and 01 both map to cell 0. Otherwise position p maps to cell p - 1, so 20
        // is the last cell of row 1.
        QTest::newRow("position 00 is the first cell") << QByteArray("00AB") << "AB" + blank.mid(2);
        QTest::newRow("position 01 too") << QByteArray("01AB") << "AB" + blank.mid(2);
        QTest::newRow("position 20 ends row 1") << QByteArray("20XY") << blank.left(19) + "XY" + blank.mid(21);
        // Position 79 is cell 78. A and B fill cells 78 and 79, and C and D are dropped.
        QTest::newRow("past the last cell is dropped") << QByteArray("79ABCD") << blank.left(78) + "AB";
        // Position 85 lies past the 80 cells: nothing is written, yet the frame is still ACKed.
        QTest::newRow("position past the screen") << QByteArray("85AB") << blank;
        QTest::newRow("Windows-1252 byte kept") << QByteArray("01\xE9t\xE9") << "\xE9t\xE9" + blank.mid(3);
    }
    void textFillsCellsInRowOrder()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, screen);
        DisplayModel m(rec(1));
        // The clear also removes the configuration screen text, so only the body's text remains.
        m.receive(Link::Serial, "01\x02\x07\x03"); // factory format 1 is 4 x 20
        QCOMPARE(m.geometry(), (ScreenGeometry{4, 20}));
        QCOMPARE(m.receive(Link::Serial, "01\x02" + body + "\x03"), QByteArray("01\x02\x06\x03"));
        QCOMPARE(screenText(m), screen);
    }

    void formatsFollowTheRecord_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        // Record byte 18 holds the entry used by format 3. Each row pairs an entry with the
        // geometry it gives; a blank, separator or out-of-range entry falls back to 1 x 20.
        QTest::newRow("4x20") << 37 << 4 << 20;
        QTest::newRow("2x13") << 31 << 2 << 13;
        QTest::newRow("1x5") << 3 << 1 << 5;
        QTest::newRow("1x4") << 1 << 1 << 4;
        QTest::newRow("2x20") << 33 << 2 << 20;
        QTest::newRow("1x10") << 21 << 1 << 10;
        QTest::newRow("blank entry") << 0 << 1 << 20;
        QTest::newRow("separator") << 36 << 1 << 20;
        QTest::newRow("out of the list") << 200 << 1 << 20;
    }
    void formatsFollowTheRecord()
    {
        QFETCH(int, entry);
        QFETCH(int, rows);
        QFETCH(int, columns);
        QByteArray r = rec(1);
        r[18] = char(entry); // format 3
        DisplayModel m(r);
        // XYZ is written first, so the blank check below shows that switching format cleared it.
        m.receive(Link::Serial, "01\x02" "01XYZ\x03");
        QCOMPARE(m.receive(Link::Serial, "01\x02\x13\x03"), QByteArray("01\x02\x13\x03"));
        QCOMPARE(m.screen().format, 3);
        QCOMPARE(m.geometry(), (ScreenGeometry{rows, columns}));
        QCOMPARE(m.screen().cells.size(), rows * columns);
        QCOMPARE(screenText(m), QByteArray(rows * columns, ' ')); // a new format starts clear
    }

    void ledsBuzzerBackgroundStandby()
    {
        DisplayModel m(rec(1));
        QSignalSpy changed(&m, &DisplayModel::stateChanged);
        // In the LED frames the first digit is the device and the second the state (0 off, 1 on, 2
        // blinking). Device 4 is the buzzer, so "41" turns it on.
        m.receive(Link::Serial, "01\x02\x09" "11\x03" "01\x02\x09" "22\x03" "01\x02\x09" "30\x03"
                                "01\x02\x09" "41\x03");
        QCOMPARE(m.led(0), LedState::On);
        QCOMPARE(m.led(1), LedState::Blinking);
        QCOMPARE(m.led(2), LedState::Off);
        QCOMPARE(m.buzzer(), BuzzerState::On);
        m.receive(Link::Serial, "01\x02\x09" "40\x03");
        QCOMPARE(m.buzzer(), BuzzerState::Off);
        m.receive(Link::Serial, "01\x02\x0F\x03");
        QVERIFY(m.whiteBackground());
        m.receive(Link::Serial, "01\x02\x0E\x03");
        QVERIFY(!m.whiteBackground());
        m.receive(Link::Serial, "01\x02\x0A\x03");
        QVERIFY(m.standby());
        m.receive(Link::Serial, "01\x02\x09" "10\x03"); // LEDs work in standby
        QVERIFY(m.standby());
        m.receive(Link::Serial, "01\x02" "01A\x03"); // text wakes the display
        QVERIFY(!m.standby());
        // Only a lower bound on stateChanged emissions is checked, not an exact count.
        QVERIFY(changed.count() >= 8);
    }

    void keyQueryFollowsTheKeys()
    {
        DisplayModel m(rec(1));
        // Holding key 2 makes its query ACK, while key 1 gets NAK on either link. Releasing the
        // key turns the answer back to NAK.
        m.setKeyPressed(2, true);
        QCOMPARE(m.receive(Link::Serial, "01\x02\x0B" "2\x03"), QByteArray("01\x02\x06\x03"));
        QCOMPARE(m.receive(Link::Tcp, "01\x02\x0B" "1\x03"), QByteArray("01\x02\x15\x03"));
        m.setKeyPressed(2, false);
        QCOMPARE(m.receive(Link::Serial, "01\x02\x0B" "2\x03"), QByteArray("01\x02\x15\x03"));
    }

    void silentDisplayTakesNothing()
    {
        DisplayModel m;
        QSignalSpy changed(&m, &DisplayModel::stateChanged);
        // Half a frame is buffered before silence. Setting silent emits stateChanged once, and
        // while silent no frame runs or replies.
        QCOMPARE(m.receive(Link::Serial, "01\x02"), QByteArray()); // half a frame before the silence
        m.setSilent(true);
        QVERIFY(m.silent());
        QCOMPARE(changed.size(), 1);
        QCOMPARE(m.receive(Link::Serial, "01\x02" "01GONE\x03"), QByteArray());
        QCOMPARE(m.receive(Link::Tcp, "01\x02\x07\x03"), QByteArray());
        QCOMPARE(m.framesExecuted(), quint64(0));
        m.setSilent(false);
        // What came before the silence does not join what comes after it.
        QCOMPARE(m.receive(Link::Serial, "01GONE\x03"), QByteArray());
        // A full frame with its own STX after the silence runs normally.
        QCOMPARE(m.receive(Link::Serial, "01\x02" "01BACK\x03"), QByteArray("01\x02\x06\x03"));
        QVERIFY(m.rowText(0).startsWith("BACK"));
    }

    void broadcastRunsWithoutReply()
    {
        DisplayModel m(rec(5));
        // Broadcast 00 runs the text but never replies. Address 06 is neither this display nor
        // broadcast, so it is ignored.
        QCOMPARE(m.receive(Link::Serial, "00\x02" "01ALL\x03"), QByteArray());
        QCOMPARE(m.rowText(0).left(3), QByteArray("ALL"));
        QCOMPARE(m.receive(Link::Serial, "06\x02" "01NOT\x03"), QByteArray());
        QCOMPARE(m.rowText(0).left(3), QByteArray("ALL"));
    }

    void repliesForbiddenStillExecutes()
    {
        // Reply setting 2 still runs the frame but returns no reply.
        DisplayModel m(rec(1, 2));
        QCOMPARE(m.receive(Link::Serial, "01\x02" "01QUIET\x03"), QByteArray());
        QCOMPARE(m.rowText(0).left(5), QByteArray("QUIET"));
        DisplayModel blankSetting(rec(1, 0)); // the blank list entry does not forbid
        QCOMPARE(blankSetting.receive(Link::Serial, "01\x02\x07\x03"), QByteArray("01\x02\x07\x03"));
    }

    void blankEepromRunsOnFactorySettings()
    {
        // A blank record runs at address 1 and shows the invalid-EEPROM text. It still answers
        // frames and leaves the record as it was.
        DisplayModel m(DisplayModel::blankRecord());
        QCOMPARE(m.address(), 1);
        QCOMPARE(m.rowText(0).left(17), QByteArray("EEPROM NON VALIDE"));
        QCOMPARE(m.receive(Link::Serial, "01\x02\x07\x03"), QByteArray("01\x02\x07\x03"));
        QCOMPARE(m.record(), DisplayModel::blankRecord());
    }

    void addressZeroAnswersNothing()
    {
        // A display whose record sets address 0 answers neither "00" nor "01".
        DisplayModel m(rec(0));
        QCOMPARE(m.receive(Link::Serial, "00\x02\x07\x03"), QByteArray());
        QCOMPARE(m.receive(Link::Serial, "01\x02\x07\x03"), QByteArray());
    }

    void saveAndReset()
    {
        DisplayModel m(rec(1));
        // Before any frame, row 0 shows the configuration: address and line settings.
        QCOMPARE(m.rowText(0), QByteArray("ADR 01 9600 8N1     ")); // configuration screen
        // Clear, format 4, blinking "HI" at position 03, LED index 2 on and white background: the
        // state that the save below must capture.
        m.receive(Link::Serial, "01\x02\x07\x03" "01\x02\x14\x03" "01\x02" "03\x05" "HI\x05\x03"
                                "01\x02\x09" "31\x03" "01\x02\x0F\x03");
        const ScreenState shown = m.screen();
        QCOMPARE(shown.format, 4);
        m.receive(Link::Serial, "01\x02\x0D\x03");
        QVERIFY(m.savedScreen().has_value());
        // After the save the screen changes (clear, format 1, buzzer on). reset must bring back
        // the saved format, cells, LED and background, with the buzzer off.
        m.receive(Link::Serial, "01\x02\x07\x03" "01\x02\x11\x03" "01\x02\x09" "41\x03");
        m.reset();
        QCOMPARE(m.screen().format, 4);
        QCOMPARE(m.screen().cells, shown.cells);
        QCOMPARE(m.led(2), LedState::On);
        QVERIFY(m.whiteBackground());
        QCOMPARE(m.buzzer(), BuzzerState::Off);
    }

    void saveForbiddenIsRefused()
    {
        QByteArray r = rec(1);
        // Byte 13 set to 2 makes the save command NAK and stores no screen.
        r[13] = 2;
        DisplayModel m(r);
        QCOMPARE(m.receive(Link::Serial, "01\x02\x0D\x03"), QByteArray("01\x02\x15\x03"));
        QVERIFY(!m.savedScreen().has_value());
    }

    void faultsDropAndNoise()
    {
        DisplayModel m(rec(1));
        // The next two replies are dropped, so of three clears only the third's echo comes back.
        m.dropNextReplies(2);
        QCOMPARE(m.receive(Link::Serial, QByteArray("01\x02\x07\x03").repeated(3)), QByteArray("01\x02\x07\x03"));
        // The noise bytes come out in front of the following reply.
        m.setLineNoise("\xAA\x55");
        QCOMPARE(m.receive(Link::Serial, "01\x02\x07\x03"), QByteArray("\xAA\x55" "01\x02\x07\x03"));
    }

    void linksHaveTheirOwnAssemblers()
    {
        DisplayModel m(rec(1));
        // The serial half frame waits while a whole TCP frame runs on its own assembler. The
        // serial tail then completes "SERIAL" at row 0, and TCP wrote at position 21, the start of
        // row 1.
        QCOMPARE(m.receive(Link::Serial, "01\x02" "01SER"), QByteArray());
        QCOMPARE(m.receive(Link::Tcp, "01\x02" "21TCP\x03"), QByteArray("01\x02\x06\x03"));
        QCOMPARE(m.receive(Link::Serial, "IAL\x03"), QByteArray("01\x02\x06\x03"));
        QCOMPARE(m.rowText(0).left(6), QByteArray("SERIAL"));
        QCOMPARE(m.rowText(1).left(3), QByteArray("TCP"));
    }
};

QTEST_GUILESS_MAIN(TstSimModel)
#include "tst_sim_model.moc"
