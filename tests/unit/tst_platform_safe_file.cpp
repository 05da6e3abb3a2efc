// Saves that tell the truth and reads that never wait: what every file of the program goes
// through.
#include "platform/SafeFile.h"
#include "platform/SystemReasons.h"
#include "support/FileFaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <optional>

using namespace velor;

namespace {

// The CRLF ending is kept so that byte-exact comparisons prove no line-ending conversion; the
// value is 13 bytes long, which the cap rows rely on.
const QByteArray kOld = "old content\r\n";

// A directory holding "old.txt" (kOld), a subdirectory "sub" and a FIFO "fifo".
struct Place {
    QTemporaryDir dir;
    Place()
    {
        QVERIFY(dir.isValid());
        QVERIFY(test::writeFileBytes(path("old.txt"), kOld));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        // The FIFO is made only where Unix file faults are supported; elsewhere the FIFO rows are
        // not added.
        QVERIFY(!test::kUnixFileFaults || test::makeFifo(path("fifo")));
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    // Lists regular files, hidden ones included, so a leftover temporary file would show up while
    // the "sub" directory does not.
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }
};

// What the user reads: the system's reason in French.
QString systemReason(int error)
{
    return velor::frenchErrno(error);
}

} // namespace

class TstPlatformSafeFile : public QObject {
    Q_OBJECT
private slots:
    void save_data()
    {
        QTest::addColumn<QString>("name");
        // A size limit of 10 or 1 bytes against the 102-byte data makes the write fail part-way or
        // almost at once, with EFBIG.
        QTest::addColumn<int>("sizeLimit"); // 0: none
        QTest::addColumn<QString>("reason"); // empty: the save succeeds
        QTest::newRow("new file") << "new.txt" << 0 << QString();
        QTest::newRow("replaces a longer file") << "old.txt" << 0 << QString();
        if (test::kUnixFileFaults)
            QTest::newRow("disk full part-way") << "old.txt" << 10 << systemReason(EFBIG);
        if (test::kUnixFileFaults)
            QTest::newRow("disk full at once") << "old.txt" << 1 << systemReason(EFBIG);
        QTest::newRow("a directory") << "sub" << 0 << "c'est un dossier, pas un fichier";
        if (test::kUnixFileFaults)
            QTest::newRow("a FIFO") << "fifo" << 0 << "ce n'est pas un fichier ordinaire";
        // The "?" reason accepts any non-empty reason, since the wording for a missing directory
        // is not pinned here.
        QTest::newRow("missing directory") << "absent/x.txt" << 0 << "?";
    }
    void save()
    {
        QFETCH(QString, name);
        QFETCH(int, sizeLimit);
        QFETCH(QString, reason);
        Place p;
        // 100 'n' bytes plus CRLF make 102 bytes.
        const QByteArray data = QByteArray(100, 'n') + "\r\n";
        SafeFile::Result r;
        {
            // The guard and the size limit live only for the save and end before the checks read
            // files back.
            test::HangGuard guard;
            std::optional<test::FileSizeLimit> limit;
            if (sizeLimit > 0) {
                limit.emplace(qint64(sizeLimit));
                // Where Unix faults are supported, the limit must really be in force, or the
                // disk-full rows would pass for the wrong reason.
                QVERIFY(!test::kUnixFileFaults || limit->isActive());
            }
            r = SafeFile::save(p.path(name), data);
        }
        if (reason.isEmpty()) {
            QVERIFY2(r.ok, qPrintable(r.reason));
            QCOMPARE(test::fileBytes(p.path(name)), data);
        } else {
            QVERIFY(!r.ok);
            QVERIFY(!r.reason.isEmpty());
            if (reason != QLatin1String("?"))
                QCOMPARE(r.reason, reason);
            // A failed save leaves old.txt byte for byte as it was, including when old.txt itself
            // was the target.
            QCOMPARE(test::fileBytes(p.path("old.txt")), kOld);
        }
        // Never a temporary file left behind.
        QStringList expected{"old.txt"};
        // A successful save of a new name adds that file; "new.txt" is put first because the
        // listing comes back in name order.
        if (reason.isEmpty() && name != QLatin1String("old.txt"))
            expected.prepend(name);
        QCOMPARE(p.files(), expected);
    }

    void read_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<bool>("head");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason"); // empty: the read succeeds
        QTest::newRow("regular file") << "old.txt" << qint64(100) << false << kOld << QString();
        // A cap equal to the file size (13) still succeeds, so the limit is inclusive; read with a
        // cap of 5 fails, while readHead returns the first 5 bytes.
        QTest::newRow("exactly the cap") << "old.txt" << qint64(kOld.size()) << false << kOld << QString();
        QTest::newRow("over the cap") << "old.txt" << qint64(5) << false << QByteArray() << "fichier trop grand";
        QTest::newRow("head of a longer file") << "old.txt" << qint64(5) << true << kOld.left(5) << QString();
        QTest::newRow("missing") << "absent.txt" << qint64(100) << false << QByteArray() << "le fichier n'existe pas";
        QTest::newRow("a directory") << "sub" << qint64(100) << false << QByteArray() << "c'est un dossier";
        if (test::kUnixFileFaults)
            QTest::newRow("a FIFO") << "fifo" << qint64(100) << false << QByteArray() << "pas un fichier ordinaire";
        if (test::kUnixFileFaults)
            QTest::newRow("a FIFO, head") << "fifo" << qint64(100) << true << QByteArray() << "pas un fichier ordinaire";
        if (test::kUnixFileFaults)
            QTest::newRow("a device") << "/dev/zero" << qint64(100) << true << QByteArray() << "pas un fichier ordinaire";
    }
    void read()
    {
        QFETCH(QString, name);
        QFETCH(qint64, maxBytes);
        QFETCH(bool, head);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        Place p;
        // An absolute name such as /dev/zero is used as it is; other names are placed in the
        // temporary directory.
        const QString path = name.startsWith(QLatin1Char('/')) ? name : p.path(name);
        // Preset so that a failed read can be shown to leave the output buffer alone.
        QByteArray got = "untouched";
        SafeFile::Result r;
        {
            test::HangGuard guard;
            r = head ? SafeFile::readHead(path, maxBytes, &got) : SafeFile::read(path, maxBytes, &got);
        }
        if (reason.isEmpty()) {
            QVERIFY2(r.ok, qPrintable(r.reason));
            QCOMPARE(got, bytes);
        } else {
            QVERIFY(!r.ok);
            QVERIFY2(r.reason.contains(reason), qPrintable(r.reason));
            QCOMPARE(got, QByteArray("untouched"));
        }
    }
};

QTEST_GUILESS_MAIN(TstPlatformSafeFile)
#include "tst_platform_safe_file.moc"
