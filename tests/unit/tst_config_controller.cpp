// Reading, programming and resetting through the report cells, against a scripted display.
#include "platform/Colors.h"
#include "config/ConfigController.h"
#include "support/FakeDialogs.h"
#include "support/ScriptedHidExchange.h"

#include <QTest>

using namespace velor;
using namespace std::chrono_literals;
using Kind = test::ScriptedHidExchange::Kind;

namespace {

const QString kInvalid = QStringLiteral("Paramètres EEPROM non valide ! ");

QStringList split(const QString &s) { return s.split(QLatin1Char(' ')); }

// What a display holding preset 1 with "Numérique" answers to a read.
const QString kPreset1Reply =
    QStringLiteral("5A 4F 52 01 01 01 01 04 01 01 01 01 01 01 05 00 15 1C 1F 23 0A FF D0 01");

struct Fixture {
    test::ScriptedHidExchange hid;
    test::FakeDialogs dialogs;
    ConfigController controller{hid, dialogs};
    QList<std::chrono::microseconds> pauses;
    QStringList log; // visible changes and exchanges, in order

    Fixture()
    {
        controller.setPauseFunction([this](std::chrono::microseconds d) { pauses.append(d); });
        // Cells 25..63 hold something recognisable, to see that they travel unchanged.
        for (int i = 0; i < 64; ++i)
            hid.cells[i] = QStringLiteral("%1").arg(0xC0 ^ i, 2, 16, QLatin1Char('0')).toUpper();
    }

    void startLog()
    {
        QObject::connect(&controller, &ConfigController::actionColourChanged, [this](ConfigAction a, quint32 c) {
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
        hid.onExchange = [this](Kind k) {
            log << QStringLiteral("%1 cell0=%2").arg(k == Kind::Read ? "read" : "write", hid.cells[0]);
        };
    }

    int at(const QString &entry) const { return int(log.indexOf(entry)); }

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
    void readStepsInOrder()
    {
        Fixture f;
        f.hid.reply = split(kPreset1Reply);
        const QStringList before = f.hid.cells.mid(0, 64);
        f.startLog();
        f.controller.But_LIRE_Click();

        const QStringList expectedStart{"colour 0 green", "quit hidden", "progress 1", "SEL_PROTO 0"};
        QCOMPARE(f.log.mid(0, 4), expectedStart);
        // The clear runs before the exchange, the record is shown after it.
        QVERIFY(f.at("mode 2") < f.at("read cell0=11"));
        QVERIFY(f.at("SEL_TIMEVEILLE 0") < f.at("read cell0=11"));
        QVERIFY(f.at("read cell0=11") < f.at("SEL_PROTO 1"));
        QVERIFY(f.at("SEL_F4 35") < f.at("Check1(1) 1"));
        QVERIFY(f.at("HScroll2 52") < f.at("SEL_TIMEVEILLE 1"));
        QVERIFY(f.at("SEL_TIMEVEILLE 1") < f.at("text100 1%"));
        const QStringList expectedEnd{"text100 100 %", "quit shown", "colour 0 blue"};
        QCOMPARE(f.log.mid(f.log.size() - 3), expectedEnd);

        // Only cell 0 was written; the rest went out as it was.
        QCOMPARE(f.hid.exchanges.size(), 1);
        QCOMPARE(f.hid.exchanges[0].kind, Kind::Read);
        QStringList expectedSent = before;
        expectedSent[0] = QStringLiteral("11");
        QCOMPARE(f.hid.exchanges[0].sent, expectedSent);

        ConfigState expected = ConfigState::cleared();
        expected.charMode = CharMode::Numeric;
        applyPreset1(expected);
        QCOMPARE(f.controller.state(), expected);
        QVERIFY(f.dialogs.messages.isEmpty());
        f.verifyAnimationRan(ConfigAction::Lire);
    }

    void failedRead_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QStringList>("reply");
        QStringList lowerZ = split(kPreset1Reply);
        lowerZ[0] = QStringLiteral("7A");
        QTest::newRow("no display") << false << split(kPreset1Reply);
        QTest::newRow("blank EEPROM") << true << QStringList(64, QStringLiteral("FF"));
        QTest::newRow("no answer: zeros") << true << QStringList();
        QTest::newRow("lower-case z") << true << lowerZ;
    }
    void failedRead()
    {
        QFETCH(bool, present);
        QFETCH(QStringList, reply);
        Fixture f;
        f.hid.displayPresent = present;
        f.hid.reply = reply;
        f.controller.INIT_CONF2_Click(); // something to clear
        f.controller.But_LIRE_Click();

        QCOMPARE(f.dialogs.messages.size(), 1);
        QCOMPARE(f.dialogs.messages[0].text, kInvalid);
        QCOMPARE(f.dialogs.messages[0].title, kInvalid);
        QCOMPARE(f.dialogs.messages[0].icon, Dialogs::Icon::Critical);
        QCOMPARE(f.dialogs.messages[0].buttons, Dialogs::Buttons::Ok);
        QCOMPARE(f.controller.state(), ConfigState::cleared());
        QCOMPARE(f.controller.alphaNumLook(0), (SelectorLook{kBgrWhite, kBgrGrey}));
        QCOMPARE(f.controller.alphaNumLook(1), (SelectorLook{kBgrWhite, kBgrGrey}));
        QCOMPARE(f.pauses.size(), 65);
        f.verifyAnimationRan(ConfigAction::Lire);
        if (!present)
            QCOMPARE(f.hid.cells[0], QStringLiteral("11"));
    }

    void outOfRangeRecord()
    {
        Fixture f;
        QStringList reply = split(kPreset1Reply);
        reply[4] = QStringLiteral("64"); // address 100: the list stops at 99
        reply[21] = QStringLiteral("00");
        reply[22] = QStringLiteral("A0"); // +10 °C
        f.hid.reply = reply;
        f.controller.But_LIRE_Click();

        QCOMPARE(f.dialogs.messages.size(), 1);
        const auto &m = f.dialogs.messages[0];
        QCOMPARE(m.icon, Dialogs::Icon::Warning);
        QVERIFY2(m.text.contains(QStringLiteral("SEL_ADR")) && m.text.contains(QStringLiteral("64")), qPrintable(m.text));
        QVERIFY2(m.text.contains(QStringLiteral("HScroll2")) && m.text.contains(QStringLiteral("00 A0")), qPrintable(m.text));
        QVERIFY(!m.text.contains(QStringLiteral("SEL_PROTO")));
        QCOMPARE(f.controller.listIndex(ConfigList::Adr), 0);
        QCOMPARE(f.controller.scrollValue(), 55);
        QCOMPARE(f.controller.listIndex(ConfigList::Proto), 1);
        QCOMPARE(f.controller.listIndex(ConfigList::F4), 35);
        QCOMPARE(f.controller.charMode(), CharMode::Numeric);
        f.verifyAnimationRan(ConfigAction::Lire);
    }

    void programPreset1Numeric()
    {
        Fixture f;
        const QStringList before = f.hid.cells.mid(0, 64);
        f.controller.RAZ_CONF_Click();
        f.controller.INIT_CONF1_Click();
        f.controller.But_ALPHA_NUM_Click(0);
        f.startLog();
        f.controller.But_PROG_Click();

        QCOMPARE(f.hid.exchanges.size(), 1);
        QCOMPARE(f.hid.exchanges[0].kind, Kind::Write);
        const QStringList sent = f.hid.exchanges[0].sent;
        const QStringList expected = split(QStringLiteral(
            "10 5A 4F 52 1 1 1 1 4 1 1 1 1 1 1 5 00 15 1C 1F 23 A FF D0 1"));
        QCOMPARE(sent.mid(0, 25), expected);
        QCOMPARE(sent.mid(25), before.mid(25)); // not part of the record: left as they were
        QCOMPARE(f.controller.label6Text(), QStringLiteral("-3 °C"));
        QCOMPARE(f.controller.label9Text(), QStringLiteral("FF"));
        QCOMPARE(f.controller.label10Text(), QStringLiteral("D0"));

        const QStringList expectedStart{"colour 1 green", "quit hidden", "progress 1", "write cell0=10"};
        QCOMPARE(f.log.mid(0, 4), expectedStart);
        QCOMPARE(f.log.last(), QStringLiteral("colour 1 blue"));
        f.verifyAnimationRan(ConfigAction::Prog);
    }

    void programCharacterMode()
    {
        Fixture f;
        f.controller.RAZ_CONF_Click();
        f.controller.But_PROG_Click();
        QCOMPARE(f.hid.exchanges.last().sent[16], QStringLiteral("01")); // neither item selected
        f.controller.But_ALPHA_NUM_Click(0);
        f.controller.But_PROG_Click();
        QCOMPARE(f.hid.exchanges.last().sent[16], QStringLiteral("00"));
        f.controller.But_ALPHA_NUM_Click(1);
        f.controller.But_PROG_Click();
        QCOMPARE(f.hid.exchanges.last().sent[16], QStringLiteral("01"));
    }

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
        QCOMPARE(f.controller.label6Text(), QStringLiteral("0°C")); // only programming writes it
        f.controller.But_PROG_Click();
        QCOMPARE(f.hid.exchanges.last().sent[22], high);
        QCOMPARE(f.hid.exchanges.last().sent[23], low);
        QCOMPARE(f.controller.label6Text(), label6);
    }

    void programAddress()
    {
        Fixture f;
        f.controller.RAZ_CONF_Click();
        f.controller.setListIndex(ConfigList::Adr, 42);
        f.controller.But_PROG_Click();
        QCOMPARE(f.hid.exchanges.last().sent[5], QStringLiteral("2A"));
    }

    void resetChangesOnlyCell0()
    {
        Fixture f;
        const QStringList before = f.hid.cells.mid(0, 64);
        f.controller.INIT_CONF1_Click();
        f.startLog();
        f.controller.But_RESET_Click();
        QCOMPARE(f.hid.exchanges.size(), 1);
        QCOMPARE(f.hid.exchanges[0].kind, Kind::Write);
        QStringList expected = before;
        expected[0] = QStringLiteral("45");
        QCOMPARE(f.hid.exchanges[0].sent, expected);
        QCOMPARE(f.hid.cells.mid(1, 63), before.mid(1));
        const QStringList expectedStart{"colour 2 green", "quit hidden", "progress 1", "write cell0=45"};
        QCOMPARE(f.log.mid(0, 4), expectedStart);
        QCOMPARE(f.log.last(), QStringLiteral("colour 2 blue"));
        f.verifyAnimationRan(ConfigAction::Reset);
    }

    void noDisplayProgramAndReset()
    {
        Fixture f;
        f.hid.displayPresent = false;
        f.controller.But_PROG_Click();
        f.controller.But_RESET_Click();
        QVERIFY(f.hid.exchanges.isEmpty());
        QVERIFY(f.dialogs.messages.isEmpty());
        f.verifyAnimationRan(ConfigAction::Reset);
        QCOMPARE(f.controller.actionColour(ConfigAction::Prog), kBgrBlue);
    }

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

    void secondOperationWhileBusyIsIgnored()
    {
        Fixture f;
        f.hid.reply = split(kPreset1Reply);
        int nested = 0;
        f.hid.onExchange = [&](Kind) {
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
        const QStringList sent = f.hid.exchanges.last().sent;
        QCOMPARE(sent.mid(4, 12), QStringList(12, QStringLiteral("0")));
        QCOMPARE(sent[16], QStringLiteral("00")); // "Numérique" is selected at load
    }
};

QTEST_GUILESS_MAIN(TstConfigController)
#include "tst_config_controller.moc"
