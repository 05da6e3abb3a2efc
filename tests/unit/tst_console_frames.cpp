/*
 * Checks the console frame builders and the reply-code classifier against byte sequences written
 * out by hand. Each builder's output is compared whole. A frame holds the address characters, then
 * 0x02, the body, then 0x03. The text cases cover the position prefix, blinking, an empty body, a
 * one-character address, Windows-1252 encoding and control bytes in the text.
 */
#include "console/Frames.h"

#include <QTest>

using namespace velor;
using namespace velor::Frames;

// Expected bytes are written out by hand from the documented examples.
class TstConsoleFrames : public QObject {
    Q_OBJECT
private slots:
    void knownFrames_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QByteArray>("expected");
        // With position true, the second argument "01" goes out as 0x30 0x31 ahead of the text;
        // row 21 shows it dropped when position is false.
        QTest::newRow("text with position") << textFrame("01", "01", "AB", true, false)
                                            << QByteArray("\x30\x31\x02\x30\x31\x41\x42\x03");
        // Blinking wraps the text in 0x05 on both sides, after the position.
        QTest::newRow("text blinking") << textFrame("01", "01", "AB", true, true)
                                       << QByteArray("\x30\x31\x02\x30\x31\x05\x41\x42\x05\x03");
        QTest::newRow("text without position") << textFrame("01", "01", "AB", false, false)
                                               << QByteArray("\x30\x31\x02\x41\x42\x03");
        QTest::newRow("empty text") << textFrame("01", "05", "", true, false) << QByteArray("\x30\x31\x02\x30\x35\x03");
        // Even with empty text, blinking still writes both 0x05 bytes, and position false leaves
        // out the "05".
        QTest::newRow("empty text blinking") << textFrame("01", "05", "", false, true)
                                             << QByteArray("\x30\x31\x02\x05\x05\x03");
        // quickSendFrame with false as its last argument gives the same bytes as textFrame with
        // position and no blinking.
        QTest::newRow("quick send keeps position") << quickSendFrame("01", "01", "AB", false)
                                                   << QByteArray("\x30\x31\x02\x30\x31\x41\x42\x03");
        QTest::newRow("clear at 12") << functionFrame("12", Function::Clear) << QByteArray("\x31\x32\x02\x07\x03");
        QTest::newRow("format 4") << functionFrame("01", Function::Format4) << QByteArray("\x30\x31\x02\x14\x03");
        QTest::newRow("save") << functionFrame("01", Function::Save) << QByteArray("\x30\x31\x02\x0D\x03");
        // The device body is 0x09 followed by the two-character tag from deviceTag: "32" for the
        // blue LED blinking, "40" for the buzzer off.
        QTest::newRow("blue LED blinking at 07") << deviceFrame("07", Device::BlueLed, DeviceState::Blink)
                                                 << QByteArray("\x30\x37\x02\x09\x33\x32\x03");
        QTest::newRow("buzzer off") << deviceFrame("01", Device::Buzzer, DeviceState::Off)
                                    << QByteArray("\x30\x31\x02\x09\x34\x30\x03");
        QTest::newRow("key 2") << keyQueryFrame("01", 2) << QByteArray("\x30\x31\x02\x0B\x32\x03");
        // A one-character address is written as that single byte, with no padding.
        QTest::newRow("one-character address") << functionFrame("5", Function::Clear) << QByteArray("\x35\x02\x07\x03");
        // Text is encoded in Windows-1252, so é becomes 0xE9 and € becomes 0x80.
        QTest::newRow("accented text in Windows-1252") << textFrame("01", "01", "é€", false, false)
                                                       << QByteArray("\x30\x31\x02\xE9\x80\x03");
        // Bytes equal to 0x02 and 0x03 inside the text are not escaped, so this frame carries
        // three 0x03 bytes.
        QTest::newRow("control bytes go out unchanged") << textFrame("01", "01", "\x02\x03", false, false)
                                                        << QByteArray("\x30\x31\x02\x02\x03\x03");
    }
    void knownFrames()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QByteArray, expected);
        QCOMPARE(frame, expected);
    }

    void testFrameIs36Bytes()
    {
        const QByteArray f = testFrame("01");
        QCOMPARE(f.size(), 36);
        // Size check: 2 address bytes, 0x02, 32 digits starting with "00", and 0x03 make 36 bytes.
        QCOMPARE(f, QByteArray("01\x02" "00123456789012345678901234567890\x03"));
    }

    void deviceTags()
    {
        // The tag's first digit names the device (red 1, green 2, blue 3, buzzer 4) and its second
        // digit the state (off 0, on 1, blink 2).
        QCOMPARE(deviceTag(Device::RedLed, DeviceState::On), QStringLiteral("11"));
        QCOMPARE(deviceTag(Device::GreenLed, DeviceState::Off), QStringLiteral("20"));
        QCOMPARE(deviceTag(Device::Buzzer, DeviceState::Blink), QStringLiteral("42"));
    }

    void replyCodes_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("kind");
        // 0x06 is Ack and 0x15 is Nak. The echoes 0x07, 0x0E, 0x11 and 0x14 are Neither. Any other
        // byte below 0x20 counts as Ack, and 0x20 and above is NotCounted.
        QTest::newRow("ACK") << 0x06 << int(ReplyKind::Ack);
        QTest::newRow("NAK") << 0x15 << int(ReplyKind::Nak);
        QTest::newRow("clear echo") << 0x07 << int(ReplyKind::Neither);
        QTest::newRow("blue background echo") << 0x0E << int(ReplyKind::Neither);
        QTest::newRow("format 1 echo") << 0x11 << int(ReplyKind::Neither);
        QTest::newRow("format 4 echo") << 0x14 << int(ReplyKind::Neither);
        QTest::newRow("HID key 1 pressed") << 0x1D << int(ReplyKind::Ack);
        QTest::newRow("HID key 1 released") << 0x1A << int(ReplyKind::Ack);
        QTest::newRow("zero") << 0x00 << int(ReplyKind::Ack);
        QTest::newRow("0x1F") << 0x1F << int(ReplyKind::Ack);
        QTest::newRow("space") << 0x20 << int(ReplyKind::NotCounted);
        QTest::newRow("letter") << 0x41 << int(ReplyKind::NotCounted);
    }
    void replyCodes()
    {
        QFETCH(int, code);
        QFETCH(int, kind);
        // The kind is compared as int because the data column stores ints.
        QCOMPARE(int(classifyReplyCode(quint8(code))), kind);
    }
};

QTEST_GUILESS_MAIN(TstConsoleFrames)
#include "tst_console_frames.moc"
