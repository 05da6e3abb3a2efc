// The HID channel against the simulated HID services: discovery, presence watch, exchanges
// and chunked text, as the display sees them.
#include "sim/DisplayModel.h"
#include "hid/HidChannel.h"
#include "sim/SimHidService.h"

#include <QSignalSpy>
#include <QTest>

#include <cerrno>
#include <stdexcept>

using namespace velor;
using velor::sim::DisplayModel;
using velor::sim::SimHidService;

namespace {

QByteArray hexBytes(const char *text)
{
    return QByteArray::fromHex(text);
}

// A machine with HID interfaces and at most one display; the channel under test.
struct Rig {
    // The simulated HID service; each added interface gets the index that setPlugged, setSilent,
    // writtenReports and openCount take.
    SimHidService sim;
    // The one display model that every interface added by addDisplay points at;
    // firstOfTwoDisplaysWins builds its second display separately.
    DisplayModel display;
    // Counts calls of the end callback given to the channel; quitClosesThePairThenEnds expects
    // exactly one.
    int ended = 0;
    // Returned by the caption source set in the constructor; the traffic monitor receives this
    // text as the source of each reply.
    QString caption = QStringLiteral("Connexion  sur: USB HID ");
    // Declared after sim, ended and caption, so members are built in that order and the channel is
    // constructed only once the service it is given exists.
    HidChannel channel{sim, [this] { ++ended; }};

    // The lambda reads caption through this, so a later change to caption is what the channel sees
    // on its next call.
    Rig() { channel.setCaptionSource([this] { return caption; }); }

    // Adds an interface backed by the display with the given report lengths (65 by default, report
    // ID included) and returns its index.
    int addDisplay(const QByteArray &path = "/dev/hidraw3", quint16 inLength = 65, quint16 outLength = 65)
    {
        SimHidService::Interface iface;
        iface.path = path;
        iface.display = &display;
        iface.inputLength = inLength;
        iface.outputLength = outLength;
        return sim.addInterface(iface);
    }
    // Adds an interface with no display behind it, identified only by vendor and product IDs;
    // discovery opens it, reads its attributes and closes it again.
    int addForeign(const QByteArray &path, quint16 vendor, quint16 product)
    {
        SimHidService::Interface iface;
        iface.path = path;
        iface.vendorId = vendor;
        iface.productId = product;
        return sim.addInterface(iface);
    }
    // Sets every data cell (0 to kDataCells - 1) to the same byte; the form decides the text, e.g.
    // 3 shows as "3" in Bare form.
    void fillCells(quint8 value, CellForm form = CellForm::TwoDigits)
    {
        for (int i = 0; i < HidChannel::kDataCells; ++i)
            channel.setByte(i, value, form);
    }
    // Both bounds are inclusive; the defaults cover all data cells and leave out the fill box at
    // index kDataCells.
    QStringList cells(int from = 0, int to = HidChannel::kDataCells - 1) const
    {
        QStringList out;
        for (int i = from; i <= to; ++i)
            out.append(channel.cellText(i));
        return out;
    }
};

// The step labels of the log: each step starts with an empty line.
QStringList stepLabels(const QStringList &log)
{
    // Every empty line is followed by the label of its step; e.g. {"", "A", "x", "", "B"} gives
    // {"A", "B"}.
    QStringList labels;
    // Stopping one short of the end means a trailing empty line, which has no label after it, adds
    // nothing.
    for (int i = 0; i + 1 < log.size(); ++i) {
        if (log[i].isEmpty())
            labels.append(log[i + 1]);
    }
    return labels;
}

// True when `expected` appears in `log` in this order (other lines may come between).
bool inOrder(const QStringList &log, const QStringList &expected, QString *missing)
{
    // A greedy forward scan: each expected line is matched at its first occurrence at or after the
    // current position.
    int at = 0;
    for (const QString &line : expected) {
        while (at < log.size() && log[at] != line)
            ++at;
        // Reaching the end of the log means this expected line is absent after the earlier
        // matches; missing must be a valid pointer, as it is written without a check.
        if (at == log.size()) {
            *missing = line;
            return false;
        }
        // Moving past the matched line stops one log line from satisfying two expected entries, so
        // a repeated expected line needs a repeated log line.
        ++at;
    }
    return true;
}

// The step labels of a successful discovery in order; " Result of second call: " keeps its leading
// space because it also follows an empty line and so counts as a label.
const QStringList kFoundSteps = {
    "GetHidGuid", "SetupDiClassDevs", "SetupDiEnumDeviceInterfaces", "SetupDiGetDeviceInterfaceDetail",
    " Result of second call: ", "CreateFile", "HidD_GetAttributes", "DestroyDeviceInfoList",
    "HidD_GetPreparsedData", "HidP_GetCaps", "HidP_GetValueCaps", "HidD_FreePreparsedData",
    "CreateFile, ReadHandle", "CreateEvent",
};

} // namespace

class TstHidChannel : public QObject {
    Q_OBJECT
private slots:
    // ------------------------------------------------------------ discovery

    void discoveryFound()
    {
        Rig rig;
        rig.addDisplay();
        // A single display at the default path: discovery returns true and keeps the device found.
        QVERIFY(rig.channel.FindTheHid());
        QVERIFY(rig.channel.HidDeviceFound());
        const QStringList log = rig.channel.lstResults();
        // An exact comparison of labels, so an added, dropped or reordered step fails here even
        // when the detailed check below passes.
        QCOMPARE(stepLabels(log), kFoundSteps);
        QString missing;
        QVERIFY2(inOrder(log, {"", "GetHidGuid", "  Result = Opération réussie.", "  DeviceInfoSet for device #0: ",
                               "  Required buffer size for the data: 13", "  Device pathname: ", "    /dev/hidraw3",
                               "CreateFile", "  Result = Opération réussie.", "  Returned handle: 100h",
                               "HIDD_ATTRIBUTES structure filled without error.", "Structure size: 12",
                               "Vendor ID: 1234", "Product ID: 1", "Version Number: 100", "  My device detected",
                               "  Last error: Opération réussie.", "  Usage: 1", "  Usage Page: FF00",
                               "  Input Report Byte Length: 65", "  Output Report Byte Length: 65",
                               "  Feature Report Byte Length: 0", "  Number of Link Collection Nodes: 1",
                               "  Number of Input Button Caps: 0", "  Number of Input Value Caps: 1",
                               "  Number of Input Data Indices: 1", "  Number of Output Button Caps: 0",
                               "  Number of Output Value Caps: 1", "  Number of Output Data Indices: 1",
                               "  Number of Feature Button Caps: 0", "  Number of Feature Value Caps: 0",
                               "  Number of Feature Data Indices: 0", "CreateFile, ReadHandle",
                               "  Returned handle: 101h", "CreateEvent"},
                         &missing),
                 qPrintable(missing));
        // The log ends with the result line of the last step, CreateEvent.
        QCOMPARE(log.last(), QStringLiteral("  Result = Opération réussie."));
        // The selection follows the last log line, index size - 1.
        QCOMPARE(rig.channel.lstResultsSelected(), log.size() - 1);
        // Both the device handle and the read handle (100h and 101h in the log) stay open after
        // discovery.
        QCOMPARE(rig.sim.openHandleCount(), 2);
        // The capabilities read during discovery stay available; here the input report length of
        // 65.
        QCOMPARE(rig.channel.capabilities().inputReportByteLength, quint16(65));
    }

    void discoveryNotFound_data()
    {
        // With no interface the enumeration finds nothing; with a foreign device it opens, checks
        // the attributes, closes and enumerates again.
        QTest::addColumn<bool>("foreignDevice");
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("no interface at all")
            << false << QStringList{"GetHidGuid", "SetupDiClassDevs", "SetupDiEnumDeviceInterfaces", "DestroyDeviceInfoList"};
        QTest::newRow("same vendor, other product")
            << true << QStringList{"GetHidGuid", "SetupDiClassDevs", "SetupDiEnumDeviceInterfaces",
                                   "SetupDiGetDeviceInterfaceDetail", " Result of second call: ", "CreateFile",
                                   "HidD_GetAttributes", "CloseHandle", "SetupDiEnumDeviceInterfaces",
                                   "DestroyDeviceInfoList"};
    }
    void discoveryNotFound()
    {
        QFETCH(bool, foreignDevice);
        QFETCH(QStringList, steps);
        Rig rig;
        if (foreignDevice)
            rig.addForeign("/dev/hidraw0", 0x1234, 0x0002);
        // No match: discovery returns false and the device stays not found.
        QVERIFY(!rig.channel.FindTheHid());
        QVERIFY(!rig.channel.HidDeviceFound());
        const QStringList log = rig.channel.lstResults();
        QCOMPARE(stepLabels(log), steps);
        // Whatever was enumerated, the log closes with this line.
        QCOMPARE(log.last(), QStringLiteral(" Device not found."));
        // The enumeration ends with the system's "no more data".
        const int end = int(log.lastIndexOf(QStringLiteral("SetupDiEnumDeviceInterfaces")));
        QCOMPARE(log[end + 1], QStringLiteral("  Result = Aucune donnée disponible."));
        // No handle is left open whichever way discovery failed.
        QCOMPARE(rig.sim.openHandleCount(), 0);
        if (foreignDevice) {
            // The foreign interface is opened exactly once, and its product ID (2) is logged
            // before it is closed.
            QCOMPARE(rig.sim.openCount(0), 1); // opened, logged, closed
            QVERIFY(log.contains(QStringLiteral("Product ID: 2")));
        }
    }

    void firstOfTwoDisplaysWins()
    {
        Rig rig;
        DisplayModel second;
        // Index 0 is the foreign interface, index 1 the first display, index 2 the second display.
        rig.addForeign("/dev/hidraw0", 0x1234, 0x0002);
        rig.addDisplay("/dev/hidraw1");
        SimHidService::Interface other;
        other.path = "/dev/hidraw2";
        other.display = &second;
        rig.sim.addInterface(other);

        QVERIFY(rig.channel.FindTheHid());
        QCOMPARE(rig.channel.devicePath(), QByteArray("/dev/hidraw1"));
        // The foreign interface is opened once and let go; the first display is opened twice, for
        // the device and read handles.
        QCOMPARE(rig.sim.openCount(0), 1);
        QCOMPARE(rig.sim.openCount(1), 2);
        // Discovery stops at the first display, so the second is never opened.
        QCOMPARE(rig.sim.openCount(2), 0);
        QCOMPARE(rig.sim.openHandleCount(), 2);
    }

    // ------------------------------------------------------------ presence watch

    void presenceWatchForAnHour()
    {
        // 1800 ticks of the 2 s presence timer make one hour.
        Rig rig;
        rig.addDisplay();
        QSignalSpy panel(&rig.channel, &HidChannel::statusPanelChanged);
        for (int tick = 0; tick < 1800; ++tick)
            rig.channel.DETECT_CON_Timer();
        // Each tick opens the interface twice (3600 opens over 1800 ticks), yet only two handles
        // are open at the end, so no handle piles up across ticks.
        QCOMPARE(rig.sim.openHandleCount(), 2);
        // The read event is created once and kept across all rediscoveries.
        QCOMPARE(rig.channel.readEventCreations(), 1);
        QCOMPARE(rig.sim.openCount(0), 2 * 1800);
        // The log stays bounded by the clearing at kLogClearIndex; 200 lines of slack allow for
        // what was logged since the last clear.
        QVERIFY(rig.channel.lstResults().size() < HidChannel::kLogClearIndex + 200);
        // One status panel signal per tick, even when nothing changed.
        QCOMPARE(panel.size(), 1800);
        QCOMPARE(panel.last().at(0).toBool(), true);
        QCOMPARE(panel.last().at(1).toString(), QStringLiteral(" - VELOR_RIVUR_ZIZEZA CONNECTÉ -"));
        // 3 while the display is found; unplugAndReplug shows 1 while waiting.
        QCOMPARE(panel.last().at(2).toInt(), 3);
        // The caption text differs from the panel text for the same state.
        QCOMPARE(rig.channel.hidConecCaption(), QStringLiteral(" - VELOR_RIVUR_ZIZEZA détecté - "));
    }

    void unplugAndReplug()
    {
        Rig rig;
        const int index = rig.addDisplay();
        QSignalSpy panel(&rig.channel, &HidChannel::statusPanelChanged);
        rig.channel.DETECT_CON_Timer();
        QVERIFY(rig.channel.HidDeviceFound());

        // The tick after an unplug marks the device not found, shows the waiting text and closes
        // both handles.
        rig.sim.setPlugged(index, false);
        rig.channel.DETECT_CON_Timer();
        QVERIFY(!rig.channel.HidDeviceFound());
        QCOMPARE(panel.last().at(1).toString(),
                 QStringLiteral("En attente de connexion. Veuillez connecter le VELOR-SERIE V1."));
        QCOMPARE(panel.last().at(2).toInt(), 1);
        QCOMPARE(rig.channel.hidConecCaption(), QStringLiteral("En attente de détection."));
        QCOMPARE(rig.sim.openHandleCount(), 0);

        // Plugged back, the next tick finds it again and reopens the pair.
        rig.sim.setPlugged(index, true);
        rig.channel.DETECT_CON_Timer();
        QVERIFY(rig.channel.HidDeviceFound());
        QCOMPARE(panel.last().at(2).toInt(), 3);
        QCOMPARE(rig.channel.hidConecCaption(), QStringLiteral(" - VELOR_RIVUR_ZIZEZA détecté - "));
        QCOMPARE(rig.sim.openHandleCount(), 2);
        // Still one read event: the one made at first discovery is reused after the replug.
        QCOMPARE(rig.channel.readEventCreations(), 1);
    }

    void manualDetectionLeavesStatusBar()
    {
        Rig rig;
        rig.addDisplay();
        QSignalSpy panel(&rig.channel, &HidChannel::statusPanelChanged);
        QCOMPARE(rig.channel.hidConecCaption(), QString()); // empty until a detection
        // A manual detection sets the caption but sends no status panel signal.
        rig.channel.DETECT_HID_Click();
        QCOMPARE(rig.channel.hidConecCaption(), QStringLiteral(" - VELOR_RIVUR_ZIZEZA détecté - "));
        QCOMPARE(panel.size(), 0);
    }

    void watchTimerRunsEveryTwoSeconds()
    {
        Rig rig;
        // Constructing the channel does not arm the presence timer; start() does.
        QVERIFY(!rig.channel.detectTimer().isActive());
        rig.channel.start();
        QVERIFY(rig.channel.detectTimer().isActive());
        QCOMPARE(rig.channel.detectTimer().interval(), 2000);
        QCOMPARE(rig.channel.detectTimer().objectName(), QStringLiteral("DETECT_CON"));
    }

    void quitClosesThePairThenEnds()
    {
        Rig rig;
        rig.addDisplay();
        rig.channel.FindTheHid();
        // Quitting closes the device handle and then the read handle, then calls the end callback
        // once.
        rig.channel.Command1_Click();
        QCOMPARE(rig.sim.openHandleCount(), 0);
        QCOMPARE(rig.ended, 1);
        const QStringList steps = stepLabels(rig.channel.lstResults());
        QCOMPARE(steps.mid(steps.size() - 2), (QStringList{"CloseHandle (HIDHandle)", "CloseHandle (ReadHandle)"}));
    }

    void logClearsPastIndex32000_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("cleared");
        // The boundary is on the selected index: 32000 keeps the log, 32001 clears it.
        QTest::newRow("at 32000: kept") << 32000 << false;
        QTest::newRow("at 32001: cleared") << 32001 << true;
    }
    void logClearsPastIndex32000()
    {
        QFETCH(int, selected);
        QFETCH(bool, cleared);
        Rig rig;
        // Appending selected + 1 lines fills indices 0 to selected, so selecting the last line
        // selects exactly selected.
        for (int i = 0; i <= selected; ++i)
            rig.channel.appendLogLine(QStringLiteral("x"));
        rig.channel.selectLastLogLine();
        QCOMPARE(rig.channel.lstResultsSelected(), selected);
        QSignalSpy clearedSpy(&rig.channel, &HidChannel::logCleared);
        // A step adds three lines, so a kept log of 32001 lines grows to 32004 with the selection
        // at 32003.
        rig.channel.LogHidStep(QStringLiteral("CloseHandle"));
        QCOMPARE(clearedSpy.size(), cleared ? 1 : 0);
        // When cleared, the step's own lines are gone too, leaving an empty log and no selection
        // (-1).
        QCOMPARE(rig.channel.lstResults().size(), cleared ? 0 : selected + 4);
        QCOMPARE(rig.channel.lstResultsSelected(), cleared ? -1 : selected + 3);
    }

    void errorTextDropsTheLineBreak()
    {
        Rig rig;
        // The system message for the code is returned without its trailing line break; 0 gives the
        // success text.
        QCOMPARE(rig.channel.HidErrorText(ENODEV), QStringLiteral("Périphérique absent."));
        QCOMPARE(rig.channel.HidErrorText(0), QStringLiteral("Opération réussie."));
    }

    // ------------------------------------------------------------ exchange

    void readBackFillsTheBoxes_data()
    {
        QTest::addColumn<int>("inLength");
        // A 9-byte report carries only 8 data bytes, so cells 8 to 63 are not covered by the
        // reply.
        QTest::newRow("65-byte reports") << 65;
        QTest::newRow("9-byte reports") << 9;
    }
    void readBackFillsTheBoxes()
    {
        QFETCH(int, inLength);
        Rig rig;
        rig.addDisplay("/dev/hidraw3", quint16(inLength), quint16(inLength));
        rig.channel.FindTheHid();
        rig.fillCells(0x77);
        // The first data byte written; the log shows it as "11".
        rig.channel.setByte(0, 0x11);
        QSignalSpy label(&rig.channel, &HidChannel::label4Changed);

        rig.channel.but_RD_HID_Click();

        const QByteArray record = DisplayModel::factoryRecord();
        for (int i = 0; i < HidChannel::kDataCells; ++i) {
            // Cells past the reply's data bytes keep their 0x77; inside it they show the factory
            // record, then 00 past its end, in upper-case two-digit hex.
            const QString expected = i >= inLength - 1 ? QStringLiteral("77")
                                   : i < record.size() ? QStringLiteral("%1").arg(quint8(record[i]), 2, 16, QLatin1Char('0')).toUpper()
                                                       : QStringLiteral("00");
            QCOMPARE(rig.channel.cellText(i), expected);
        }
        // Three label updates per exchange: blank before, "Envoi en cours." while sending, "Fin de
        // l'envoi ." at the end.
        QCOMPARE(label.size(), 3);
        QCOMPARE(label[0], (QVariantList{QStringLiteral("    "), QVariant::fromValue(quint32(0xFFFFFF))}));
        QCOMPARE(label[1], (QVariantList{QStringLiteral("Envoi en cours."), QVariant::fromValue(quint32(65535))}));
        QCOMPARE(label[2], (QVariantList{QStringLiteral("Fin de l'envoi ."), QVariant::fromValue(quint32(65280))}));

        const QStringList log = rig.channel.lstResults();
        QCOMPARE(log.first(), QStringLiteral("***** HID Test Report *****"));
        QCOMPARE(stepLabels(log), (QStringList{"WriteFile", "ReadFile", "WaitForSingleObject"}));
        QString missing;
        QVERIFY2(inOrder(log, {" NumberOfBytesWritten = " + QString::number(inLength), "11", "waiting for ReadFile",
                               "ReadFile completed successfully.", " Report ID: 0", " Report Data:", "5A ", "4F ", "52 "},
                         &missing),
                 qPrintable(missing));
        // 15 fixed lines plus two lines per data byte: 143 lines for 65-byte reports, 31 for
        // 9-byte ones.
        QCOMPARE(log.size(), 15 + 2 * (inLength - 1));
    }

    void boxesAreParsedAsLeadingHex_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("byte");
        // Parsing reads hex digits from the start and stops at the first other character.
        QTest::newRow("one digit") << "7" << 0x07;
        QTest::newRow("two digits") << "0A" << 0x0A;
        QTest::newRow("lower case") << "a" << 0x0A;
        // "F" is read and "z" ends the parse.
        QTest::newRow("trailing junk") << "Fz" << 0x0F;
        QTest::newRow("no hex digit") << "zz" << 0x00;
        QTest::newRow("empty") << "" << 0x00;
        // A leading blank is not a hex digit, so nothing is read.
        QTest::newRow("blank first") << " 5" << 0x00;
        // 0x1FF does not fit a byte; only the low byte 0xFF is kept.
        QTest::newRow("longer run keeps the low byte") << "1FF" << 0xFF;
    }
    void boxesAreParsedAsLeadingHex()
    {
        QFETCH(QString, text);
        QFETCH(int, byte);

        // The box keeps showing what was typed; the buffer holds its byte, and so does the wire.
        Rig rig;
        const int index = rig.addDisplay();
        rig.channel.FindTheHid();
        rig.channel.setByte(0, 0x45);
        // Editing sets the cell's text as typed and its byte as parsed.
        rig.channel.editCell(1, text);
        QCOMPARE(int(rig.channel.byte(1)), byte);
        QCOMPARE(rig.channel.cellText(1), text);
        rig.channel.but_WR_HID_Click();
        QCOMPARE(rig.channel.cellText(1), text);
        // Each written report is 65 bytes: report ID 0, then cell 0, cell 1 and so on.
        const QByteArray report = rig.sim.writtenReports(index).last();
        QCOMPARE(report.size(), 65);
        QCOMPARE(quint8(report[0]), quint8(0));
        QCOMPARE(quint8(report[1]), quint8(0x45));
        QCOMPARE(int(quint8(report[2])), byte);
    }

    void writeOnlyNeverChangesTheBoxes()
    {
        Rig rig;
        const int index = rig.addDisplay();
        rig.channel.FindTheHid();
        // Bare form makes cell texts like "3", which would change if the reply were written back
        // as "03".
        rig.fillCells(3, CellForm::Bare);
        rig.channel.setByte(0, 0x45);
        const QStringList before = rig.cells();
        QCOMPARE(before[5], QStringLiteral("3"));
        QSignalSpy cells(&rig.channel, &HidChannel::cellChanged);
        rig.channel.but_WR_HID_Click();
        // A write-only exchange leaves every cell text as it was and emits no cellChanged at all.
        QCOMPARE(rig.cells(), before);
        QCOMPARE(cells.size(), 0);
        QCOMPARE(rig.sim.writtenReports(index).size(), 1);
        QVERIFY(rig.channel.lstResults().contains(QStringLiteral("ReadFile completed successfully.")));
        // The reply is still read and logged, only not copied into the cells.
        QVERIFY(rig.channel.lstResults().contains(QStringLiteral("45 "))); // the reply, logged only
    }

    void absentDeviceSendsNothing()
    {
        Rig rig;
        // No interface is added, so discovery finds nothing.
        rig.channel.FindTheHid();
        rig.fillCells(0x12);
        const QStringList before = rig.cells();
        rig.channel.but_RD_HID_Click();
        QCOMPARE(rig.cells(), before);
        // Nothing but the report header is logged, since no step runs without a device.
        QCOMPARE(rig.channel.lstResults(), QStringList{"***** HID Test Report *****"});
        // Nothing was sent, and Label4 says so instead of "Fin de l'envoi .".
        QCOMPARE(rig.channel.label4Caption(), QStringLiteral("Aucun afficheur."));
        // The failure caption is shown with colour value 255, as in readTimeoutClosesThePair.
        QCOMPARE(rig.channel.label4Color(), quint32(255));
        QVERIFY(!rig.channel.lastExchangeReadReport());
        // The outcome records the absent device and carries a reason text.
        QCOMPARE(rig.channel.lastExchange().outcome, ExchangeOutcome::DeviceAbsent);
        QVERIFY(!rig.channel.lastExchange().reason.isEmpty());
    }

    // An interface whose report lengths are unknown (descriptor unreadable, or no output report)
    // carries no data byte: an exchange over it reached nothing and must not say it did.
    void noReportLengthIsNoExchange_data()
    {
        QTest::addColumn<int>("inLength");
        QTest::addColumn<int>("outLength");
        QTest::newRow("no lengths") << 0 << 0;
        QTest::newRow("no output report") << 65 << 0;
        // An output length of 1 holds only the report ID and no data byte.
        QTest::newRow("report ID only out") << 65 << 1;
    }
    void noReportLengthIsNoExchange()
    {
        QFETCH(int, inLength);
        QFETCH(int, outLength);
        Rig rig;
        rig.addDisplay("/dev/hidraw3", quint16(inLength), quint16(outLength));
        // Discovery still succeeds, since it does not depend on the report lengths.
        QVERIFY(rig.channel.FindTheHid());
        rig.fillCells(0x12);
        rig.channel.but_RD_HID_Click();
        // The exchange reports a write failure with no report sent, rather than a completed
        // exchange.
        QVERIFY(!rig.channel.lastExchange().reachedDisplay());
        QCOMPARE(rig.channel.lastExchange().outcome, ExchangeOutcome::WriteFailed);
        QVERIFY(!rig.channel.lastExchange().reportSent);
        QCOMPARE(rig.channel.label4Caption(), QStringLiteral("Échec de l'envoi."));
        QVERIFY(!rig.channel.lastExchange().reason.isEmpty());
    }

    void clearFillsFromBox64()
    {
        Rig rig;
        const int index = rig.addDisplay();
        rig.channel.FindTheHid();
        // Index 64 is the fill box, just past the 64 data cells; it starts as "0".
        QCOMPARE(rig.channel.cellText(64), QStringLiteral("0"));
        rig.channel.editCell(64, QStringLiteral("ff"));
        // Clearing copies the fill box's text and byte to all 64 data cells and sends no report.
        rig.channel.but_CLEAR_HID_Click();
        // The boxes take the fill box's text as it reads, and its byte.
        QCOMPARE(rig.cells(), QStringList(64, QStringLiteral("ff")));
        QCOMPARE(int(rig.channel.byte(17)), 0xFF);
        QCOMPARE(rig.sim.writtenReports(index).size(), 0);
    }

    void readTimeoutClosesThePair()
    {
        Rig rig;
        const int index = rig.addDisplay();
        // Here a presence tick does the discovery.
        rig.channel.DETECT_CON_Timer();
        rig.sim.setSilent(index, true);
        rig.fillCells(0x77);
        rig.channel.setByte(0, 0x11);

        rig.channel.but_RD_HID_Click();
        // On a read time-out every data cell is set to 00.
        QCOMPARE(rig.cells(), QStringList(64, QStringLiteral("00")));
        QCOMPARE(rig.channel.lastExchange().outcome, ExchangeOutcome::TimedOut);
        QVERIFY(!rig.channel.lastExchangeReadReport());
        QCOMPARE(rig.channel.label4Caption(), QStringLiteral("Pas de réponse."));
        QCOMPARE(rig.channel.label4Color(), quint32(255));
        // The fill box is not touched by the exchange.
        QCOMPARE(rig.channel.cellText(64), QStringLiteral("0"));
        const QStringList log = rig.channel.lstResults();
        // After the wait times out, a CloseHandle step closes the pair.
        QCOMPARE(stepLabels(log), (QStringList{"WriteFile", "ReadFile", "WaitForSingleObject", "CloseHandle"}));
        QString missing;
        QVERIFY2(inOrder(log, {"Readfile timeout", "CloseHandle", " Report ID: 0", " Report Data:"}, &missing),
                 qPrintable(missing));
        // The zeroed reply is still logged, one "00 " line per data cell.
        QCOMPARE(log.count(QStringLiteral("00 ")), 64);
        // Both handles are closed, yet the device still counts as found until the next tick.
        QCOMPARE(rig.sim.openHandleCount(), 0);
        QVERIFY(rig.channel.HidDeviceFound());

        // Until the watch reopens, an exchange fails at once without touching the device.
        rig.sim.setSilent(index, false);
        const qsizetype written = rig.sim.writtenReports(index).size();
        rig.fillCells(0x77);
        // With the pair closed, both write and read fail with an invalid-handle error and nothing
        // reaches the display, even though it answers again.
        rig.channel.but_RD_HID_Click();
        QCOMPARE(rig.channel.lastExchange().outcome, ExchangeOutcome::WriteFailed);
        QCOMPARE(rig.sim.writtenReports(index).size(), written);
        const QStringList failed = rig.channel.lstResults();
        QVERIFY2(inOrder(failed, {"WriteFile", "  Result = Descripteur de fichier invalide.", " NumberOfBytesWritten = 0",
                                  "ReadFile", "  Result = Descripteur de fichier invalide.", "Readfile undefined error"},
                         &missing),
                 qPrintable(missing));
        // The failed exchange leaves the cells at 00.
        QCOMPARE(rig.cells(), QStringList(64, QStringLiteral("00")));

        // The next tick reopens both handles, and the exchange completes with the display's reply.
        rig.channel.DETECT_CON_Timer();
        QCOMPARE(rig.sim.openHandleCount(), 2);
        rig.channel.setByte(0, 0x11);
        rig.channel.but_RD_HID_Click();
        QCOMPARE(rig.channel.cellText(0), QStringLiteral("5A"));
        QCOMPARE(rig.channel.lastExchange().outcome, ExchangeOutcome::Completed);
        QCOMPARE(rig.channel.label4Caption(), QStringLiteral("Fin de l'envoi ."));
    }

    void unplugBeforeTheExchange()
    {
        Rig rig;
        const int index = rig.addDisplay();
        rig.channel.FindTheHid();
        // Unplugged after discovery, with the handles still held by the channel.
        rig.sim.setPlugged(index, false);
        rig.fillCells(0x77);
        rig.channel.but_RD_HID_Click();
        QString missing;
        // The write fails with the absent-device error, the read step ends in an undefined error,
        // and the report data is still logged.
        QVERIFY2(inOrder(rig.channel.lstResults(),
                         {"WriteFile", "  Result = Périphérique absent.", "Readfile undefined error", " Report Data:"},
                         &missing),
                 qPrintable(missing));
        QCOMPARE(rig.cells(), QStringList(64, QStringLiteral("00")));
        QCOMPARE(rig.channel.label4Caption(), QStringLiteral("Échec de l'envoi."));
        const ExchangeResult result = rig.channel.lastExchange();
        QCOMPARE(result.outcome, ExchangeOutcome::WriteFailed);
        // The reason carries the system's error text.
        QVERIFY2(result.reason.contains(QStringLiteral("Périphérique absent")), qPrintable(result.reason));
    }

    // ------------------------------------------------------------ chunked text

    void textToReports_data()
    {
        QTest::addColumn<QByteArray>("text");
        // Meaningful data bytes of each report: 05, count, text bytes.
        QTest::addColumn<QList<QByteArray>>("reports");

        // 27 bytes is the most text one report carries.
        const QByteArray letters27 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ[";
        QTest::newRow("empty") << QByteArray() << QList<QByteArray>{};
        // The count is the text length plus 2 (the 05 and the count bytes): 5 text bytes give 07.
        QTest::newRow("5 bytes ending with ETX")
            << hexBytes("3031020703") << QList<QByteArray>{hexBytes("05073031020703")};
        // 27 text bytes give a count of 0x1D, i.e. 29.
        QTest::newRow("27 without ETX") << letters27 << QList<QByteArray>{hexBytes("051D") + letters27};
        // 26 letters and an ETX make 27 bytes; the ETX closes the one chunk, so no second report
        // follows.
        QTest::newRow("27 ending with ETX: sent once")
            << letters27.left(26) + '\x03' << QList<QByteArray>{hexBytes("051D") + letters27.left(26) + '\x03'};
        // The 28th byte, the ETX, goes alone into a second report with count 03.
        QTest::newRow("28 ending with ETX")
            << letters27 + '\x03' << QList<QByteArray>{hexBytes("051D") + letters27, hexBytes("050303")};
        QTest::newRow("30 without ETX: the tail goes too")
            << letters27 + "abc" << QList<QByteArray>{hexBytes("051D") + letters27, hexBytes("0505") + "abc"};
        // An ETX closes its chunk early ("AB" and ETX, count 05); the rest, "CD", goes in a report
        // of its own with count 04.
        QTest::newRow("ETX inside, tail after it")
            << QByteArray("AB\x03" "CD") << QList<QByteArray>{hexBytes("0505") + "AB\x03", hexBytes("0504") + "CD"};

        // A 100-byte frame ending with ETX: 27 + 27 + 27 + 19, the last closed by its ETX.
        QByteArray frame100;
        // i % 40 keeps each byte between '0' and '0' + 39, so no ETX appears before the final one.
        for (int i = 0; i < 99; ++i)
            frame100.append(char('0' + i % 40));
        frame100.append('\x03');
        // 27 + 27 + 27 + 19 = 100; the last count 0x15 is 21, i.e. 19 + 2.
        QTest::newRow("100 bytes ending with ETX")
            << frame100
            << QList<QByteArray>{hexBytes("051D") + frame100.mid(0, 27), hexBytes("051D") + frame100.mid(27, 27),
                                 hexBytes("051D") + frame100.mid(54, 27), hexBytes("0515") + frame100.mid(81, 19)};
    }
    void textToReports()
    {
        QFETCH(QByteArray, text);
        QFETCH(QList<QByteArray>, reports);
        Rig rig;
        const int index = rig.addDisplay();
        rig.channel.FindTheHid();
        rig.fillCells(0xAA);
        const QStringList before = rig.cells();

        // No reply consumer is given.
        rig.channel.sendTextInReports(text, {});

        const QList<QByteArray> written = rig.sim.writtenReports(index);
        QCOMPARE(written.size(), reports.size());
        // Every report is full length with report ID 0, and only its leading bytes are compared
        // against the expected chunk.
        for (int r = 0; r < reports.size(); ++r) {
            QCOMPARE(written[r].size(), 65);
            QCOMPARE(quint8(written[r][0]), quint8(0)); // report ID
            QCOMPARE(written[r].mid(1, reports[r].size()), reports[r]);
        }
        // Empty text sends no report and leaves the cells as they were.
        if (reports.isEmpty()) {
            QCOMPARE(rig.cells(), before);
        } else {
            // The first report's bytes past its count are what the boxes held; later ones
            // carry the last reply's bytes, which the display sends as zeros here.
            const int n = int(reports[0].size());
            QCOMPARE(written[0].mid(1 + n), QByteArray(64 - n, char(0xAA)));
            for (int r = 1; r < reports.size(); ++r) {
                const int m = int(reports[r].size());
                QCOMPARE(written[r].mid(1 + m), QByteArray(64 - m, '\0'));
            }
        }
    }

    void repliesReachTheTrafficMonitor()
    {
        Rig rig;
        rig.addDisplay();
        rig.channel.FindTheHid();
        QList<QPair<QByteArray, QString>> calls;
        rig.channel.setTrafficMonitor([&](const QByteArray &reply, const QString &source) { calls.append({reply, source}); });

        // The clear frame at address 01; the display answers 01 STX 07 ETX.
        rig.channel.ENVOI_SUR_USB_HID(QStringLiteral("01\x02\x07\x03"));
        // One full frame gives one monitor call, with the reply and the caption as source.
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].first, QByteArray("01\x02\x07\x03"));
        QCOMPARE(calls[0].second, rig.caption);

        // A chunk that does not end a frame is answered 00: nothing for the monitor.
        calls.clear();
        rig.channel.ENVOI_SUR_USB_HID(QStringLiteral("0102ABC"));
        QCOMPARE(calls.size(), 0);
    }

    void noReplyWithoutAnInputReport_data()
    {
        QTest::addColumn<int>("fault"); // 0 no display, 1 silent display, 2 unplugged after discovery
        QTest::addColumn<int>("reports"); // written: a silent display times out once, then the pair is closed
        QTest::newRow("no display") << 0 << 0;
        QTest::newRow("silent display") << 1 << 1;
        QTest::newRow("unplugged") << 2 << 0;
    }
    void noReplyWithoutAnInputReport()
    {
        QFETCH(int, fault);
        QFETCH(int, reports);
        Rig rig;
        // -1 when no display exists; every check on written reports is then skipped.
        const int index = fault == 0 ? -1 : rig.addDisplay();
        rig.channel.FindTheHid();
        if (fault == 1)
            rig.sim.setSilent(index, true);
        if (fault == 2)
            rig.sim.setPlugged(index, false);
        QList<QByteArray> replies;
        int monitorCalls = 0;
        rig.channel.setTrafficMonitor([&](const QByteArray &, const QString &) { ++monitorCalls; });

        // The buffer still holds our own chunk (05, 07, the frame): that is no reply.
        rig.channel.sendTextInReports(QByteArrayLiteral("01\x02\x07\x03"),
                                      [&](const QByteArray &reply) { replies.append(reply); });
        // Neither the chunked send nor the direct send delivers a reply to the consumer or the
        // monitor.
        rig.channel.ENVOI_SUR_USB_HID(QStringLiteral("01\x02\x07\x03"));
        QVERIFY(replies.isEmpty());
        QCOMPARE(monitorCalls, 0);
        if (index >= 0)
            QCOMPARE(rig.sim.writtenReports(index).size(), reports);
        QVERIFY(!rig.channel.lastExchangeReadReport());

        // The same sends with a display that answers reach the consumer and the monitor.
        if (index >= 0) {
            rig.sim.setSilent(index, false);
            rig.sim.setPlugged(index, true);
            // Rediscovery is needed after the fault: the silent case closed the pair and the
            // unplugged case lost the device.
            rig.channel.FindTheHid();
            rig.channel.sendTextInReports(QByteArrayLiteral("01\x02\x07\x03"),
                                          [&](const QByteArray &reply) { replies.append(reply); });
            // Exactly one reply arrives, so the failed sends above added nothing to the list.
            QCOMPARE(replies, QList<QByteArray>{QByteArrayLiteral("01\x02\x07\x03")});
        }
    }

    void chunkBoxesShowTheirBytes()
    {
        // With nothing to answer, the boxes keep what the chunking wrote, as it wrote it.
        Rig rig;
        // Discovery without any interface, so the chunking writes the cells and no reply
        // overwrites them.
        rig.channel.FindTheHid();
        rig.channel.sendTextInReports(QByteArrayLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ["), {});
        QCOMPARE(rig.cells(0, 3), (QStringList{"05", "1D", "41", "42"}));
        rig.channel.sendTextInReports(QByteArrayLiteral("AB\x03"), {});
        // The count and ETX cells show one digit while the other cells show two; the byte under
        // cell 4 is still 3.
        QCOMPARE(rig.cells(0, 4), (QStringList{"05", "5", "41", "42", "3"}));
        QCOMPARE(int(rig.channel.byte(4)), 3);
    }

    void failingMonitorNeverStopsTheSend()
    {
        Rig rig;
        const int index = rig.addDisplay();
        rig.channel.FindTheHid();
        int calls = 0;
        rig.channel.setTrafficMonitor([&](const QByteArray &, const QString &) {
            ++calls;
            throw std::runtime_error("monitor gone");
        });
        // Two frames, two reports and two monitor calls: the exception thrown by the monitor does
        // not leave the send nor stop the second frame.
        rig.channel.ENVOI_SUR_USB_HID(QStringLiteral("01\x02\x07\x03" "01\x02\x0E\x03"));
        QCOMPARE(rig.sim.writtenReports(index).size(), 2);
        QCOMPARE(calls, 2);

        // With no monitor set at all the send still goes out.
        rig.channel.setTrafficMonitor({}); // none at all
        rig.channel.ENVOI_SUR_USB_HID(QStringLiteral("01\x02\x07\x03"));
        QCOMPARE(rig.sim.writtenReports(index).size(), 3);
    }

    void textIsSentAsWindows1252()
    {
        Rig rig;
        const int index = rig.addDisplay();
        rig.channel.FindTheHid();
        // Each of the two characters becomes one byte; the count 05 is the three text bytes plus
        // 2.
        rig.channel.ENVOI_SUR_USB_HID(QStringLiteral("é€\x03"));
        QCOMPARE(rig.sim.writtenReports(index).last().mid(1, 5), hexBytes("0505E98003"));
    }
};

// Runs the tests with a core application and no GUI.
QTEST_GUILESS_MAIN(TstHidChannel)
#include "tst_hid_channel.moc"
