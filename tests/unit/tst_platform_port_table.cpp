// The port table read from sysfs: a fake tree with the kinds of ttys a PC shows, and the real
// /sys against the toolkit's own enumeration.
#include "platform/QtSerialPort.h"
#include "platform/SysfsPortTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QTemporaryDir>
#include <QTest>

#include <tuple>

using namespace velor;

namespace {

bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// class/tty/<name> -> devices/<parent>/tty/<name>, whose "device" names the parent and the
// parent's "driver" its driver; a tty without parent lives under devices/virtual/tty.
struct FakeSysfs {
    QString root;

    bool addTty(const QString &name, const QString &parent = {}, const QString &driver = {},
                const QByteArray &type = {}) const
    {
        const QString dir = parent.isEmpty() ? root + "/devices/virtual/tty/" + name
                                             : root + "/devices/" + parent + "/tty/" + name;
        if (!writeFile(dir + "/uevent", "DEVNAME=" + name.toLatin1() + "\n"))
            return false;
        if (!type.isEmpty() && !writeFile(dir + "/type", type + "\n"))
            return false;
        QDir().mkpath(root + "/class/tty");
        if (!QFile::link(dir, root + "/class/tty/" + name))
            return false;
        if (parent.isEmpty())
            return true;
        const QString parentDir = root + "/devices/" + parent;
        if (!QFile::link(parentDir, dir + "/device"))
            return false;
        if (driver.isEmpty() || QFileInfo::exists(parentDir + "/driver"))
            return true;
        const QString driverDir = root + "/bus/some/drivers/" + driver;
        return QDir().mkpath(driverDir) && QFile::link(driverDir, parentDir + "/driver");
    }
};

} // namespace

class TestPortTable : public QObject {
    Q_OBJECT
private slots:
    void fakeTree_data();
    void fakeTree();
    void unreadableTree();
    void identity_data();
    void identity();
    void sameAsToolkitOnThisMachine();
};

void TestPortTable::fakeTree_data()
{
    QTest::addColumn<QString>("serialDriver"); // of the legacy ports' parent
    QTest::addColumn<bool>("injected");       // the test answers the UART question, else sysfs's "type"
    QTest::addColumn<QString>("realUart");    // the one legacy port with a UART
    QTest::addColumn<QStringList>("expected");

    const QStringList others{"/dev/rfcomm0", "/dev/tnt0", "/dev/ttyACM0", "/dev/ttyGS0", "/dev/ttyUSB0", "/dev/ttyUSB1",
                             "/dev/ttyUSB2"};
    auto with = [&](const QString &port) {
        QStringList l = others;
        l << port;
        l.sort();
        return l;
    };
    QTest::newRow("8250 driver, injected check") << "serial8250" << true << "ttyS0" << with("/dev/ttyS0");
    QTest::newRow("port subdevice, injected check") << "port" << true << "ttyS3" << with("/dev/ttyS3");
    // ttyS2 has no node on a test machine (or an unused one): only the attribute can keep it.
    QTest::newRow("8250 driver, type attribute") << "serial8250" << false << "ttyS2" << with("/dev/ttyS2");
    QTest::newRow("port subdevice, type attribute") << "port" << false << "ttyS2" << with("/dev/ttyS2");
}

void TestPortTable::fakeTree()
{
    QFETCH(QString, serialDriver);
    QFETCH(bool, injected);
    QFETCH(QString, realUart);
    QFETCH(QStringList, expected);

    QTemporaryDir tmp;
    const FakeSysfs sys{tmp.filePath("sys")};
    const QString usb = "pci0000:00/0000:00:14.0/usb1/";
    QVERIFY(sys.addTty("ttyUSB0", usb + "1-1/1-1:1.0/ttyUSB0", "ftdi_sio"));
    QVERIFY(sys.addTty("ttyUSB1", usb + "1-3/1-3:1.0/ttyUSB1", "cp210x"));
    QVERIFY(sys.addTty("ttyACM0", usb + "1-2/1-2:1.0", "cdc_acm"));
    // A parent with no driver bound still makes a port, as for the toolkit.
    QVERIFY(sys.addTty("ttyUSB2", usb + "1-4/1-4:1.0/ttyUSB2"));
    for (int i = 0; i < 4; ++i) {
        const QString name = QStringLiteral("ttyS%1").arg(i);
        const QString parent = serialDriver == "port"
                                   ? QStringLiteral("platform/serial8250/serial8250:0/serial8250:0.%1").arg(i)
                                   : QStringLiteral("platform/serial8250");
        QVERIFY(sys.addTty(name, parent, serialDriver, injected ? QByteArray() : name == realUart ? "4" : "0"));
    }
    for (const char *name : {"tty", "console", "ptmx", "tty0", "tty1", "tty2", "tty3", "rfcomm0", "rfcomm256",
                             "tnt0", "ttyGS0"})
        QVERIFY(sys.addTty(name));

    QStringList checked;
    const SysfsPortTable table(sys.root, [&](const QString &ttyDir, const QString &node) {
        const QString name = QFileInfo(ttyDir).fileName();
        checked << name;
        if (ttyDir != sys.root + "/class/tty/" + name || node != "/dev/" + name)
            return false;
        return injected ? name == realUart : SysfsPortTable::uartPresent(ttyDir, node);
    });
    const std::optional<QStringList> ports = table.ports();
    QVERIFY(ports);
    QCOMPARE(*ports, expected);
    // Only the legacy ports are asked about: a USB adapter is never opened to be listed.
    checked.sort();
    QCOMPARE(checked, (QStringList{"ttyS0", "ttyS1", "ttyS2", "ttyS3"}));
}

void TestPortTable::unreadableTree()
{
    QTemporaryDir tmp;
    QVERIFY(!SysfsPortTable(tmp.path()).ports());
    QVERIFY(!SysfsPortTable(tmp.filePath("none")).ports());
}

// What is behind a port, from the USB device above its tty: the adapter's strings where it has
// them, its place on the bus; a port that is no USB adapter, or no port at all, gives its path.
void TestPortTable::identity_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("usb-serial adapter")
        << "/dev/ttyUSB7"
        << QStringList{"Périphérique : /dev/ttyUSB7", "Fabricant : FTDI", "Produit : FT232R USB UART",
                       "N° de série : A10K1Z", "USB : 1-1.2 (0403:6001)"};
    QTest::newRow("CDC ACM without a serial number")
        << "/dev/ttyACM7"
        << QStringList{"Périphérique : /dev/ttyACM7", "Fabricant : Arduino (www.arduino.cc)", "Produit : Uno",
                       "USB : 1-3 (2341:0043)"};
    QTest::newRow("legacy port") << "/dev/ttyS7" << QStringList{"Périphérique : /dev/ttyS7"};
    QTest::newRow("no such tty") << "/dev/ttyUSB9" << QStringList{"Périphérique : /dev/ttyUSB9"};
    QTest::newRow("not a device node") << "/tmp/ttyUSB7" << QStringList{"Périphérique : /tmp/ttyUSB7"};
    QTest::newRow("climbing out of the tree") << "/dev/../ttyUSB7" << QStringList{"Périphérique : /dev/../ttyUSB7"};
}

void TestPortTable::identity()
{
    QFETCH(QString, path);
    QFETCH(QStringList, lines);
    QTemporaryDir tmp;
    const FakeSysfs sys{tmp.filePath("sys")};
    const QString usb = "pci0000:00/0000:00:14.0/usb1/";
    QVERIFY(sys.addTty("ttyUSB7", usb + "1-1/1-1.2/1-1.2:1.0/ttyUSB7", "ftdi_sio"));
    QVERIFY(sys.addTty("ttyACM7", usb + "1-3/1-3:1.0", "cdc_acm"));
    QVERIFY(sys.addTty("ttyS7", "platform/serial8250", "serial8250", "4"));
    const QString root = sys.root + "/devices/" + usb;
    // The root hub names a vendor too: the adapter is the first USB device up from the tty.
    for (const auto &[dir, file, value] :
         {std::tuple{"", "idVendor", "1d6b"}, {"", "product", "xHCI Host Controller"},
          {"1-1/1-1.2/", "idVendor", "0403"}, {"1-1/1-1.2/", "idProduct", "6001"}, {"1-1/1-1.2/", "manufacturer", "FTDI"},
          {"1-1/1-1.2/", "product", "FT232R USB UART"}, {"1-1/1-1.2/", "serial", "A10K1Z"},
          {"1-3/", "idVendor", "2341"}, {"1-3/", "idProduct", "0043"},
          {"1-3/", "manufacturer", "Arduino (www.arduino.cc)"}, {"1-3/", "product", "Uno"}})
        QVERIFY(writeFile(root + dir + file, QByteArray(value) + "\n"));
    const PortIdentity id = SysfsPortTable(sys.root).identity(path);
    QCOMPARE(id.lines(), lines);
    QCOMPARE(id.path, path);
}

void TestPortTable::sameAsToolkitOnThisMachine()
{
    if (!QFileInfo(QStringLiteral("/sys/class/tty")).isDir())
        QSKIP("no /sys/class/tty here");
    const std::optional<QStringList> ours = SysfsPortTable().ports();
    QVERIFY(ours);
    QStringList toolkit;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        toolkit << info.systemLocation();
    toolkit.sort();
    qInfo() << "ports:" << *ours;
    // Older toolkits take a legacy port's "port" subdevice for a real parent and list the unused
    // ones too; those are the only difference allowed.
    for (const QString &path : toolkit) {
        if (ours->contains(path))
            continue;
        const QString name = QFileInfo(path).fileName();
        QVERIFY2(!SysfsPortTable::uartPresent("/sys/class/tty/" + name, path), qPrintable(path + " missing"));
    }
    for (const QString &path : *ours)
        QVERIFY2(toolkit.contains(path), qPrintable(path + " not listed by the toolkit"));

    qunsetenv("VELOR_COM_PORTS");
    QCOMPARE(QtSerialPort::systemPortTable(), ours->mid(0, SerialPort::kMaxPorts));
}

QTEST_GUILESS_MAIN(TestPortTable)
#include "tst_platform_port_table.moc"
