// The real FTDI backend (LibFtdi over libftdi1) and the FTDI link against emulated FT232R chips
// at the libusb boundary: what the chip is told (decoded control requests), what crosses its
// serial line to the simulated display, and what happens when the cable goes away.
#include "console/ConsoleController.h"
#include "hid/HidChannel.h"
#include "links/FtdiLink.h"
#include "sim/SimHidService.h"
#include "support/FakeDialogs.h"
#include "platform/LibFtdi.h"

#include "EmulControl.h"
#include "EmulatedDevices.h"
#include "support/SpyBytes.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace velor;
using velor::test::EmulatedCable;
using velor::test::joinedBytes;
using velor::test::runEventLoopUntil;

namespace {

const QByteArray kFrame = QByteArray("01\x02" "01AB\x03");
const QByteArray kAck = QByteArray("01\x02\x06\x03");

velor_ftdi_state chipState(int chip)
{
    velor_ftdi_state s{};
    EMUL(velor_ftdi_emul_state)(chip, &s);
    return s;
}

QStringList controlLog(int chip)
{
    const size_t n = EMUL(velor_ftdi_emul_control_log)(chip, nullptr, 0);
    QByteArray text(qsizetype(n + 1), '\0');
    EMUL(velor_ftdi_emul_control_log)(chip, text.data(), size_t(text.size()));
    text.truncate(qsizetype(n));
    return QString::fromLatin1(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QByteArray textOf(const Ftd2xx::Text &text)
{
    return QByteArray(text.data());
}

// A machine with emulated cables and the program's FTDI library.
struct Rig {
    std::unique_ptr<LibFtdi> ftdi;
    int baseline = 0;
    Rig()
    {
        EMUL(velor_ftdi_emul_reset)();
        ftdi = std::make_unique<LibFtdi>();
        baseline = EMUL(velor_ftdi_emul_live_objects)();
    }
    int add(const char *description, const char *serial) { return EMUL(velor_ftdi_emul_add)(description, serial); }
    // libusb objects the library still holds beyond its own list context.
    int liveObjects() const { return EMUL(velor_ftdi_emul_live_objects)() - baseline; }
};

// One cable with the simulated display at its far end, whose serial port runs at `far`, and the
// program's link on it.
struct DisplayCable {
    Rig rig;
    int chip = rig.add("USB Serial", "FT1");
    sim::DisplayModel display;
    EmulatedCable cable{&display, chip};
    FtdiLink link{*rig.ftdi, 0, "USB Serial", "FT1"};
    QSignalSpy received{&link, &Link::received};
    explicit DisplayCable(const LineFormat &far)
    {
        cable.setFarLine({quint32(far.speed), far.dataBits, int(far.parity),
                          far.stopBits == LineFormat::StopBits::Two ? 2 : 0, 0});
    }
};

} // namespace

class TstLinksFtdiEmulated : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(test::usbEmulationLoaded(), "run through ctest: the USB emulation is preloaded"); }

    // ------------------------------------------------------------ listing

    void listing_data()
    {
        QTest::addColumn<QStringList>("cables"); // "description|serial"
        QTest::newRow("no cable") << QStringList{};
        QTest::newRow("one cable") << QStringList{"USB Serial|FT1"};
        QTest::newRow("two alike") << QStringList{"FT232R USB UART|A1", "FT232R USB UART|A2"};
        QTest::newRow("without serial") << QStringList{"USB <-> Serial|"};
        QTest::newRow("long description") << QStringList{QString(126, QLatin1Char('D')) + "|S"};
    }
    void listing()
    {
        QFETCH(QStringList, cables);
        Rig rig;
        for (const QString &c : cables)
            rig.add(c.section('|', 0, 0).toLatin1().constData(), c.section('|', 1).toLatin1().constData());
        qint32 count = -1;
        QCOMPARE(rig.ftdi->FT_ListDevices(count, Ftd2xx::FT_LIST_NUMBER_ONLY), Ftd2xx::FT_OK);
        QCOMPARE(count, qint32(cables.size()));
        for (int k = 0; k < cables.size(); ++k) {
            Ftd2xx::Text text{};
            QCOMPARE(rig.ftdi->FT_ListDevices(quint32(k), text, Ftd2xx::FT_LIST_BY_INDEX | Ftd2xx::FT_OPEN_BY_DESCRIPTION),
                     Ftd2xx::FT_OK);
            QCOMPARE(textOf(text), cables[k].section('|', 0, 0).toLatin1());
            text.fill('x');
            // A cable without a serial number lists an empty one, as the driver library does.
            QCOMPARE(rig.ftdi->FT_ListDevices(quint32(k), text, Ftd2xx::FT_LIST_BY_INDEX | Ftd2xx::FT_OPEN_BY_SERIAL_NUMBER),
                     Ftd2xx::FT_OK);
            QCOMPARE(textOf(text), cables[k].section('|', 1).toLatin1());
        }
        Ftd2xx::Text text{};
        QCOMPARE(rig.ftdi->FT_ListDevices(quint32(cables.size()), text,
                                          Ftd2xx::FT_LIST_BY_INDEX | Ftd2xx::FT_OPEN_BY_DESCRIPTION),
                 Ftd2xx::FT_DEVICE_NOT_FOUND);
        // Listing opens each chip only to read its strings.
        for (int k = 0; k < cables.size(); ++k)
            QCOMPARE(chipState(k).open_handles, 0);
        QCOMPARE(rig.liveObjects(), 0);
    }

    // ------------------------------------------------------------ open

    void openPicksTheCable_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("chip");
        // Two cables alike but for their serial numbers, and one without a serial number.
        QTest::newRow("second by serial") << 1 << 1;
        QTest::newRow("first by serial") << 0 << 0;
        QTest::newRow("by description") << 2 << 2;
    }
    void openPicksTheCable()
    {
        QFETCH(int, position);
        QFETCH(int, chip);
        Rig rig;
        rig.add("FT232R USB UART", "A1");
        rig.add("FT232R USB UART", "A2");
        rig.add("Display cable", nullptr);
        const QList<QByteArray> descriptions{"FT232R USB UART", "FT232R USB UART", "Display cable"};
        const QList<QByteArray> serials{"A1", "A2", ""};
        FtdiLink link(*rig.ftdi, position, descriptions[position], serials[position]);
        const Link::Result r = link.open(LineFormat());
        QVERIFY2(r.ok, qPrintable(r.reason));
        for (int k = 0; k < 3; ++k) {
            QCOMPARE(bool(chipState(k).claimed), k == chip);
            // The system's serial driver lets go of the claimed cable only.
            QCOMPARE(bool(chipState(k).kernel_driver_bound), k != chip);
        }
        link.close();
        QCOMPARE(chipState(chip).claimed, 0);
        // Closing gives the cable back to the system's serial driver.
        QCOMPARE(chipState(chip).kernel_driver_bound, 1);
        QCOMPARE(chipState(chip).open_handles, 0);
        QCOMPARE(rig.liveObjects(), 0);
    }

    void openRefusals_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<quint32>("status");
        QTest::newRow("open elsewhere") << "busy" << Ftd2xx::FT_DEVICE_NOT_OPENED;
        // A cable this user may not open is there: it reads as not opened, never as absent.
        QTest::newRow("no permission") << "access" << Ftd2xx::FT_DEVICE_NOT_OPENED;
        QTest::newRow("driver built in") << "kernel" << Ftd2xx::FT_DEVICE_NOT_OPENED;
        QTest::newRow("unplugged") << "gone" << Ftd2xx::FT_DEVICE_NOT_FOUND;
    }
    void openRefusals()
    {
        QFETCH(QString, situation);
        QFETCH(quint32, status);
        LibFtdi other;
        Rig rig;
        const int chip = rig.add("USB Serial", "FT1");
        Ftd2xx::Handle first = 0;
        if (situation == "busy")
            QCOMPARE(other.FT_OpenEx("FT1", Ftd2xx::FT_OPEN_BY_SERIAL_NUMBER, first), Ftd2xx::FT_OK);
        if (situation == "access")
            EMUL(velor_ftdi_emul_set_access)(chip, 0);
        if (situation == "kernel")
            EMUL(velor_ftdi_emul_set_detachable)(chip, 0);
        if (situation == "gone")
            EMUL(velor_ftdi_emul_set_plugged)(chip, 0);
        for (quint32 flags : {Ftd2xx::FT_OPEN_BY_SERIAL_NUMBER, Ftd2xx::FT_OPEN_BY_DESCRIPTION}) {
            Ftd2xx::Handle h = 0;
            QCOMPARE(rig.ftdi->FT_OpenEx(flags == Ftd2xx::FT_OPEN_BY_SERIAL_NUMBER ? "FT1" : "USB Serial", flags, h), status);
            QCOMPARE(h, Ftd2xx::Handle(0));
        }
        if (first) {
            QCOMPARE(chipState(chip).claimed, 1); // the first holder keeps it
            QCOMPARE(other.FT_Close(first), Ftd2xx::FT_OK);
        }
        QCOMPARE(chipState(chip).open_handles, 0);
        QCOMPARE(rig.liveObjects(), 0);
    }

    // ------------------------------------------------------------ line format

    void lineFormat_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<int>("parity");
        QTest::addColumn<int>("stop");
        QTest::newRow("1200 7E2") << "1200,E,7,2" << 2 << 2;
        QTest::newRow("9600 8N1") << "9600,N,8,1" << 0 << 0;
        QTest::newRow("19200 8O1") << "19200,O,8,1" << 1 << 0;
        QTest::newRow("28800 7M1") << "28800,M,7,1" << 3 << 0;
        QTest::newRow("57600 8S2") << "57600,S,8,2" << 4 << 2;
        QTest::newRow("115200 8N1") << "115200,N,8,1" << 0 << 0;
    }
    void lineFormat()
    {
        QFETCH(QString, settings);
        QFETCH(int, parity);
        QFETCH(int, stop);
        Rig rig;
        const int chip = rig.add("USB Serial", "FT1");
        const LineFormat format = *LineFormat::fromSettings(settings);
        FtdiLink link(*rig.ftdi, 0, "USB Serial", "FT1");
        const Link::Result r = link.open(format);
        QVERIFY2(r.ok, qPrintable(r.reason));
        const velor_ftdi_state s = chipState(chip);
        // The chip's divisor gives the speed within the 3 % a UART tolerates.
        QVERIFY2(qAbs(double(s.line.baud) - format.speed) / format.speed < 0.03,
                 qPrintable(QStringLiteral("chip runs at %1").arg(s.line.baud)));
        QCOMPARE(s.line.bits, format.dataBits);
        QCOMPARE(s.line.parity, parity);
        QCOMPARE(s.line.stop, stop);
        QCOMPARE(s.line.break_on, 0);
        QCOMPARE(s.flow, 0);
        QCOMPARE(s.event_enabled, 0);
        QCOMPARE(s.error_enabled, 0);
        QCOMPARE(s.latency_ms, LibFtdi::kLatencyMs);
        // The line format is the last word: nothing after it changes the line.
        const QStringList log = controlLog(chip);
        auto last = [&log](const char *prefix) {
            for (qsizetype i = log.size() - 1; i >= 0; --i)
                if (log[i].startsWith(QLatin1String(prefix)))
                    return int(i);
            return -1;
        };
        QVERIFY2(last("SET_BAUD") >= 0 && last("SET_BAUD") < last("SET_DATA"), qPrintable(log.join(", ")));
        QVERIFY2(last("UNKNOWN") < 0 && last("BAD_PORT") < 0, qPrintable(log.join(", ")));
    }

    // Control lines through the chip's own requests: RTS and DTR on at open and switched, the
    // modem status read, a break held and released with the line format kept, flow control set.
    void controlLines()
    {
        Rig rig;
        const int chip = rig.add("USB Serial", "FT1");
        FtdiLink link(*rig.ftdi, 0, "USB Serial", "FT1");
        const LineFormat format = *LineFormat::fromSettings(QStringLiteral("19200,E,7,2"));
        QVERIFY(link.open(format));
        QCOMPARE(chipState(chip).dtr, 1);
        QCOMPARE(chipState(chip).rts, 1);
        QVERIFY(link.setRts(false));
        QVERIFY(!link.rts());
        QCOMPARE(chipState(chip).rts, 0);
        QCOMPARE(chipState(chip).dtr, 1);
        QVERIFY(link.setDtr(false));
        QCOMPARE(chipState(chip).dtr, 0);

        Link::ModemInputs in;
        QVERIFY(link.readModemInputs(&in));
        QCOMPARE(in, (Link::ModemInputs{true, true, false, false}));

        QSignalSpy ended(&link, &Link::breakEnded);
        QVERIFY(link.sendBreak(40));
        velor_ftdi_state s = chipState(chip);
        QCOMPARE(s.line.break_on, 1);
        QCOMPARE(s.line.bits, 7);
        QCOMPARE(s.line.stop, 2);
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 2000);
        s = chipState(chip);
        QCOMPARE(s.line.break_on, 0);
        QCOMPARE(s.line.bits, 7);
        QCOMPARE(s.line.parity, 2);

        QVERIFY(link.setFlowControl(Link::FlowControl::RtsCts));
        QCOMPARE(chipState(chip).flow, 1);
        QVERIFY(link.setFlowControl(Link::FlowControl::XonXoff));
        QCOMPARE(chipState(chip).flow, 4);
        QCOMPARE(chipState(chip).xon, 0x11);
        QCOMPARE(chipState(chip).xoff, 0x13);
        QVERIFY(link.setFlowControl(Link::FlowControl::None));
        QCOMPARE(chipState(chip).flow, 0);
        QCOMPARE(link.flowControl(), Link::FlowControl::None);

        // A break still held when the link closes is released.
        QVERIFY(link.sendBreak(5000));
        link.close();
        QCOMPARE(chipState(chip).line.break_on, 0);
        QVERIFY(!link.sendBreak(40));
        const QStringList log = controlLog(chip);
        QVERIFY2(!log.join(' ').contains(QStringLiteral("UNKNOWN")), qPrintable(log.join(", ")));
    }

    // ------------------------------------------------------------ through the display

    void exchangeWithTheDisplay_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::newRow("9600 8N1") << "9600,N,8,1";
        QTest::newRow("115200 8N1") << "115200,N,8,1";
        QTest::newRow("1200 7E2") << "1200,E,7,2";
    }
    void exchangeWithTheDisplay()
    {
        QFETCH(QString, settings);
        const LineFormat format = *LineFormat::fromSettings(settings);
        DisplayCable c(format);
        QVERIFY(c.link.open(format));
        QVERIFY(c.link.send(kFrame));
        QCOMPARE(c.cable.receivedBytes(), kFrame);
        QTRY_COMPARE_WITH_TIMEOUT(joinedBytes(c.received), kAck, 3000);
        QVERIFY(c.display.rowText(0).startsWith("AB"));
        QCOMPARE(chipState(c.chip).framing_errors, quint64(0));
    }

    // The console's TEST 200 over the real FTDI backend: every frame reaches the display through
    // the chip at the line's pace, every reply comes back and is counted.
    void test200FromTheConsole()
    {
        const LineFormat format = *LineFormat::fromSettings(QStringLiteral("115200,N,8,1"));
        DisplayCable c(format);
        QVERIFY(c.link.open(format));
        sim::SimHidService noHid;
        HidChannel hid(noHid, [] {});
        test::FakeDialogs dialogs;
        ConsoleController console([] { return DisplayInterface::Rs232; }, hid, &dialogs);
        console.timerRx().stop();
        console.setEventPump({});
        console.attachLink(&c.link);
        console.TEST200_Click();
        QCOMPARE(console.CPT_REQUETE(), 200);
        QTRY_COMPARE_WITH_TIMEOUT((console.MY_RX1(), console.CPT_ACK()), qint64(200), 20000);
        QCOMPARE(console.framesWithoutReply(), 0);
        QCOMPARE(c.display.framesExecuted(), quint64(200));
        QCOMPARE(chipState(c.chip).framing_errors, quint64(0));
        QVERIFY(dialogs.messages.isEmpty());
    }

    // A cable set to another speed than the display's: the display reads garbage and answers
    // nothing; set right, the same frame is understood.
    void speedMismatch()
    {
        DisplayCable c(*LineFormat::fromSettings("19200,N,8,1"));
        QVERIFY(c.link.open(*LineFormat::fromSettings("9600,N,8,1")));
        QVERIFY(c.link.send(kFrame));
        QVERIFY(c.cable.receivedBytes() != kFrame);
        QTest::qWait(100);
        QVERIFY(!joinedBytes(c.received).contains(kAck));
        QVERIFY(!c.display.rowText(0).startsWith("AB"));

        QVERIFY(c.link.open(*LineFormat::fromSettings("19200,N,8,1")));
        c.received.clear();
        QVERIFY(c.link.send(kFrame));
        QTRY_COMPARE_WITH_TIMEOUT(joinedBytes(c.received), kAck, 3000);
    }

    // Bytes from the far end reach the link whole and in order, in bursts the chip hands over
    // in 62-byte packets, up to speeds where the line outruns one packet per poll; a quiet
    // cable stays open.
    void receiveBursts_data()
    {
        QTest::addColumn<int>("speed");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("fixedLatency");
        QTest::newRow("9600, 300 bytes") << 9600 << 300 << false;
        QTest::newRow("115200, 4000 bytes") << 115200 << 4000 << false;
        QTest::newRow("1000000, 20000 bytes") << 1000000 << 20000 << false;
        // A chip that keeps its 16 ms latency timer.
        QTest::newRow("fixed latency, 115200, 4000 bytes") << 115200 << 4000 << true;
    }
    void receiveBursts()
    {
        QFETCH(int, speed);
        QFETCH(int, size);
        QFETCH(bool, fixedLatency);
        Rig rig;
        const int chip = rig.add("USB Serial", "FT1");
        EMUL(velor_ftdi_emul_set_latency_fixed)(chip, fixedLatency);
        FtdiLink link(*rig.ftdi, 0, "USB Serial", "FT1");
        QSignalSpy received(&link, &Link::received);
        QSignalSpy lost(&link, &Link::lost);
        LineFormat format;
        format.speed = speed;
        QVERIFY(link.open(format));
        QTest::qWait(30); // idle: nothing comes, nothing breaks
        QCOMPARE(received.size(), 0);
        QByteArray burst;
        for (int i = 0; i < size; ++i)
            burst.append(char(i * 7 + i / 256));
        EMUL(velor_ftdi_emul_line_in)(chip, reinterpret_cast<const unsigned char *>(burst.constData()), size_t(size));
        // The program's event loop runs without pause (QTest's waits sleep between rounds).
        auto overruns = [chip] { return qsizetype(chipState(chip).overruns); };
        runEventLoopUntil([&] { return joinedBytes(received).size() + overruns() >= burst.size() || !lost.isEmpty(); },
                          10000);
        QVERIFY2(lost.isEmpty(), qPrintable(lost.value(0).value(0).toString()));
        QVERIFY(link.isOpen());
        // Above the program's speeds a busy machine may leave the chip's buffer full for too
        // long: the chip counts every byte it loses.
        QCOMPARE(joinedBytes(received).size() + overruns(), burst.size());
        if (speed <= 115200 || overruns() == 0) {
            QCOMPARE(overruns(), 0);
            QCOMPARE(joinedBytes(received), burst);
        }
    }

    // The system may run the program late in the middle of a read, far past the read's time
    // limit: the chip goes on sending packets to the host meanwhile, and a transfer that ended on
    // the bus ends so for the program too. Every byte the chip handed over is there, in order.
    // At 9600 bits/s the line brings more than a packet while the reader is late, and the whole
    // burst fits in the chip's buffer, so no delay of a loaded machine can make the chip drop any.
    void lateReaderKeepsEveryByte_data()
    {
        QTest::addColumn<int>("lateMs");
        QTest::newRow("on time") << 0;
        QTest::newRow("late by 80 ms") << 80;
    }
    void lateReaderKeepsEveryByte()
    {
        QFETCH(int, lateMs);
        Rig rig;
        const int chip = rig.add("USB Serial", "FT1");
        Ftd2xx::Handle h = 0;
        QCOMPARE(rig.ftdi->FT_OpenEx("FT1", Ftd2xx::FT_OPEN_BY_SERIAL_NUMBER, h), Ftd2xx::FT_OK);
        QCOMPARE(rig.ftdi->FT_SetBaudRate(h, 9600), Ftd2xx::FT_OK);
        EMUL(velor_ftdi_emul_set_late_reader)(chip, lateMs);
        QByteArray burst;
        for (int i = 0; i < 250; ++i)
            burst.append(char(i));
        EMUL(velor_ftdi_emul_line_in)(chip, reinterpret_cast<const unsigned char *>(burst.constData()), size_t(burst.size()));
        QByteArray got;
        QElapsedTimer clock;
        clock.start();
        // Bounded only so that a lost byte ends the loop: the line needs 260 ms.
        while (got.size() < burst.size() && clock.elapsed() < 10000) {
            quint32 waiting = 0;
            QCOMPARE(rig.ftdi->FT_GetQueueStatus(h, waiting), Ftd2xx::FT_OK);
            QByteArray part(qsizetype(waiting), '\0');
            quint32 n = 0;
            QCOMPARE(rig.ftdi->FT_Read(h, part.data(), waiting, n), Ftd2xx::FT_OK);
            got += part.left(qsizetype(n));
        }
        QCOMPARE(got.toHex(), burst.toHex());
        QCOMPARE(chipState(chip).overruns, quint64(0));
        QCOMPARE(rig.ftdi->FT_Close(h), Ftd2xx::FT_OK);
    }

    // A quiet line slows the poll down; a send or a byte brings it back at once, and a burst at
    // the program's top speed after a long quiet still arrives whole.
    void quietLineSlowsThePoll()
    {
        const LineFormat format = *LineFormat::fromSettings("115200,N,8,1");
        DisplayCable c(format);
        FtdiLink &link = c.link;
        QVERIFY(link.open(format));
        QCOMPARE(link.pollInterval(), FtdiLink::kPollMs);
        runEventLoopUntil([&] { return link.pollInterval() != FtdiLink::kPollMs; }, 3000);
        QCOMPARE(link.pollInterval(), FtdiLink::kIdlePollMs);
        QVERIFY(link.send(kFrame));
        QCOMPARE(link.pollInterval(), FtdiLink::kPollMs);
        runEventLoopUntil([&] { return joinedBytes(c.received) == kAck; }, 3000);
        QCOMPARE(joinedBytes(c.received), kAck);

        runEventLoopUntil([&] { return link.pollInterval() != FtdiLink::kPollMs; }, 3000);
        // The interval as each batch came: the quiet that follows the burst may slow it again
        // before a busy machine gets back here.
        QList<int> intervals;
        connect(&link, &Link::received, this, [&] { intervals << link.pollInterval(); });
        QByteArray burst(4000, 'x');
        EMUL(velor_ftdi_emul_line_in)(c.chip, reinterpret_cast<const unsigned char *>(burst.constData()), size_t(burst.size()));
        auto overruns = [&c] { return qsizetype(chipState(c.chip).overruns); };
        runEventLoopUntil([&] { return joinedBytes(c.received).size() + overruns() >= kAck.size() + burst.size(); }, 5000);
        QVERIFY(!intervals.isEmpty());
        QCOMPARE(intervals.last(), FtdiLink::kPollMs);
        // Only a machine too busy to run the slow poll on time loses bytes, and the chip counts them.
        QCOMPARE(joinedBytes(c.received).size() + overruns(), kAck.size() + burst.size());
        if (overruns() == 0)
            QCOMPARE(joinedBytes(c.received), kAck + burst);
        // The slow poll comes before a line at full speed fills half the chip's 256 bytes.
        const QList<qint32> speeds{1200, 9600, 19200, 57600, 115200, 1000000};
        for (const qint32 speed : speeds) {
            const int ms = FtdiLink::idlePollMs(speed);
            QVERIFY(ms >= FtdiLink::kPollMs && ms <= FtdiLink::kIdlePollMs);
            QVERIFY2(ms == FtdiLink::kPollMs || qint64(ms) * speed / 10 / 1000 <= 128, qPrintable(QString::number(speed)));
        }
    }

    // ------------------------------------------------------------ unplug, reopen, reset

    void unplugAndReopen()
    {
        Rig rig;
        const int chip = rig.add("USB Serial", "FT1");
        FtdiLink link(*rig.ftdi, 0, "USB Serial", "FT1");
        QSignalSpy lost(&link, &Link::lost);
        QSignalSpy received(&link, &Link::received);
        QVERIFY(link.open(LineFormat()));
        EMUL(velor_ftdi_emul_set_plugged)(chip, 0);
        QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 1, 3000);
        QVERIFY(!link.isOpen());
        QVERIFY(!link.send(kFrame));
        QCOMPARE(rig.liveObjects(), 0);

        qint32 count = -1;
        QCOMPARE(rig.ftdi->FT_ListDevices(count, Ftd2xx::FT_LIST_NUMBER_ONLY), Ftd2xx::FT_OK);
        QCOMPARE(count, 0);
        QVERIFY(!link.open(LineFormat()));

        // Plugged back, the cable comes up at its power-up settings and opens again.
        EMUL(velor_ftdi_emul_set_plugged)(chip, 1);
        QCOMPARE(chipState(chip).latency_ms, 16);
        const Link::Result r = link.open(LineFormat());
        QVERIFY2(r.ok, qPrintable(r.reason));
        QCOMPARE(chipState(chip).line.baud, 9600u);
        const QByteArray hello("back");
        EMUL(velor_ftdi_emul_line_in)(chip, reinterpret_cast<const unsigned char *>(hello.constData()), 4);
        QTRY_COMPARE_WITH_TIMEOUT(joinedBytes(received), hello, 3000);
        link.close();
        QCOMPARE(lost.size(), 1);
        QCOMPARE(rig.liveObjects(), 0);
    }

    void reset()
    {
        Rig rig;
        const int chip = rig.add("USB Serial", "FT1");
        Ftd2xx::Handle h = 0;
        QCOMPARE(rig.ftdi->FT_OpenEx("FT1", Ftd2xx::FT_OPEN_BY_SERIAL_NUMBER, h), Ftd2xx::FT_OK);
        const int before = chipState(chip).resets;
        QCOMPARE(rig.ftdi->FT_ResetDevice(h), Ftd2xx::FT_OK);
        QCOMPARE(chipState(chip).resets, before + 1);
        QCOMPARE(rig.ftdi->FT_ResetDevice(h + 1), Ftd2xx::FT_INVALID_HANDLE);
        EMUL(velor_ftdi_emul_set_plugged)(chip, 0);
        QCOMPARE(rig.ftdi->FT_ResetDevice(h), Ftd2xx::FT_IO_ERROR);
        QCOMPARE(rig.ftdi->FT_Close(h), Ftd2xx::FT_OK);
        QCOMPARE(rig.liveObjects(), 0);
    }
};

QTEST_GUILESS_MAIN(TstLinksFtdiEmulated)
#include "tst_links_ftdi_emulated.moc"
