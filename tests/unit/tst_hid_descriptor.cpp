#include "platform/HidReportDescriptor.h"

#include <QTest>

using namespace velor;

namespace {

QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray out;
    for (int b : list)
        out.append(char(b));
    return out;
}

// Generic vendor-defined device: 64 data bytes in and out, no report IDs.
const QByteArray kVendor64 = bytes({
    0x06, 0x00, 0xFF,       // Usage Page (Vendor 0xFF00)
    0x09, 0x01,             // Usage (1)
    0xA1, 0x01,             // Collection (Application)
    0x15, 0x00,             //   Logical Minimum (0)
    0x26, 0xFF, 0x00,       //   Logical Maximum (255)
    0x75, 0x08,             //   Report Size (8)
    0x95, 0x40,             //   Report Count (64)
    0x09, 0x01,             //   Usage (1)
    0x81, 0x02,             //   Input (Data, Var, Abs)
    0x95, 0x40,             //   Report Count (64)
    0x09, 0x01,             //   Usage (1)
    0x91, 0x02,             //   Output (Data, Var, Abs)
    0xC0,                   // End Collection
});

// The boot keyboard of the HID class definition: modifier byte, reserved byte, 6 key codes in;
// 5 LED bits and 3 padding bits out.
const QByteArray kKeyboardHeader = bytes({0x05, 0x01, 0x09, 0x06, 0xA1, 0x01});
const QByteArray kKeyboardItems = bytes({
    0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02,
    0x95, 0x01, 0x75, 0x08, 0x81, 0x01,
    0x95, 0x05, 0x75, 0x01, 0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91, 0x02,
    0x95, 0x01, 0x75, 0x03, 0x91, 0x01,
    0x95, 0x06, 0x75, 0x08, 0x15, 0x00, 0x25, 0x65, 0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00,
    0xC0,
});
const QByteArray kBootKeyboard = kKeyboardHeader + kKeyboardItems;

// A keyboard with media keys on one node: the keyboard as report 1 (8 data bytes in, LEDs out),
// consumer report 2 (one 16-bit array), system control report 3 (3 bits + padding).
const QByteArray kKeyboardWithMediaKeys = kKeyboardHeader + bytes({0x85, 0x01}) + kKeyboardItems + bytes({
    0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x02,
    0x15, 0x00, 0x26, 0xFF, 0x03, 0x19, 0x00, 0x2A, 0xFF, 0x03, 0x75, 0x10, 0x95, 0x01, 0x81, 0x00,
    0xC0,
    0x05, 0x01, 0x09, 0x80, 0xA1, 0x01, 0x85, 0x03,
    0x19, 0x81, 0x29, 0x83, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x03, 0x81, 0x02,
    0x95, 0x05, 0x81, 0x01,
    0xC0,
});

} // namespace

class TstHidDescriptor : public QObject {
    Q_OBJECT
private slots:
    void vendorDevice()
    {
        const auto d = HidReportDescriptor::parse(kVendor64);
        QVERIFY2(d.isValid(), qPrintable(d.errorString()));
        const HidCapabilities &c = d.capabilities();
        QCOMPARE(c.usagePage, quint16(0xFF00));
        QCOMPARE(c.usage, quint16(1));
        QCOMPARE(c.inputReportByteLength, quint16(65));
        QCOMPARE(c.outputReportByteLength, quint16(65));
        QCOMPARE(c.featureReportByteLength, quint16(0));
        QCOMPARE(c.numberLinkCollectionNodes, quint16(1));
        QCOMPARE(c.numberInputValueCaps, quint16(1));
        QCOMPARE(c.numberInputButtonCaps, quint16(0));
        QCOMPARE(c.numberOutputValueCaps, quint16(1));
        QVERIFY(!d.usesReportIds());
    }

    void bootKeyboard()
    {
        const auto d = HidReportDescriptor::parse(kBootKeyboard);
        QVERIFY2(d.isValid(), qPrintable(d.errorString()));
        const HidCapabilities &c = d.capabilities();
        QCOMPARE(c.usagePage, quint16(0x01));
        QCOMPARE(c.usage, quint16(0x06));
        // 8 data bytes in, 1 out, each plus the report ID byte.
        QCOMPARE(c.inputReportByteLength, quint16(9));
        QCOMPARE(c.outputReportByteLength, quint16(2));
        QCOMPARE(c.featureReportByteLength, quint16(0));
        // Modifier bits and the key array are buttons; the reserved byte is padding.
        QCOMPARE(c.numberInputButtonCaps, quint16(2));
        QCOMPARE(c.numberInputValueCaps, quint16(0));
        QCOMPARE(c.numberInputDataIndices, quint16(8 + 102));
        QCOMPARE(c.numberOutputButtonCaps, quint16(1));
        QCOMPARE(c.numberOutputDataIndices, quint16(5));
        QVERIFY(!d.usesReportIds());
    }

    void severalReportIds()
    {
        const auto d = HidReportDescriptor::parse(kKeyboardWithMediaKeys);
        QVERIFY2(d.isValid(), qPrintable(d.errorString()));
        QVERIFY(d.usesReportIds());
        QCOMPARE(d.reportBits(HidReportDescriptor::Kind::Input, 1), quint64(64));
        QCOMPARE(d.reportBits(HidReportDescriptor::Kind::Input, 2), quint64(16));
        QCOMPARE(d.reportBits(HidReportDescriptor::Kind::Input, 3), quint64(8));
        QCOMPARE(d.reportBits(HidReportDescriptor::Kind::Output, 1), quint64(8));
        QCOMPARE(d.reportBits(HidReportDescriptor::Kind::Output, 2), quint64(0));
        const HidCapabilities &c = d.capabilities();
        // The longest report of each kind wins; the first top-level collection names the device.
        QCOMPARE(c.inputReportByteLength, quint16(9));
        QCOMPARE(c.outputReportByteLength, quint16(2));
        QCOMPARE(c.usagePage, quint16(0x01));
        QCOMPARE(c.usage, quint16(0x06));
        QCOMPARE(c.numberLinkCollectionNodes, quint16(3));
    }

    void globalsPushPopAndLongItems()
    {
        // Push saves Report Size 8 / Count 4; the pushed-over settings must not leak past Pop.
        // A long item in between is skipped whole; a 32-bit usage carries its own page.
        const auto d = HidReportDescriptor::parse(bytes({
            0x0B, 0x01, 0x00, 0x0C, 0x00,       // Usage (Consumer:1, 32-bit)
            0xA1, 0x01,
            0x75, 0x08, 0x95, 0x04, 0xA4,       // Size 8, Count 4, Push
            0x75, 0x01, 0x95, 0x03, 0x09, 0x01, 0x81, 0x02, // 3 bits
            0xFE, 0x02, 0x10, 0xAA, 0xBB,       // long item, 2 data bytes
            0xB4,                               // Pop
            0x09, 0x02, 0x81, 0x02,             // 32 bits
            0xC0,
        }));
        QVERIFY2(d.isValid(), qPrintable(d.errorString()));
        QCOMPARE(d.capabilities().usagePage, quint16(0x0C));
        QCOMPARE(d.capabilities().usage, quint16(0x01));
        QCOMPARE(d.reportBits(HidReportDescriptor::Kind::Input, 0), quint64(35));
        QCOMPARE(d.capabilities().inputReportByteLength, quint16(5 + 1));
    }

    void malformed_data()
    {
        QTest::addColumn<QByteArray>("descriptor");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("item data cut") << bytes({0x06, 0x00});
        QTest::newRow("vendor device cut short") << kVendor64.left(kVendor64.size() - 2);
        QTest::newRow("keyboard without end") << kBootKeyboard.left(kBootKeyboard.size() - 1);
        QTest::newRow("long item cut") << bytes({0xA1, 0x01, 0xFE, 0x05, 0x00, 0x01, 0xC0});
        QTest::newRow("long item header cut") << bytes({0xA1, 0x01, 0xC0, 0xFE, 0x01});
        QTest::newRow("end without collection") << bytes({0xC0});
        QTest::newRow("collection left open") << bytes({0xA1, 0x01, 0xA1, 0x00, 0xC0});
        QTest::newRow("pop without push") << bytes({0xA1, 0x01, 0xB4, 0xC0});
        QTest::newRow("report ID 0") << bytes({0xA1, 0x01, 0x85, 0x00, 0xC0});
        QTest::newRow("report ID 256") << bytes({0xA1, 0x01, 0x86, 0x00, 0x01, 0xC0});
        QTest::newRow("reserved item type") << bytes({0xA1, 0x01, 0x0D, 0xC0});
        QTest::newRow("unknown main item") << bytes({0xA1, 0x01, 0xD1, 0x00, 0xC0});
        QTest::newRow("report too long") << bytes({0xA1, 0x01, 0x77, 0xFF, 0xFF, 0xFF, 0xFF,
                                                   0x97, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x02, 0xC0});
        QTest::newRow("reports add up too long") << bytes({0xA1, 0x01, 0x75, 0x08, 0x96, 0xFF, 0x7F,
                                                           0x81, 0x02, 0x81, 0x02, 0x81, 0x02, 0xC0});
        QByteArray pushes = bytes({0xA1, 0x01});
        pushes.append(QByteArray(100, char(0xA4)));
        QTest::newRow("push overflow") << pushes;
        QTest::newRow("no collection") << bytes({0x75, 0x08, 0x95, 0x01, 0x81, 0x02});
    }
    void malformed()
    {
        QFETCH(QByteArray, descriptor);
        const auto d = HidReportDescriptor::parse(descriptor);
        QVERIFY(!d.isValid());
        QVERIFY(!d.errorString().isEmpty());
        QCOMPARE(d.capabilities().inputReportByteLength, quint16(0));
    }
};

QTEST_GUILESS_MAIN(TstHidDescriptor)
#include "tst_hid_descriptor.moc"
