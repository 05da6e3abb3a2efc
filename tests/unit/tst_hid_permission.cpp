// An HID interface the system refuses to open: the discovery log says what gives access.
#include "hid/HidChannel.h"
#include "support/RefusingHidService.h"

#include <QHash>
#include <QTest>

#include <cerrno>

using namespace velor;

using test::RefusingHidService;

class TestHidPermission : public QObject {
    Q_OBJECT
private slots:
    // Only the EACCES and EPERM rows expect the advisor to run. The EBUSY and ENOENT rows expect
    // it never to be called and no advice to appear in the log.
    void adviceFollowsARefusedOpen_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("advised");
        QTest::newRow("permission denied") << EACCES << true;
        QTest::newRow("operation not permitted") << EPERM << true;
        QTest::newRow("busy") << EBUSY << false;
        QTest::newRow("gone") << ENOENT << false;
    }
    void adviceFollowsARefusedOpen()
    {
        QFETCH(int, error);
        QFETCH(bool, advised);
        RefusingHidService hid;
        hid.paths = {"/dev/hidraw5"};
        // The only enumerated path fails to open with the row's error code, so discovery cannot
        // find the device.
        hid.openErrors.insert("/dev/hidraw5", error);
        HidChannel channel(hid, [] {});
        QList<QByteArray> asked;
        channel.setPermissionAdvisor([&asked](const QByteArray &path) {
            asked << path;
            return QStringLiteral("Accès refusé à %1.\nInstallez la règle.").arg(QString::fromLatin1(path));
        });
        QVERIFY(!channel.FindTheHid());
        const QStringList log = channel.lstResults();
        // A refused open is logged with the handle FFFFFFFFh, and any advice lines follow this
        // line directly.
        const qsizetype at = log.indexOf(QStringLiteral("  Returned handle: FFFFFFFFh"));
        QVERIFY(at > 0);
        // Two advice lines push the attributes step from offset 2 to offset 4 after the handle
        // line.
        if (advised) {
            QCOMPARE(asked, QList<QByteArray>{"/dev/hidraw5"});
            // The advisor's text is split at its newline into two log lines, each indented by two
            // spaces like the other result lines.
            QCOMPARE(log.mid(at + 1, 2),
                     (QStringList{"  Accès refusé à /dev/hidraw5.", "  Installez la règle."}));
        } else {
            QVERIFY(asked.isEmpty());
            QVERIFY(log.filter(QStringLiteral("Accès refusé")).isEmpty());
        }
        // The discovery goes on as before: the attributes step, then "Device not found.".
        QCOMPARE(log.at(at + (advised ? 4 : 2)), QStringLiteral("HidD_GetAttributes"));
        QVERIFY(log.contains(QStringLiteral(" Device not found.")));
    }

    void silentAdvisorAddsNothing()
    {
        // Another device's node (a keyboard) is refused too, and the doctor has nothing to say.
        RefusingHidService hid;
        hid.paths = {"/dev/hidraw0"};
        hid.openErrors.insert("/dev/hidraw0", EACCES);
        HidChannel channel(hid, [] {});
        // An advisor that returns an empty string adds no lines, so the attributes step stays at
        // the same offset as when no advice is given.
        channel.setPermissionAdvisor([](const QByteArray &) { return QString(); });
        QVERIFY(!channel.FindTheHid());
        const QStringList log = channel.lstResults();
        const qsizetype at = log.indexOf(QStringLiteral("  Returned handle: FFFFFFFFh"));
        QCOMPARE(log.at(at + 2), QStringLiteral("HidD_GetAttributes"));
    }
};

QTEST_GUILESS_MAIN(TestHidPermission)
#include "tst_hid_permission.moc"
