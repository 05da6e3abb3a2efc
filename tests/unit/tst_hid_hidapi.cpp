// The real hidapi backend on a machine without the display (no hidraw node is needed): every
// failure must come back as an error code with a text, never a crash.
#include "hid/HidChannel.h"
#include "platform/HidapiService.h"

#include <QTest>

#include <cerrno>

using namespace velor;

class TstHidHidapi : public QObject {
    Q_OBJECT
private slots:
    void openFailures_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("error");
        QTest::newRow("node gone") << QByteArray("/dev/hidraw-velor-absent") << ENOENT;
        // hidapi 0.13 itself crashes on such a node: the backend must refuse it first.
        QTest::newRow("not a hidraw node") << QByteArray("/dev/null") << ENOTTY;
    }
    void openFailures()
    {
        QFETCH(QByteArray, path);
        QFETCH(int, error);
        HidapiService hid;
        QCOMPARE(hid.open(path), HidService::InvalidHandle);
        QCOMPARE(int(hid.lastError()), error);
    }

    void unknownHandleFailsEverywhere()
    {
        HidapiService hid;
        const HidService::Handle h = 0x4242;
        HidAttributes attributes;
        HidCapabilities caps;
        QByteArray report;
        QVERIFY(!hid.attributes(h, attributes));
        QCOMPARE(int(hid.lastError()), EBADF);
        QVERIFY(!hid.capabilities(h, caps));
        QCOMPARE(hid.write(h, QByteArray(65, '\0')), qint64(-1));
        QVERIFY(!hid.beginRead(h, 65));
        QCOMPARE(hid.waitRead(h, 10, report), HidService::WaitResult::Failed);
        QVERIFY(!hid.close(h));
        QCOMPARE(int(hid.lastError()), EBADF);
        QVERIFY(hid.errorMessage(EBADF).endsWith(QStringLiteral("\r\n")));
    }

    void discoveryWithoutTheDisplay()
    {
        // Whatever HID devices this machine has, none is the display.
        HidapiService hid;
        HidChannel channel(hid, [] {});
        QVERIFY(!channel.FindTheHid());
        QCOMPARE(channel.lstResults().last(), QStringLiteral(" Device not found."));
        const int classDevs = int(channel.lstResults().indexOf(QStringLiteral("SetupDiClassDevs")));
        QVERIFY(classDevs > 0);
        QCOMPARE(channel.lstResults().at(classDevs + 1), QStringLiteral("  Result = Opération réussie."));
    }
};

QTEST_GUILESS_MAIN(TstHidHidapi)
#include "tst_hid_hidapi.moc"
