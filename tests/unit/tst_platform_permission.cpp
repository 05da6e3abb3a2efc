// The permission doctor: which device a node is, and what it tells a user who may not open it.
#include "platform/PermissionDoctor.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace velor;
using Device = PermissionDoctor::Device;

// Declaring both types as metatypes lets QTest store them in the data-driven columns of
// advice_data and examineTellsTheDevices_data.
Q_DECLARE_METATYPE(PermissionDoctor::Device)
Q_DECLARE_METATYPE(PermissionDoctor::Facts)

namespace {
// Creates any missing parent directories first, then succeeds only if the file opens and every
// byte is written; empty data gives a zero-length file, which is enough to make a device node
// exist in the fake tree.
bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Builds facts for an existing node that the user "jean" cannot open, in group "dialout"; flags
// not set here keep the defaults of Facts. The path "/dev/x" is what the expected advice texts
// quote.
PermissionDoctor::Facts refused(Device device)
{
    PermissionDoctor::Facts f;
    f.path = QStringLiteral("/dev/x");
    f.device = device;
    f.exists = true;
    f.accessible = false;
    f.user = QStringLiteral("jean");
    f.group = QStringLiteral("dialout");
    return f;
}
} // namespace

class TestPermissionDoctor : public QObject {
    Q_OBJECT
private slots:
    void advice_data();
    void advice();
    void examineTellsTheDevices_data();
    void examineTellsTheDevices();
    void ftdiNodesFromSysfs();
    void missingOrOpenableDeviceGetsNoAdvice();
};

void TestPermissionDoctor::advice_data()
{
    QTest::addColumn<PermissionDoctor::Facts>("facts");
    QTest::addColumn<QStringList>("says");
    QTest::addColumn<QStringList>("neverSays");

    // The rows below change the same Facts step by step, so each row keeps the flags of the one
    // before until f is rebuilt from refused.
    auto f = refused(Device::SerialPort);
    QTest::newRow("serial, not in dialout")
        << f << QStringList{"Accès refusé à /dev/x (port série).", "« dialout »", "sudo usermod -aG dialout jean",
                            "reconnectez-vous"}
        << QStringList{"udev"};
    // Listed in the group but without the group active: the advice is to log out and back in, and
    // it never repeats the usermod command.
    f.listedInGroup = true;
    QTest::newRow("serial, in dialout since this session began")
        << f << QStringList{"déjà partie du groupe « dialout »", "fermez la session et reconnectez-vous"}
        << QStringList{"usermod"};
    // With the group both listed and active, joining is no longer the answer, so the advice turns
    // to the permission bits and mentions neither usermod nor reconnecting.
    f.groupIsActive = true;
    QTest::newRow("serial, group held but bits refuse")
        << f << QStringList{"corriger les droits"} << QStringList{"usermod", "reconnectez"};
    f = refused(Device::SerialPort);
    // A port whose group is root offers no group to join, so no usermod line may appear.
    f.group = QStringLiteral("root");
    QTest::newRow("serial owned by root") << f << QStringList{"Seul root"} << QStringList{"usermod"};

    f = refused(Device::DisplayHid);
    f.group = QStringLiteral("root");
    // A display HID node is answered with the udev rule and the reload and replug steps, never
    // with the serial group advice.
    QTest::newRow("display HID, no rule")
        << f
        << QStringList{"interface USB HID de l'afficheur", "70-velor-config.rules", "sudo cp 70-velor-config.rules "
                       "/etc/udev/rules.d/", "udevadm control --reload-rules", "rebranchez l'afficheur"}
        << QStringList{"dialout", "usermod"};
    // Once the rule is reported installed, the copy command disappears and the advice speaks of
    // replugging and of a remote session.
    f.ruleInstalled = true;
    QTest::newRow("display HID, rule installed")
        << f << QStringList{"est installée", "rebranchez l'afficheur", "session à distance"}
        << QStringList{"sudo cp", "dialout"};
    // The FTDI cable keeps the "dialout" group from refused, yet its advice still goes through the
    // rule file and not usermod.
    f = refused(Device::FtdiUsb);
    QTest::newRow("FTDI cable, no rule")
        << f << QStringList{"câble USB FTDI", "70-velor-config.rules", "rebranchez le câble"} << QStringList{"usermod"};
}

void TestPermissionDoctor::advice()
{
    QFETCH(PermissionDoctor::Facts, facts);
    QFETCH(QStringList, says);
    QFETCH(QStringList, neverSays);
    // Each expected phrase must be a substring of the advice and each forbidden phrase must be
    // absent; a failure prints the whole text.
    const QString text = PermissionDoctor::advice(facts);
    for (const QString &s : says)
        QVERIFY2(text.contains(s), qPrintable(QStringLiteral("missing «%1» in:\n%2").arg(s, text)));
    for (const QString &s : neverSays)
        QVERIFY2(!text.contains(s), qPrintable(QStringLiteral("unexpected «%1» in:\n%2").arg(s, text)));
}

// Advice is empty in three cases: the node opens, the node is absent, or the node belongs to a
// device that is not ours.
void TestPermissionDoctor::missingOrOpenableDeviceGetsNoAdvice()
{
    auto f = refused(Device::DisplayHid);
    f.accessible = true;
    QVERIFY(PermissionDoctor::advice(f).isEmpty());
    f = refused(Device::SerialPort);
    f.exists = false;
    QVERIFY(PermissionDoctor::advice(f).isEmpty());
    // Other people's HID and USB devices (keyboards, mice) are root's on purpose.
    QVERIFY(PermissionDoctor::advice(refused(Device::OtherHid)).isEmpty());
    QVERIFY(PermissionDoctor::advice(refused(Device::OtherUsb)).isEmpty());
    // The free function examines a real path; a node that does not exist gives no advice.
    QVERIFY(permissionAdvice(QStringLiteral("/dev/nothing-here-at-all")).isEmpty());
}

void TestPermissionDoctor::examineTellsTheDevices_data()
{
    QTest::addColumn<QString>("node");        // under the fake /dev
    QTest::addColumn<Device>("device");
    // hidraw3 has a uevent whose HID_ID the doctor takes for the display; hidraw0 has a different
    // HID_ID, and hidraw9 has no sysfs entry at all, so both count as other HID.
    QTest::newRow("display hidraw") << "hidraw3" << Device::DisplayHid;
    QTest::newRow("keyboard hidraw") << "hidraw0" << Device::OtherHid;
    QTest::newRow("hidraw without sysfs entry") << "hidraw9" << Device::OtherHid;
    // A USB node is matched to sysfs by bus and device number: 001/004 is 1-1 (bus 1, dev 4) with
    // product 6001. 002/003 is 2-1, which has the same vendor but product f00d, so the vendor
    // alone does not make an FTDI device.
    QTest::newRow("FTDI USB node") << "bus/usb/001/004" << Device::FtdiUsb;
    QTest::newRow("other USB node") << "bus/usb/001/002" << Device::OtherUsb;
    QTest::newRow("FTDI vendor, unknown chip") << "bus/usb/002/003" << Device::OtherUsb;
    QTest::newRow("serial port") << "ttyUSB0" << Device::SerialPort;
    // A by-id symlink resolves to ttyUSB0 and is still told as a serial port.
    QTest::newRow("serial port by id") << "serial/by-id/usb-cable-if00-port0" << Device::SerialPort;
    QTest::newRow("anything else") << "video0" << Device::Unknown;
}

void TestPermissionDoctor::examineTellsTheDevices()
{
    QFETCH(QString, node);
    QFETCH(Device, device);
    QTemporaryDir root;
    const QString sys = root.filePath(QStringLiteral("sys"));
    const QString dev = root.filePath(QStringLiteral("dev"));
    QVERIFY(writeFile(sys + "/class/hidraw/hidraw3/device/uevent",
                      "DRIVER=hid-generic\nHID_ID=0003:00001234:00000001\nHID_NAME=Afficheur\n"));
    QVERIFY(writeFile(sys + "/class/hidraw/hidraw0/device/uevent", "HID_ID=0003:0000046D:0000C31C\n"));
    // Each entry gives a sysfs directory name with the bus number, device number, vendor and
    // product files written inside it.
    const struct {
        const char *name, *bus, *dev, *vendor, *product;
    } usb[] = {{"1-1", "1", "4", "0403", "6001"}, {"1-2", "1", "2", "046d", "c31c"}, {"2-1", "2", "3", "0403", "f00d"}};
    for (const auto &u : usb) {
        const QString base = sys + "/bus/usb/devices/" + u.name + "/";
        QVERIFY(writeFile(base + "busnum", QByteArray(u.bus) + "\n"));
        QVERIFY(writeFile(base + "devnum", QByteArray(u.dev) + "\n"));
        QVERIFY(writeFile(base + "idVendor", QByteArray(u.vendor) + "\n"));
        QVERIFY(writeFile(base + "idProduct", QByteArray(u.product) + "\n"));
    }
    // Empty regular files are enough for examine to see each node as existing.
    for (const char *n : {"hidraw3", "hidraw0", "hidraw9", "bus/usb/001/004", "bus/usb/001/002", "bus/usb/002/003",
                          "ttyUSB0", "video0"})
        QVERIFY(writeFile(dev + "/" + n, {}));
    QDir().mkpath(dev + "/serial/by-id");
    QVERIFY(QFile::link(dev + "/ttyUSB0", dev + "/serial/by-id/usb-cable-if00-port0"));

    // Roots sends sysfs reads and the rules search into the temporary tree; the rules directory
    // does not exist yet, so no rule can be found.
    PermissionDoctor::Roots roots;
    roots.sys = sys;
    roots.rulesDirs = {root.filePath("rules")};
    const PermissionDoctor doctor(roots);
    const PermissionDoctor::Facts facts = doctor.examine(dev + "/" + node);
    QVERIFY(facts.exists);
    QCOMPARE(facts.device, device);
    QVERIFY(!facts.ruleInstalled);
    QVERIFY(!facts.group.isEmpty());

    // The same doctor sees the rule as soon as the file is written, so examine looks in the rules
    // directories on each call and not once at construction.
    QVERIFY(writeFile(root.filePath("rules/70-velor-config.rules"), "# ours\n"));
    QVERIFY(doctor.examine(dev + "/" + node).ruleInstalled);
}

void TestPermissionDoctor::ftdiNodesFromSysfs()
{
    QTemporaryDir root;
    // These values are written without a trailing newline, unlike the previous test, and must
    // still parse.
    const QString devices = root.filePath(QStringLiteral("sys/bus/usb/devices/"));
    const struct {
        const char *name, *bus, *dev, *vendor, *product;
    } usb[] = {{"3-2", "3", "17", "0403", "6014"}, {"1-1", "1", "4", "0403", "6001"},
               {"1-2", "1", "2", "1234", "0001"}, {"usb1", "1", "1", "1d6b", "0002"}};
    for (const auto &u : usb) {
        QVERIFY(writeFile(devices + u.name + "/busnum", u.bus));
        QVERIFY(writeFile(devices + u.name + "/devnum", u.dev));
        QVERIFY(writeFile(devices + u.name + "/idVendor", u.vendor));
        QVERIFY(writeFile(devices + u.name + "/idProduct", u.product));
    }
    // An interface directory has no bus or device number and is skipped.
    QVERIFY(writeFile(devices + "1-1:1.0/bInterfaceNumber", "00"));
    PermissionDoctor::Roots roots;
    roots.sys = root.filePath(QStringLiteral("sys"));
    // 3-2 (bus 3, dev 17) becomes /dev/bus/usb/003/017, with both numbers padded to three digits.
    // The result is in path order even though 3-2 was written first; 1-2 and usb1 have other
    // vendors and are left out.
    QCOMPARE(PermissionDoctor(roots).ftdiUsbNodes(),
             (QStringList{"/dev/bus/usb/001/004", "/dev/bus/usb/003/017"}));
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestPermissionDoctor)
#include "tst_platform_permission.moc"
