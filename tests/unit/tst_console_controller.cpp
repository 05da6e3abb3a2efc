// The console's logic over the non-USB route (a fake link, and the simulated display behind one)
// and without a HID device: reply window and counters, key poll, views, warnings, repeats, log
// rows, quick-send captions.
#include "platform/Hex.h"
#include "console/ConsoleController.h"
#include "hid/HidChannel.h"
#include "platform/Colors.h"
#include "sim/DisplayModel.h"
#include "sim/SimHidService.h"
#include "support/FakeDialogs.h"
#include "support/FakeLink.h"

#include <QFile>
#include <QEventLoop>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <stdexcept>

using namespace velor;
using velor::test::FakeDialogs;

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

// A link whose far end is the simulated display: what is sent reaches it, its replies come back
// at once or, with answerAtOnce off, when deliver() says they have arrived.
class DisplayLink : public FakeLink {
public:
    DisplayLink(Kind kind, sim::DisplayModel &display)
        : FakeLink(kind)
        , m_display(display)
    {
    }
    bool answerAtOnce = true;
    QByteArray due;

    Result send(const QByteArray &bytes) override
    {
        const Result r = FakeLink::send(bytes);
        if (!r)
            return r;
        const QByteArray reply = m_display.receive(kind() == Kind::Tcp ? sim::Link::Tcp : sim::Link::Serial, bytes);
        if (answerAtOnce)
            farEndSends(reply);
        else
            due += reply;
        return r;
    }
    void deliver() { farEndSends(std::exchange(due, QByteArray())); }

private:
    sim::DisplayModel &m_display;
};

struct Rig {
    sim::SimHidService hidService; // no device: the USB route sends nothing
    HidChannel hid{hidService, [] {}};
    FakeLink link;
    PromptDialogs dialogs;
    DisplayInterface inter = DisplayInterface::Rs232;
    ConsoleController console{[this] { return inter; }, hid, &dialogs};

    explicit Rig(Link::Kind kind = Link::Kind::Com)
        : link(kind)
    {
        link.open(LineFormat());
        console.attachLink(&link);
        console.setEventPump({}); // each test decides what runs inside a poll
        console.timerRx().stop(); // ticks are driven by hand
    }
    // Bytes arrive, then one poll.
    void arrive(const QByteArray &bytes)
    {
        link.farEndSends(bytes);
        console.MY_RX1();
    }
};

// The display on a link of the given kind, address 01, replies on.
struct DisplayRig {
    sim::SimHidService hidService;
    HidChannel hid{hidService, [] {}};
    sim::DisplayModel display;
    DisplayLink link;
    FakeDialogs dialogs;
    ConsoleController console{[] { return DisplayInterface::Rs232; }, hid, &dialogs};

    explicit DisplayRig(Link::Kind kind)
        : link(kind, display)
    {
        link.open(LineFormat());
        console.attachLink(&link);
        console.setEventPump({});
        console.timerRx().stop();
    }
    // The key digits of the queries sent so far.
    QString keysAsked() const
    {
        QString out;
        for (const QByteArray &f : link.sent)
            out += QLatin1Char(f.at(f.size() - 2));
        return out;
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
        ConsoleController fresh([] { return DisplayInterface::None; }, r.hid, &r.dialogs);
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
        QCOMPARE(fresh.link(), nullptr);
        QVERIFY(fresh.repeatFrame().isEmpty());
        for (int k = 1; k <= 3; ++k)
            QVERIFY(!fresh.keyPressed(k));
    }

    // A reply alone is counted at the next poll.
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
        r.arrive(reply);
        QCOMPARE(r.console.queuedBytes(), 0);
        QCOMPARE(r.console.CPT_ACK(), acks);
        QCOMPARE(r.console.CPT_NAK(), naks);
    }

    void loneReplyCountedOnTheNextPoll()
    {
        Rig r;
        r.link.farEndSends(kAck01);
        QCOMPARE(r.console.CPT_ACK(), 0); // waiting for the poll
        QCOMPARE(r.console.queuedBytes(), 5);
        r.console.Timer_RX_Timer();
        QCOMPARE(r.console.CPT_ACK(), 1);
        QCOMPARE(r.console.queuedBytes(), 0);
        QCOMPARE(r.console.rxHexa(), QStringLiteral("  30, 31, 02, 06, 03 . "));
        // The next tick shows it.
        r.console.Timer_RX_Timer();
        QCOMPARE(r.console.counterTexts(), QStringList({"0", "1", "0", "-1"}));
    }

    void repliesCutAcrossBatches()
    {
        Rig r;
        QSignalSpy shown(&r.console, &ConsoleController::rxHexaChanged);
        r.arrive(QByteArray("01\x02", 3));
        QCOMPARE(r.console.CPT_ACK(), 0);
        QCOMPARE(r.console.rxHexa(), QStringLiteral("  00, 00, 30, 31, 02 . "));
        r.arrive(QByteArray("\x06\x03" "01\x02\x15\x03" "01", 9));
        QCOMPARE(r.console.CPT_ACK(), 1);
        QCOMPARE(r.console.CPT_NAK(), 1);
        // The window is shown once per batch, with its last five bytes.
        QCOMPARE(shown.size(), 2);
        QCOMPARE(r.console.rxHexa(), QStringLiteral("  02, 15, 03, 30, 31 . "));
        QCOMPARE(r.console.BUF_RX(), (std::array<quint8, 6>{0x31, 0x02, 0x15, 0x03, 0x30, 0x31}));
    }

    void replyWindowText()
    {
        Rig r;
        r.console.MY_RX2(kAck01);
        QCOMPARE(r.console.rxHexa(), QStringLiteral("  30, 31, 02, 06, 03 . "));
        QCOMPARE(r.console.BUF_RX(), (std::array<quint8, 6>{0, 0x30, 0x31, 2, 6, 3}));
        QCOMPARE(r.console.CPT_ACK(), 1);
        r.console.MY_RX2(QByteArray()); // nothing to feed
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

    // Every kind of open link takes the console's frames and replies the same way.
    void everyLinkKindCountsLikeCom_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        QTest::newRow("COM") << int(Link::Kind::Com) << "COM fake";
        QTest::newRow("TCP gateway") << int(Link::Kind::Tcp) << "TCP fake";
        QTest::newRow("FTDI cable") << int(Link::Kind::Ftdi) << "FTDI fake";
        QTest::newRow("HID link") << int(Link::Kind::Hid) << "HID fake";
    }
    void everyLinkKindCountsLikeCom()
    {
        QFETCH(int, kind);
        QFETCH(QString, name);
        Rig r{Link::Kind(kind)};
        r.console.setAddressText("12");
        r.console.but_envoi_fnct_Click(0);
        QCOMPARE(r.link.sent, QList<QByteArray>({QByteArray("12\x02\x07\x03")}));
        QCOMPARE(r.console.txHexa(), QStringLiteral("31,32,02,07,03,."));
        QCOMPARE(r.console.CPT_REQUETE(), 1);
        r.arrive(QByteArray("12\x02\x06\x03", 5));
        QCOMPARE(r.console.CPT_ACK(), 1);
        QVERIFY(r.dialogs.messages.isEmpty());
        // The log names the link.
        QCOMPARE(r.console.log().size(), 2);
        QCOMPARE(r.console.log().row(0).link, name);
        QCOMPARE(ConsoleLog::outcomeText(r.console.log().row(0)), QStringLiteral("ACK"));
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
        QCOMPARE(r.link.sent.value(0), frame);
    }

    void devicePictureShowsTheCommandedState()
    {
        Rig r;
        QSignalSpy spy(&r.console, &ConsoleController::devicePictureChanged);
        QCOMPARE(r.console.devicePicture(2), 1);
        r.link.close(); // shown even when the frame cannot leave
        r.console.deviceButtonClick(2, 2);
        QCOMPARE(r.console.devicePicture(2), 2);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy[0], QVariantList({2, 2}));
    }

    void noOpenLinkWarnsOnce()
    {
        Rig r;
        r.link.close();
        r.console.attachLink(nullptr);
        auto mark = std::make_shared<bool>(false);
        r.console.setPortWarningMark(mark);
        r.console.but_envoi_fnct_Click(0);
        r.console.but_envoi_fnct_Click(1);
        r.console.TEST100_Click();
        r.console.Timer_RX_Timer();
        r.console.INTERRO_KEY_Click(0);
        r.console.Timer_KEY_Timer();
        QCOMPARE(r.dialogs.messages.size(), 1);
        QCOMPARE(r.dialogs.messages[0].text,
                 QStringLiteral("Commencez d'abord par ouvrir un port COM\r\ndans le menu 'Configuration' puis 'Port COM'."));
        QCOMPARE(r.dialogs.messages[0].icon, Dialogs::Icon::Critical);
        QVERIFY(*mark);
        QCOMPARE(r.console.CPT_REQUETE(), 0);
        QCOMPARE(r.console.txHexa(), QString());
        QCOMPARE(r.console.log().size(), 0);
        // The mark is the application's: a new console of the same run stays silent.
        ConsoleController again([] { return DisplayInterface::None; }, r.hid, &r.dialogs);
        again.setPortWarningMark(mark);
        again.Command5_Click();
        QCOMPARE(r.dialogs.messages.size(), 1);
    }

    void lostLinkDetaches()
    {
        Rig r;
        QSignalSpy changed(&r.console, &ConsoleController::linkChanged);
        r.link.farEndSends(kAck01);
        r.link.farEndGoesAway();
        QCOMPARE(r.console.link(), nullptr);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0].at(0).toString(), QString());
        // What came before the loss is still counted.
        r.console.Timer_RX_Timer();
        QCOMPARE(r.console.CPT_ACK(), 1);
        r.console.Command5_Click();
        QCOMPARE(r.dialogs.messages.size(), 1); // "Commencez d'abord ..."
        QCOMPARE(r.link.sent.size(), 0);
        // A link destroyed while attached is dropped too.
        auto *other = new FakeLink(Link::Kind::Tcp);
        other->open(LineFormat());
        r.console.attachLink(other);
        QCOMPARE(r.console.link(), other);
        delete other;
        QCOMPARE(r.console.link(), nullptr);
        QCOMPARE(changed.size(), 3);
        QCOMPARE(changed.last().at(0).toString(), QString());
    }

    void sendFailureIsReportedAndNotCounted()
    {
        Rig r;
        r.console.INTERRO_KEY_Click(0);
        r.link.refuseSend = QStringLiteral("Périphérique débranché");
        r.console.TEST100_Click();
        QCOMPARE(r.console.CPT_REQUETE(), 0);
        QCOMPARE(r.dialogs.messages.size(), 1); // not one per frame
        QCOMPARE(r.dialogs.messages[0].icon, Dialogs::Icon::Warning);
        QCOMPARE(r.dialogs.messages[0].text,
                 QStringLiteral("Échec de l'envoi sur la liaison COM fake.\r\nPériphérique débranché"));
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
        r.link.farEndSends(replies);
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
        r.link.farEndSends(kAck01);
        r.console.VScroll1_Change(2);
        r.console.MY_RX1();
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
        QCOMPARE(r.link.sent.last(), QByteArray("5\x02\x07\x03"));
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
        QCOMPARE(r.link.sent.last(), QByteArray("01\x02" "AB\x03"));
        r.console.setPositionCheck(1);
        r.console.setBlinkCheck(1);
        r.console.BUT_ENVOI_TD_Click();
        QCOMPARE(r.link.sent.last(), QByteArray("01\x02" "01\x05" "AB\x05\x03"));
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
        QCOMPARE(r.link.sent, QList<QByteArray>({QByteArray("01\x02\x0B" "3\x03"), QByteArray("01\x02\x0B" "3\x03")}));
        QCOMPARE(r.console.NUM_KEY(), 3);

        // Two replies in one poll: each moves the poll on. Key 3 released, then key 2 pressed.
        r.arrive(QByteArray("01\x02\x15\x03", 5) + QByteArray("01\x02\x06\x03", 5));
        QCOMPARE(pictures.size(), 2);
        QCOMPARE(pictures[0], QVariantList({3, false}));
        QCOMPARE(pictures[1], QVariantList({2, true}));
        QVERIFY(r.console.keyPressed(2));
        QCOMPARE(r.console.NUM_KEY(), 1);
        // Any matched reply moves the poll on, here a code that shows nothing.
        r.arrive(QByteArray("01\x02\x07\x03", 5));
        QCOMPARE(r.console.NUM_KEY(), 3);
        QCOMPARE(pictures.size(), 2);
        r.console.Timer_KEY_Timer();
        QCOMPARE(r.link.sent.last(), QByteArray("01\x02\x0B" "3\x03"));

        r.console.INTERRO_KEY_Click(1);
        QVERIFY(!r.console.keyPollRunning());
        QCOMPARE(r.console.interroKeyColour(0), std::nullopt);
        QCOMPARE(r.console.interroKeyColour(1), std::optional<quint32>(kBgrRed));
        // Stopped: replies still count, the pictures and NUM_KEY stay.
        r.arrive(kAck01);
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
        r.arrive(QByteArray("01\x02\x1F\x03", 5));
        QCOMPARE(pictures.size(), 0);
        QCOMPARE(r.console.NUM_KEY(), 2);
    }

    // Only SW2 held at the display: the pictures show SW2 alone pressed and the keys are asked
    // 3, 2, 1, 3, ..., whether the reply comes during the send or before the next tick.
    void keyPollShowsTheHeldKey_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("atOnce");
        QTest::newRow("COM, reply at once") << int(Link::Kind::Com) << true;
        QTest::newRow("COM, reply between ticks") << int(Link::Kind::Com) << false;
        QTest::newRow("TCP, reply between ticks") << int(Link::Kind::Tcp) << false;
        QTest::newRow("FTDI, reply at once") << int(Link::Kind::Ftdi) << true;
    }
    void keyPollShowsTheHeldKey()
    {
        QFETCH(int, kind);
        QFETCH(bool, atOnce);
        DisplayRig r{Link::Kind(kind)};
        r.link.answerAtOnce = atOnce;
        r.display.setKeyPressed(2, true);
        r.console.INTERRO_KEY_Click(0);
        for (int tick = 0; tick < 7; ++tick) {
            r.console.Timer_KEY_Timer();
            r.link.deliver();
        }
        QCOMPARE(r.keysAsked(), QStringLiteral("3213213"));
        QVERIFY(!r.console.keyPressed(1));
        QVERIFY(r.console.keyPressed(2));
        QVERIFY(!r.console.keyPressed(3));
        r.console.Timer_RX_Timer();
        QCOMPARE(r.console.CPT_REQUETE(), 7);
        QCOMPARE(r.console.CPT_ACK() + r.console.CPT_NAK(), 7);
        // The display lets go of SW2: the picture follows at its next reply.
        r.display.setKeyPressed(2, false);
        for (int tick = 0; tick < 3; ++tick) {
            r.console.Timer_KEY_Timer();
            r.link.deliver();
        }
        r.console.MY_RX1();
        QVERIFY(!r.console.keyPressed(2));
    }

    void clearDuringKeyPoll()
    {
        Rig r;
        r.console.INTERRO_KEY_Click(0);
        r.console.Timer_KEY_Timer();
        r.arrive(kAck01);
        QCOMPARE(r.console.NUM_KEY(), 2);
        // The start of a reply has been read when the views are cleared: the window starts
        // again from zeros, so its end no longer makes a reply.
        r.arrive(QByteArray("01\x02", 3));
        r.console.Command1_Click();
        QCOMPARE(r.console.txHexa(), QString());
        QCOMPARE(r.console.txAscii(), QString());
        QCOMPARE(r.console.rxHexa(), QString());
        QCOMPARE(r.console.BUF_RX(), (std::array<quint8, 6>{}));
        QCOMPARE(r.console.counterTexts(), QStringList({"0", "0", "0", "0"}));
        QVERIFY(r.console.keyPollRunning());
        QCOMPARE(r.console.NUM_KEY(), 2);
        QVERIFY(r.console.keyPressed(3));
        r.arrive(QByteArray("\x06\x03", 2));
        QCOMPARE(r.console.CPT_ACK(), 0);
        QCOMPARE(r.console.NUM_KEY(), 2);
        // A reply waiting when the views are cleared is read by the clear's own tick.
        r.link.farEndSends(kAck01);
        r.console.Command1_Click();
        QCOMPARE(r.console.queuedBytes(), 0);
        QCOMPARE(r.console.CPT_ACK(), 1);
        QCOMPARE(r.console.NUM_KEY(), 1);
    }

    void repeatTests_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("TEST 100") << 100;
        QTest::newRow("TEST 200") << 200;
    }
    void repeatTests()
    {
        QFETCH(int, count);
        Rig r;
        r.link.farEndSends("stale");
        if (count == 100)
            r.console.TEST100_Click();
        else
            r.console.TEST200_Click();
        QCOMPARE(r.link.discards, 1);
        QCOMPARE(r.console.queuedBytes(), 0);
        QCOMPARE(r.link.sent.size(), count);
        QCOMPARE(r.console.CPT_REQUETE(), count);
        for (const QByteArray &f : r.link.sent)
            QCOMPARE(f, QByteArray("01\x02" "00123456789012345678901234567890\x03"));
        QCOMPARE(r.console.repeatFrame(), r.link.sent.first());
    }

    // After TEST 100, what came back: replies, noise, or replies beyond one per frame.
    void repeatTestOnANoisyLine_data()
    {
        QTest::addColumn<QByteArray>("back");
        QTest::addColumn<bool>("noisy");
        QTest::addColumn<QString>("text");
        QTest::newRow("one ACK per frame") << kAck01.repeated(100) << false << "";
        QTest::newRow("a few bytes of noise among them") << kAck01.repeated(99) + "\x41\x42\x43" + kAck01 << false << "";
        QTest::newRow("a flood of ACK") << kAck01.repeated(1000) << true
                                       << "ligne bruitée : 4500 octets hors réponse pour 500 octets de réponses";
        QTest::newRow("noise with a few replies in it") << QByteArray(600, '\x55') + kAck01.repeated(10) << true
                                                       << "ligne bruitée : 600 octets hors réponse pour 50 octets de réponses";
    }
    void repeatTestOnANoisyLine()
    {
        QFETCH(QByteArray, back);
        QFETCH(bool, noisy);
        QFETCH(QString, text);
        Rig r;
        QStringList shown;
        connect(&r.console, &ConsoleController::lineNoiseShown, this, [&](const QString &t) { shown << t; });
        r.console.TEST100_Click();
        r.arrive(back + "\x00"); // a sixth byte lets the last reply through the window
        r.console.Timer_RX_Timer();
        QCOMPARE(r.console.lineTally().noisy(), noisy);
        QCOMPARE(shown, noisy ? QStringList{text} : QStringList{});
        // "Efface traffic" starts the count again.
        r.console.Command1_Click();
        QVERIFY(!r.console.lineTally().noisy());
        QCOMPARE(shown.size(), noisy ? 2 : 0);
        if (noisy)
            QCOMPARE(shown.last(), QString());
    }

    void repeatOfTheLastFrame()
    {
        Rig r;
        QVERIFY(!r.console.startRepeat(3, 0)); // nothing sent yet
        r.console.setAddressText("07");
        r.console.Command6_Click();
        r.console.INTERRO_KEY_Click(0);
        r.console.Timer_KEY_Timer(); // the poll's queries are not the user's frame
        QCOMPARE(r.console.repeatFrame(), QByteArray("07\x02\x0E\x03"));
        QSignalSpy progress(&r.console, &ConsoleController::repeatProgress);
        QSignalSpy running(&r.console, &ConsoleController::repeatRunningChanged);
        r.console.INTERRO_KEY_Click(1);
        r.link.sent.clear();
        QVERIFY(r.console.startRepeat(4, 1));
        QVERIFY(!r.console.startRepeat(4, 1)); // one at a time
        QCOMPARE(r.link.sent.size(), 1); // the first at once
        QTRY_VERIFY(!r.console.repeatRunning());
        QCOMPARE(r.link.sent, QList<QByteArray>(4, QByteArray("07\x02\x0E\x03")));
        QCOMPARE(r.console.CPT_REQUETE(), 1 + 1 + 4);
        QCOMPARE(progress.size(), 5);
        QCOMPARE(progress.last(), QVariantList({4, 4}));
        QCOMPARE(running.size(), 2);
    }

    void repeatStops()
    {
        Rig r;
        r.console.Command5_Click();
        r.link.sent.clear();
        QVERIFY(r.console.startRepeat(1000, 5));
        QTRY_VERIFY(r.link.sent.size() >= 3);
        r.console.stopRepeat();
        QVERIFY(!r.console.repeatRunning());
        const qsizetype sent = r.link.sent.size();
        QTest::qWait(30);
        QCOMPARE(r.link.sent.size(), sent);
        QCOMPARE(r.console.repeatDone(), int(sent));
        // A link that fails ends the repeat with one message.
        QVERIFY(r.console.startRepeat(1000, 0));
        r.link.refuseSend = QStringLiteral("plus de câble");
        QTRY_VERIFY(!r.console.repeatRunning());
        QCOMPARE(r.dialogs.messages.size(), 1);
    }

    // The link goes away in the middle of a long operation: it stops at once, nothing more is
    // sent or counted, the keys return to released, and the console adds no message of its own
    // (the loss is told once, by the link list). Whether the loss is told first or a tick comes
    // first, the outcome is the same.
    void lossStopsWhatRuns_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("tickFirst");
        for (const char *op : {"key poll", "repeat", "scan"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, told first").arg(QLatin1String(op)))) << QString::fromLatin1(op) << false;
            QTest::newRow(qPrintable(QStringLiteral("%1, tick first").arg(QLatin1String(op)))) << QString::fromLatin1(op) << true;
        }
    }
    void lossStopsWhatRuns()
    {
        QFETCH(QString, operation);
        QFETCH(bool, tickFirst);
        Rig r;
        auto mark = std::make_shared<bool>(false);
        r.console.setPortWarningMark(mark);
        QSignalSpy scanEnded(&r.console.scan(), &BusScan::finished);
        if (operation == QLatin1String("key poll")) {
            r.console.INTERRO_KEY_Click(0);
            r.console.Timer_KEY_Timer();
            r.arrive(QByteArray("01\x02\x06\x03", 5)); // key 3 held
            QVERIFY(r.console.keyPressed(3));
        } else if (operation == QLatin1String("repeat")) {
            r.console.Command5_Click();
            QVERIFY(r.console.startRepeat(1000, 50));
        } else {
            ScanSettings s;
            s.first = 1;
            s.last = 20;
            s.timeoutMs = 50;
            QVERIFY(r.console.startScan(s));
        }
        const qint64 requests = r.console.CPT_REQUETE();
        const qsizetype sent = r.link.sent.size();

        // The link closes underneath; its loss is told from the event loop, as real links do.
        r.link.close();
        if (tickFirst) {
            if (operation == QLatin1String("key poll"))
                r.console.Timer_KEY_Timer();
            QTest::qWait(60); // the repeat's and the scan's own timers
        }
        r.console.linkLost(QStringLiteral("hang-up"));
        r.console.attachLink(nullptr);

        QVERIFY(!r.console.keyPollRunning());
        QCOMPARE(r.console.interroKeyColour(0), std::nullopt);
        if (operation == QLatin1String("key poll"))
            QCOMPARE(r.console.interroKeyColour(1), std::optional<quint32>(kBgrRed));
        QVERIFY(!r.console.repeatRunning());
        QVERIFY(!r.console.scanRunning());
        for (int k = 1; k <= 3; ++k)
            QVERIFY(!r.console.keyPressed(k));
        QTest::qWait(120);
        r.console.Timer_RX_Timer();
        QCOMPARE(r.link.sent.size(), sent);
        QCOMPARE(r.console.CPT_REQUETE(), requests);
        QCOMPARE(r.dialogs.messages.size(), 0);
        QVERIFY(!*mark);
        if (operation == QLatin1String("scan")) {
            QCOMPARE(scanEnded.size(), 1);
            QCOMPARE(scanEnded[0][0].value<BusScan::Outcome>(), BusScan::Outcome::LinkLost);
            QVERIFY(scanEnded[0][1].toString().contains(QStringLiteral("hang-up")));
        }
    }

    // The link's own lost signal, without the link list: the same stop.
    void linkLostSignalStopsThePoll()
    {
        Rig r;
        r.console.INTERRO_KEY_Click(0);
        r.console.Command5_Click();
        QVERIFY(r.console.startRepeat(1000, 50));
        r.link.farEndGoesAway();
        QVERIFY(!r.console.keyPollRunning());
        QVERIFY(!r.console.repeatRunning());
        QCOMPARE(r.console.link(), nullptr);
        QCOMPARE(r.dialogs.messages.size(), 0);
    }

    void nestedPollCountsOnce()
    {
        // An event run inside the poll polls again: every reply is counted once.
        Rig r;
        bool nested = false;
        r.console.setEventPump([&] {
            if (!nested) {
                nested = true;
                r.console.MY_RX1();
            }
        });
        r.arrive(kAck01 + kAck01);
        QCOMPARE(r.console.CPT_ACK(), 2);
        QCOMPARE(r.console.queuedBytes(), 0);
    }

    // A message shown from an event the counters' poll runs (the loss of the link) holds that poll
    // until it is closed: the counters keep being shown all the same.
    void countersGoOnWhileAMessageHoldsThePoll()
    {
        Rig r;
        QSignalSpy shown(&r.console, &ConsoleController::countersShown);
        int whileHeld = -1;
        r.console.setEventPump([&] {
            if (whileHeld >= 0)
                return;
            whileHeld = 0;
            const qsizetype before = shown.size();
            QEventLoop box; // as a modal message box runs one
            QTimer::singleShot(400, &box, &QEventLoop::quit);
            box.exec();
            whileHeld = int(shown.size() - before);
        });
        r.link.farEndSends(kAck01);
        r.console.timerRx().setInterval(40);
        r.console.timerRx().start();
        QTRY_VERIFY(whileHeld > 0 || shown.size() > 20);
        QVERIFY2(whileHeld >= 3, qPrintable(QString::number(whileHeld)));
        r.console.timerRx().stop();
    }

    // While the key poll runs, the counters' second rides on one of its ticks (one wake-up, one
    // repaint for both); once it stops, Timer_RX goes on by itself on the same cadence.
    void countersRideOnTheKeyPoll()
    {
        Rig r;
        r.console.timerRx().start(); // as the window load leaves it
        int shown = 0, shownHeld = 0;
        bool held = false;
        connect(&r.console, &ConsoleController::viewsHeld, this, [&] { held = true; });
        connect(&r.console, &ConsoleController::viewsDue, this, [&] { held = false; });
        connect(&r.console, &ConsoleController::countersShown, this, [&] {
            ++shown;
            shownHeld += held;
        });
        r.console.INTERRO_KEY_Click(0);
        r.console.timerKey().setInterval(3600000); // the test ticks
        QVERIFY(!r.console.timerRx().isActive());
        QTest::qWait(1200);
        QCOMPARE(shown, 0); // no tick of its own
        r.console.Timer_KEY_Timer();
        QCOMPARE(shown, 1);
        QCOMPARE(shownHeld, 1); // shown with the poll tick's own repaint
        QCOMPARE(r.console.counterTexts().size(), 4);
        r.console.Timer_KEY_Timer();
        QCOMPARE(shown, 1); // its next second is not due yet
        r.console.INTERRO_KEY_Click(1);
        QVERIFY(r.console.timerRx().isActive());
        QVERIFY(r.console.timerRx().remainingTime() <= 1000);
        QTRY_COMPARE_WITH_TIMEOUT(shown, 2, 3000);
        QCOMPARE(r.console.timerRx().interval(), 1000);
        QVERIFY(r.console.timerRx().isActive());

        // Stopped and started again before the rest of a second ran out: whole seconds still.
        r.console.INTERRO_KEY_Click(0);
        QTest::qWait(500);
        r.console.INTERRO_KEY_Click(1);
        QVERIFY(r.console.timerRx().interval() < 1000);
        r.console.INTERRO_KEY_Click(0);
        QTest::qWait(600);
        r.console.Timer_KEY_Timer();
        QCOMPARE(shown, 3);
        QTest::qWait(400);
        r.console.Timer_KEY_Timer();
        QCOMPARE(shown, 3);
        r.console.INTERRO_KEY_Click(1);
    }

    void pollTakesWhatArrivesDuringItsEvents()
    {
        Rig r;
        r.console.setEventPump([&] { r.link.farEndSends(QByteArray("\x06\x03", 2)); });
        r.arrive(QByteArray("01\x02", 3));
        QCOMPARE(r.console.CPT_ACK(), 1);
    }

    void pollSurvivesClosingInside()
    {
        Rig r;
        // The link is lost from an event handler in the middle of the poll: what came counts.
        r.console.setEventPump([&] { r.link.farEndGoesAway(); });
        r.arrive(kAck01 + kAck01);
        QCOMPARE(r.console.CPT_ACK(), 2);
        QCOMPARE(r.console.link(), nullptr);

        // The console itself goes away (window closed) while its poll waits for events.
        FakeLink link;
        link.open(LineFormat());
        auto *c = new ConsoleController([] { return DisplayInterface::None; }, r.hid, &r.dialogs);
        QPointer<ConsoleController> guard(c);
        c->attachLink(&link);
        c->setEventPump([c] { delete c; });
        link.farEndSends(kAck01);
        c->Timer_RX_Timer();
        QVERIFY(guard.isNull());
    }

    void trafficGoesToTheMonitorAndTheLog()
    {
        Rig r;
        QStringList calls;
        r.console.setTrafficSink([&](const QByteArray &bytes, const QString &source) { calls.append(source + " " + hex::list(bytes)); });
        r.console.setSentSink([&](const QByteArray &bytes, const QString &source) { calls.append(source + " " + hex::list(bytes)); });
        QSignalSpy transmitted(&r.link, &Link::transmitted);
        r.console.Command5_Click();
        r.link.farEndSends(QByteArray("z01\x02\x06\x03", 6));
        // What the link sends and receives goes to the monitor from the link list, not again from here.
        QVERIFY(calls.isEmpty());
        QCOMPARE(transmitted.size(), 1);
        QCOMPARE(hex::list(transmitted.at(0).at(0).toByteArray()), QStringLiteral("30,31,02,0A,03,"));
        // The log has the reply as soon as it arrives; the counters wait for the poll.
        const ConsoleLog &log = r.console.log();
        QCOMPARE(log.size(), 3);
        QCOMPARE(ConsoleLog::outcomeText(log.row(0)), QStringLiteral("ACK"));
        QCOMPARE(ConsoleLog::outcomeText(log.row(1)), QStringLiteral("Bruit"));
        QCOMPARE(log.row(2).kind, ConsoleLog::Kind::Reply);
        QCOMPARE(r.console.CPT_ACK(), 0);
        // A throwing monitor does not stop the console.
        r.console.setTrafficSink([](const QByteArray &, const QString &) { throw std::runtime_error("viewer"); });
        r.console.setSentSink([](const QByteArray &, const QString &) { throw std::runtime_error("viewer"); });
        r.console.Command5_Click();
        QCOMPARE(r.console.CPT_REQUETE(), 2);
    }

    void logExport()
    {
        Rig r;
        r.console.Command5_Click();
        QTemporaryDir dir;
        r.dialogs.scriptedFiles = {dir.filePath("journal.csv"), dir.path()};
        QVERIFY(r.console.exportLog());
        QCOMPARE(r.dialogs.saveSuffixes.last(), QStringLiteral("csv"));
        QFile f(dir.filePath("journal.csv"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll().count("\r\n"), 2);
        QVERIFY(r.dialogs.messages.isEmpty());
        // A directory is not a file: refused with a message naming it.
        QVERIFY(!r.console.exportLog());
        QCOMPARE(r.dialogs.messages.size(), 1);
        QVERIFY(r.dialogs.messages[0].text.startsWith(QStringLiteral("Le journal n'a pas été enregistré dans ")));
        r.dialogs.scriptedFiles.clear(); // cancelled
        QVERIFY(!r.console.exportLog());
        QCOMPARE(r.dialogs.messages.size(), 1);
    }

    void quickSendFrames()
    {
        Rig r;
        r.console.setPositionCheck(0); // never leaves the position out of a quick send
        r.console.BUT_RAPIDE_Click(10);
        QCOMPARE(r.link.sent.last(), QByteArray("01\x02" "01Z O R\x03"));
        r.console.setBlinkCheck(1);
        r.console.VScroll2_Change(12);
        r.console.BUT_RAPIDE_Click(7);
        QCOMPARE(r.link.sent.last(), QByteArray("01\x02" "12\x05Il y en a 15 l\xE0\x05\x03"));
        r.console.BUT_RAPIDE_Click(11); // no such button
        QCOMPARE(r.link.sent.size(), 2);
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
        QCOMPARE(r.link.sent.size(), 0); // the click of the gesture sends, not the prompt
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
