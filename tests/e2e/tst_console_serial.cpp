// The console's serial route over the program's COM link on a pseudo-terminal to the simulated
// display.
#include "console/ConsoleController.h"
#include "hid/HidChannel.h"
#include "sim/DisplayModel.h"
#include "sim/PtyEndpoint.h"
#include "sim/SimHidService.h"
#include "support/FakeDialogs.h"
#include "links/ComLink.h"
#include "platform/QtSerialPort.h"

#include <QSignalSpy>
#include <QTest>

using namespace velor;
using velor::sim::DisplayModel;
using velor::sim::PtyEndpoint;

class TstConsoleSerial : public QObject {
    Q_OBJECT

    struct Rig {
        DisplayModel display; // address 01, replies on
        PtyEndpoint pty{&display};
        // Built in open(), once the pseudo-terminal exists and its path is known.
        std::unique_ptr<ComLink> link;
        sim::SimHidService hidService;
        // ConsoleController takes a HidChannel even on the serial route; this one sits on a
        // simulated service with no interface.
        HidChannel hid{hidService, [] {}};
        test::FakeDialogs dialogs;
        std::unique_ptr<ConsoleController> console;
        QList<QByteArray> frames; // as the display received them

        // Opens the pseudo-terminal and a ComLink on it with the default format, builds a console
        // that reports the RS-232 interface, and attaches the link. Returns false if the terminal
        // or the link fails to open.
        bool open()
        {
            if (!pty.open())
                return false;
            link = std::make_unique<ComLink>(std::make_unique<QtSerialPort>(), pty.portPath());
            if (!link->open(LineFormat()))
                return false;
            console = std::make_unique<ConsoleController>([] { return DisplayInterface::Rs232; }, hid,
                                                          &dialogs);
            // With the RX timer stopped, the tests decide when received bytes are processed by
            // calling Timer_RX_Timer themselves.
            console->timerRx().stop();
            console->attachLink(link.get());
            // Records every frame the display handled, in arrival order, for the key-poll check.
            QObject::connect(&display, &DisplayModel::frameHandled,
                             [this](sim::Link, const QByteArray &frame, const QByteArray &) { frames.append(frame); });
            return true;
        }
    };

private slots:
    // A text frame's reply arrives asynchronously, so the test waits until its 5 bytes are queued.
    // The first RX tick counts the ACK and fills the hex view; the second updates the counter
    // texts. The log pairs request and reply, with the link named "COM " and the port path.
    void loneReplyCountedOnTheNextPoll()
    {
        Rig r;
        QVERIFY(r.open());
        r.console->setEditionText(QStringLiteral("BONJOUR"));
        r.console->BUT_ENVOI_TD_Click();
        QTRY_COMPARE_WITH_TIMEOUT(r.console->queuedBytes(), 5, 10000);
        r.console->Timer_RX_Timer();
        QCOMPARE(r.console->CPT_ACK(), 1);
        QCOMPARE(r.console->rxHexa(), QStringLiteral("  30, 31, 02, 06, 03 . "));
        r.console->Timer_RX_Timer();
        QCOMPARE(r.console->counterTexts(), QStringList({"1", "1", "0", "0"}));
        // The log paired the reply with its request, with the reply time.
        const ConsoleLog &log = r.console->log();
        QCOMPARE(log.size(), 2);
        QCOMPARE(ConsoleLog::outcomeText(log.row(0)), QStringLiteral("ACK"));
        QVERIFY(log.row(0).delayMs >= 0);
        QCOMPARE(log.row(0).link, QStringLiteral("COM ") + r.pty.portPath());
    }

    // One click sends 100 frames. The test waits until the display has run all 100 and 500 bytes
    // are queued, which is 100 replies of 5 bytes. A single tick then counts 100 ACKs with no
    // frame unanswered.
    void test100CountsEveryReply()
    {
        Rig r;
        QVERIFY(r.open());
        r.console->TEST100_Click();
        QCOMPARE(r.console->CPT_REQUETE(), 100);
        QTRY_COMPARE_WITH_TIMEOUT(r.display.framesExecuted(), quint64(100), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(r.console->queuedBytes(), 500, 10000);
        r.console->Timer_RX_Timer();
        QCOMPARE(r.console->CPT_ACK(), 100);
        QCOMPARE(r.console->framesWithoutReply(), 0);
        r.console->Timer_RX_Timer();
        QCOMPARE(r.console->counterTexts(), QStringList({"100", "100", "0", "0"}));
        QVERIFY(r.dialogs.messages.isEmpty());
    }

    // Only SW2 held: the keys are asked 3, 2, 1, 3, 2, 1 and only SW2 shows pressed.
    void keyPollShowsTheHeldKey()
    {
        Rig r;
        QVERIFY(r.open());
        r.display.setKeyPressed(2, true);
        // Each of six key ticks asks one key. The test waits for that reply before the next tick,
        // so frames and replies never overlap.
        r.console->INTERRO_KEY_Click(0);
        for (int tick = 0; tick < 6; ++tick) {
            r.console->Timer_KEY_Timer();
            // The reply is on its way when the next tick comes.
            QTRY_COMPARE_WITH_TIMEOUT(r.console->queuedBytes(), 5, 10000);
        }
        r.console->MY_RX1();
        QString asked;
        for (const QByteArray &f : r.frames)
            asked += QLatin1Char(f.at(f.size() - 2));
        QCOMPARE(asked, QStringLiteral("321321"));
        QVERIFY(!r.console->keyPressed(1));
        QVERIFY(r.console->keyPressed(2));
        QVERIFY(!r.console->keyPressed(3));
        // SW2 is asked twice and answers ACK; the other four queries get NAK.
        QCOMPARE(r.console->CPT_ACK(), 2);
        QCOMPARE(r.console->CPT_NAK(), 4);
    }

    // The hang-up must emit lost exactly once and detach the link from the console. A following
    // command then shows one dialog and counts no request.
    void hangUpDetachesTheLink()
    {
        Rig r;
        QVERIFY(r.open());
        QSignalSpy lost(r.link.get(), &Link::lost);
        r.pty.hangUp();
        QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 1, 10000);
        QCOMPARE(r.console->link(), nullptr);
        r.console->Command5_Click();
        QCOMPARE(r.dialogs.messages.size(), 1); // "Commencez d'abord par ouvrir un port COM..."
        QCOMPARE(r.console->CPT_REQUETE(), 0);
    }
};

QTEST_GUILESS_MAIN(TstConsoleSerial)
#include "tst_console_serial.moc"
