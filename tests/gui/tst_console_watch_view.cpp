// The console's "Surveillance" view offscreen, over the program's own COM link to a simulated
// bus of three displays on a pseudo-terminal: its cells and plot follow 02 falling silent and
// coming back, the alarm and the events say so, and the traffic monitor gets the events too.
// The same tab over the USB display's HID link, unplugged mid-watch; its settings remembered.
#include "app/Settings.h"
#include "app/WatchPanel.h"
#include "console/ConsoleController.h"
#include "hid/HidChannel.h"
#include "links/ComLink.h"
#include "links/HidLink.h"
#include "links/TrafficMonitor.h"
#include "platform/QtSerialPort.h"
#include "sim/DisplayModel.h"
#include "sim/PtyEndpoint.h"
#include "sim/SimHidService.h"
#include "support/FakeDialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

using namespace velor;
using velor::sim::DisplayModel;

namespace {

struct Bus {
    DisplayModel d01, d02, d03;
    sim::PtyEndpoint pty{&d01};
    sim::SimHidService hidService;
    HidChannel hid{hidService, [] {}};
    test::FakeDialogs dialogs;
    ConsoleController console{[] { return DisplayInterface::Rs232; }, hid, &dialogs};
    TrafficMonitor monitor;
    std::unique_ptr<ComLink> link;

    bool open()
    {
        int address = 1;
        for (DisplayModel *d : {&d01, &d02, &d03}) {
            QByteArray record = DisplayModel::factoryRecord();
            record[4] = char(address++);
            d->setRecord(record);
            if (d != &d01)
                pty.addDisplay(d);
        }
        if (!pty.open())
            return false;
        link = std::make_unique<ComLink>(std::make_unique<QtSerialPort>(), pty.portPath());
        LineFormat f;
        f.speed = 9600;
        if (!link->open(f))
            return false;
        console.attachLink(link.get());
        return true;
    }
};

// The USB display alone, reached through its HID link as the link list opens it.
struct UsbDisplay {
    DisplayModel display; // address 01
    sim::SimHidService hidService;
    HidChannel hid{hidService, [] {}};
    test::FakeDialogs dialogs;
    ConsoleController console{[] { return DisplayInterface::Usb; }, hid, &dialogs};
    std::unique_ptr<HidLink> link;

    bool open()
    {
        sim::SimHidService::Interface i;
        i.path = "/dev/hidraw-sim0";
        i.display = &display;
        hidService.addInterface(i);
        if (!hid.FindTheHid())
            return false;
        link = std::make_unique<HidLink>(hid);
        if (!link->open(LineFormat{}))
            return false;
        // As the link list does: it hears of a loss first and tells the console with the reason.
        QObject::connect(link.get(), &Link::lost, &console, &ConsoleController::linkLost);
        console.attachLink(link.get());
        return true;
    }
};

QColor cellColour(WatchMap *map, int address)
{
    const QImage image = map->grab().toImage();
    const QRect r = map->cellRect(address);
    return image.pixelColor(r.left() + 3, r.top() + 3); // inside the cell, clear of its text
}

bool eventSaid(QListWidget *events, const QString &text)
{
    for (int i = 0; i < events->count(); ++i) {
        if (events->item(i)->text().contains(text))
            return true;
    }
    return false;
}

bool monitorSaid(const TrafficMonitor &m, const QString &text)
{
    // A note of the program's own, not bytes from the line.
    for (int r = 0; r < m.rowCount(); ++r) {
        if (m.data(m.index(r, TrafficMonitor::TextColumn)).toString().contains(text)
            && m.data(m.index(r, TrafficMonitor::DirectionColumn)).toString() == QLatin1String("Note"))
            return true;
    }
    return false;
}

} // namespace

class TstConsoleWatchView : public QObject {
    Q_OBJECT
private slots:
    void followsADisplayGoingSilentAndBack()
    {
        Bus bus;
        QVERIFY(bus.open());
        WatchPanel panel(bus.console, &bus.monitor);
        panel.resize(1300, 330); // the console's lower tabs on a 1366x768 screen
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        panel.findChild<QLineEdit *>("SURV_ADRESSES")->setText("1-3");
        panel.findChild<QSpinBox *>("SURV_TOUR")->setValue(100);
        panel.findChild<QSpinBox *>("SURV_SEUIL")->setValue(2);
        panel.findChild<QSpinBox *>("SURV_DELAI")->setValue(30);
        auto *events = panel.findChild<QListWidget *>("SURV_EVENEMENTS");
        auto *alarm = panel.findChild<QLabel *>("SURV_ALARME");
        QTest::mouseClick(panel.findChild<QPushButton *>("SURV_MARCHE"), Qt::LeftButton);
        QVERIFY(bus.console.watch().running());
        QVERIFY(!panel.findChild<QPushButton *>("SURV_MARCHE")->isEnabled());

        WatchMap *map = panel.map();
        const QColor answering = WatchMap::stateColor(WatchState::Nak);
        for (int a : {1, 2, 3})
            QTRY_COMPARE_WITH_TIMEOUT(cellColour(map, a), answering, 10000);
        // 02 chosen on the map: the plot draws its replies as they come.
        QTest::mouseClick(map, Qt::LeftButton, {}, map->cellRect(2).center());
        QCOMPARE(map->selected(), QList<int>{2});
        QTRY_VERIFY_WITH_TIMEOUT(panel.plot()->pointsDrawn() >= 2, 10000);
        QVERIFY(alarm->isHidden());

        bus.d02.setSilent(true);
        QTRY_VERIFY_WITH_TIMEOUT(eventSaid(events, "02 muet depuis"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(cellColour(map, 2), WatchMap::stateColor(WatchState::Silent), 5000);
        QCOMPARE(cellColour(map, 1), answering);
        QVERIFY(alarm->isVisible());
        QCOMPARE(alarm->text(), QStringLiteral("Afficheur muet : 02"));
        bus.monitor.flush();
        QVERIFY(monitorSaid(bus.monitor, "02 muet depuis"));
        // While it is silent its curve does not grow.
        const quint64 roundsAtSilence = bus.console.watch().rounds();
        QTRY_VERIFY_WITH_TIMEOUT(bus.console.watch().rounds() >= roundsAtSilence + 2, 10000);
        panel.plot()->repaint();
        const int silentPoints = panel.plot()->pointsDrawn();
        QTRY_VERIFY_WITH_TIMEOUT(bus.console.watch().rounds() >= roundsAtSilence + 4, 10000);
        panel.plot()->repaint();
        QCOMPARE(panel.plot()->pointsDrawn(), silentPoints);
        // Frames from the console's buttons are refused while the watch holds the line.
        QVERIFY(!bus.console.BUT_OUT_RS("01\x02\x07\x03"));

        bus.d02.setSilent(false);
        QTRY_VERIFY_WITH_TIMEOUT(eventSaid(events, "02 répond de nouveau après"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(cellColour(map, 2), answering, 5000);
        QVERIFY(alarm->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT((panel.plot()->repaint(), panel.plot()->pointsDrawn() > silentPoints), 10000);

        // The far end goes away: the watch stops and says why.
        bus.pty.hangUp();
        bus.console.linkLost(QStringLiteral("raccroché"));
        QTRY_VERIFY_WITH_TIMEOUT(!bus.console.watch().running(), 5000);
        QVERIFY(panel.findChild<QLabel *>("SURV_ETAT")->text().startsWith(
            QStringLiteral("La liaison a été perdue pendant la surveillance")));
        QVERIFY(panel.findChild<QPushButton *>("SURV_MARCHE")->isEnabled());
    }

    void watchesTheUsbDisplayUntilUnplugged()
    {
        UsbDisplay usb;
        QVERIFY(usb.open());
        WatchPanel panel(usb.console, nullptr);
        panel.resize(1300, 330);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        panel.findChild<QLineEdit *>("SURV_ADRESSES")->setText("1,2");
        panel.findChild<QSpinBox *>("SURV_TOUR")->setValue(50);
        QTest::mouseClick(panel.findChild<QPushButton *>("SURV_MARCHE"), Qt::LeftButton);
        QVERIFY2(usb.console.watch().running(), qPrintable(usb.dialogs.messages.value(0).text));
        auto *events = panel.findChild<QListWidget *>("SURV_EVENEMENTS");
        // Key codes over USB are answers: 01 shows as answering, 02 as never seen.
        QTRY_COMPARE_WITH_TIMEOUT(cellColour(panel.map(), 1), WatchMap::stateColor(WatchState::Answers), 10000);
        QVERIFY(eventSaid(events, "01 répond"));
        QTRY_VERIFY_WITH_TIMEOUT(usb.console.watch().rounds() >= 3, 10000);
        QCOMPARE(cellColour(panel.map(), 2), WatchMap::stateColor(WatchState::NeverSeen));
        // The console's journal has each query and its reply over the HID link.
        QVERIFY(usb.console.log().size() >= 4);

        usb.hidService.setPlugged(0, false);
        QTRY_VERIFY_WITH_TIMEOUT(!usb.console.watch().running(), 5000);
        QCOMPARE(panel.findChild<QLabel *>("SURV_ETAT")->text(),
                 QStringLiteral("La liaison a été perdue pendant la surveillance : afficheur débranché de l'USB"));
        QVERIFY(eventSaid(events, "afficheur débranché de l'USB"));
        QVERIFY(panel.findChild<QPushButton *>("SURV_MARCHE")->isEnabled());
    }

    // What the user set comes back in the next tab; what cannot be used falls back to the default.
    void settingsRememberedAcrossRuns()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("velor-config.ini");
        UsbDisplay usb;
        {
            Settings settings(file);
            WatchPanel panel(usb.console, nullptr, &settings);
            panel.findChild<QLineEdit *>("SURV_ADRESSES")->setText("3,17,40-42");
            panel.findChild<QLineEdit *>("SURV_ADRESSES")->setText("3,17,40-"); // half-typed: not kept
            panel.findChild<QSpinBox *>("SURV_TOUR")->setValue(2500);
            panel.findChild<QSpinBox *>("SURV_PAUSE")->setValue(0);
            panel.findChild<QSpinBox *>("SURV_DELAI")->setValue(300);
            panel.findChild<QSpinBox *>("SURV_SEUIL")->setValue(7);
            panel.findChild<QCheckBox *>("SURV_SON")->setChecked(true);
        }
        {
            Settings settings(file);
            WatchPanel panel(usb.console, nullptr, &settings);
            QCOMPARE(panel.findChild<QLineEdit *>("SURV_ADRESSES")->text(), QStringLiteral("3,17,40-42"));
            QCOMPARE(panel.findChild<QSpinBox *>("SURV_TOUR")->value(), 2500);
            QCOMPARE(panel.findChild<QSpinBox *>("SURV_PAUSE")->value(), 0);
            QCOMPARE(panel.findChild<QSpinBox *>("SURV_DELAI")->value(), 300);
            QCOMPARE(panel.findChild<QSpinBox *>("SURV_SEUIL")->value(), 7);
            QVERIFY(panel.findChild<QCheckBox *>("SURV_SON")->isChecked());
        }
        // A hand-edited file: every value unusable, every control at its default.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[watch]\naddresses=0-120\nroundMs=-1\npauseMs=999999\ntimeoutMs=0\nsilentAfter=beaucoup\n"
                "alarmSound=peut-etre\n");
        f.close();
        Settings settings(file);
        WatchPanel panel(usb.console, nullptr, &settings);
        const WatchSettings defaults;
        QCOMPARE(panel.findChild<QLineEdit *>("SURV_ADRESSES")->text(), QStringLiteral("1-99"));
        QCOMPARE(panel.findChild<QSpinBox *>("SURV_TOUR")->value(), defaults.roundMs);
        QCOMPARE(panel.findChild<QSpinBox *>("SURV_PAUSE")->value(), defaults.pauseMs);
        QCOMPARE(panel.findChild<QSpinBox *>("SURV_DELAI")->value(), defaults.timeoutMs);
        QCOMPARE(panel.findChild<QSpinBox *>("SURV_SEUIL")->value(), defaults.silentAfter);
        QVERIFY(!panel.findChild<QCheckBox *>("SURV_SON")->isChecked());
    }

    void refusesBadAddressesWithoutStarting()
    {
        Bus bus;
        QVERIFY(bus.open());
        WatchPanel panel(bus.console, &bus.monitor);
        panel.findChild<QLineEdit *>("SURV_ADRESSES")->setText("0-120");
        QTest::mouseClick(panel.findChild<QPushButton *>("SURV_MARCHE"), Qt::LeftButton);
        QVERIFY(!bus.console.watch().running());
        QVERIFY(panel.findChild<QLabel *>("SURV_ETAT")->text().startsWith(QStringLiteral("Adresses invalides")));
    }
};

QTEST_MAIN(TstConsoleWatchView)
#include "tst_console_watch_view.moc"
