// The HID and FTDI backends as velor-config gets them: from its device module, loaded on first
// use. A module that is missing, broken, foreign or of another version leaves the HID discovery
// empty with the reason in its log and the FTDI detection saying why, never a crash.
#include "hid/HidChannel.h"
#include "links/LinkList.h"
#include "platform/DeviceModule.h"
#include "support/FakeDialogs.h"
#include "support/RefusedModules.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace velor;

class TstPlatformDeviceModule : public QObject {
    Q_OBJECT
private slots:
    void versionsFromTheModule()
    {
        DeviceModule module(QStringLiteral(VELOR_DEVICES_MODULE));
        QVERIFY(!module.used());
        const QString versions = module.libraryVersions();
        QVERIFY2(versions.contains(QLatin1String("hidapi 0.")), qPrintable(versions));
        QVERIFY2(versions.contains(QLatin1String("libftdi 1.")), qPrintable(versions));
    }

    void moduleNotLoadable_data()
    {
        // The network module has no device entries.
        test::refusedModuleRows(QStringLiteral("velor-devices.so"), QStringLiteral(VELOR_NET_MODULE),
                                QStringLiteral("point d'entrée velor_dev_"), QStringLiteral(VELOR_FOREIGN_LIBRARY),
                                QStringLiteral(VELOR_OTHER_VERSION_MODULE));
    }

    void moduleNotLoadable()
    {
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = test::refusedModuleFile(dir);
        QVERIFY(!file.isEmpty());
        DeviceModule module(file);

        // HID: nothing found, twice, and the log says why each time.
        HidChannel hid(module.hid(), [] {});
        for (int attempt = 0; attempt < 2; ++attempt) {
            QVERIFY(!hid.FindTheHid());
            QVERIFY(!hid.HidDeviceFound());
            const QString log = hid.lstResults().join(QLatin1Char('\n'));
            QVERIFY2(log.contains(QStringLiteral("module HID non chargé : ")), qPrintable(log));
            QVERIFY2(log.contains(QFileInfo(file).fileName()), qPrintable(log));
        }
        QVERIFY(module.used());

        // FTDI: a detection the technician asked for says why, with the loader's words.
        test::FakeDialogs dialogs;
        LinkList::Services s;
        s.ftdi = &module.ftdi();
        s.dialogs = &dialogs;
        LinkList links(s);
        links.runAsked(&LinkList::DETECT_USB_FTDI_Click);
        QCOMPARE(dialogs.messages.size(), 1);
        const test::FakeDialogs::Message &m = dialogs.messages[0];
        QCOMPARE(m.icon, Dialogs::Icon::Warning);
        QVERIFY2(m.text.startsWith(QStringLiteral("module FTDI non chargé : ")), qPrintable(m.text));
        QVERIFY2(m.text.contains(file), qPrintable(m.text));
        QVERIFY2(m.text.contains(reason), qPrintable(m.text));
        Ftd2xx::Handle handle = 7;
        QCOMPARE(module.ftdi().FT_OpenEx("FT1", Ftd2xx::FT_OPEN_BY_SERIAL_NUMBER, handle), Ftd2xx::FT_OTHER_ERROR);
        QCOMPARE(handle, Ftd2xx::Handle(0));

        // The About box names the reason in place of the versions.
        QVERIFY(module.libraryVersions().contains(reason));
    }
};

QTEST_GUILESS_MAIN(TstPlatformDeviceModule)
#include "tst_platform_device_module.moc"
