// The real HID services (HidapiService over hidapi's hidraw backend) against emulated hidraw
// nodes: the service contract the simulator's services keep too, run on both, then the channel,
// the configuration and the console over the real library, as a technician uses them.
#include "config/ConfigController.h"
#include "console/BusWatch.h"
#include "console/ConsoleController.h"
#include "hid/HidChannel.h"
#include "links/HidLink.h"
#include "platform/HidapiService.h"
#ifdef VELOR_DEVICES_MODULE
#include "platform/DeviceModule.h"
#endif
#include "sim/DisplayModel.h"
#include "sim/SimHidService.h"
#include "support/FakeDialogs.h"
#include "support/WatchRuns.h"

#include "EmulControl.h"
#include "EmulatedDevices.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <memory>
#include <atomic>
#include <thread>

using namespace velor;
using velor::sim::DisplayModel;
using velor::sim::SimHidService;
using velor::test::EmulatedHidDisplay;

namespace {

// HID services with displays and foreign devices on them, simulated or emulated under hidapi.
struct Backend {
    virtual ~Backend() = default;
    virtual HidService &service() = 0;
    virtual int addDisplay(DisplayModel *display) = 0;
    virtual int addForeign(quint16 vendor, quint16 product) = 0;
    virtual QByteArray path(int device) const = 0;
    virtual void setPlugged(int device, bool plugged) = 0;
    virtual void setSilent(int device, bool silent) = 0;
};

struct SimBackend : Backend {
    SimHidService sim;
    HidService &service() override { return sim; }
    int addDisplay(DisplayModel *display) override
    {
        SimHidService::Interface i;
        i.path = "/dev/hidraw" + QByteArray::number(sim.interfaceCount());
        i.display = display;
        return sim.addInterface(i);
    }
    int addForeign(quint16 vendor, quint16 product) override
    {
        SimHidService::Interface i;
        i.path = "/dev/hidraw" + QByteArray::number(sim.interfaceCount());
        i.vendorId = vendor;
        i.productId = product;
        return sim.addInterface(i);
    }
    QByteArray path(int device) const override { return const_cast<SimHidService &>(sim).interface(device).path; }
    void setPlugged(int device, bool plugged) override { sim.setPlugged(device, plugged); }
    void setSilent(int device, bool silent) override { sim.setSilent(device, silent); }
};

struct EmulatedBackend : Backend {
    std::vector<std::unique_ptr<EmulatedHidDisplay>> devices;
    std::unique_ptr<HidapiService> hidapi;
#ifdef VELOR_DEVICES_MODULE
    // The program's way in: the same library behind the device module, loaded on first use.
    std::unique_ptr<DeviceModule> module;
#endif
    explicit EmulatedBackend(bool throughModule = false)
    {
        EMUL(velor_hidraw_emul_reset)();
#ifdef VELOR_DEVICES_MODULE
        if (throughModule) {
            module = std::make_unique<DeviceModule>(QStringLiteral(VELOR_DEVICES_MODULE));
            return;
        }
#endif
        Q_UNUSED(throughModule);
        hidapi = std::make_unique<HidapiService>();
    }
    ~EmulatedBackend() override
    {
        hidapi.reset();
#ifdef VELOR_DEVICES_MODULE
        module.reset();
#endif
        devices.clear();
    }
    HidService &service() override
    {
#ifdef VELOR_DEVICES_MODULE
        if (module)
            return module->hid();
#endif
        return *hidapi;
    }
    int addDisplay(DisplayModel *display) override
    {
        devices.push_back(std::make_unique<EmulatedHidDisplay>(display));
        return int(devices.size() - 1);
    }
    int addForeign(quint16 vendor, quint16 product) override
    {
        devices.push_back(std::make_unique<EmulatedHidDisplay>(nullptr, vendor, product));
        return int(devices.size() - 1);
    }
    QByteArray path(int device) const override { return devices[size_t(device)]->path(); }
    void setPlugged(int device, bool plugged) override { devices[size_t(device)]->setPlugged(plugged); }
    void setSilent(int device, bool silent) override { devices[size_t(device)]->setSilent(silent); }
};

std::unique_ptr<Backend> makeBackend(const QString &name)
{
    if (name == QLatin1String("sim"))
        return std::make_unique<SimBackend>();
    return std::make_unique<EmulatedBackend>(name == QLatin1String("device-module"));
}

// A 64-byte output report asking for the configuration record, report ID first.
QByteArray readRecordReport()
{
    QByteArray r(65, '\0');
    r[1] = 0x11;
    return r;
}

// A HID channel over the real library and one emulated display.
struct ChannelRig {
    DisplayModel display;
    EmulatedBackend backend;
    HidChannel channel{backend.service(), [] {}};
    int device = -1;
    explicit ChannelRig(bool withDisplay = true)
    {
        if (withDisplay)
            device = backend.addDisplay(&display);
    }
    EmulatedHidDisplay &emulated() { return *backend.devices[size_t(device)]; }
};

} // namespace

class TstHidHidapiEmulated : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(test::usbEmulationLoaded(), "run through ctest: the USB emulation is preloaded"); }

    // ------------------------------------------------------------ the service contract

    void serviceContract_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::newRow("sim") << "sim";
        QTest::newRow("hidapi-emulated") << "hidapi-emulated";
#ifdef VELOR_DEVICES_MODULE
        QTest::newRow("device-module") << "device-module";
#endif
    }

    void serviceContract()
    {
        QFETCH(QString, backend);
        std::unique_ptr<Backend> b = makeBackend(backend);
        HidService &hid = b->service();
        DisplayModel display;
        const int foreign = b->addForeign(0x1234, 0x0002);
        const int target = b->addDisplay(&display);

        // Discovery: every interface in order, with its identity.
        QCOMPARE(hid.enumerate(), (QList<QByteArray>{b->path(foreign), b->path(target)}));
        const HidService::Handle h = hid.open(b->path(target));
        QVERIFY(h != HidService::InvalidHandle);
        HidAttributes attributes;
        QVERIFY(hid.attributes(h, attributes));
        QCOMPARE(attributes.vendorId, quint16(0x1234));
        QCOMPARE(attributes.productId, quint16(0x0001));
        QCOMPARE(attributes.versionNumber, quint16(0x0100));
        HidCapabilities caps;
        QVERIFY(hid.capabilities(h, caps));
        QCOMPARE(caps.inputReportByteLength, quint16(65));
        QCOMPARE(caps.outputReportByteLength, quint16(65));
        QCOMPARE(caps.usagePage, quint16(0xFF00));
        QCOMPARE(caps.usage, quint16(0x0001));

        // A 65-byte exchange: the record comes back behind report ID 0, and a second reader
        // opened on the same device gets its own copy.
        const HidService::Handle reader = hid.open(b->path(target));
        QVERIFY(reader != HidService::InvalidHandle);
        QCOMPARE(hid.write(h, readRecordReport()), qint64(65));
        QVERIFY(hid.beginRead(reader, 65));
        QByteArray report;
        QCOMPARE(hid.waitRead(reader, 1000, report), HidService::WaitResult::Completed);
        QCOMPARE(report.size(), 65);
        QCOMPARE(report[0], '\0');
        QCOMPARE(report.mid(1, DisplayModel::RecordSize), display.record());
        QCOMPARE(hid.lastError(), 0u);

        // A silent device: the wait ends at its limit with a time-out, nothing is read.
        b->setSilent(target, true);
        QCOMPARE(hid.write(h, readRecordReport()), qint64(65));
        QVERIFY(hid.beginRead(reader, 65));
        QCOMPARE(hid.waitRead(reader, 50, report), HidService::WaitResult::TimedOut);
        hid.cancelRead(reader);
        b->setSilent(target, false);

        // Unplugged: the device leaves the enumeration and every call on its handles fails.
        b->setPlugged(target, false);
        QCOMPARE(hid.enumerate(), QList<QByteArray>{b->path(foreign)});
        QCOMPARE(hid.write(h, readRecordReport()), qint64(-1));
        QVERIFY(hid.lastError() != 0);
        QVERIFY(!hid.beginRead(reader, 65) || hid.waitRead(reader, 50, report) == HidService::WaitResult::Failed);
        QCOMPARE(hid.open(b->path(target)), HidService::InvalidHandle);
        QVERIFY(hid.close(h));
        QVERIFY(hid.close(reader));
        QVERIFY(!hid.close(h));
        QCOMPARE(int(hid.lastError()), EBADF);

        // Plugged back, it opens again.
        b->setPlugged(target, true);
        const HidService::Handle again = hid.open(b->path(target));
        QVERIFY(again != HidService::InvalidHandle);
        QVERIFY(hid.close(again));
    }

    // The refusals and their codes, a read whose handle is closed under it, and a reopen.
    void serviceErrors_data() { serviceContract_data(); }
    void serviceErrors()
    {
        QFETCH(QString, backend);
        std::unique_ptr<Backend> b = makeBackend(backend);
        HidService &hid = b->service();
        DisplayModel display;
        const int target = b->addDisplay(&display);

        QCOMPARE(hid.open("/dev/hidraw-absent"), HidService::InvalidHandle);
        QCOMPARE(int(hid.lastError()), ENOENT);
        QVERIFY(!hid.errorMessage(hid.lastError()).trimmed().isEmpty());

        const HidService::Handle h = hid.open(b->path(target));
        QVERIFY(h != HidService::InvalidHandle);
        QByteArray report;
        // Nothing begun: nothing to wait for. A read of no report at all is refused.
        QCOMPARE(hid.waitRead(h, 50, report), HidService::WaitResult::Failed);
        QCOMPARE(int(hid.lastError()), EINVAL);
        QVERIFY(!hid.beginRead(h, 0));
        QCOMPARE(int(hid.lastError()), EINVAL);

        // A time-out says so in the code too.
        b->setSilent(target, true);
        QCOMPARE(hid.write(h, readRecordReport()), qint64(65));
        QVERIFY(hid.beginRead(h, 65));
        QCOMPARE(hid.waitRead(h, 50, report), HidService::WaitResult::TimedOut);
        QCOMPARE(int(hid.lastError()), ETIME);
        b->setSilent(target, false);

        // Closed while a read is begun: the wait fails on a handle that is no more.
        QVERIFY(hid.beginRead(h, 65));
        QVERIFY(hid.close(h));
        QCOMPARE(hid.waitRead(h, 50, report), HidService::WaitResult::Failed);
        QCOMPARE(int(hid.lastError()), EBADF);
        QCOMPARE(hid.write(h, readRecordReport()), qint64(-1));
        QCOMPARE(int(hid.lastError()), EBADF);

        // Reopened, it answers again.
        const HidService::Handle again = hid.open(b->path(target));
        QVERIFY(again != HidService::InvalidHandle);
        QCOMPARE(hid.write(again, readRecordReport()), qint64(65));
        QVERIFY(hid.beginRead(again, 65));
        QCOMPARE(hid.waitRead(again, 1000, report), HidService::WaitResult::Completed);
        QCOMPARE(report.mid(1, DisplayModel::RecordSize), display.record());
        QCOMPARE(hid.lastError(), 0u);
        QVERIFY(hid.close(again));
    }

    // A signal to the process (a child program ending, for one) interrupts the system's wait:
    // the read goes on waiting for the rest of its time and gets the report that comes.
    void signalDuringTheWait()
    {
        EmulatedBackend b;
        DisplayModel display;
        const int device = b.addDisplay(&display);
        b.setSilent(device, true);
        HidService &hid = b.service();
        const HidService::Handle h = hid.open(b.path(device));
        QVERIFY(h != HidService::InvalidHandle);
        struct sigaction action {};
        action.sa_handler = [](int) {};
        sigemptyset(&action.sa_mask);
        struct sigaction previous {};
        QCOMPARE(sigaction(SIGUSR1, &action, &previous), 0);
        const pthread_t reader = pthread_self();
        const int node = b.devices[size_t(device)]->node();
        std::thread far([reader, node] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            pthread_kill(reader, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            QByteArray input(64, '\0');
            input[0] = 0x42;
            EMUL(velor_hidraw_emul_input)(node, reinterpret_cast<const unsigned char *>(input.constData()), 64);
        });
        QVERIFY(hid.beginRead(h, 65));
        QByteArray report;
        const HidService::WaitResult result = hid.waitRead(h, 3000, report);
        far.join();
        sigaction(SIGUSR1, &previous, nullptr);
        QCOMPARE(result, HidService::WaitResult::Completed);
        QCOMPARE(report.mid(0, 2), QByteArray("\0\x42", 2));
        QVERIFY(hid.close(h));
    }

    // ------------------------------------------------------------ report lengths

    void descriptorLengths_data()
    {
        QTest::addColumn<int>("inBytes");
        QTest::addColumn<int>("outBytes");
        QTest::addColumn<int>("reportId");
        QTest::addColumn<int>("inLength");
        QTest::addColumn<int>("outLength");
        QTest::newRow("64 and 64") << 64 << 64 << 0 << 65 << 65;
        QTest::newRow("32 in, 8 out") << 32 << 8 << 0 << 33 << 9;
        QTest::newRow("report ID 5") << 64 << 64 << 5 << 65 << 65;
        QTest::newRow("input only") << 64 << 0 << 0 << 65 << 0;
        QTest::newRow("longer than the buffer") << 200 << 200 << 0 << 201 << 201;
    }
    void descriptorLengths()
    {
        QFETCH(int, inBytes);
        QFETCH(int, outBytes);
        QFETCH(int, reportId);
        QFETCH(int, inLength);
        QFETCH(int, outLength);
        EMUL(velor_hidraw_emul_reset)();
        DisplayModel display;
        EmulatedHidDisplay device(&display, 0x1234, 0x0001, EmulatedHidDisplay::descriptor(inBytes, outBytes, reportId));
        HidapiService hid;
        const HidService::Handle h = hid.open(device.path());
        QVERIFY(h != HidService::InvalidHandle);
        HidCapabilities caps;
        QVERIFY(hid.capabilities(h, caps));
        QCOMPARE(int(caps.inputReportByteLength), inLength);
        QCOMPARE(int(caps.outputReportByteLength), outLength);
        QVERIFY(hid.close(h));
    }

    // ------------------------------------------------------------ the channel

    // The log of a discovery over the real library reads as over the simulator, step by step.
    void discoveryLog()
    {
        ChannelRig rig(false);
        const int foreign = rig.backend.addForeign(0x1234, 0x0002);
        rig.device = rig.backend.addDisplay(&rig.display);
        QVERIFY(rig.channel.FindTheHid());
        const QStringList log = rig.channel.lstResults();
        const QStringList expected{"    " + rig.backend.path(foreign), "Product ID: 2", "    " + rig.backend.path(rig.device),
                                   "Vendor ID: 1234", "Product ID: 1", "Version Number: 100", "  My device detected",
                                   "  Usage Page: FF00", "  Input Report Byte Length: 65",
                                   "  Output Report Byte Length: 65", "CreateFile, ReadHandle"};
        qsizetype at = 0;
        for (const QString &line : expected) {
            at = log.indexOf(line, at);
            QVERIFY2(at >= 0, qPrintable(line));
        }
        QCOMPARE(log.count(QStringLiteral("  Result = Opération réussie.")), log.count(QString()));
        QCOMPARE(rig.emulated().openCount(), 2);
        QCOMPARE(rig.backend.devices[size_t(foreign)]->openCount(), 0); // opened, read, closed
    }

    void permissionDenied()
    {
        ChannelRig rig;
        EMUL(velor_hidraw_emul_set_access)(rig.emulated().node(), 0);
        QVERIFY(!rig.channel.FindTheHid());
        const QStringList log = rig.channel.lstResults();
        const int create = int(log.indexOf(QStringLiteral("CreateFile")));
        QVERIFY(create > 0);
        QCOMPARE(log[create + 1], QStringLiteral("  Result = Permission refusée."));
        QCOMPARE(log.last(), QStringLiteral(" Device not found."));
        QCOMPARE(rig.emulated().openCount(), 0);
    }

    // An hour of presence watch keeps exactly one pair of descriptors open.
    void presenceWatchKeepsOnePair()
    {
        ChannelRig rig;
        for (int tick = 0; tick < 1800; ++tick)
            rig.channel.DETECT_CON_Timer();
        QVERIFY(rig.channel.HidDeviceFound());
        QCOMPARE(rig.emulated().openCount(), 2);
        rig.emulated().setPlugged(false);
        rig.channel.DETECT_CON_Timer();
        QVERIFY(!rig.channel.HidDeviceFound());
        QCOMPARE(rig.channel.hidConecCaption(), HidChannel::waitingCaption());
        QCOMPARE(rig.emulated().openCount(), 0);
        rig.emulated().setPlugged(true);
        rig.channel.DETECT_CON_Timer();
        QVERIFY(rig.channel.HidDeviceFound());
        QCOMPARE(rig.emulated().openCount(), 2);
    }

    void readBackFillsTheBoxes()
    {
        ChannelRig rig;
        QVERIFY(rig.channel.FindTheHid());
        rig.channel.setByte(0, 0x11);
        rig.channel.but_RD_HID_Click();
        QVERIFY(rig.channel.lastExchangeReadReport());
        const QByteArray record = rig.display.record();
        for (int i = 0; i < DisplayModel::RecordSize; ++i)
            QCOMPARE(rig.channel.cellText(i), QString::asprintf("%02X", quint8(record[i])));
        QVERIFY(rig.channel.lstResults().contains(QStringLiteral("ReadFile completed successfully.")));
        QCOMPARE(rig.emulated().writes(), 1);
    }

    // The display says nothing: after the full wait the pair is closed and the boxes read 00;
    // the next tick opens a fresh pair.
    void readTimeoutClosesThePair()
    {
        ChannelRig rig;
        QVERIFY(rig.channel.FindTheHid());
        rig.emulated().setSilent(true);
        rig.channel.setReadTimeout(300);
        rig.channel.setByte(0, 0x11);
        QElapsedTimer clock;
        clock.start();
        rig.channel.but_RD_HID_Click();
        QVERIFY(clock.elapsed() >= 300 - 50);
        QVERIFY(rig.channel.lstResults().contains(QStringLiteral("Readfile timeout")));
        QCOMPARE(rig.channel.cellText(0), QStringLiteral("00"));
        QCOMPARE(rig.emulated().openCount(), 0);
        rig.emulated().setSilent(false);
        rig.channel.DETECT_CON_Timer();
        QCOMPARE(rig.emulated().openCount(), 2);
    }

    // The cable comes out while the channel waits for the reply: the wait ends at once with a
    // failure, the next tick finds no display.
    void unplugMidExchange()
    {
        ChannelRig rig;
        QVERIFY(rig.channel.FindTheHid());
        rig.emulated().setSilent(true);
        const int node = rig.emulated().node();
        std::thread unplug([node] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            EMUL(velor_hidraw_emul_set_plugged)(node, 0);
        });
        QElapsedTimer clock;
        clock.start();
        rig.channel.setByte(0, 0x11);
        rig.channel.but_RD_HID_Click();
        unplug.join();
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(rig.channel.lstResults().contains(QStringLiteral("Readfile undefined error")));
        // The status says the read failed, not that the exchange ended well.
        QCOMPARE(rig.channel.label4Caption(), QStringLiteral("Échec de la lecture."));
        QVERIFY(!rig.channel.lastExchangeReadReport());
        rig.channel.DETECT_CON_Timer();
        QVERIFY(!rig.channel.HidDeviceFound());
        QCOMPARE(rig.emulated().openCount(), 0);
    }

    // With a stop check the wait goes in slices over the real library: a report that comes
    // between two of them is still read, and a stop ends the wait at once, its handles closed.
    void stopCheckOverTheLibrary_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::newRow("the display answers after several slices") << false;
        QTest::newRow("a stop while the display says nothing") << true;
    }
    void stopCheckOverTheLibrary()
    {
        QFETCH(bool, stop);
        ChannelRig rig;
        QVERIFY(rig.channel.FindTheHid());
        rig.emulated().setSilent(true);
        std::atomic<bool> stopAsked = false;
        rig.channel.setStopCheck([&stopAsked] { return stopAsked.load(); });
        const int node = rig.emulated().node();
        std::thread far([&stopAsked, node, stop] {
            std::this_thread::sleep_for(std::chrono::milliseconds(350));
            if (stop) {
                stopAsked = true;
                return;
            }
            QByteArray input(64, '\0');
            input[0] = 0x5A;
            EMUL(velor_hidraw_emul_input)(node, reinterpret_cast<const unsigned char *>(input.constData()), 64);
        });
        QElapsedTimer clock;
        clock.start();
        rig.channel.setByte(0, 0x11);
        rig.channel.but_RD_HID_Click();
        far.join();
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(rig.channel.lastExchange().outcome, stop ? ExchangeOutcome::Interrupted : ExchangeOutcome::Completed);
        QVERIFY(rig.channel.lastExchange().reportSent);
        if (stop) {
            QCOMPARE(rig.emulated().openCount(), 0);
        } else {
            QCOMPARE(rig.channel.cellText(0), QStringLiteral("5A"));
            QCOMPARE(rig.emulated().openCount(), 2);
        }
    }

    // ------------------------------------------------------------ as a technician uses it

    void programThenRead()
    {
        ChannelRig rig;
        test::FakeDialogs dialogs;
        ConfigController controller(rig.channel, dialogs);
        controller.setPauseFunction([](std::chrono::microseconds) {});
        QVERIFY(rig.channel.FindTheHid());
        controller.But_LIRE_Click();
        QVERIFY(dialogs.messages.isEmpty());
        const ConfigState factory = controller.state();

        controller.RAZ_CONF_Click();
        controller.INIT_CONF1_Click();
        controller.But_ALPHA_NUM_Click(0);
        const ConfigState programmed = controller.state();
        QVERIFY(!(programmed == factory));
        controller.But_PROG_Click();
        // The documented write of preset 1.
        QCOMPARE(rig.display.record().toHex(' ').toUpper(),
                 QByteArray("5A 4F 52 01 01 01 01 04 01 01 01 01 01 01 05 00 15 1C 1F 23 0A FF D0 01"));
        controller.RAZ_CONF_Click();
        controller.But_LIRE_Click();
        QVERIFY(dialogs.messages.isEmpty());
        QCOMPARE(controller.state(), programmed);
    }

    void test200OverUsb()
    {
        ChannelRig rig;
        QVERIFY(rig.channel.FindTheHid());
        test::FakeDialogs dialogs;
        ConsoleController console([] { return DisplayInterface::Usb; }, rig.channel, &dialogs);
        console.timerRx().stop();
        console.setEventPump({});
        console.TEST200_Click();
        QCOMPARE(console.CPT_REQUETE(), 200);
        QCOMPARE(console.CPT_ACK(), 200);
        QCOMPARE(console.framesWithoutReply(), 0);
        QCOMPARE(rig.display.framesExecuted(), quint64(200));
        // Each frame leaves in two chunked reports.
        QCOMPARE(rig.emulated().writes(), 400);
        QVERIFY(dialogs.messages.isEmpty());
    }

    // The bus watch over the HID link on the real library; the node goes away mid-watch and the
    // watch ends with the reason, without a presence watch to notice it.
    void watchUntilUnplugged()
    {
        ChannelRig rig;
        QVERIFY(rig.channel.FindTheHid());
        HidLink link(rig.channel);
        QVERIFY(link.open(LineFormat{}));
        BusWatch watch;
        QSignalSpy finished(&watch, &BusWatch::finished);
        QVERIFY(watch.start(&link, test::fastWatch({1, 2}, 100)));
        QVERIFY(test::runRounds(watch, 3));
        QCOMPARE(watch.status(1)->state, WatchState::Answers);
        QCOMPARE(watch.status(1)->lateReplies, quint64(0));
        QCOMPARE(watch.status(2)->state, WatchState::NeverSeen);
        rig.emulated().setPlugged(false);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished[0][0].value<BusWatch::Outcome>(), BusWatch::Outcome::LinkLost);
        QCOMPARE(finished[0][1].toString(),
                 QStringLiteral("La liaison a été perdue pendant la surveillance : afficheur débranché de l'USB"));
        QVERIFY(!link.isOpen());
        QCOMPARE(rig.emulated().openCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TstHidHidapiEmulated)
#include "tst_hid_hidapi_emulated.moc"
