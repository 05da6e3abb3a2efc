// Reading, programming and resetting through the report cells, against a scripted display.
#include "platform/Colors.h"
#include "config/ConfigController.h"
#include "support/FakeDialogs.h"
#include "support/ScriptedHidExchange.h"

#include <QTest>

using namespace velor;
using namespace std::chrono_literals;
using Kind = test::ScriptedHidExchange::Kind;
using Display = test::ScriptedHidExchange::Display;

Q_DECLARE_METATYPE(velor::ConfigAction)
Q_DECLARE_METATYPE(velor::test::ScriptedHidExchange::Display)

namespace {

const QString kInvalid = QStringLiteral("Paramètres EEPROM non valide ! ");

QStringList split(const QString &s) { return s.split(QLatin1Char(' ')); }

// What a display holding preset 1 with "Numérique" answers to a read.
const QByteArray kPreset1Reply =
    QByteArray::fromHex("5A 4F 52 01 01 01 01 04 01 01 01 01 01 01 05 00 15 1C 1F 23 0A FF D0 01");

// Members are declared in this order so hid and dialogs exist before controller is built on them.
// The lambdas connected here capture this, so a Fixture is used where it stands and never copied.
struct Fixture {
    test::ScriptedHidExchange hid;
    test::FakeDialogs dialogs;
    ConfigController controller{hid, dialogs};
    QList<std::chrono::microseconds> pauses;
    QStringList log; // visible changes and exchanges, in order
    QStringList status; // confirmations for the status bar

    Fixture()
    {
        // Replacing the pause function records each duration instead of sleeping, so the tests run
        // at once and can count the pauses: 64 short ones and one long one for a full animation.
        controller.setPauseFunction([this](std::chrono::microseconds d) { pauses.append(d); });
        QObject::connect(&controller, &ConfigController::statusMessage, [this](const QString &t) { status << t; });
        // Bytes 25..63 hold something recognisable, to see that they travel unchanged.
        for (int i = 0; i < 64; ++i)
            hid.setByte(i, quint8(0xC0 ^ i));
    }
    // Reads the 64 cells back as bytes, so a test can take a snapshot before an operation and
    // compare what was sent against it.
    QByteArray buffer() const
    {
        QByteArray out;
        for (int i = 0; i < 64; ++i)
            out.append(char(hid.byte(i)));
        return out;
    }

    // Connected only when called, so the clicks a test makes to set up a state before this leave
    // no trace in log. Each entry is a short text the tests search for, e.g. "SEL_PROTO 1" for a
    // list index or "read cell0=11" for an exchange with the text of cell 0 at that moment.
    void startLog()
    {
        QObject::connect(&controller, &ConfigController::actionColourChanged, [this](ConfigAction a, quint32 c) {
            // Only the two colours the tests expect are named; any other shows as "?".
            log << QStringLiteral("colour %1 %2").arg(int(a)).arg(c == kBgrGreen ? "green" : c == kBgrBlue ? "blue" : "?");
        });
        QObject::connect(&controller, &ConfigController::quitButtonVisibleChanged,
                         [this](bool v) { log << (v ? "quit shown" : "quit hidden"); });
        QObject::connect(&controller, &ConfigController::progressChanged,
                         [this](int v) { log << QStringLiteral("progress %1").arg(v); });
        QObject::connect(&controller, &ConfigController::text100Changed,
                         [this](const QString &t) { log << QStringLiteral("text100 ") + t; });
        QObject::connect(&controller, &ConfigController::listIndexChanged, [this](ConfigList l, int i) {
            log << QStringLiteral("%1 %2").arg(configListName(l)).arg(i);
        });
        QObject::connect(&controller, &ConfigController::charModeChanged,
                         [this](CharMode m) { log << QStringLiteral("mode %1").arg(int(m)); });
        QObject::connect(&controller, &ConfigController::sleepScreenChanged,
                         [this](int i, bool t) { log << QStringLiteral("Check1(%1) %2").arg(i).arg(t); });
        QObject::connect(&controller, &ConfigController::scrollValueChanged,
                         [this](int v) { log << QStringLiteral("HScroll2 %1").arg(v); });
        // Replaces any earlier onExchange, so a test that needs its own hook installs it after
        // startLog or does not call startLog.
        hid.onExchange = [this](Kind k) {
            log << QStringLiteral("%1 cell0=%2").arg(k == Kind::Read ? "read" : "write", hid.text(0));
        };
    }

    // Position of an exact entry in log, used to check that one event came before another.
    int at(const QString &entry) const { return int(log.indexOf(entry)); }

    // The state every completed animation must leave: the bar at its maximum of 64, the final text
    // "100 %" with a space (the steps read "100%" without one), the quit button back, the action's
    // label blue again and the controller no longer busy.
    void verifyAnimationRan(ConfigAction action)
    {
        QCOMPARE(controller.progress(), 64);
        QCOMPARE(controller.text100(), QStringLiteral("100 %"));
        QVERIFY(controller.quitButtonVisible());
        QCOMPARE(controller.actionColour(action), kBgrBlue);
        QVERIFY(!controller.busy());
    }
};

} // namespace

class TstConfigController : public QObject {
    Q_OBJECT
private slots:
    // A successful read: the label turns green and the quit button hides first, the form is
    // cleared, one read exchange goes out, the reply is shown field by field and the animation
    // runs last.
    void readStepsInOrder()
    {
        Fixture f;
        f.hid.reply = kPreset1Reply;
        const QByteArray before = f.buffer();
        f.startLog();
        f.controller.But_LIRE_Click();

        // "progress 1" comes before "SEL_PROTO 0", the first visible change of the clear, so the
        // bar is set before the form is touched.
        const QStringList expectedStart{"colour 0 green", "quit hidden", "progress 1", "SEL_PROTO 0"};
        QCOMPARE(f.log.mid(0, 4), expectedStart);
        // The clear runs before the exchange, the record is shown after it.
        QVERIFY(f.at("mode 2") < f.at("read cell0=11"));
        QVERIFY(f.at("SEL_TIMEVEILLE 0") < f.at("read cell0=11"));
        QVERIFY(f.at("read cell0=11") < f.at("SEL_PROTO 1"));
        // Within the shown reply the lists come before the boxes, the scroll bar before the sleep
        // time list, and all of them before the first animation step "1%".
        QVERIFY(f.at("SEL_F4 35") < f.at("Check1(1) 1"));
        QVERIFY(f.at("HScroll2 52") < f.at("SEL_TIMEVEILLE 1"));
        QVERIFY(f.at("SEL_TIMEVEILLE 1") < f.at("text100 1%"));
        const QStringList expectedEnd{"text100 100 %", "quit shown", "colour 0 blue"};
        QCOMPARE(f.log.mid(f.log.size() - 3), expectedEnd);

        // Only cell 0 was written; the rest went out as it was.
        QCOMPARE(f.hid.exchanges.size(), 1);
        QCOMPARE(f.hid.exchanges[0].kind, Kind::Read);
        // The request is the snapshot with only cell 0 set to 11; cells 1..63 keep the 0xC0 ^ i
        // pattern from the constructor.
        QByteArray expectedSent = before;
        expectedSent[0] = char(0x11);
        QCOMPARE(f.hid.exchanges[0].sent, expectedSent);
        QCOMPARE(f.hid.exchanges[0].shown[0], QStringLiteral("11"));

        // Built from cleared because the read clears the form before showing the reply; no dialog
        // may have been shown on success.
        ConfigState expected = ConfigState::cleared();
        expected.charMode = CharMode::Numeric;
        applyPreset1(expected);
        QCOMPARE(f.controller.state(), expected);
        QVERIFY(f.dialogs.messages.isEmpty());
        f.verifyAnimationRan(ConfigAction::Lire);
    }

    // Four replies that must all be refused: no display, a blank memory of 0xFF bytes, a display
    // that never answers, and a reply whose first byte is 'z' instead of 'Z', so the header check
    // is case-sensitive.
    void failedRead_data()
    {
        QTest::addColumn<Display>("display");
        QTest::addColumn<QByteArray>("reply");
        QByteArray lowerZ = kPreset1Reply;
        lowerZ[0] = 'z';
        QTest::newRow("no display") << Display::Absent << kPreset1Reply;
        QTest::newRow("blank EEPROM") << Display::Present << QByteArray(64, char(0xFF));
        QTest::newRow("no answer: zeros") << Display::Silent << kPreset1Reply;
        QTest::newRow("lower-case z") << Display::Present << lowerZ;
    }
    void failedRead()
    {
        QFETCH(Display, display);
        QFETCH(QByteArray, reply);
        Fixture f;
        f.hid.display = display;
        f.hid.reply = reply;
        // Loading preset 2 first means a refused read can be seen to clear the form rather than
        // leave it as it was.
        f.controller.INIT_CONF2_Click(); // something to clear
        f.controller.But_LIRE_Click();

        QCOMPARE(f.dialogs.messages.size(), 1);
        QCOMPARE(f.dialogs.messages[0].text, kInvalid);
        QCOMPARE(f.dialogs.messages[0].title, kInvalid);
        QCOMPARE(f.dialogs.messages[0].icon, Dialogs::Icon::Critical);
        QCOMPARE(f.dialogs.messages[0].buttons, Dialogs::Buttons::Ok);
        QCOMPARE(f.controller.state(), ConfigState::cleared());
        // White on grey is the look of an unselected item (selected is blue on white, see
        // selector), so after a refused read neither character mode is selected.
        QCOMPARE(f.controller.alphaNumLook(0), (SelectorLook{kBgrWhite, kBgrGrey}));
        QCOMPARE(f.controller.alphaNumLook(1), (SelectorLook{kBgrWhite, kBgrGrey}));
        // 65 pauses are the 64 animation steps and the final hold: the animation runs even when
        // the read is refused.
        QCOMPARE(f.pauses.size(), 65);
        f.verifyAnimationRan(ConfigAction::Lire);
        // With no display at all, cell 0 still shows the 11 the read put there.
        if (display == Display::Absent)
            QCOMPARE(f.hid.text(0), QStringLiteral("11"));
    }

    // A reply with two values out of range: both are named in one warning with their raw bytes and
    // left at their cleared values, while every other field of the reply is still applied.
    void outOfRangeRecord()
    {
        Fixture f;
        QByteArray reply = kPreset1Reply;
        // 100 is 0x64, which is why the warning must contain "64".
        reply[4] = char(100); // address 100: the list stops at 99
        // Bytes 21 and 22 hold the correction, high byte first; programCorrection shows 0x10 per
        // degree, so 00 A0 is past the +5 limit of the scroll bar.
        reply[21] = char(0x00);
        reply[22] = char(0xA0); // +10 °C
        f.hid.reply = reply;
        f.controller.But_LIRE_Click();

        QCOMPARE(f.dialogs.messages.size(), 1);
        const auto &m = f.dialogs.messages[0];
        QCOMPARE(m.icon, Dialogs::Icon::Warning);
        QVERIFY2(m.text.contains(QStringLiteral("SEL_ADR")) && m.text.contains(QStringLiteral("64")), qPrintable(m.text));
        QVERIFY2(m.text.contains(QStringLiteral("HScroll2")) && m.text.contains(QStringLiteral("00 A0")), qPrintable(m.text));
        QVERIFY(!m.text.contains(QStringLiteral("SEL_PROTO")));
        QCOMPARE(f.controller.listIndex(ConfigList::Adr), 0);
        // 55 is the cleared scroll value, the 0 °C middle of the 50..60 range.
        QCOMPARE(f.controller.scrollValue(), 55);
        QCOMPARE(f.controller.listIndex(ConfigList::Proto), 1);
        QCOMPARE(f.controller.listIndex(ConfigList::F4), 35);
        QCOMPARE(f.controller.charMode(), CharMode::Numeric);
        f.verifyAnimationRan(ConfigAction::Lire);
    }

    // Programming preset 1 with "Numérique" selected: one write, cell 0 set to 10, cells 1..24 the
    // record, cells 25..63 untouched.
    void programPreset1Numeric()
    {
        Fixture f;
        const QByteArray before = f.buffer();
        f.controller.RAZ_CONF_Click();
        f.controller.INIT_CONF1_Click();
        f.controller.But_ALPHA_NUM_Click(0);
        f.startLog();
        f.controller.But_PROG_Click();

        QCOMPARE(f.hid.exchanges.size(), 1);
        QCOMPARE(f.hid.exchanges[0].kind, Kind::Write);
        // The cells as the HID test area shows them, and the bytes they carry.
        const QStringList expected = split(QStringLiteral(
            "10 5A 4F 52 1 1 1 1 4 1 1 1 1 1 1 5 00 15 1C 1F 23 A FF D0 1"));
        // The shown texts are not uniform: some cells read "1" or "A" without a leading zero,
        // others "00", "FF" or "D0", so they are compared as text.
        QCOMPARE(f.hid.exchanges[0].shown.mid(0, 25), expected);
        const QByteArray sent = f.hid.exchanges[0].sent;
        QCOMPARE(sent.left(25), QByteArray::fromHex("10 5A 4F 52 01 01 01 01 04 01 01 01 01 01 01 05 00 15 1C 1F 23 0A FF D0 01"));
        QCOMPARE(sent.mid(25), before.mid(25)); // not part of the record: left as they were
        QCOMPARE(f.status, QStringList{QStringLiteral("Configuration programmée : l'afficheur a répondu.")});
        QVERIFY(f.dialogs.messages.isEmpty());
        // The labels show the correction that was sent: FF D0 is -3 °C, 3 steps of 0x10 below
        // zero.
        QCOMPARE(f.controller.label6Text(), QStringLiteral("-3 °C"));
        QCOMPARE(f.controller.label9Text(), QStringLiteral("FF"));
        QCOMPARE(f.controller.label10Text(), QStringLiteral("D0"));

        // The write is the fourth entry, so nothing is logged between hiding the quit button and
        // sending.
        const QStringList expectedStart{"colour 1 green", "quit hidden", "progress 1", "write cell0=10"};
        QCOMPARE(f.log.mid(0, 4), expectedStart);
        QCOMPARE(f.log.last(), QStringLiteral("colour 1 blue"));
        f.verifyAnimationRan(ConfigAction::Prog);
    }

    // Cell 16 carries the character mode: "01" both when nothing is selected after a clear and
    // when item 1 is, "00" only for item 0.
    void programCharacterMode()
    {
        Fixture f;
        f.controller.RAZ_CONF_Click();
        f.controller.But_PROG_Click();
        QCOMPARE(f.hid.exchanges.last().shown[16], QStringLiteral("01")); // neither item selected
        f.controller.But_ALPHA_NUM_Click(0);
        f.controller.But_PROG_Click();
        QCOMPARE(f.hid.exchanges.last().shown[16], QStringLiteral("00"));
        f.controller.But_ALPHA_NUM_Click(1);
        f.controller.But_PROG_Click();
        QCOMPARE(f.hid.exchanges.last().shown[16], QStringLiteral("01"));
    }

    // Scroll 50, 55 and 60 give -5, 0 and +5 °C; cells 22 and 23 get the high and low byte of the
    // correction at 0x10 per degree, so -5 is FF B0, the 16-bit two's complement of 0x0050, and
    // labels 9 and 10 echo those two bytes.
    void programCorrection_data()
    {
        QTest::addColumn<int>("scroll");
        QTest::addColumn<QString>("high");
        QTest::addColumn<QString>("low");
        QTest::addColumn<QString>("label6");
        QTest::newRow("-5") << 50 << "FF" << "B0" << "-5 °C";
        QTest::newRow("0") << 55 << "00" << "00" << "0 °C";
        QTest::newRow("+5") << 60 << "00" << "50" << "5 °C";
    }
    void programCorrection()
    {
        QFETCH(int, scroll);
        QFETCH(QString, high);
        QFETCH(QString, low);
        QFETCH(QString, label6);
        Fixture f;
        f.controller.RAZ_CONF_Click();
        f.controller.setScrollValue(scroll);
        f.controller.But_PROG_Click();
        QCOMPARE(f.hid.exchanges.last().shown[22], high);
        QCOMPARE(f.hid.exchanges.last().shown[23], low);
        QCOMPARE(f.controller.label6Text(), label6);
        QCOMPARE(f.controller.label9Text(), high);
        QCOMPARE(f.controller.label10Text(), low);
    }

    // List index 42 goes out unchanged as the address byte in cell 5, shown in hex as "2A".
    void programAddress()
    {
        Fixture f;
        f.controller.RAZ_CONF_Click();
        f.controller.setListIndex(ConfigList::Adr, 42);
        f.controller.But_PROG_Click();
        QCOMPARE(f.hid.exchanges.last().shown[5], QStringLiteral("2A"));
        QCOMPARE(quint8(f.hid.exchanges.last().sent[5]), quint8(42));
    }

    // Reset sends the snapshot with only cell 0 set to 45, and cells 1..63 keep the constructor
    // pattern afterwards, so the preset loaded beforehand never reaches the buffer.
    void resetChangesOnlyCell0()
    {
        Fixture f;
        const QByteArray before = f.buffer();
        f.controller.INIT_CONF1_Click();
        f.startLog();
        f.controller.But_RESET_Click();
        QCOMPARE(f.hid.exchanges.size(), 1);
        QCOMPARE(f.hid.exchanges[0].kind, Kind::Write);
        QByteArray expected = before;
        expected[0] = char(0x45);
        QCOMPARE(f.hid.exchanges[0].sent, expected);
        QCOMPARE(f.buffer().mid(1), before.mid(1));
        QCOMPARE(f.status, QStringList{QStringLiteral("Reset envoyé : l'afficheur a répondu.")});
        const QStringList expectedStart{"colour 2 green", "quit hidden", "progress 1", "write cell0=45"};
        QCOMPARE(f.log.mid(0, 4), expectedStart);
        QCOMPARE(f.log.last(), QStringLiteral("colour 2 blue"));
        f.verifyAnimationRan(ConfigAction::Reset);
    }

    // Three ways for program and reset to fail, each with the reason text the box must contain;
    // only a program to a silent display is marked as leaving the display's state unknown.
    void programAndResetWithoutADisplay_data()
    {
        QTest::addColumn<ConfigAction>("action");
        QTest::addColumn<Display>("display");
        QTest::addColumn<QString>("reason");
        // A record that left without an answer may be on the display: its state is unknown.
        QTest::addColumn<bool>("stateUnknown");
        for (ConfigAction a : {ConfigAction::Prog, ConfigAction::Reset}) {
            const char *name = a == ConfigAction::Prog ? "program" : "reset";
            QTest::addRow("%s, no display", name) << a << Display::Absent << "no display" << false;
            QTest::addRow("%s, silent display", name) << a << Display::Silent << "no answer" << (a == ConfigAction::Prog);
            QTest::addRow("%s, write refused", name) << a << Display::RefusesWrites << "write refused" << false;
        }
    }
    void programAndResetWithoutADisplay()
    {
        QFETCH(ConfigAction, action);
        QFETCH(Display, display);
        QFETCH(QString, reason);
        QFETCH(bool, stateUnknown);
        Fixture f;
        f.hid.display = display;
        f.startLog();
        // The conditional expression is used only for its side effect: it calls the button handler
        // for the row's action.
        action == ConfigAction::Prog ? f.controller.But_PROG_Click() : f.controller.But_RESET_Click();

        // A warning that names the operation and the reason, and a bar that does not say 100 %.
        // When the display may have kept the record, the box says so and offers a read.
        QCOMPARE(f.dialogs.messages.size(), 1);
        const auto &m = f.dialogs.messages[0];
        QCOMPARE(m.icon, stateUnknown ? Dialogs::Icon::Question : Dialogs::Icon::Warning);
        QCOMPARE(m.buttons, stateUnknown ? Dialogs::Buttons::YesNo : Dialogs::Buttons::Ok);
        QCOMPARE(m.title, action == ConfigAction::Prog ? QStringLiteral("Programmer la configuration du VELOR")
                                                       : QStringLiteral("Reset"));
        // With an unknown state the reason sits on a line of its own with more text after it;
        // otherwise it is the last line. Both halves are checked so it cannot be in both places.
        QVERIFY2(m.text.contains(QLatin1Char('\n') + reason + QLatin1Char('\n')) == stateUnknown
                     && m.text.endsWith(QLatin1Char('\n') + reason) != stateUnknown,
                 qPrintable(m.text));
        QCOMPARE(m.text.contains(QStringLiteral("État de l'afficheur inconnu")), stateUnknown);
        // Not answered "Oui": nothing is read.
        QCOMPARE(f.hid.exchanges.size(), display == Display::Silent ? 1 : 0);
        QCOMPARE(f.controller.progress(), 0);
        QCOMPARE(f.controller.text100(), QStringLiteral("Échec"));
        QVERIFY(!f.log.contains(QStringLiteral("text100 100 %")));
        // A failed program or reset skips the animation entirely, unlike a refused read, which
        // still runs it (see failedRead).
        QVERIFY(f.pauses.isEmpty());
        QVERIFY(f.status.isEmpty());
        // The operation still ends: label blue again, quit button back, ready for the next one.
        QCOMPARE(f.log.last(), QStringLiteral("colour %1 blue").arg(int(action)));
        QVERIFY(f.controller.quitButtonVisible());
        QVERIFY(!f.controller.busy());

        // The same operation with the display answering ends as usual.
        f.hid.display = Display::Present;
        action == ConfigAction::Prog ? f.controller.But_PROG_Click() : f.controller.But_RESET_Click();
        // Retrying on the same controller shows the failure left it ready: still the one old
        // message, and one confirmation added.
        QCOMPARE(f.dialogs.messages.size(), 1);
        QCOMPARE(f.status.size(), 1);
        f.verifyAnimationRan(action);
    }

    void programWithoutAnswerOffersAReadBack()
    {
        // The display takes the record but its answer is lost (unplugged and back): "Oui" reads
        // what it holds now.
        Fixture f;
        f.hid.reply = kPreset1Reply;
        // Until the display is found again, nothing reaches it (the handles closed on the time-out).
        f.hid.onExchange = [&f](Kind kind) {
            if (kind != Kind::Read)
                f.hid.display = kind == Kind::Write ? Display::Silent : Display::Present;
        };
        // The one scripted answer accepts the offer to read back.
        f.dialogs.scriptedAnswers = {Dialogs::Answer::Yes};
        f.controller.RAZ_CONF_Click();
        f.controller.But_PROG_Click();
        QCOMPARE(f.dialogs.messages.size(), 1);
        QCOMPARE(f.dialogs.messages[0].buttons, Dialogs::Buttons::YesNo);
        // The write and the read-back; rediscoveries counts how often the display was found again
        // before the read.
        QCOMPARE(f.hid.exchanges.size(), 2);
        QCOMPARE(f.hid.exchanges[1].kind, Kind::Read);
        QCOMPARE(f.hid.rediscoveries, 1);
        QCOMPARE(f.controller.scrollValue(), 52); // what the display answered, not what was sent
        QVERIFY(f.controller.lastRead().has_value());
        QVERIFY(!f.controller.busy());
        QCOMPARE(f.controller.actionColour(ConfigAction::Prog), kBgrBlue);
        QCOMPARE(f.controller.actionColour(ConfigAction::Lire), kBgrBlue);
    }

    // The correction label follows every change of the scroll value, whether from a read, a
    // preset, a direct set or a clear: 52 gives -3 °C, preset 2 gives 3 °C, 60 gives 5 °C, the
    // clear gives 55 and 0 °C.
    void label6FollowsTheScrollBar()
    {
        Fixture f;
        QStringList shown;
        QObject::connect(&f.controller, &ConfigController::label6Changed, [&](const QString &t) { shown << t; });
        f.hid.reply = kPreset1Reply; // correction FF D0
        f.controller.But_LIRE_Click();
        QCOMPARE(f.controller.scrollValue(), 52);
        QCOMPARE(f.controller.label6Text(), QStringLiteral("-3 °C"));
        f.controller.INIT_CONF2_Click();
        QCOMPARE(f.controller.label6Text(), QStringLiteral("3 °C"));
        f.controller.setScrollValue(60);
        QCOMPARE(f.controller.label6Text(), QStringLiteral("5 °C"));
        f.controller.RAZ_CONF_Click();
        QCOMPARE(f.controller.label6Text(), QStringLiteral("0 °C"));
        QCOMPARE(shown.last(), QStringLiteral("0 °C")); // every change reaches the view
        f.controller.setScrollValue(61); // a value the bar cannot hold changes nothing
        QCOMPARE(f.controller.label6Text(), QStringLiteral("0 °C"));
    }

    // ANIME_Click alone: 64 progress values 1..64, 65 texts with the final "100 %" as the extra
    // one, then 64 pauses of 1900 µs and one of 500000 µs.
    void animation()
    {
        Fixture f;
        QList<int> progress;
        QStringList texts;
        QObject::connect(&f.controller, &ConfigController::progressChanged, [&](int v) { progress << v; });
        QObject::connect(&f.controller, &ConfigController::text100Changed, [&](const QString &t) { texts << t; });
        f.controller.ANIME_Click();

        QCOMPARE(progress.size(), 64);
        for (int i = 0; i < 64; ++i)
            QCOMPARE(progress[i], i + 1);
        QCOMPARE(texts.size(), 65);
        // The texts fit step*100/64 rounded down: step 1 gives 1.56 and reads "1%", step 2 gives
        // 3.125 and reads "3%", step 32 gives 50%.
        QCOMPARE(texts[0], QStringLiteral("1%"));
        QCOMPARE(texts[1], QStringLiteral("3%"));
        QCOMPARE(texts[31], QStringLiteral("50%"));
        QCOMPARE(texts[63], QStringLiteral("100%"));
        QCOMPARE(texts[64], QStringLiteral("100 %"));
        QCOMPARE(f.pauses.size(), 65);
        for (int i = 0; i < 64; ++i)
            QCOMPARE(f.pauses[i], 1900us);
        QCOMPARE(f.pauses[64], 500000us);
        QVERIFY(f.controller.quitButtonVisible());
    }

    // Clicks made from inside the exchange hook arrive while the first read is still running; all
    // must be dropped, leaving one exchange and one animation of 65 pauses.
    void secondOperationWhileBusyIsIgnored()
    {
        Fixture f;
        f.hid.reply = kPreset1Reply;
        int nested = 0;
        f.hid.onExchange = [&](Kind) {
            // nested++ == 0 fires the extra clicks only on the first exchange, so a click that did
            // get through would not recurse.
            if (nested++ == 0) {
                f.controller.But_LIRE_Click();
                f.controller.But_PROG_Click();
                f.controller.But_RESET_Click();
            }
        };
        f.controller.But_LIRE_Click();
        QCOMPARE(f.hid.exchanges.size(), 1);
        QCOMPARE(f.pauses.size(), 65);
        QVERIFY(!f.controller.busy());
    }

    // Selecting an item turns it blue on white and the other white on grey; presets leave the
    // character mode alone, and an index past the two items is ignored.
    void selector()
    {
        Fixture f;
        QCOMPARE(f.controller.charMode(), CharMode::Numeric); // at load
        f.controller.But_ALPHA_NUM_Click(1);
        QCOMPARE(f.controller.alphaNumLook(1), (SelectorLook{kBgrBlue, kBgrWhite}));
        QCOMPARE(f.controller.alphaNumLook(0), (SelectorLook{kBgrWhite, kBgrGrey}));
        f.controller.INIT_CONF1_Click();
        f.controller.INIT_CONF2_Click();
        QCOMPARE(f.controller.charMode(), CharMode::Alphanumeric); // presets leave it
        f.controller.But_ALPHA_NUM_Click(0);
        QCOMPARE(f.controller.alphaNumLook(0), (SelectorLook{kBgrBlue, kBgrWhite}));
        f.controller.But_ALPHA_NUM_Click(2); // no such item
        QCOMPARE(f.controller.charMode(), CharMode::Numeric);
    }

    // Values the controls cannot hold are rejected without changing state: Vitesse rows 9 and -1,
    // scroll 61 and 49, sleep box 7. The last set shows that row 8 is still accepted.
    void userEditsOutsideTheControlsAreIgnored()
    {
        Fixture f;
        f.controller.RAZ_CONF_Click();
        f.controller.setListIndex(ConfigList::Vitesse, 9);
        f.controller.setListIndex(ConfigList::Vitesse, -1);
        f.controller.setScrollValue(61);
        f.controller.setScrollValue(49);
        f.controller.setSleepScreen(7, true);
        QCOMPARE(f.controller.state(), ConfigState::cleared());
        f.controller.setListIndex(ConfigList::Vitesse, 8);
        QCOMPARE(f.controller.listText(ConfigList::Vitesse), QStringLiteral("115200 bauds"));
    }

    // The serial settings text joins speed, parity, data bits and stop bits with commas: rows 4,
    // 2, 0 and 1 read 19200, E, 7 and 2.
    void settingsTextFollowsTheLists()
    {
        Fixture f;
        f.controller.RAZ_CONF_Click();
        f.controller.setListIndex(ConfigList::Vitesse, 4);
        f.controller.setListIndex(ConfigList::Parite, 2);
        f.controller.setListIndex(ConfigList::NbrBit, 0);
        f.controller.setListIndex(ConfigList::Stop, 1);
        QCOMPARE(f.controller.settingsText(), QStringLiteral("19200,E,7,2"));
    }

    void programBeforeAnyReadSendsBytes()
    {
        // At load no row is selected; the record must still be bytes the display can take.
        Fixture f;
        f.controller.But_PROG_Click();
        const QStringList shown = f.hid.exchanges.last().shown;
        // Cells 4..15 are twelve list cells with no row chosen, each sent as 0.
        QCOMPARE(shown.mid(4, 12), QStringList(12, QStringLiteral("0")));
        QCOMPARE(shown[16], QStringLiteral("00")); // "Numérique" is selected at load
    }
};

QTEST_GUILESS_MAIN(TstConfigController)
#include "tst_config_controller.moc"
