/*
 * Tests SimHidService, a simulated HID layer, together with the DisplayModel that answers through
 * it. A Rig adds one interface and opens it twice. It writes 65-byte output reports (report ID 0
 * then 64 data bytes) on one handle and collects the answer on the other with beginRead followed
 * by waitRead. The tests cover the identity and capabilities reported, reading and programming the
 * 24-byte record, and serial frames carried in chunked reports. They also check the error codes
 * left in lastError by oversized writes, closed handles and unplugging, time-outs from silent or
 * slow devices, and enumeration order and counters.
 */
#include "sim/DisplayModel.h"
#include "sim/SimHidService.h"

#include <QElapsedTimer>
#include <QTest>

#include <cerrno>

using namespace velor;
using namespace velor::sim;

namespace {

// One displays' HID interface, opened twice as the program does (write and read handles).
struct Rig {
    DisplayModel display;
    SimHidService hid;
    // index is the value addInterface returned. It is passed to per-interface queries such as
    // openCount, writtenReports, setSilent and setPlugged.
    int index = -1;
    HidService::Handle w = HidService::InvalidHandle;
    HidService::Handle r = HidService::InvalidHandle;

    explicit Rig(bool foreign = false)
    {
        SimHidService::Interface iface;
        iface.path = "/dev/hidraw3";
        // A null display gives an interface that takes reports but never answers.
        iface.display = foreign ? nullptr : &display;
        index = hid.addInterface(iface);
        // Both handles open the same path, so openCount for this interface starts at 2.
        w = hid.open(iface.path);
        r = hid.open(iface.path);
    }

    // Sends 64 data bytes (report ID 0 first), returns the 64 data bytes of the answer,
    // or an empty array when no answer came.
    QByteArray exchange(const QByteArray &data)
    {
        QByteArray report(1, '\0');
        // With truncate set, data is zero-padded or cut to exactly 64 bytes, so every report is 65
        // bytes.
        report += data.leftJustified(64, '\0', true);
        // A failed write or read start returns a marker text that can never equal a padded 64-byte
        // answer, so the comparison fails loudly.
        if (hid.write(w, report) != 65 || !hid.beginRead(r, 65))
            return "write failed";
        QByteArray in;
        // The read waits up to 6000 ms. A time-out or failure gives an empty array, which the
        // tests use to mean "no answer".
        if (hid.waitRead(r, 6000, in) != HidService::WaitResult::Completed)
            return {};
        if (in.size() != 65 || in[0] != 0)
            return "bad input report";
        // mid(1) strips the report ID and leaves the 64 data bytes.
        return in.mid(1);
    }
};

QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

// Unlike exchange, this pads without truncating. It builds the 64-byte form of an expected answer.
QByteArray padded(const QByteArray &data) { return data.leftJustified(64, '\0'); }

} // namespace

class TstSimHid : public QObject {
    Q_OBJECT
private slots:
    void identityAndCapabilities()
    {
        Rig rig;
        HidAttributes a;
        QVERIFY(rig.hid.attributes(rig.w, a));
        QCOMPARE(a.vendorId, quint16(0x1234));
        QCOMPARE(a.productId, quint16(0x0001));
        QCOMPARE(a.size, quint32(12));
        HidCapabilities c;
        QVERIFY(rig.hid.capabilities(rig.w, c));
        // Both report lengths are 65: one report ID byte plus 64 data bytes.
        QCOMPARE(c.inputReportByteLength, quint16(65));
        QCOMPARE(c.outputReportByteLength, quint16(65));
        QCOMPARE(c.usagePage, quint16(0xFF00));
        QCOMPARE(c.usage, quint16(1));
        QCOMPARE(rig.hid.lastError(), 0u);
        // The one added interface is listed by its path.
        QCOMPARE(rig.hid.enumerate(), QList<QByteArray>{"/dev/hidraw3"});
        QCOMPARE(rig.hid.openCount(rig.index), 2);
        QCOMPARE(rig.hid.openHandleCount(), 2);
    }

    void readRecord()
    {
        Rig rig;
        // Command 0x11 reads the record. The answer is the 24-byte factory record padded to 64
        // bytes, and it begins with the signature "ZOR".
        const QByteArray answer = rig.exchange(hex("11"));
        QCOMPARE(answer, padded(DisplayModel::factoryRecord()));
        QCOMPARE(answer.left(3), QByteArray("ZOR"));
    }

    void programRecord_data()
    {
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("stored");
        // Preset 1 with "Numérique", as the program writes it (command 10 first).
        const QByteArray preset1 = hex("10" "5A4F52" "01010101" "04010101" "01010105" "00" "151C1F23" "0A" "FFD0" "01");
        // The written data is command 0x10 plus 24 record bytes, 25 in all. The answer 0x10 then
        // ACK (0x06) means the record was stored.
        QTest::newRow("preset 1") << preset1 << hex("1006") << true;
        QByteArray lower = preset1;
        // The signature check is case-sensitive. A lower-case first letter is refused with NAK
        // (0x15) and the factory record stays.
        lower[1] = 'z';
        QTest::newRow("lower-case z") << lower << hex("1015") << false;
        // Data with no signature, zero-padded to 64 bytes, is refused the same way.
        QTest::newRow("no signature") << hex("10000000010101") << hex("1015") << false;
    }
    void programRecord()
    {
        QFETCH(QByteArray, written);
        QFETCH(QByteArray, answer);
        QFETCH(bool, stored);
        Rig rig;
        QCOMPARE(rig.exchange(written), padded(answer));
        // On success the record is data bytes 1 to 24, after the command byte; otherwise it is
        // still the factory record. Reading back with 0x11 must agree.
        const QByteArray expected = stored ? written.mid(1, 24) : DisplayModel::factoryRecord();
        QCOMPARE(rig.display.record(), expected);
        QCOMPARE(rig.exchange(hex("11")), padded(expected));
    }

    void programChangesTheAddress()
    {
        Rig rig;
        QByteArray record = DisplayModel::factoryRecord();
        record[4] = 42;
        QCOMPARE(rig.exchange(char(0x10) + record), padded(hex("1006")));
        // After programming address 42, the display echoes a clear frame sent to "42" and ignores
        // the same frame sent to "01".
        QCOMPARE(rig.display.receive(Link::Serial, "42\x02\x07\x03"), QByteArray("42\x02\x07\x03"));
        QCOMPARE(rig.display.receive(Link::Serial, "01\x02\x07\x03"), QByteArray());
    }

    void resetKeepsTheEeprom()
    {
        Rig rig;
        QByteArray record = DisplayModel::factoryRecord();
        // A changed last byte shows that reset keeps the programmed record, not just the factory
        // one.
        record[23] = 5;
        rig.display.setRecord(record);
        // Clears, writes TEXT, then sets LED index 0 on ("11"), so reset has state to undo.
        rig.display.receive(Link::Serial, "01\x02\x07\x03" "01\x02" "01TEXT\x03" "01\x02\x09" "11\x03");
        // Command 0x45 is answered with 0x45 and ACK. The record is unchanged, the configuration
        // screen "ADR 01" is back and LED index 0 is off.
        QCOMPARE(rig.exchange(hex("45")), padded(hex("4506")));
        QCOMPARE(rig.display.record(), record);
        QCOMPARE(rig.display.rowText(0).left(6), QByteArray("ADR 01"));
        QCOMPARE(rig.display.led(0), LedState::Off);
    }

    // Frames in chunked reports: 05, count (itself and the command included), frame bytes.
    void chunkedFrames_data()
    {
        QTest::addColumn<QList<QByteArray>>("reports");
        QTest::addColumn<QList<QByteArray>>("answers");
        // 3 bytes of address and STX, 32 digits, and ETX: 36 bytes, too many for one chunk here.
        const QByteArray testFrame = "01\x02" "00123456789012345678901234567890\x03";
        // Count 0x07 = 7 is the 2 header bytes plus the 5 frame bytes. The answer is 0x05 followed
        // by the display's reply, here the echoed clear frame.
        QTest::newRow("clear, one report")
            << QList<QByteArray>{hex("0507") + "01\x02\x07\x03"}
            << QList<QByteArray>{hex("05") + "01\x02\x07\x03"};
        // 0x1D = 29 = 2 + 27 frame bytes, then 0x0B = 11 = 2 + the remaining 9. A report that
        // leaves the frame incomplete is answered with a single 0x00.
        QTest::newRow("test frame, two reports")
            << QList<QByteArray>{hex("051D") + testFrame.left(27), hex("050B") + testFrame.mid(27)}
            << QList<QByteArray>{hex("00"), hex("05") + "01\x02\x06\x03"};
        QTest::newRow("key 1 released") << QList<QByteArray>{hex("0508") + "01\x02\x0B" "1\x03"}
                                        << QList<QByteArray>{hex("05") + "01\x02\x1A\x03"};
        // A frame for address 02 gets no reply from the display, so the report is answered with
        // 0x00.
        QTest::newRow("other address") << QList<QByteArray>{hex("0507") + "02\x02\x07\x03"}
                                       << QList<QByteArray>{hex("00")};
        // Count 0x50 = 80 is more than the 64 data bytes, so the chunk is refused with 0x00 and
        // the frame does not run.
        QTest::newRow("count past the report") << QList<QByteArray>{hex("0550") + "01\x02\x07\x03"}
                                               << QList<QByteArray>{hex("00")};
        // Bytes after the count are not part of the chunk: the frame is not complete.
        QTest::newRow("count stops before ETX") << QList<QByteArray>{hex("0506") + "01\x02\x07\x03"}
                                                << QList<QByteArray>{hex("00")};
    }
    void chunkedFrames()
    {
        QFETCH(QList<QByteArray>, reports);
        QFETCH(QList<QByteArray>, answers);
        Rig rig;
        // Each report is written and answered before the next one is sent, and answers are
        // compared in order.
        for (int i = 0; i < reports.size(); ++i)
            QCOMPARE(rig.exchange(reports[i]), padded(answers[i]));
    }

    void keyPressedOverHid_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("SW1") << 1;
        QTest::newRow("SW2") << 2;
        QTest::newRow("SW3") << 3;
    }
    void keyPressedOverHid()
    {
        QFETCH(int, key);
        Rig rig;
        // With the key held, the query for it is answered with reply byte 0x1C + key, e.g. 0x1D
        // for SW1. Count 0x08 = 2 + 6 frame bytes.
        rig.display.setKeyPressed(key, true);
        const QByteArray frame = "01\x02\x0B" + QByteArray::number(key) + "\x03";
        QCOMPARE(rig.exchange(hex("0508") + frame), padded(hex("05") + "01\x02" + char(0x1C + key) + "\x03"));
    }

    void foreignCommand()
    {
        Rig rig;
        // An unknown command byte is answered with that byte and NAK. An all-zero report is
        // answered with 0x00 and NAK.
        QCOMPARE(rig.exchange(hex("3312")), padded(hex("3315")));
        QCOMPARE(rig.exchange(QByteArray()), padded(hex("0015")));
    }

    void everyReportGetsExactlyOneAnswer()
    {
        Rig rig;
        QByteArray report(65, '\0');
        report[1] = 0x11;
        // Two reports are written before any read. Each must queue its own answer.
        QCOMPARE(rig.hid.write(rig.w, report), 65);
        QCOMPARE(rig.hid.write(rig.w, report), 65);
        QByteArray in;
        for (int i = 0; i < 2; ++i) {
            QVERIFY(rig.hid.beginRead(rig.r, 65));
            QCOMPARE(rig.hid.waitRead(rig.r, 6000, in), HidService::WaitResult::Completed);
        }
        // With both answers consumed, a third read with zero wait times out at once.
        QVERIFY(rig.hid.beginRead(rig.r, 65));
        QCOMPARE(rig.hid.waitRead(rig.r, 0, in), HidService::WaitResult::TimedOut);
        // writtenReports keeps each report in full, report ID included.
        QCOMPARE(rig.hid.writtenReports(rig.index).size(), 2);
        QCOMPARE(rig.hid.writtenReports(rig.index).first(), report);
    }

    void inputReportHasTheInterfaceLength()
    {
        DisplayModel display;
        SimHidService hid;
        SimHidService::Interface iface;
        iface.path = "short";
        // 9-byte reports are 1 ID byte plus 8 data bytes, so the record answer is cut to its first
        // 8 bytes.
        iface.inputLength = 9;
        iface.outputLength = 9;
        iface.display = &display;
        hid.addInterface(iface);
        const auto h = hid.open("short");
        QCOMPARE(hid.write(h, hex("001100000000000000")), 9);
        QVERIFY(hid.beginRead(h, 9));
        QByteArray in;
        QCOMPARE(hid.waitRead(h, 100, in), HidService::WaitResult::Completed);
        QCOMPARE(in, QByteArray(1, '\0') + DisplayModel::factoryRecord().left(8));
        // 10 bytes exceed the 9-byte output length, so the write returns -1 and lastError is
        // EINVAL.
        QCOMPARE(hid.write(h, QByteArray(10, '\0')), -1); // longer than the output report
        QCOMPARE(hid.lastError(), quint32(EINVAL));
    }

    void silentDeviceTimesOutAtOnce()
    {
        Rig rig;
        // Silencing the interface itself makes reads end quickly with no answer, unlike a slow
        // reply that waits out the full limit.
        rig.hid.setSilent(rig.index, true);
        QElapsedTimer t;
        t.start();
        QCOMPARE(rig.exchange(hex("11")), QByteArray());
        QVERIFY2(t.elapsed() < 1000, "a silent device must not make the caller wait");
        QCOMPARE(int(rig.hid.lastError()), ETIME); // as the system's read says a time-out
        rig.hid.setSilent(rig.index, false);
        QCOMPARE(rig.exchange(hex("11")).left(3), QByteArray("ZOR"));
    }

    void silentDisplayTakesNothing()
    {
        Rig rig;
        rig.display.setSilent(true);
        // 1 + 3 + 21 = 25 bytes: a programming report with a valid signature. A silent display
        // must neither answer it nor store it.
        QByteArray program = hex("10") + QByteArray("ZOR") + QByteArray(21, '\x02');
        QCOMPARE(rig.exchange(program), QByteArray()); // no answer: the read times out
        QCOMPARE(rig.display.record(), DisplayModel::factoryRecord());
        QCOMPARE(rig.hid.writtenReports(rig.index).size(), 1); // the bus took the report
        rig.display.setSilent(false);
        QCOMPARE(rig.exchange(hex("11")).left(3), QByteArray("ZOR"));
    }

    void replyLaterThanTheLimitTimesOut()
    {
        Rig rig;
        // A 60000 ms reply delay exceeds the 6000 ms wait in exchange, so exchange returns empty
        // while the reply is still pending.
        rig.display.setReplyDelayMs(60000);
        QCOMPARE(rig.exchange(hex("11")), QByteArray());
        rig.display.setReplyDelayMs(10);
        QByteArray report(65, '\0');
        report[1] = 0x45;
        // The read left pending by the timed-out exchange is cancelled before a new one starts on
        // the same handle.
        rig.hid.cancelRead(rig.r);
        QCOMPARE(rig.hid.write(rig.w, report), 65);
        QVERIFY(rig.hid.beginRead(rig.r, 65));
        QByteArray in;
        // The first reply is still on its way (60 s): the read gets nothing within 6 s.
        QCOMPARE(rig.hid.waitRead(rig.r, 6000, in), HidService::WaitResult::TimedOut);
    }

    void foreignDeviceNeverAnswers()
    {
        Rig rig(true);
        // The report is taken and recorded, but no answer ever comes.
        QCOMPARE(rig.exchange(hex("11")), QByteArray());
        QCOMPARE(rig.hid.writtenReports(rig.index).size(), 1);
    }

    void unplugAndReplug()
    {
        Rig rig;
        // While unplugged, enumerate is empty and open fails with ENOENT. Handles opened earlier
        // fail with ENODEV, and so does waitRead after the refused beginRead.
        rig.hid.setPlugged(rig.index, false);
        QVERIFY(!rig.hid.plugged(rig.index));
        QVERIFY(rig.hid.enumerate().isEmpty());
        QCOMPARE(rig.hid.open("/dev/hidraw3"), HidService::InvalidHandle);
        QCOMPARE(rig.hid.lastError(), quint32(ENOENT));
        QCOMPARE(rig.hid.write(rig.w, QByteArray(65, '\0')), -1);
        QCOMPARE(rig.hid.lastError(), quint32(ENODEV));
        HidAttributes a;
        QVERIFY(!rig.hid.attributes(rig.w, a));
        QVERIFY(!rig.hid.beginRead(rig.r, 65));
        QByteArray in;
        QCOMPARE(rig.hid.waitRead(rig.r, 6000, in), HidService::WaitResult::Failed);
        QCOMPARE(rig.hid.lastError(), quint32(ENODEV));

        rig.hid.setPlugged(rig.index, true);
        QCOMPARE(rig.hid.enumerate().size(), 1);
        // Handles from before the unplug stay dead; closing them still works.
        QCOMPARE(rig.hid.write(rig.w, QByteArray(65, '\0')), -1);
        // Closing still succeeds on dead handles, which brings openHandleCount down to 0.
        QVERIFY(rig.hid.close(rig.w));
        QVERIFY(rig.hid.close(rig.r));
        QCOMPARE(rig.hid.openHandleCount(), 0);
        rig.w = rig.hid.open("/dev/hidraw3");
        rig.r = rig.hid.open("/dev/hidraw3");
        // openCount counts every open over the interface's life: two before the unplug plus two
        // after gives 4. openHandleCount counts only live handles.
        QCOMPARE(rig.hid.openCount(rig.index), 4);
        QCOMPARE(rig.exchange(hex("11")).left(3), QByteArray("ZOR"));
    }

    void closedHandleFailsAtOnce()
    {
        Rig rig;
        QVERIFY(rig.hid.close(rig.r));
        // A second close on the same handle fails with EBADF.
        QVERIFY(!rig.hid.close(rig.r));
        QCOMPARE(rig.hid.lastError(), quint32(EBADF));
        // errorMessage gives the same text as posixErrorMessage, ending in CR LF.
        QCOMPARE(rig.hid.errorMessage(EBADF), posixErrorMessage(EBADF));
        QVERIFY(rig.hid.errorMessage(EBADF).endsWith("\r\n"));
        QByteArray in = "untouched";
        // waitRead on a closed handle fails without touching the output buffer.
        QCOMPARE(rig.hid.waitRead(rig.r, 6000, in), HidService::WaitResult::Failed);
        QCOMPARE(in, QByteArray("untouched"));
        QCOMPARE(rig.hid.write(HidService::InvalidHandle, QByteArray(65, '\0')), -1);
        QCOMPARE(rig.hid.lastError(), quint32(EBADF));
        // The other handle still works, and a success sets lastError back to 0.
        QCOMPARE(rig.hid.write(rig.w, QByteArray(65, '\0')), 65);
        QCOMPARE(rig.hid.lastError(), 0u);
        QCOMPARE(rig.hid.openHandleCount(), 1);
    }

    void enumerationOrderAndCounts()
    {
        DisplayModel display;
        SimHidService hid;
        SimHidService::Interface keyboard;
        keyboard.path = "kbd";
        keyboard.vendorId = 0x046D;
        keyboard.productId = 0xC31C;
        SimHidService::Interface disp;
        disp.path = "disp";
        disp.display = &display;
        hid.addInterface(keyboard);
        hid.addInterface(disp);
        // Interfaces enumerate in the order they were added, and a single enumerate call counts
        // once.
        QCOMPARE(hid.enumerate(), (QList<QByteArray>{"kbd", "disp"}));
        QCOMPARE(hid.enumerateCount(), 1);
        const auto k = hid.open("kbd");
        HidAttributes a;
        QVERIFY(hid.attributes(k, a));
        QCOMPARE(a.vendorId, quint16(0x046D));
        // openCount indexes follow addInterface order: 0 is the keyboard, 1 the display.
        QCOMPARE(hid.openCount(0), 1);
        QCOMPARE(hid.openCount(1), 0);
    }
};

QTEST_GUILESS_MAIN(TstSimHid)
#include "tst_sim_hid.moc"
