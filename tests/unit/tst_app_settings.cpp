/*
 * Tests Settings, the store of the link choice, line format, gateway, scan timing, window geometry
 * and button-file folder kept in one INI-style file. Each test gets its own temporary folder and
 * mostly writes through one Settings inside an inner scope, then reads back through a second
 * Settings on the same path once the first is destroyed. Rows cover values that round-trip,
 * foreign or corrupt file contents that must read as absent, paths that are not regular files, a
 * folder that disappears, and saves that fail and must be reported to the handler exactly once.
 */
#include "app/Settings.h"
#include "support/FileFaults.h"

#include <QDataStream>
#include <QRegularExpression>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>


using namespace velor;

// Lets LinkChoice serve as a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(Settings::LinkChoice)

namespace {
// Serialized with QDataStream in its default big-endian order, so every call yields the same bytes
// and a round trip can be compared byte for byte.
QByteArray fakeGeometry()
{
    // What QWidget::saveGeometry() starts with, then a few bytes.
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << quint32(0x1D9D0CB) << quint16(3) << quint16(0) << qint32(10) << qint32(20);
    return bytes;
}

// True only when the file opens and every byte is written; a short write counts as failure.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}
} // namespace

// init() runs before each test function and before each data row, so every case starts with an
// empty folder of its own.
class TestSettings : public QObject {
    Q_OBJECT
private slots:
    // Makes QStandardPaths return test locations, so any standard folder the code under test asks
    // for is not one of the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        // A fresh folder for every row: no test sees another's file.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void nothingRememberedAtFirst();
    void roundTrip_data();
    void roundTrip();
    void foreignValuesAreIgnored_data();
    void foreignValuesAreIgnored();
    void unparsableFileIsSetAsideAndReplaced();
    void pathThatIsNotAFileIsNeverOpened_data();
    void pathThatIsNotAFileIsNeverOpened();
    void folderThatVanishedFallsBackToDocuments();
    void failedSaveIsLoggedAndToldOnce_data();
    void failedSaveIsLoggedAndToldOnce();

private:
    // The file does not exist until a test writes it or a Settings saves there.
    QString path() const { return m_dir->filePath(QStringLiteral("velor-config.ini")); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSettings::nothingRememberedAtFirst()
{
    // The folder "new" does not exist yet; the store must still be usable, with every optional
    // reading empty.
    const Settings s(m_dir->filePath(QStringLiteral("new/velor-config.ini")));
    QVERIFY(s.isUsable());
    QVERIFY(!s.link());
    QVERIFY(!s.lineFormat());
    QVERIFY(!s.gatewayAddress());
    QVERIFY(!s.gatewayPort());
    QVERIFY(s.windowGeometry(QStringLiteral("PR")).isEmpty());
    QCOMPARE(s.buttonFileFolder(), Settings::defaultButtonFileFolder());
    QVERIFY(!Settings::defaultButtonFileFolder().isEmpty());
}

// One row per link kind; only COM carries a device path, and the formats vary speed, parity, data
// bits and stop bits, including 1.5.
void TestSettings::roundTrip_data()
{
    QTest::addColumn<Settings::LinkChoice>("link");
    QTest::addColumn<QString>("format");
    QTest::newRow("COM with its device") << Settings::LinkChoice{Link::Kind::Com, 16, QStringLiteral("/dev/ttyUSB0")}
                                         << QStringLiteral("115200,E,7,2");
    QTest::newRow("FTDI") << Settings::LinkChoice{Link::Kind::Ftdi, 5, {}} << QStringLiteral("9600,N,8,1");
    QTest::newRow("TCP") << Settings::LinkChoice{Link::Kind::Tcp, 0, {}} << QStringLiteral("1200,S,8,1.5");
    QTest::newRow("HID") << Settings::LinkChoice{Link::Kind::Hid, 0, {}} << QStringLiteral("19200,O,8,1");
}

void TestSettings::roundTrip()
{
    QFETCH(Settings::LinkChoice, link);
    QFETCH(QString, format);
    // Dereferenced without a check, because every row's format string is one that fromSettings
    // accepts.
    const LineFormat lineFormat = *LineFormat::fromSettings(format);
    {
        // Destroyed at the closing brace, so the reading below goes through a fresh object on the
        // file this one left behind.
        Settings s(path());
        s.setLink(link);
        s.setLineFormat(lineFormat);
        s.setGatewayAddress(QStringLiteral("127.0.0.1"));
        s.setGatewayPort(502);
        s.setWindowGeometry(QStringLiteral("PR"), fakeGeometry());
        s.setButtonFileFolder(m_dir->path());
        // A pause of 0 is a real value, and it must read back as 0 rather than as absent.
        s.setScanPauseMs(0);
        s.setScanTimeoutMs(250);
    }
    const Settings s(path());
    QCOMPARE(s.scanPauseMs(), 0);
    QCOMPARE(s.scanTimeoutMs(), 250);
    QCOMPARE(s.link(), link);
    QCOMPARE(s.lineFormat(), lineFormat);
    QCOMPARE(s.gatewayAddress(), QStringLiteral("127.0.0.1"));
    QCOMPARE(s.gatewayPort(), quint16(502));
    QCOMPARE(s.windowGeometry(QStringLiteral("PR")), fakeGeometry());
    // A window name that was never set gives empty bytes, not another window's geometry.
    QVERIFY(s.windowGeometry(QStringLiteral("CONSOLE")).isEmpty());
    QCOMPARE(s.buttonFileFolder(), m_dir->path());
}

// Each row writes a file holding one value the store must refuse; the "ignored" column names the
// getter that must then return nothing. COM row 16 and FTDI row 5 round-trip above, so rows 0, 17
// and 6 sit just outside those accepted ends.
void TestSettings::foreignValuesAreIgnored_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("ignored"); // which reading must give nothing
    QTest::newRow("unknown link kind") << QByteArray("[link]\nkind=USB\nrow=1\n") << "link";
    QTest::newRow("COM row 0") << QByteArray("[link]\nkind=COM\nrow=0\n") << "link";
    QTest::newRow("COM row 17") << QByteArray("[link]\nkind=COM\nrow=17\n") << "link";
    QTest::newRow("FTDI row 6") << QByteArray("[link]\nkind=FTDI\nrow=6\n") << "link";
    QTest::newRow("row not a number") << QByteArray("[link]\nkind=COM\nrow=deux\n") << "link";
    QTest::newRow("bad parity") << QByteArray("[link]\nformat=\"9600,Q,8,1\"\n") << "format";
    QTest::newRow("format not a format") << QByteArray("[link]\nformat=rapide\n") << "format";
    QTest::newRow("port 0") << QByteArray("[gateway]\nport=0\n") << "port";
    QTest::newRow("port too large") << QByteArray("[gateway]\nport=70000\n") << "port";
    QTest::newRow("port text") << QByteArray("[gateway]\nport=http\n") << "port";
    QTest::newRow("address with blanks") << QByteArray("[gateway]\naddress=\"a b\"\n") << "address";
    QTest::newRow("address empty") << QByteArray("[gateway]\naddress=\n") << "address";
    QTest::newRow("scan pause negative") << QByteArray("[scan]\npauseMs=-5\ntimeoutMs=100\n") << "pause";
    QTest::newRow("scan time-out 0") << QByteArray("[scan]\npauseMs=20\ntimeoutMs=0\n") << "timeout";
    QTest::newRow("geometry as text") << QByteArray("[windows]\nPR=grand\n") << "geometry";
    QTest::newRow("geometry of other bytes")
        << QByteArray("[windows]\nPR=@ByteArray(\\0\\0\\0\\x1\\x2)\n") << "geometry";
    // sizeof minus one drops the terminating NUL of the literal but keeps the embedded NULs, which
    // a QByteArray built from a plain char pointer would stop at.
    static const char noise[] = "\x01\x02\xff\xfe=\x80\n\0\0\0kind";
    QTest::newRow("binary noise") << QByteArray(noise, sizeof noise - 1) << "everything";
}

void TestSettings::foreignValuesAreIgnored()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, ignored);
    QVERIFY(writeFile(path(), content));
    const Settings s(path());
    // The row "everything" checks every getter at once.
    const bool all = ignored == QLatin1String("everything");
    if (all || ignored == QLatin1String("link"))
        QVERIFY(!s.link());
    if (all || ignored == QLatin1String("format"))
        QVERIFY(!s.lineFormat());
    if (all || ignored == QLatin1String("port"))
        QVERIFY(!s.gatewayPort());
    if (all || ignored == QLatin1String("address"))
        QVERIFY(!s.gatewayAddress());
    if (all || ignored == QLatin1String("geometry"))
        QVERIFY(s.windowGeometry(QStringLiteral("PR")).isEmpty());
    if (all || ignored == QLatin1String("pause"))
        QVERIFY(!s.scanPauseMs());
    if (all || ignored == QLatin1String("timeout"))
        QVERIFY(!s.scanTimeoutMs());
    // No row sets the folder, so each must fall back to the default.
    QCOMPARE(s.buttonFileFolder(), Settings::defaultButtonFileFolder());
}

void TestSettings::unparsableFileIsSetAsideAndReplaced()
{
    // The section header lacks its closing bracket.
    const QByteArray broken("[link\nkind=COM\nrow=3\n");
    QVERIFY(writeFile(path(), broken));
    {
        // Even on an unreadable file, the store stays usable and reports the link as absent.
        Settings s(path());
        QVERIFY(s.isUsable());
        QVERIFY(!s.link());
        s.setGatewayPort(1470);
    }
    // The broken file is kept, byte for byte, under the same name with ".illisible" appended.
    QFile aside(path() + QStringLiteral(".illisible"));
    QVERIFY(aside.open(QIODevice::ReadOnly));
    QCOMPARE(aside.readAll(), broken);
    // What was saved after the bad file was set aside is there on the next run.
    const Settings again(path());
    QCOMPARE(again.gatewayPort(), quint16(1470));
}

void TestSettings::pathThatIsNotAFileIsNeverOpened_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("directory") << QStringLiteral("directory");
    // FIFOs are made only where the Unix fault helpers are available.
    if (test::kUnixFileFaults)
        QTest::newRow("FIFO") << QStringLiteral("fifo");
    QTest::newRow("oversized file") << QStringLiteral("large");
}

void TestSettings::pathThatIsNotAFileIsNeverOpened()
{
    QFETCH(QString, kind);
    // The path becomes a directory, a FIFO, or a file just over 1 MiB.
    if (kind == QLatin1String("directory"))
        QVERIFY(QDir().mkpath(path()));
    else if (kind == QLatin1String("fifo"))
        QVERIFY(test::makeFifo(path()));
    else
        QVERIFY(writeFile(path(), "[link]\nkind=HID\n" + QByteArray(1024 * 1024, '#')));
    {
        // Reading a FIFO would block for ever.
        Settings s(path());
        // None of these paths is read, so the store is not usable, and the later save must leave
        // the path as it was.
        QVERIFY(!s.isUsable());
        QVERIFY(!s.link());
        s.setGatewayPort(1470);
    }
    const QFileInfo after(path());
    // The directory is still a directory, and the large file was neither truncated nor replaced.
    QCOMPARE(after.isDir(), kind == QLatin1String("directory"));
    if (kind == QLatin1String("large"))
        QVERIFY(after.size() > 1024 * 1024);
}

void TestSettings::folderThatVanishedFallsBackToDocuments()
{
    const QString folder = m_dir->filePath(QStringLiteral("fichiers TRA"));
    QVERIFY(QDir().mkpath(folder));
    {
        Settings s(path());
        s.setButtonFileFolder(folder);
    }
    // While the folder exists it reads back as set; once it is removed, the default is given.
    QCOMPARE(Settings(path()).buttonFileFolder(), folder);
    QVERIFY(QDir(folder).removeRecursively());
    QCOMPARE(Settings(path()).buttonFileFolder(), Settings::defaultButtonFileFolder());
}

void TestSettings::failedSaveIsLoggedAndToldOnce_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");
    // The "reason" column holds text that the failure message must contain.
    QTest::newRow("its folder cannot be made") << QStringLiteral("folder") << QStringLiteral("n'est pas un dossier");
    if (test::kUnixFileFaults)
        QTest::newRow("full disk") << QStringLiteral("disk") << QStringLiteral("l'écriture a échoué");
}

void TestSettings::failedSaveIsLoggedAndToldOnce()
{
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    // Where a folder should be, a file: nothing under it can be made (root included).
    QVERIFY(writeFile(m_dir->filePath(QStringLiteral("velor-config")), "x"));
    // The "folder" fault places the file under a plain file, so its folder cannot be created; the
    // "disk" fault uses the usual path and limits writes instead.
    const QString file = fault == QLatin1String("folder") ? m_dir->filePath(QStringLiteral("velor-config/velor-config.ini"))
                                                          : path();
    // FileSizeLimit(0) makes every write fail while it lives; it is reset only after the Settings
    // is destroyed, so the final save fails too.
    std::optional<test::FileSizeLimit> full;
    if (fault == QLatin1String("disk"))
        full.emplace(0);
    QStringList told;
    {
        Settings s(file);
        s.setSaveFailureHandler([&told](const QString &message) { told << message; });
        // QTest fails the test if no warning matching this pattern arrives.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("settings not saved to .*velor-config.ini")));
        // A failing save, then a second one after sync: the handler must be called for the first
        // only.
        s.setGatewayPort(1470);
        s.sync();
        s.setGatewayPort(1471);
        s.sync();
        QVERIFY(s.saveFailed());
    } // the last save, at the end, is not told either
    full.reset();
    // Two syncs plus the save at destruction, yet only one message.
    QCOMPARE(told.size(), 1);
    QVERIFY2(told[0].startsWith(QStringLiteral("Les réglages n'ont pas pu être enregistrés dans ") + QDir::toNativeSeparators(file)),
             qPrintable(told[0]));
    // One way of writing paths in the whole message.
    if (QDir::separator() != QLatin1Char('/'))
        QVERIFY2(!told[0].contains(QLatin1Char('/')), qPrintable(told[0]));
    // The message names both the file, in native separators, and the cause.
    QVERIFY2(told[0].contains(reason), qPrintable(told[0]));
    // No file was created at the path, not even an empty one.
    QVERIFY(!QFileInfo::exists(file));
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_app_settings.moc"
