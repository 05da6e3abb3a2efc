// Reading, programming and resetting the display configuration through the real HID channel
// and the simulated display.
#include "config/ConfigController.h"
#include "sim/DisplayModel.h"
#include "support/ConfigStates.h"
#include "support/FakeDialogs.h"
#include "hid/HidChannel.h"
#include "sim/SimHidService.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace velor;
using velor::sim::DisplayModel;
using velor::sim::SimHidService;
using velor::test::lastRows;
using velor::test::preset;

// Registers ConfigState as a Qt metatype, so the QTest data column in programThenRead_data can
// carry whole states and QFETCH can hand them back.
Q_DECLARE_METATYPE(velor::ConfigState)

namespace {

// Each test builds its own rig from the simulated HID service, the display model, the HID channel
// over that service, recorded dialogs and the controller under test. Members are initialised in
// declaration order. That puts sim before channel, and channel and dialogs before controller.
// Reordering them would pass unbuilt objects to the constructors that take them by reference.
struct Rig {
    SimHidService sim;
    DisplayModel display;
    HidChannel channel{sim, [] {}};
    test::FakeDialogs dialogs;
    ConfigController controller{channel, dialogs};
    // Holds the index that addInterface returns, and stays -1 when the rig is built without a
    // display.
    int iface = -1;

    explicit Rig(bool withDisplay = true)
    {
        // The controller's pause is replaced by one that returns at once, so any waits it makes
        // through it take no test time.
        controller.setPauseFunction([](std::chrono::microseconds) {});
        // With a display, a single interface at a hidraw path is registered and its reports go to
        // the display model. Without one, the service has no interface at all, which is how the
        // no-display cases are built.
        if (withDisplay) {
            SimHidService::Interface i;
            i.path = "/dev/hidraw0";
            i.display = &display;
            iface = sim.addInterface(i);
        }
        // The search runs after the interface is added so the channel can find it; in a
        // display-less rig it searches an empty service.
        channel.FindTheHid();
    }

    // Sets every control of the tab from a ConfigState: each list index, each sleep screen, the
    // scroll value, then the character mode. Only Numeric (button 0) or Alphanumeric (button 1) is
    // clicked; Neither clicks nothing and leaves the mode as it stands.
    void apply(const ConfigState &s)
    {
        for (int i = 0; i < kConfigListCount; ++i)
            controller.setListIndex(configListAt(i), s.index[std::size_t(i)]);
        for (int i = 0; i < kSleepScreenCount; ++i)
            controller.setSleepScreen(i, s.sleepScreen[std::size_t(i)]);
        controller.setScrollValue(s.scroll);
        if (s.charMode != CharMode::Neither)
            controller.But_ALPHA_NUM_Click(s.charMode == CharMode::Numeric ? 0 : 1);
    }
};

} // namespace

// Every slot constructs its own rig, so no display record, written report or dialog carries over
// from one test to the next.
class TstConfigSim : public QObject {
    Q_OBJECT
private slots:
    // Four rows: preset 1 numeric, preset 2 alphanumeric, every list at its last row, and preset 2
    // numeric with the scroll at kScrollMin.
    void programThenRead_data()
    {
        QTest::addColumn<ConfigState>("state");
        QTest::newRow("preset 1, numeric") << preset(1, CharMode::Numeric);
        QTest::newRow("preset 2, alphanumeric") << preset(2, CharMode::Alphanumeric);
        QTest::newRow("every list at its last row") << lastRows();
        ConfigState low = preset(2, CharMode::Numeric);
        low.scroll = kScrollMin;
        QTest::newRow("-5 degrees") << low;
    }
    // Round trip through the display: clear, apply, program, clear again, read. The read must
    // restore the exact state and show no dialog.
    void programThenRead()
    {
        QFETCH(ConfigState, state);
        Rig rig;
        rig.controller.RAZ_CONF_Click();
        rig.apply(state);
        // Checks that apply reached every control before anything is sent, so a later mismatch
        // points at the program or the read and not at the setters.
        QCOMPARE(rig.controller.state(), state);
        rig.controller.But_PROG_Click();
        QVERIFY(DisplayModel::isValidRecord(rig.display.record()));

        // Clearing between program and read means the final equality can only hold if the read
        // brought every field back from the display.
        rig.controller.RAZ_CONF_Click();
        rig.controller.But_LIRE_Click();
        QVERIFY(rig.dialogs.messages.isEmpty());
        QCOMPARE(rig.controller.state(), state);
    }

    // Pins the exact bytes the display stores for preset 1 in numeric mode. The expected string
    // pads each byte to two digits, because toHex always emits two.
    void preset1ReachesTheEeprom()
    {
        Rig rig;
        rig.controller.RAZ_CONF_Click();
        rig.controller.INIT_CONF1_Click();
        rig.controller.But_ALPHA_NUM_Click(0);
        rig.controller.But_PROG_Click();
        // The documented write of preset 1, as bytes: "5A 4F 52 1 1 1 1 4 1 1 1 1 1 1 5 00 15 1C 1F 23 A FF D0 1".
        QCOMPARE(rig.display.record().toHex(' ').toUpper(),
                 QByteArray("5A 4F 52 01 01 01 01 04 01 01 01 01 01 01 05 00 15 1C 1F 23 0A FF D0 01"));
    }

    // A read first fills the channel's 64 cells with its reply. The reset must then write exactly
    // one report. That report holds a zero report ID, the command byte 0x45, and cells 1 to 63 as
    // they stood before. Afterwards only cell 0 changes, to "45".
    void resetSendsOnlyItsCommand()
    {
        Rig rig;
        rig.controller.But_LIRE_Click(); // cells now hold the last reply
        QStringList before;
        // Cell texts are hex strings, snapshotted before the reset so the expected report can be
        // rebuilt from them.
        for (int i = 0; i < 64; ++i)
            before << rig.channel.cellText(i);
        // Counting before the reset lets the size check prove the reset adds exactly one report.
        const int written = rig.sim.writtenReports(rig.iface).size();

        rig.controller.But_RESET_Click();
        const QList<QByteArray> reports = rig.sim.writtenReports(rig.iface);
        QCOMPARE(reports.size(), written + 1);
        // The expected report is 65 bytes: the zero report-ID byte, the command, then 63 cells.
        // Each cell is parsed in base 16, so "FF" becomes 255.
        QByteArray expected(1, '\0');
        expected += char(0x45);
        for (int i = 1; i < 64; ++i)
            expected += char(before[i].toUInt(nullptr, 16));
        QCOMPARE(reports.last(), expected);
        for (int i = 1; i < 64; ++i)
            QCOMPARE(rig.channel.cellText(i), before[i]);
        QCOMPARE(rig.channel.cellText(0), QStringLiteral("45"));
    }

    // Six rows: program and reset, each against an answering display (0), no interface (1) and a
    // silent display (2), with the caption label 4 must show.
    void programAndResetReportWhatHappened_data()
    {
        QTest::addColumn<bool>("program");
        QTest::addColumn<int>("fault"); // 0 display answering, 1 no display, 2 silent display
        QTest::addColumn<QString>("label4");
        for (bool program : {true, false}) {
            const char *name = program ? "program" : "reset";
            QTest::addRow("%s, display present", name) << program << 0 << "Fin de l'envoi .";
            QTest::addRow("%s, no display", name) << program << 1 << "Aucun afficheur.";
            QTest::addRow("%s, silent display", name) << program << 2 << "Pas de réponse.";
        }
    }
    // On success there is no dialog, one status message, progress 64 and "100 %". On either fault
    // there is one dialog, no status message, progress 0 and "Échec". Every row checks label 4,
    // the action colour and the quit button.
    void programAndResetReportWhatHappened()
    {
        QFETCH(bool, program);
        QFETCH(int, fault);
        QFETCH(QString, label4);
        // Fault 1 builds the rig with no interface at all.
        Rig rig(fault != 1);
        // Fault 2 keeps the interface but makes it silent.
        if (fault == 2)
            rig.sim.setSilent(rig.iface, true);
        QStringList status;
        // Every statusMessage emission is collected, so the success case can check that exactly
        // one was sent.
        connect(&rig.controller, &ConfigController::statusMessage, this, [&](const QString &t) { status << t; });
        rig.controller.INIT_CONF1_Click();
        // The ternary is used as a statement to run either the program or the reset click.
        program ? rig.controller.But_PROG_Click() : rig.controller.But_RESET_Click();

        QCOMPARE(rig.channel.label4Caption(), label4);
        // The success colour differs from the one colour that both fault cases share.
        QCOMPARE(rig.channel.label4Color(), fault == 0 ? quint32(65280) : quint32(255));
        const ConfigAction action = program ? ConfigAction::Prog : ConfigAction::Reset;
        QCOMPARE(rig.controller.actionColour(action), quint32(0xFF0000));
        QVERIFY(rig.controller.quitButtonVisible());
        if (fault == 0) {
            QVERIFY(rig.dialogs.messages.isEmpty());
            QCOMPARE(status.size(), 1);
            QCOMPARE(rig.controller.progress(), 64);
            QCOMPARE(rig.controller.text100(), QStringLiteral("100 %"));
            // Only the program action is expected to change the record, so reset rows leave it
            // unchecked.
            if (program)
                QCOMPARE(rig.display.record(), QByteArray::fromHex("5A 4F 52 01 01 01 01 04 01 01 01 01 01 01 05 00 15 1C 1F 23 0A FF D0 01"));
            return;
        }
        QVERIFY(status.isEmpty());
        QCOMPARE(rig.dialogs.messages.size(), 1);
        const auto &m = rig.dialogs.messages[0];
        // A record that left unanswered may be on the display: a read is offered.
        const bool unknown = program && fault == 2;
        // Only a program to a silent display gives the Question icon and the "unknown state" text;
        // every other failure gives a Warning.
        QCOMPARE(m.icon, unknown ? Dialogs::Icon::Question : Dialogs::Icon::Warning);
        QCOMPARE(m.text.contains(QStringLiteral("État de l'afficheur inconnu")), unknown);
        // On failure, QVERIFY2 prints the whole dialog text, which names either the missing
        // display or the silent one.
        QVERIFY2(m.text.contains(fault == 1 ? QStringLiteral("Aucun afficheur") : QStringLiteral("pas répondu")),
                 qPrintable(m.text));
        QCOMPARE(rig.controller.progress(), 0);
        QCOMPARE(rig.controller.text100(), QStringLiteral("Échec"));
        // A silent display keeps the factory record, which proves the unanswered program wrote
        // nothing.
        if (fault == 2)
            QCOMPARE(rig.display.record(), DisplayModel::factoryRecord()); // a silent display took nothing
    }

    // A subclass of the fake dialogs runs a hook just before answering. The hook makes the display
    // answer again before the scripted Yes is returned. The read that the Yes triggers must then
    // complete, and it must find the factory record, because the silent display took nothing.
    void readOfferedAfterAnUnansweredProgramReachesTheDisplay()
    {
        // The display takes nothing and says nothing, then answers again by the time "Oui" is
        // clicked: the read finds it although the time-out closed the channel's handles.
        struct AnsweringDialogs : test::FakeDialogs {
            // Runs before the base class records the message and returns its scripted answer; when
            // empty, no hook runs.
            std::function<void()> beforeAnswer;
            Answer messageBox(const QString &text, const QString &title, Icon icon, Buttons buttons,
                              const QString &details) override
            {
                if (beforeAnswer)
                    beforeAnswer();
                return FakeDialogs::messageBox(text, title, icon, buttons, details);
            }
        };
        Rig rig;
        // A second controller on the rig's channel uses these dialogs and drives the test; the
        // rig's own controller takes no part.
        AnsweringDialogs dialogs;
        ConfigController controller{rig.channel, dialogs};
        // The new controller needs its own pause function, since the rig replaced only the pause
        // of its own controller.
        controller.setPauseFunction([](std::chrono::microseconds) {});
        rig.sim.setSilent(rig.iface, true);
        // Captures the rig by reference; the hook only runs inside But_PROG_Click, while the rig
        // is alive.
        dialogs.beforeAnswer = [&rig] { rig.sim.setSilent(rig.iface, false); };
        dialogs.scriptedAnswers = {Dialogs::Answer::Yes};
        controller.INIT_CONF1_Click();
        controller.But_PROG_Click();
        // The offer of a read is the only dialog shown.
        QCOMPARE(dialogs.messages.size(), 1);
        // The channel's last exchange is the read made after Yes, and it completed.
        QCOMPARE(rig.channel.lastExchange().outcome, ExchangeOutcome::Completed);
        QVERIFY(controller.lastRead().has_value());
        QCOMPARE(recordToWrite(*controller.lastRead()), DisplayModel::factoryRecord());
    }

    // Three ways a read can fail: no interface, a blank record, a silent display.
    void failedRead_data()
    {
        QTest::addColumn<int>("fault"); // 0 no display, 1 blank EEPROM, 2 silent display
        QTest::newRow("no display") << 0;
        QTest::newRow("blank EEPROM") << 1;
        QTest::newRow("silent display") << 2;
    }
    // Whatever the fault, the read shows one Critical dialog with the same text and clears the
    // tab. Preset 1 is loaded first, so the cleared-state check proves the failed read wiped it.
    // The check on cell 0 applies only to the no-display row.
    void failedRead()
    {
        QFETCH(int, fault);
        Rig rig(fault != 0);
        if (fault == 1)
            rig.display.setRecord(DisplayModel::blankRecord());
        if (fault == 2)
            rig.sim.setSilent(rig.iface, true);
        rig.controller.INIT_CONF1_Click();
        rig.controller.But_LIRE_Click();
        QCOMPARE(rig.dialogs.messages.size(), 1);
        QCOMPARE(rig.dialogs.messages[0].text, QStringLiteral("Paramètres EEPROM non valide ! "));
        QCOMPARE(rig.dialogs.messages[0].icon, Dialogs::Icon::Critical);
        QCOMPARE(rig.controller.state(), ConfigState::cleared());
        QCOMPARE(rig.controller.text100(), QStringLiteral("100 %"));
        QVERIFY(rig.controller.quitButtonVisible());
        if (fault == 0)
            QCOMPARE(rig.channel.cellText(0), QStringLiteral("11"));
    }

    // Byte 7 is set to 9 and byte 19 to 40, each one past the last row given in the inline
    // comments. The read warns once, naming each field with its value in hex: 9 shows as "09" and
    // 40 as "28". Both lists drop to row 0, while in-range fields such as F1 keep their byte.
    void outOfRangeEeprom()
    {
        Rig rig;
        QByteArray record = DisplayModel::factoryRecord();
        record[7] = char(9);  // speed: rows 0..8
        record[19] = char(40); // format 4: rows 0..37
        rig.display.setRecord(record);
        rig.controller.But_LIRE_Click();
        QCOMPARE(rig.dialogs.messages.size(), 1);
        QCOMPARE(rig.dialogs.messages[0].icon, Dialogs::Icon::Warning);
        QVERIFY(rig.dialogs.messages[0].text.contains(QStringLiteral("SEL_VITESSE) = 09")));
        QVERIFY(rig.dialogs.messages[0].text.contains(QStringLiteral("SEL_F4) = 28")));
        QCOMPARE(rig.controller.listIndex(ConfigList::Vitesse), 0);
        QCOMPARE(rig.controller.listIndex(ConfigList::F4), 0);
        // The quint8 cast makes a byte of 0x80 or more compare as 128 to 255 rather than as a
        // negative char.
        QCOMPARE(rig.controller.listIndex(ConfigList::F1), int(quint8(record[16])));
    }

    // The comparison's whole life: save what was read, change two fields in a file, and load it.
    // Loading shows the differences and sends nothing. The differences follow the tab, survive a
    // rejected file, and end with a read; comparing afterwards keeps the display's state on the
    // tab.
    void fileAgainstTheDisplay()
    {
        Rig rig;
        // QTemporaryDir deletes its directory and files when it goes out of scope at the end of
        // the test.
        QTemporaryDir dir;
        const QString path = dir.filePath("gare.cfg");
        rig.controller.But_LIRE_Click();
        const ConfigState display = rig.controller.state();
        // lastRead holds exactly the state that the successful read produced.
        QCOMPARE(rig.controller.lastRead(), std::optional<ConfigState>(display));
        // What was read saves as the display's own bytes.
        QVERIFY(rig.controller.saveConfigFile(path));
        QVERIFY(ConfigFile::read(path).ok());
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The saved line has a padded key, the record as uppercase space-separated hex, and a CRLF
        // ending.
        QVERIFY(saved.readAll().contains("record         = " + rig.display.record().toHex(' ').toUpper() + "\r\n"));

        ConfigState file = display;
        // Speed row 4 and F4 row 37 both lie within the ranges noted in outOfRangeEeprom, so the
        // file stays valid.
        file[ConfigList::Vitesse] = 4;
        file[ConfigList::F4] = 37;
        QVERIFY(ConfigFile::write(path, file));
        // Counting reports before loading lets the checks below prove that loading and comparing
        // send nothing.
        const qsizetype reports = rig.sim.writtenReports(rig.iface).size();
        // Collects every list differencesChanged emits; last() is the comparison currently shown.
        QList<QList<ConfigDifference>> shown;
        connect(&rig.controller, &ConfigController::differencesChanged, this,
                [&](const QList<ConfigDifference> &d) { shown << d; });
        // Reduces a difference list to its field names, in the order the controller gives them.
        auto names = [](const QList<ConfigDifference> &d) {
            QStringList n;
            for (const ConfigDifference &x : d)
                n << x.field.name();
            return n;
        };

        // Loading puts the file on the tab, shows how it differs, and programs nothing.
        QVERIFY(rig.controller.loadConfigFile(path));
        QCOMPARE(rig.controller.state(), file);
        QCOMPARE(rig.sim.writtenReports(rig.iface).size(), reports);
        QCOMPARE(rig.display.record(), DisplayModel::factoryRecord());
        QCOMPARE(names(rig.controller.differences()), QStringList({"SEL_VITESSE", "SEL_F4"}));
        QCOMPARE(names(shown.last()), QStringList({"SEL_VITESSE", "SEL_F4"}));
        QCOMPARE(rig.dialogs.messages.size(), 1);
        // Each line of the dialog shows one differing field with the file's value and the
        // display's value as text, after a count of the differences.
        QCOMPARE(rig.dialogs.messages[0].text,
                 QStringLiteral("2 différences entre le fichier et l'afficheur lu :\n"
                                "Vitesse (SEL_VITESSE) : fichier 19200 bauds, afficheur 9600 bauds\n"
                                "Format 4 (SEL_F4) : fichier 4x20 h= 7,38 mm, afficheur 2x20 h= 7,38 mm"));

        // The comparison follows the tab: a control set back no longer differs.
        rig.controller.setListIndex(ConfigList::Vitesse, display[ConfigList::Vitesse]);
        // Setting speed back to the display's row removes it from the differences at once, with no
        // reload.
        QCOMPARE(names(rig.controller.differences()), QStringList({"SEL_F4"}));

        // A damaged file changes nothing, the comparison shown included.
        QFile damaged(dir.filePath("abime.cfg"));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(ConfigFile::encode(file).replace("SEL_ADR        = 1", "SEL_ADR = 100"));
        damaged.close();
        // Snapshot taken so the check can show that the rejected load left every control
        // untouched.
        const ConfigState before = rig.controller.state();
        QVERIFY(!rig.controller.loadConfigFile(damaged.fileName()));
        QCOMPARE(rig.controller.state(), before);
        QCOMPARE(names(rig.controller.differences()), QStringList({"SEL_F4"}));
        QVERIFY2(rig.dialogs.messages.last().text.contains(QStringLiteral("Ligne 6 : SEL_ADR = 100")),
                 qPrintable(rig.dialogs.messages.last().text));

        // A read ends the comparison; comparing shows the file's differences, the tab keeps the display's.
        rig.controller.But_LIRE_Click();
        // A successful read ends the comparison and emits an empty list.
        QVERIFY(!rig.controller.comparing());
        QVERIFY(shown.last().isEmpty());
        // Comparing lists the file's differences but leaves the display's state on the tab. Since
        // the count at 270, only the read's single report was written.
        QVERIFY(rig.controller.compareConfigFile(path));
        QCOMPARE(rig.controller.state(), display);
        QCOMPARE(names(rig.controller.differences()), QStringList({"SEL_VITESSE", "SEL_F4"}));
        QCOMPARE(rig.sim.writtenReports(rig.iface).size(), reports + 1); // the read's report only
    }

    // With a blank record the read fails, so there is no read to compare against. Compare is then
    // refused with a hint to read the display first. Load still succeeds, but without starting a
    // comparison.
    void compareNeedsADisplayRead()
    {
        Rig rig;
        rig.display.setRecord(DisplayModel::blankRecord());
        rig.controller.But_LIRE_Click(); // invalid EEPROM: nothing read to compare with
        QTemporaryDir dir;
        const QString path = dir.filePath("a.cfg");
        QVERIFY(ConfigFile::write(path, preset(1, CharMode::Numeric)));
        QVERIFY(!rig.controller.compareConfigFile(path));
        QVERIFY(rig.dialogs.messages.last().text.contains(QStringLiteral("lisez d'abord l'afficheur")));
        // Loading still works; there is just nothing to compare with.
        QVERIFY(rig.controller.loadConfigFile(path));
        QVERIFY(!rig.controller.comparing());
        QCOMPARE(rig.controller.state(), preset(1, CharMode::Numeric));
    }
};

// Runs the tests without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this .cpp.
QTEST_GUILESS_MAIN(TstConfigSim)
#include "tst_config_sim.moc"
