// The console's serial route over a pseudo-terminal to the simulated display, through the real
// serial-port backend.
#include "console/ConsoleController.h"
#include "sim/DisplayModel.h"
#include "support/FakeDialogs.h"
#include "hid/HidChannel.h"
#include "sim/PtyEndpoint.h"
#include "platform/QtSerialPort.h"
#include "sim/SimHidService.h"

#include <QTest>

using namespace velor;
using velor::sim::DisplayModel;
using velor::sim::PtyEndpoint;

class TstConsoleSerial : public QObject {
    Q_OBJECT

    struct Rig {
        DisplayModel display; // address 01, replies on
        PtyEndpoint pty{&display};
        std::unique_ptr<QtSerialPort> port;
        sim::SimHidService hidService;
        HidChannel hid{hidService, [] {}};
        test::FakeDialogs dialogs;
        std::unique_ptr<ConsoleController> console;

        bool open()
        {
            if (!pty.open())
                return false;
            port = std::make_unique<QtSerialPort>(QStringList{pty.portPath()});
            port->setCommPort(1);
            port->setSettings(QStringLiteral("9600,N,8,1"));
            port->setInputLen(1);
            if (!port->setPortOpen(true))
                return false;
            console = std::make_unique<ConsoleController>([] { return QStringLiteral("RS 232        "); }, hid,
                                                          port.get(), &dialogs);
            console->timerRx().stop();
            return true;
        }
    };

private slots:
    void test100CountsEveryReply()
    {
        Rig r;
        QVERIFY(r.open());
        r.console->TEST100_Click();
        QCOMPARE(r.console->CPT_REQUETE(), 100);
        QTRY_COMPARE_WITH_TIMEOUT(r.display.framesExecuted(), quint64(100), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(r.port->inBufferCount(), 500, 10000);
        r.console->Timer_RX_Timer();
        QCOMPARE(r.console->CPT_ACK(), 100);
        QCOMPARE(r.console->framesWithoutReply(), 0);
        r.console->Timer_RX_Timer();
        QCOMPARE(r.console->counterTexts(), QStringList({"100", "100", "0", "0"}));
        QVERIFY(r.dialogs.messages.isEmpty());
    }

    void keyPollShowsThePressedKey()
    {
        Rig r;
        QVERIFY(r.open());
        r.display.setKeyPressed(3, true);
        r.console->INTERRO_KEY_Click(0);
        // Ask key 3; its reply waits for a sixth byte, which the next reply brings.
        r.console->Timer_KEY_Timer();
        QTRY_COMPARE_WITH_TIMEOUT(r.port->inBufferCount(), 5, 10000);
        r.console->Timer_KEY_Timer();
        QTRY_COMPARE_WITH_TIMEOUT(r.port->inBufferCount(), 10, 10000);
        r.console->MY_RX1();
        QVERIFY(r.console->keyPressed(3));
        QCOMPARE(r.console->NUM_KEY(), 1); // both replies matched: 3, then 2 (still the key-3 query)
        QCOMPARE(r.console->CPT_ACK(), 2);
    }
};

QTEST_GUILESS_MAIN(TstConsoleSerial)
#include "tst_console_serial.moc"
