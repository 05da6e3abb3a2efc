// The console's logic over the serial route (a fake port) and without a HID device: reply window
// and counters, key poll, views, warnings, repeat tests, quick-send captions.
#include "platform/Colors.h"
#include "console/ConsoleController.h"
#include "support/FakeDialogs.h"
#include "support/FakeSerialPort.h"
#include "hid/HidChannel.h"
#include "sim/SimHidService.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace velor;
using velor::test::FakeDialogs;
using velor::test::FakeSerialPort;

namespace {

// Prompts remember their titles too.
class PromptDialogs : public FakeDialogs {
public:
    QStringList titles;
    std::optional<QString> prompt(const QString &text, const QString &title, const QString &initial) override
    {
        titles.append(title);
        return FakeDialogs::prompt(text, title, initial);
    }
};

struct Rig {
    sim::SimHidService hidService; // no device: the USB route sends nothing
    HidChannel hid{hidService, [] {}};
    FakeSerialPort port;
    PromptDialogs dialogs;
    QString inter = QStringLiteral("RS 232        ");
    ConsoleController console{[this] { return inter; }, hid, &port, &dialogs};

    Rig()
    {
        port.open = true;
        console.setEventPump({}); // each test decides what runs inside a poll
        console.timerRx().stop(); // ticks are driven by hand
    }
    // Bytes arrive, then one poll.
    void arrive(const QByteArray &bytes)
    {
        port.receive(bytes);
        console.MY_RX1();
    }
};

const QByteArray kAck01("01\x02\x06\x03", 5);

} // namespace

class TstConsoleController : public QObject {
    Q_OBJECT
private slots:
    void startState()
    {
        Rig r;
        ConsoleController fresh([] { return QString(); }, r.hid, &r.port, &r.dialogs);
        QVERIFY(fresh.timerRx().isActive());
        QCOMPARE(fresh.timerRx().interval(), 1000);
        QVERIFY(!fresh.timerKey().isActive());
        QCOMPARE(fresh.timerKey().interval(), 200);
        QCOMPARE(fresh.NUM_KEY(), 3);
        QCOMPARE(fresh.CPT_REQUETE(), 0);
        QCOMPARE(fresh.BUF_RX(), (std::array<quint8, 6>{}));
        QCOMPARE(fresh.counterTexts(), QStringList({"", "", "", ""}));
        QCOMPARE(fresh.addressText(), QStringLiteral("01"));
        QCOMPARE(fresh.positionText(), QStringLiteral("01"));
        QCOMPARE(fresh.positionCheck(), 1);
        QCOMPARE(fresh.blinkCheck(), 0);
        QCOMPARE(fresh.quickSendCaptions().size(), 11);
        QCOMPARE(fresh.quickSendCaption(3), QStringLiteral("DÉFAUT CLIMATISEUR20"));
        for (int k = 1; k <= 3; ++k)
            QVERIFY(!fresh.keyPressed(k));
    }

    // One noise byte, then the reply: six bytes, so one poll reads them all.
    void replyCounting_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("acks");
        QTest::addColumn<int>("naks");
        QTest::newRow("ACK") << "01" << kAck01 << 1 << 0;
        QTest::newRow("NAK") << "01" << QByteArray("01\x02\x15\x03", 5) << 0 << 1;
        QTest::newRow("clear echo 0x07") << "01" << QByteArray("01\x02\x07\x03", 5) << 0 << 0;
        QTest::newRow("format echo 0x13") << "01" << QByteArray("01\x02\x13\x03", 5) << 0 << 0;
        QTest::newRow("blue echo 0x0E") << "01" << QByteArray("01\x02\x0E\x03", 5) << 0 << 0;
        QTest::newRow("0x41 not counted") << "01" << QByteArray("01\x02" "A\x03", 5) << 0 << 0;
        QTest::newRow("0x00 counts as ACK") << "01" << QByteArray("01\x02\x00\x03", 5) << 1 << 0;
        QTest::newRow("HID key code 0x1D") << "01" << QByteArray("01\x02\x1D\x03", 5) << 1 << 0;
        QTest::newRow("other address") << "02" << kAck01 << 0 << 0;
        QTest::newRow("digits swapped") << "10" << kAck01 << 0 << 0;
        QTest::newRow("no STX") << "01" << QByteArray("01\x01\x06\x03", 5) << 0 << 0;
        QTest::newRow("no ETX") << "01" << QByteArray("01\x02\x06\x04", 5) << 0 << 0;
        QTest::newRow("one-character address") << "5" << QByteArray("55\x02\x06\x03", 5) << 1 << 0;
        QTest::newRow("one-character address, other first byte") << "5" << QByteArray("05\x02\x06\x03", 5) << 0 << 0;
        QTest::newRow("empty address matches nothing") << "" << QByteArray("\x02\x02\x02\x06\x03", 5) << 0 << 0;
    }
    void replyCounting()
    {
        QFETCH(QString, address);
        QFETCH(QByteArray, reply);
        QFETCH(int, acks);
        QFETCH(int, naks);
        Rig r;
        r.console.setAddressText(address);
        r.arrive(QByteArray(1, 'x') + reply);
        QCOMPARE(r.port.received.size(), 0);
        QCOMPARE(r.console.CPT_ACK(), acks);
        QCOMPARE(r.console.CPT_NAK(), naks);
    }

    void fiveBytesWaitForASixth()
    {
        Rig r;
        r.arrive(kAck01);
        QCOMPARE(r.port.inputCalls, 0);
        QCOMPARE(r.console.CPT_ACK(), 0);
        QCOMPARE(r.console.rxHexa(), QString());
        r.arrive("Z");
        QCOMPARE(r.console.CPT_ACK(), 1);
        QCOMPARE(r.port.received.size(), 0);
        // The window holds the reply shifted by one, Z last.
        QCOMPARE(r.console.rxHexa(), QStringLiteral("  31, 02, 06, 03, 5A . "));
    }

    void readsWhateverOneInputReturns()
    {
        // A port set up to return everything at once loses nothing either.
        Rig r;
        r.port.len = 0;
        r.arrive(kAck01 + kAck01);
        QCOMPARE(r.console.CPT_ACK(), 2);
    }

    void replyWindowText()
    {
        Rig r;
        r.console.MY_RX2(QStringLiteral("0"));
        r.console.MY_RX2(QStringLiteral("1"));
        r.console.MY_RX2(QString(QChar(2)));
        r.console.MY_RX2(QString(QChar(6)));
        r.console.MY_RX2(QString(QChar(3)));
        QCOMPARE(r.console.rxHexa(), QStringLiteral("  30, 31, 02, 06, 03 . "));
        QCOMPARE(r.console.BUF_RX(), (std::array<quint8, 6>{0, 0x30, 0x31, 2, 6, 3}));
        QCOMPARE(r.console.CPT_ACK(), 1);
        r.console.MY_RX2(QString()); // nothing to feed
        QCOMPARE(r.console.BUF_RX()[5], quint8(3));
    }

    void transmitViews()
    {
        Rig r;
        r.console.setAddressText("01");
        r.console.but_envoi_fnct_Click(0);
        QCOMPARE(r.console.txHexa(), QStringLiteral("30,31,02,07,03,."));
        QCOMPARE(r.console.txAscii(), QStringLiteral("0,1,\x02,\x07,\x03,."));
        QCOMPARE(r.console.rxHexa(), QStringLiteral(" "));
        r.console.setEditionText(QStringLiteral("é"));
        r.console.setPositionCheck(0);
        r.console.BUT_ENVOI_TD_Click();
        QCOMPARE(r.console.txHexa(), QStringLiteral("30,31,02,E9,03,."));
        QCOMPARE(r.console.txAscii(), QStringLiteral("0,1,\x02,é,\x03,."));
    }

    void serialOutput()
    {
        Rig r;
        r.console.setAddressText("12");
        r.console.but_envoi_fnct_Click(0);
        QCOMPARE(r.port.written, QList<QByteArray>({QByteArray("12\x02\x07\x03")}));
        QVERIFY(r.port.dtr);
        QVERIFY(r.port.rts);
        QCOMPARE(r.console.CPT_REQUETE(), 1);
        // A port that cannot drive its modem lines still carries the frame.
        r.port.modemLinesWork = false;
        r.console.Command6_Click();
        QCOMPARE(r.port.written.last(), QByteArray("12\x02\x0E\x03"));
        QCOMPARE(r.console.CPT_REQUETE(), 2);
        QVERIFY(r.dialogs.messages.isEmpty());
    }

    void buttonsBuildTheirFrames_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("Sauve") << 2 << QByteArray("07\x02\x0D\x03");
        QTest::newRow("Veille") << 5 << QByteArray("07\x02\x0A\x03");
        QTest::newRow("Fond BLEU") << 6 << QByteArray("07\x02\x0E\x03");
        QTest::newRow("Fond BLANC") << 7 << QByteArray("07\x02\x0F\x03");
        QTest::newRow("Format 2") << 12 << QByteArray("07\x02\x12\x03");
        QTest::newRow("blue LED blinking") << 100 + 2 * 3 + 2 << QByteArray("07\x02\x09" "32\x03");
        QTest::newRow("buzzer on") << 100 + 3 * 3 + 0 << QByteArray("07\x02\x09" "41\x03");
        QTest::newRow("key 3") << 203 << QByteArray("07\x02\x0B" "3\x03");
    }
    void buttonsBuildTheirFrames()
    {
        QFETCH(int, button);
        QFETCH(QByteArray, frame);
        Rig r;
        r.console.setAddressText("07");
        switch (button) {
        case 2: r.console.Command2_Click(); break;
        case 5: r.console.Command5_Click(); break;
        case 6: r.console.Command6_Click(); break;
        case 7: r.console.Command7_Click(); break;
        default:
            if (button >= 200)
                r.console.keyPictureClick(button - 200);
            else if (button >= 100)
                r.console.deviceButtonClick((button - 100) / 3, (button - 100) % 3);
            else
                r.console.but_envoi_fnct_Click(button - 10);
        }
        QCOMPARE(r.port.written.value(0), frame);
    }

    void devicePictureShowsTheCommandedState()
    {
        Rig r;
        QSignalSpy spy(&r.console, &ConsoleController::devicePictureChanged);
        QCOMPARE(r.console.devicePicture(2), 1);
        r.port.open = false; // shown even when the frame cannot leave
        r.console.deviceButtonClick(2, 2);
        QCOMPARE(r.console.devicePicture(2), 2);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy[0], QVariantList({2, 2}));
    }

    void portNotOpenWarnsOnce()
    {
        Rig r;
        r.port.open = false;
        r.console.but_envoi_fnct_Click(0);
        r.console.but_envoi_fnct_Click(1);
        r.console.TEST100_Click();
        QCOMPARE(r.dialogs.messages.size(), 1);
        QCOMPARE(r.dialogs.messages[0].text,
                 QStringLiteral("Commencez d'abord par ouvrir un port COM\r\ndans le menu 'Configuration' puis 'Port COM'."));
        QCOMPARE(r.dialogs.messages[0].icon, Dialogs::Icon::Critical);
        QCOMPARE(r.port.tagText, QStringLiteral("une fois"));
        QCOMPARE(r.console.CPT_REQUETE(), 0);
        QCOMPARE(r.console.txHexa(), QString());
        // The mark lives on the port: a new console of the same run stays silent.
        ConsoleController again([] { return QString(); }, r.hid, &r.port, &r.dialogs);
        again.Command5_Click();
        QCOMPARE(r.dialogs.messages.size(), 1);
    }

    void noPortObjectWarnsOnce()
    {
        Rig r;
        ConsoleController c([] { return QString(); }, r.hid, nullptr, &r.dialogs);
        c.setEventPump({});
        c.Command5_Click();
        c.Command5_Click();
        c.TEST200_Click();
        c.Timer_RX_Timer();
        c.INTERRO_KEY_Click(0);
        c.Timer_KEY_Timer();
        QCOMPARE(r.dialogs.messages.size(), 1);
        QCOMPARE(c.CPT_REQUETE(), 0);
        QCOMPARE(c.counterTexts(), QStringList({"0", "0", "0", "0"}));
    }

    void writeFailureIsReportedAndNotCounted()
    {
        Rig r;
        r.console.INTERRO_KEY_Click(0);
        r.port.failWrites = true;
        r.console.TEST100_Click();
        QCOMPARE(r.console.CPT_REQUETE(), 0);
        QCOMPARE(r.dialogs.messages.size(), 1); // not one per frame
        QCOMPARE(r.dialogs.messages[0].icon, Dialogs::Icon::Warning);
        QVERIFY(r.dialogs.messages[0].text.contains(QStringLiteral("Périphérique débranché")));
        // The poll stops rather than failing again every 200 ms.
        QVERIFY(!r.console.keyPollRunning());
        QCOMPARE(r.console.interroKeyColour(1), std::optional<quint32>(kBgrRed));
    }

    void counterTexts_data()
    {
        QTest::addColumn<int>("sent");
        QTest::addColumn<int>("acks");
        QTest::addColumn<int>("naks");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("ten sent, six ACK, one NAK") << 10 << 6 << 1 << QStringList{"10", "6", "1", "3"};
        QTest::newRow("more replies than frames") << 1 << 3 << 0 << QStringList{"1", "3", "0", "-2"};
    }
    void counterTexts()
    {
        QFETCH(int, sent);
        QFETCH(int, acks);
        QFETCH(int, naks);
        QFETCH(QStringList, texts);
        Rig r;
        QSignalSpy shown(&r.console, &ConsoleController::countersShown);
        for (int i = 0; i < sent; ++i)
            r.console.Command5_Click();
        QByteArray replies;
        for (int i = 0; i < acks; ++i)
            replies += kAck01;
        for (int i = 0; i < naks; ++i)
            replies += QByteArray("01\x02\x15\x03", 5);
        r.port.receive(replies);
        QCOMPARE(r.console.counterTexts(), QStringList({"", "", "", ""}));
        r.console.Timer_RX_Timer(); // shows, then polls
        QCOMPARE(r.console.counterTexts(), QStringList({QString::number(sent), "0", "0", QString::number(sent)}));
        r.console.Timer_RX_Timer();
        QCOMPARE(r.console.counterTexts(), texts);
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.last().at(0).toStringList(), texts);
    }

    void countersDoNotWrap()
    {
        Rig r;
        // Past the 32-bit limit a long run keeps counting upwards.
        for (qint64 i = 0; i < 3; ++i)
            r.console.Command5_Click();
        QVERIFY(sizeof(r.console.CPT_REQUETE()) == 8);
        QCOMPARE(r.console.framesWithoutReply(), 3);
    }

    void replyAfterAddressChangeIsNotCounted()
    {
        Rig r;
        r.port.receive(kAck01);
        r.console.VScroll1_Change(2);
        r.arrive("x");
        QCOMPARE(r.console.CPT_ACK(), 0);
    }

    void scrollerText_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "00";
        QTest::newRow("7") << 7 << "07";
        QTest::newRow("42") << 42 << "42";
        QTest::newRow("99") << 99 << "99";
    }
    void scrollerText()
    {
        QFETCH(int, value);
        QFETCH(QString, text);
        QCOMPARE(ConsoleController::scrollerText(value), text);
    }

    void typedAddressHoldsUntilScrollerMoves()
    {
        Rig r;
        r.console.setAddressText("5");
        r.console.but_envoi_fnct_Click(0);
        QCOMPARE(r.port.written.last(), QByteArray("5\x02\x07\x03"));
        QSignalSpy spy(&r.console, &ConsoleController::addressTextChanged);
        r.console.VScroll1_Change(5);
        QCOMPARE(r.console.addressText(), QStringLiteral("05"));
        QCOMPARE(spy.size(), 1);
        r.console.VScroll2_Change(80);
        QCOMPARE(r.console.positionText(), QStringLiteral("80"));
        r.console.setAddressText("123"); // the box holds two characters
        QCOMPARE(r.console.addressText(), QStringLiteral("12"));
    }

    void checkBoxesCountOnlyWhenExactlyTicked()
    {
        Rig r;
        r.console.setEditionText("AB");
        r.console.setPositionCheck(2); // greyed
        r.console.setBlinkCheck(2);
        r.console.BUT_ENVOI_TD_Click();
        QCOMPARE(r.port.written.last(), QByteArray("01\x02" "AB\x03"));
        r.console.setPositionCheck(1);
        r.console.setBlinkCheck(1);
        r.console.BUT_ENVOI_TD_Click();
        QCOMPARE(r.port.written.last(), QByteArray("01\x02" "01\x05" "AB\x05\x03"));
    }

    void keyPollOverSerial()
    {
        Rig r;
        QSignalSpy pictures(&r.console, &ConsoleController::keyPictureChanged);
        r.console.INTERRO_KEY_Click(0);
        QVERIFY(r.console.keyPollRunning());
        QCOMPARE(r.console.interroKeyColour(0), std::optional<quint32>(kBgrGreen));
        QCOMPARE(r.console.interroKeyColour(1), std::nullopt);
        QCOMPARE(r.console.NUM_KEY(), 3);

        // Without replies the same key is asked at every tick.
        r.console.Timer_KEY_Timer();
        r.console.Timer_KEY_Timer();
        QCOMPARE(r.port.written, QList<QByteArray>({QByteArray("01\x02\x0B" "3\x03"), QByteArray("01\x02\x0B" "3\x03")}));
        QCOMPARE(r.console.NUM_KEY(), 3);

        r.arrive(QByteArray("01\x02\x15\x03", 5) + QByteArray("01\x02\x06\x03", 5));
        // Key 3 released, then key 2 pressed.
        QCOMPARE(pictures.size(), 2);
        QCOMPARE(pictures[0], QVariantList({3, false}));
        QCOMPARE(pictures[1], QVariantList({2, true}));
        QVERIFY(r.console.keyPressed(2));
        QCOMPARE(r.console.NUM_KEY(), 1);
        // Any matched reply moves the poll on, here a code that shows nothing.
        r.arrive(QByteArray("x01\x02\x07\x03", 6));
        QCOMPARE(r.console.NUM_KEY(), 3);
        QCOMPARE(pictures.size(), 2);
        r.console.Timer_KEY_Timer();
        QCOMPARE(r.port.written.last(), QByteArray("01\x02\x0B" "3\x03"));

        r.console.INTERRO_KEY_Click(1);
        QVERIFY(!r.console.keyPollRunning());
        QCOMPARE(r.console.interroKeyColour(0), std::nullopt);
        QCOMPARE(r.console.interroKeyColour(1), std::optional<quint32>(kBgrRed));
        // Stopped: replies still count, the pictures and NUM_KEY stay.
        r.arrive(QByteArray("x01\x02\x06\x03", 6));
        QCOMPARE(r.console.NUM_KEY(), 3);
        QCOMPARE(pictures.size(), 2);
        QVERIFY(r.console.keyPressed(2));
        // Starting again begins at key 3.
        r.console.INTERRO_KEY_Click(0);
        QCOMPARE(r.console.NUM_KEY(), 3);
    }

    void serialCodesOfUsbKeysShowNothing()
    {
        Rig r;
        QSignalSpy pictures(&r.console, &ConsoleController::keyPictureChanged);
        r.console.INTERRO_KEY_Click(0);
        r.arrive(QByteArray("x01\x02\x1F\x03", 6));
        QCOMPARE(pictures.size(), 0);
        QCOMPARE(r.console.NUM_KEY(), 2);
    }

    void clearDuringKeyPoll()
    {
        Rig r;
        r.console.INTERRO_KEY_Click(0);
        r.console.Timer_KEY_Timer();
        r.arrive(QByteArray("x01\x02\x06\x03", 6));
        QCOMPARE(r.console.NUM_KEY(), 2);
        r.port.receive("ab"); // waiting, too few for a poll
        r.console.Command1_Click();
        QCOMPARE(r.console.txHexa(), QString());
        QCOMPARE(r.console.txAscii(), QString());
        QCOMPARE(r.console.rxHexa(), QString());
        QCOMPARE(r.console.BUF_RX(), (std::array<quint8, 6>{}));
        QCOMPARE(r.console.counterTexts(), QStringList({"0", "0", "0", "0"}));
        QVERIFY(r.console.keyPollRunning());
        QCOMPARE(r.console.NUM_KEY(), 2);
        QVERIFY(r.console.keyPressed(3));
        // The tick's poll ran: with six bytes waiting it reads them.
        r.port.receive("cdef");
        r.console.Command1_Click();
        QCOMPARE(r.port.received.size(), 0);
    }

    void repeatTestsOverSerial_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("TEST 100") << 100;
        QTest::newRow("TEST 200") << 200;
    }
    void repeatTestsOverSerial()
    {
        QFETCH(int, count);
        Rig r;
        r.port.receive("stale");
        if (count == 100)
            r.console.TEST100_Click();
        else
            r.console.TEST200_Click();
        QCOMPARE(r.port.clearInCalls, 1);
        QCOMPARE(r.port.clearOutCalls, 1);
        QCOMPARE(r.port.received, QByteArray());
        QCOMPARE(r.port.written.size(), count);
        QCOMPARE(r.console.CPT_REQUETE(), count);
        for (const QByteArray &f : r.port.written)
            QCOMPARE(f, QByteArray("01\x02" "00123456789012345678901234567890\x03"));
        QCOMPARE(r.port.inputCalls, 0); // no polling in between
    }

    void nestedPollDrainsOnce()
    {
        // An event run inside the poll polls again: every byte is read once, both stop.
        Rig r;
        bool nested = false;
        r.console.setEventPump([&] {
            if (!nested) {
                nested = true;
                r.console.MY_RX1();
            }
        });
        r.arrive(kAck01 + kAck01 + "x");
        QCOMPARE(r.console.CPT_ACK(), 2);
        QCOMPARE(r.port.received.size(), 0);
        QCOMPARE(r.port.inputCalls, 11);
    }

    void pollSurvivesClosingInside()
    {
        Rig r;
        // The port is closed from an event handler in the middle of the poll.
        int pumps = 0;
        r.console.setEventPump([&] {
            if (++pumps == 3)
                r.port.setPortOpen(false);
        });
        r.arrive(kAck01 + kAck01);
        QCOMPARE(r.port.inputCalls, 2);

        // The console itself goes away (window closed) while its poll waits for events.
        auto *c = new ConsoleController([] { return QString(); }, r.hid, &r.port, &r.dialogs);
        QPointer<ConsoleController> guard(c);
        c->setEventPump([c] { delete c; });
        r.port.setPortOpen(true);
        r.port.receive(kAck01 + "x");
        c->Timer_RX_Timer();
        QVERIFY(guard.isNull());
        QCOMPARE(r.port.received.size(), 6);
    }

    void quickSendFrames()
    {
        Rig r;
        r.console.setPositionCheck(0); // never leaves the position out of a quick send
        r.console.BUT_RAPIDE_Click(10);
        QCOMPARE(r.port.written.last(), QByteArray("01\x02" "01Z O R\x03"));
        r.console.setBlinkCheck(1);
        r.console.VScroll2_Change(12);
        r.console.BUT_RAPIDE_Click(7);
        QCOMPARE(r.port.written.last(), QByteArray("01\x02" "12\x05Il y en a 15 l\xE0\x05\x03"));
        r.console.BUT_RAPIDE_Click(11); // no such button
        QCOMPARE(r.port.written.size(), 2);
    }

    void editPrompt()
    {
        Rig r;
        QSignalSpy spy(&r.console, &ConsoleController::quickSendCaptionChanged);
        r.dialogs.scriptedPrompts = {std::nullopt, QString(), QStringLiteral("NOUVEAU")};
        r.console.BUT_RAPIDE_DblClick(4); // cancelled
        r.console.BUT_RAPIDE_DblClick(4); // nothing typed
        QCOMPARE(r.console.quickSendCaption(4), ConsoleController::defaultQuickSendCaptions()[4]);
        r.console.BUT_RAPIDE_DblClick(4);
        QCOMPARE(r.console.quickSendCaption(4), QStringLiteral("NOUVEAU"));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(r.dialogs.prompts[0], QStringLiteral("Le texte actuel de ce raccourci est :\r\n\r\n")
                                           + ConsoleController::defaultQuickSendCaptions()[4]);
        QCOMPARE(r.dialogs.titles[0], QStringLiteral("Éditer un nouveau texte: "));
        QCOMPARE(r.port.written.size(), 0); // the click of the gesture sends, not the prompt
    }

    void captionsHoldWhatAFrameCarries()
    {
        Rig r;
        r.console.setQuickSendCaption(0, QStringLiteral("Ω€\r\nX"));
        QCOMPARE(r.console.quickSendCaption(0), QStringLiteral("?€  X"));
    }
};

QTEST_GUILESS_MAIN(TstConsoleController)
#include "tst_console_controller.moc"
