/*
 * Qt Test cases for the simulator window and the demo rig behind it. Some tests start a full
 * DemoRig and check its pseudo-terminal, TCP gateway and HID service before reading the endpoints
 * label of the window the rig owns. The others build a SimWindow over a bare DisplayModel and feed
 * it frames directly. Widgets are found by object name, so renaming one breaks these lookups.
 * Checks that may wait on a later repaint or signal use the QTRY_ forms, which retry until they
 * hold or time out.
 */
#include "sim/DemoRig.h"
#include "sim/SimWindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace velor;
using namespace velor::sim;

namespace {

// Scans column 0 of the record table for the field label and returns the text beside it; an absent
// label yields a marker string, so the comparison fails showing a readable value.
QString recordValue(QTableWidget *table, const QString &field)
{
    for (int r = 0; r < table->rowCount(); ++r) {
        if (table->item(r, 0)->text() == field)
            return table->item(r, 1)->text();
    }
    return QStringLiteral("<missing>");
}

// Renders the widget into an image and samples one pixel, so colours are read from what is
// actually drawn, not from widget properties.
QColor screenColourAt(QWidget *screen, QPoint p)
{
    return screen->grab().toImage().pixelColor(p);
}

} // namespace

class TstSimWindow : public QObject {
    Q_OBJECT
private slots:
    void demoRigHasEveryEndpoint()
    {
        DemoRig rig;
        QVERIFY2(rig.start(), qPrintable(rig.errorString()));
        QVERIFY(rig.ptyPath().startsWith("/dev/"));
        QVERIFY(rig.tcpPort() != 0);
        QCOMPARE(rig.gateway()->serverAddress(), QHostAddress(QHostAddress::LocalHost));
        QCOMPARE(rig.hidService()->enumerate(), QList<QByteArray>{DemoRig::HidPath});
        const HidService::Handle h = rig.hidService()->open(DemoRig::HidPath);
        // Byte 0 stays zero and the payload starts at index 1; the reply below is likewise
        // compared from index 1.
        QByteArray report(65, '\0');
        report[1] = 0x11;
        QCOMPARE(rig.hidService()->write(h, report), 65);
        QVERIFY(rig.hidService()->beginRead(h, 65));
        QByteArray in;
        // beginRead only starts the read; waitRead collects it, and any result other than
        // Completed fails here.
        QCOMPARE(rig.hidService()->waitRead(h, 6000, in), HidService::WaitResult::Completed);
        QCOMPARE(in.mid(1, 3), QByteArray("ZOR"));

        SimWindow *w = rig.window();
        // A second call returns the same window, so the rig keeps one window rather than building
        // one per call.
        QCOMPARE(rig.window(), w);
        const QString endpoints = w->findChild<QLabel *>("endpoints")->text();
        QVERIFY2(endpoints.contains(rig.ptyPath()), qPrintable(endpoints));
        QVERIFY2(endpoints.contains(QStringLiteral("127.0.0.1:%1").arg(rig.tcpPort())), qPrintable(endpoints));
    }

    void windowMirrorsTheDisplay()
    {
        DisplayModel display;
        SimWindow w(&display);
        w.resize(900, 600);
        w.show();
        // Grabbing before the window is exposed could sample pixels that were never painted.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *log = w.findChild<QPlainTextEdit *>("log");
        auto *red = w.findChild<QLabel *>("ledRed");
        auto *status = w.findChild<QLabel *>("status");
        QWidget *screen = w.findChild<QWidget *>("screen");
        QVERIFY(log && red && status && screen);

        QCOMPARE(screenColourAt(screen, {2, 2}), QColor(0, 0, 255)); // blue background
        // Three frames arrive in one receive call; the log check below expects a received frame
        // shown in hex with the reply after the arrow.
        display.receive(Link::Serial, "01\x02\x09" "12\x03" "01\x02\x0F\x03" "01\x02\x12\x03");
        QTRY_COMPARE(red->property("state").toString(), QStringLiteral("clignotante"));
        QTRY_COMPARE(screenColourAt(screen, {2, 2}), QColor(255, 255, 255));
        QVERIFY2(status->text().contains("format 2 (2x13)"), qPrintable(status->text()));
        QVERIFY2(log->toPlainText().contains("30 31 02 09 31 32 03   → 30 31 02 06 03"), qPrintable(log->toPlainText()));

        display.receive(Link::Serial, "02\x02\x07\x03"); // not for us: not logged
        display.receive(Link::Serial, "01\x02\x0A\x03");
        QTRY_VERIFY(screenColourAt(screen, {2, 2}).value() < 64); // standby: dark
        // The three frames, then the last one, give four lines and three line breaks; the count
        // holds only if the frame addressed to 02 added nothing.
        QCOMPARE(log->toPlainText().count('\n'), 3);
    }

    void faultsFromTheWindow()
    {
        DemoRig rig;
        SimWindow *w = rig.window();
        w->show();
        auto *plugged = w->findChild<QCheckBox *>("hidPlugged");
        auto *silent = w->findChild<QCheckBox *>("silent");
        auto *status = w->findChild<QLabel *>("status");
        auto *log = w->findChild<QPlainTextEdit *>("log");
        QVERIFY(plugged && silent && status && log);
        QVERIFY(plugged->isVisible());
        QVERIFY(plugged->isChecked());
        QVERIFY(!silent->isChecked());

        // The click changes the rig's plug state at once, so plain QVERIFY is enough; unplugged,
        // the HID service lists no device.
        QTest::mouseClick(plugged, Qt::LeftButton);
        QVERIFY(!rig.hidPlugged());
        QVERIFY(rig.hidService()->enumerate().isEmpty());
        QVERIFY(log->toPlainText().contains(QStringLiteral("USB HID débranché")));
        QTest::mouseClick(plugged, Qt::LeftButton);
        QVERIFY(rig.hidPlugged());
        QCOMPARE(rig.hidService()->enumerate(), QList<QByteArray>{DemoRig::HidPath});

        QTest::mouseClick(silent, Qt::LeftButton);
        QVERIFY(rig.display()->silent());
        // When silent, the display takes the frame but answers with an empty reply.
        QCOMPARE(rig.display()->receive(Link::Serial, "01\x02\x07\x03"), QByteArray());
        QTRY_VERIFY2(status->text().contains(QStringLiteral("muet")), qPrintable(status->text()));

        // Changed elsewhere (a command, a test), the boxes follow.
        rig.display()->setSilent(false);
        // These setters bypass the boxes; QTRY waits for the window to follow the model.
        rig.setHidPlugged(false);
        QTRY_VERIFY(!silent->isChecked());
        QTRY_VERIFY(!plugged->isChecked());
    }

    void withoutHidThereIsNoUsbBox()
    {
        // Built on a bare DisplayModel, with no rig and so no HID service, the window hides the
        // plug box but keeps the silent box.
        DisplayModel display;
        SimWindow w(&display);
        w.show();
        QVERIFY(!w.findChild<QCheckBox *>("hidPlugged")->isVisible());
        QVERIFY(w.findChild<QCheckBox *>("silent")->isVisible());
    }

    void keysAreHeldDown()
    {
        DisplayModel display;
        SimWindow w(&display);
        auto *sw2 = w.findChild<QPushButton *>("SW2");
        QVERIFY(sw2);
        // The key stays down between press and release, and a frame sent meanwhile still gets its
        // reply.
        QTest::mousePress(sw2, Qt::LeftButton);
        QVERIFY(display.keyPressed(2));
        QCOMPARE(display.receive(Link::Serial, "01\x02\x0B" "2\x03"), QByteArray("01\x02\x06\x03"));
        QTest::mouseRelease(sw2, Qt::LeftButton);
        QVERIFY(!display.keyPressed(2));
        QVERIFY(!display.keyPressed(1) && !display.keyPressed(3));
    }

    void recordIsDecoded()
    {
        DisplayModel display;
        SimWindow w(&display);
        auto *table = w.findChild<QTableWidget *>("record");
        auto *hex = w.findChild<QLabel *>("recordHex");
        QCOMPARE(recordValue(table, "Adresse"), QStringLiteral("01"));
        QCOMPARE(recordValue(table, "Vitesse"), QStringLiteral("9600"));
        QCOMPARE(recordValue(table, "Format 1"), QStringLiteral("37 : 4x20"));
        QCOMPARE(recordValue(table, "Format 3"), QStringLiteral("3 : 1x5"));
        QVERIFY(hex->text().startsWith("5A 4F 52 01 01"));

        QByteArray record = DisplayModel::factoryRecord();
        // Edits of the factory record: the address at offset 4, a two-byte correction at 21 and
        // 22, and the first format entry at 16; the table shows the correction with its raw bytes
        // in parentheses.
        record[4] = 42;
        record[21] = char(0xFF);
        record[22] = char(0xD0);
        record[16] = 2; // a separator entry
        display.hidReport(char(0x10) + record);
        QCOMPARE(recordValue(table, "Adresse"), QStringLiteral("42"));
        QCOMPARE(recordValue(table, "Correction température"), QStringLiteral("-3 °C (FF D0)"));
        QCOMPARE(recordValue(table, "Format 1"), QStringLiteral("2 : aucun (1x20)"));

        // A blank record exercises the fallbacks: an invalid signature and an unknown speed, each
        // shown with its raw value.
        display.setRecord(DisplayModel::blankRecord());
        QCOMPARE(recordValue(table, "Signature"), QStringLiteral("FF FF FF (non valide)"));
        QCOMPARE(recordValue(table, "Vitesse"), QStringLiteral("? (255)"));
    }

    void logKeepsItsLastLines()
    {
        DisplayModel display;
        SimWindow w(&display);
        auto *log = w.findChild<QPlainTextEdit *>("log");
        // Fifty lines more than SimWindow::LogLines; the block count must stop at the cap.
        for (int i = 0; i < SimWindow::LogLines + 50; ++i)
            display.receive(Link::Tcp, "01\x02\x07\x03");
        QCOMPARE(log->blockCount(), SimWindow::LogLines);
    }
};

QTEST_MAIN(TstSimWindow)
#include "tst_sim_window.moc"
