// The console's USB route against the simulated display: frames in chunked HID reports, replies
// counted, keys polled, repeat tests.
#include "platform/Hex.h"
#include "console/ConsoleController.h"
#include "sim/DisplayModel.h"
#include "support/FakeDialogs.h"
#include "hid/HidChannel.h"
#include "sim/SimHidService.h"

#include <QTest>

using namespace velor;
using velor::sim::DisplayModel;
using velor::sim::SimHidService;

namespace {

// Same layout as the configuration rig, but the console under test reports the USB interface. The
// channel searches for the HID only when an interface was added.
struct Rig {
    SimHidService sim;
    DisplayModel display; // factory record: address 01, replies on
    HidChannel hid{sim, [] {}};
    test::FakeDialogs dialogs;
    ConsoleController console{[] { return DisplayInterface::Usb; }, hid, &dialogs};
    int iface = -1;

    explicit Rig(bool withDisplay = true)
    {
        // The RX timer is stopped and an empty event pump is set, so nothing runs between the
        // tests' explicit calls.
        console.timerRx().stop();
        console.setEventPump({});
        if (withDisplay) {
            SimHidService::Interface i;
            i.path = "/dev/hidraw0";
            i.display = &display;
            iface = sim.addInterface(i);
            hid.FindTheHid();
        }
    }
    // Data bytes of every output report, report ID dropped.
    QList<QByteArray> reports() const
    {
        QList<QByteArray> out;
        for (const QByteArray &r : sim.writtenReports(iface))
            out.append(r.mid(1));
        return out;
    }
};

} // namespace

class TstConsoleUsb : public QObject {
    Q_OBJECT
private slots:
    // TEST100 sends 100 frames, each split into two reports. The second byte of a report is its
    // length including both header bytes: 2 + 27 = 29 = 0x1D for the first chunk, and 2 + 9 = 11 =
    // 0x0B for the second. Every frame is answered with ACK during the send.
    void testFrameGoesInTwoReports()
    {
        Rig r;
        r.console.TEST100_Click();
        const QList<QByteArray> reports = r.reports();
        QCOMPARE(reports.size(), 200);
        const QByteArray first = reports[0];
        const QByteArray second = reports[1];
        QCOMPARE(quint8(first[0]), quint8(0x05));
        QCOMPARE(quint8(first[1]), quint8(0x1D));
        QCOMPARE(first.mid(2, 27), QByteArray("01\x02" "001234567890123456789012"));
        QCOMPARE(quint8(second[0]), quint8(0x05));
        QCOMPARE(quint8(second[1]), quint8(0x0B));
        QCOMPARE(second.mid(2, 9), QByteArray("34567890\x03"));
        QCOMPARE(r.console.CPT_REQUETE(), 100);
        QCOMPARE(r.console.CPT_ACK(), 100);
        QCOMPARE(r.console.framesWithoutReply(), 0);
        QCOMPARE(r.display.framesExecuted(), quint64(100));
        QVERIFY(r.display.rowText(0).startsWith("1234567890"));
    }

    // A clear frame fits in one report (2 + 5 = 7 = 0x07). The display echoes it back, so it
    // counts as a request but as neither ACK nor NAK.
    void clearFrameIsOneReport()
    {
        Rig r;
        r.console.but_envoi_fnct_Click(0);
        const QList<QByteArray> reports = r.reports();
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports[0].left(7), QByteArray("\x05\x07" "01\x02\x07\x03"));
        QCOMPARE(r.console.txHexa(), QStringLiteral("30,31,02,07,03,."));
        // The display echoes the clear code: neither ACK nor NAK.
        QCOMPARE(r.console.CPT_REQUETE(), 1);
        QCOMPARE(r.console.CPT_ACK(), 0);
        QCOMPARE(r.console.CPT_NAK(), 0);
        QCOMPARE(r.console.rxHexa(), QStringLiteral("  30, 31, 02, 07, 03 . "));
    }

    // The two sinks log each sent frame with a "TX" prefix and each reply with its source. A frame
    // to address 02 finds no display and counts as unanswered. The device button then lights LED 0
    // and brings the ACK count to 2.
    void textAndRejectedFrames()
    {
        Rig r;
        QStringList monitor;
        r.console.setTrafficSink([&](const QByteArray &bytes, const QString &source) { monitor.append(source + " " + hex::list(bytes)); });
        r.console.setSentSink([&](const QByteArray &bytes, const QString &source) { monitor.append("TX " + source + " " + hex::list(bytes)); });
        r.console.setEditionText(QStringLiteral("BONJOUR"));
        r.console.BUT_ENVOI_TD_Click();
        QCOMPARE(r.console.CPT_ACK(), 1);
        QCOMPARE(monitor, QStringList({"TX CONSOLE USB HID 30,31,02,30,31,42,4F,4E,4A,4F,55,52,03,",
                                       "CONSOLE RX USB HID 30,31,02,06,03,"}));
        r.console.setAddressText("02"); // nobody there
        r.console.BUT_ENVOI_TD_Click();
        QCOMPARE(r.console.CPT_REQUETE(), 2);
        QCOMPARE(r.console.CPT_ACK(), 1);
        QCOMPARE(r.console.framesWithoutReply(), 1);
        r.console.setAddressText("01");
        r.display.setRecord(DisplayModel::factoryRecord()); // still address 01
        r.console.deviceButtonClick(0, 0);
        QCOMPARE(r.display.led(0), sim::LedState::On);
        QCOMPARE(r.console.CPT_ACK(), 2);
    }

    void keyPollOverUsb()
    {
        Rig r;
        r.display.setKeyPressed(3, true);
        r.console.INTERRO_KEY_Click(0);
        // Over USB the reply is read during the send itself, so the key state is known as soon as
        // the tick returns.
        r.console.Timer_KEY_Timer(); // key 3: pressed, answered during the send
        QVERIFY(r.console.keyPressed(3));
        // NUM_KEY counts down 3, 2, 1 and wraps back to 3, which is why three ticks write three
        // reports.
        QCOMPARE(r.console.NUM_KEY(), 2);
        r.console.Timer_KEY_Timer(); // key 2: released
        QVERIFY(!r.console.keyPressed(2));
        QCOMPARE(r.console.NUM_KEY(), 1);
        r.display.setKeyPressed(1, true);
        r.console.Timer_KEY_Timer();
        QVERIFY(r.console.keyPressed(1));
        QCOMPARE(r.console.NUM_KEY(), 3);
        const QList<QByteArray> reports = r.reports();
        QCOMPARE(reports.size(), 3);
        QCOMPARE(reports[0].left(8), QByteArray("\x05\x08" "01\x02\x0B" "3\x03"));
        // The second report is checked only from byte 2, after its header; the key digit changes
        // from 3 to 2.
        QCOMPARE(reports[1].mid(2, 6), QByteArray("01\x02\x0B" "2\x03"));
        // Key codes over USB count as ACK.
        QCOMPARE(r.console.CPT_ACK(), 3);
    }

    // A reply is counted as soon as it is read: during the send itself over USB.
    void loneReplyCountedAtOnce()
    {
        Rig r;
        r.console.setEditionText(QStringLiteral("BONJOUR"));
        r.console.BUT_ENVOI_TD_Click();
        QCOMPARE(r.console.CPT_ACK(), 1);
        r.console.Timer_RX_Timer();
        QCOMPARE(r.console.counterTexts(), QStringList({"1", "1", "0", "0"}));
        const ConsoleLog &log = r.console.log();
        QCOMPARE(log.size(), 2);
        QCOMPARE(log.row(0).link, QStringLiteral("USB HID"));
        QCOMPARE(ConsoleLog::outcomeText(log.row(0)), QStringLiteral("ACK"));
        QCOMPARE(ConsoleLog::hexText(log.row(1).bytes), QStringLiteral("30 31 02 06 03"));
    }

    // Only SW2 held: the keys are asked 3, 2, 1, 3, 2, 1 and only SW2 shows pressed.
    void keyPollShowsTheHeldKey()
    {
        Rig r;
        r.display.setKeyPressed(2, true);
        r.console.INTERRO_KEY_Click(0);
        for (int tick = 0; tick < 6; ++tick)
            r.console.Timer_KEY_Timer();
        QString asked;
        for (const QByteArray &report : r.reports())
            asked += QLatin1Char(report.at(6)); // 05, count, "01", STX, 0B, key digit
        QCOMPARE(asked, QStringLiteral("321321"));
        QVERIFY(!r.console.keyPressed(1));
        QVERIFY(r.console.keyPressed(2));
        QVERIFY(!r.console.keyPressed(3));
    }

    void noDisplayNoReply_data()
    {
        QTest::addColumn<bool>("withDisplay");
        QTest::newRow("no display") << false;
        QTest::newRow("silent display") << true;
    }
    // Whether the interface is absent or silent, the request gets no reply. It is counted as
    // unanswered, no dialog appears, and the hex view and reply window stay empty.
    void noDisplayNoReply()
    {
        QFETCH(bool, withDisplay);
        Rig r(withDisplay);
        if (withDisplay)
            r.sim.setSilent(r.iface, true);
        r.console.Command5_Click();
        // The frame is a request; nothing came back, so the reply window saw nothing (the report
        // buffer still holds the console's own bytes, which are no reply).
        QCOMPARE(r.console.CPT_REQUETE(), 1);
        QCOMPARE(r.console.CPT_ACK(), 0);
        QCOMPARE(r.console.CPT_NAK(), 0);
        QCOMPARE(r.console.framesWithoutReply(), 1);
        QVERIFY2(r.console.rxHexa().trimmed().isEmpty(), qPrintable(r.console.rxHexa()));
        // The reply window must equal a value-initialised array, meaning all zeros.
        QCOMPARE(r.console.BUF_RX(), (std::array<quint8, ConsoleController::kReplyWindow>{}));
        QVERIFY(r.dialogs.messages.isEmpty());
        // The log has the request alone, which gets no reply.
        ConsoleLog &log = r.console.log();
        QCOMPARE(log.size(), 1);
        QCOMPARE(log.row(0).kind, ConsoleLog::Kind::Request);
        // The log's clock is set to return 1000000 before expire runs; the lone request's outcome
        // then reads "Sans réponse".
        log.setClock([] { return qint64(1000000); }, 0);
        log.expire();
        QCOMPARE(ConsoleLog::outcomeText(log.row(0)), QStringLiteral("Sans réponse"));
    }
};

QTEST_GUILESS_MAIN(TstConsoleUsb)
#include "tst_console_usb.moc"
