// An HID interface the system refuses to open: the discovery log says what gives access.
#include "hid/HidChannel.h"

#include <QHash>
#include <QTest>

#include <cerrno>

using namespace velor;

namespace {
// Interfaces that each fail to open with a given error.
class RefusingHidService : public HidService {
public:
    QHash<QByteArray, int> openErrors;
    QList<QByteArray> paths;

    QList<QByteArray> enumerate() override
    {
        m_error = 0;
        return paths;
    }
    Handle open(const QByteArray &path) override
    {
        m_error = quint32(openErrors.value(path, ENODEV));
        return InvalidHandle;
    }
    bool attributes(Handle, HidAttributes &) override { return fail(); }
    bool capabilities(Handle, HidCapabilities &) override { return fail(); }
    qint64 write(Handle, const QByteArray &) override { return fail() ? 0 : -1; }
    bool beginRead(Handle, int) override { return fail(); }
    WaitResult waitRead(Handle, int, QByteArray &) override
    {
        fail();
        return WaitResult::Failed;
    }
    void cancelRead(Handle) override {}
    bool close(Handle) override { return fail(); }
    quint32 lastError() const override { return m_error; }
    QString errorMessage(quint32 code) const override { return posixErrorMessage(code); }

private:
    bool fail()
    {
        m_error = EBADF;
        return false;
    }
    quint32 m_error = 0;
};
} // namespace

class TestHidPermission : public QObject {
    Q_OBJECT
private slots:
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
        hid.openErrors.insert("/dev/hidraw5", error);
        HidChannel channel(hid, [] {});
        QList<QByteArray> asked;
        channel.setPermissionAdvisor([&asked](const QByteArray &path) {
            asked << path;
            return QStringLiteral("Accès refusé à %1.\nInstallez la règle.").arg(QString::fromLatin1(path));
        });
        QVERIFY(!channel.FindTheHid());
        const QStringList log = channel.lstResults();
        const qsizetype at = log.indexOf(QStringLiteral("  Returned handle: FFFFFFFFh"));
        QVERIFY(at > 0);
        if (advised) {
            QCOMPARE(asked, QList<QByteArray>{"/dev/hidraw5"});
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
        channel.setPermissionAdvisor([](const QByteArray &) { return QString(); });
        QVERIFY(!channel.FindTheHid());
        const QStringList log = channel.lstResults();
        const qsizetype at = log.indexOf(QStringLiteral("  Returned handle: FFFFFFFFh"));
        QCOMPARE(log.at(at + 2), QStringLiteral("HidD_GetAttributes"));
    }
};

QTEST_GUILESS_MAIN(TestHidPermission)
#include "tst_hid_permission.moc"
