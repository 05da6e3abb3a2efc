/*
 * Table-driven checks of the platform helpers: choosing an existing folder for a file dialog from
 * a path that may be missing or may name a file, converting colours between a BGR integer and
 * QColor both ways, and turning twips into pixels, singly and for a rectangle.
 */
#include "platform/Colors.h"
#include "platform/Folders.h"
#include "platform/Hex.h"
#include "platform/QtColors.h"
#include "platform/Twips.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace velor;

class TstPlatformHelpers : public QObject {
    Q_OBJECT
private slots:
    // A file dialog starts in a folder that exists; a missing "Documents" is never typed in as a
    // file name.
    void existingFolder_data()
    {
        QTest::addColumn<QString>("dir");      // under a scratch folder holding sub/ and sub/file.txt
        QTest::addColumn<QString>("expected"); // the same; "~" is the home folder
        QTest::newRow("exists") << "sub" << "sub";
        // An empty expected value stands for the scratch folder itself, since place joins it to
        // the root: nothing below the root exists here, so the root is the answer.
        QTest::newRow("missing Documents") << "Documents" << "";
        QTest::newRow("missing, deeper") << "sub/a/b/c" << "sub";
        QTest::newRow("a file") << "sub/file.txt" << "sub";
        QTest::newRow("nothing given") << "~" << "~";
    }
    void existingFolder()
    {
        QFETCH(QString, dir);
        QFETCH(QString, expected);
        QTemporaryDir tmp;
        QVERIFY(QDir(tmp.path()).mkpath(QStringLiteral("sub")));
        QFile file(tmp.filePath(QStringLiteral("sub/file.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Canonical form, so that the expected paths built from it carry no symbolic links.
        const QString root = QFileInfo(tmp.path()).canonicalFilePath();
        auto place = [&](const QString &rel) {
            return rel == QLatin1String("~") ? QDir::homePath() : QDir::cleanPath(root + QLatin1Char('/') + rel);
        };
        // The "~" row passes an empty path, and the helper is expected to answer with the home
        // folder.
        const QString given = dir == QLatin1String("~") ? QString() : place(dir);
        QCOMPARE(velor::existingFolder(given), place(expected));
    }

    void bgrColours_data()
    {
        QTest::addColumn<quint32>("bgr");
        QTest::addColumn<QColor>("rgb");
        // The low byte is red and the high byte blue: 65280 is 0x00FF00, green in the middle byte,
        // and 0xFFC0C0 gives blue 255 with green and red 192.
        QTest::newRow("green 65280") << quint32(65280) << QColor(0, 255, 0);
        QTest::newRow("blue FF0000") << quint32(0xFF0000) << QColor(0, 0, 255);
        QTest::newRow("red 255") << quint32(255) << QColor(255, 0, 0);
        QTest::newRow("yellow 00FFFF") << quint32(0x00FFFF) << QColor(255, 255, 0);
        QTest::newRow("frame text 800000") << quint32(0x800000) << QColor(0, 0, 128);
        QTest::newRow("tab text FFC0C0") << quint32(0xFFC0C0) << QColor(192, 192, 255);
    }
    void bgrColours()
    {
        QFETCH(quint32, bgr);
        QFETCH(QColor, rgb);
        QCOMPARE(bgrColor(bgr), rgb);
        QCOMPARE(toBgr(rgb), bgr);
    }

    void twips_data()
    {
        QTest::addColumn<int>("twips");
        QTest::addColumn<int>("pixels");
        QTest::newRow("0") << 0 << 0;
        // Fifteen twips make a pixel, rounded to the nearest: 7/15 is 0.47 giving 0, 8/15 is 0.53
        // giving 1, -8/15 gives -1, and 6705/15 is exactly 447.
        QTest::newRow("15") << 15 << 1;
        QTest::newRow("7 rounds down") << 7 << 0;
        QTest::newRow("8 rounds up") << 8 << 1;
        QTest::newRow("narrow window 6705") << 6705 << 447;
        QTest::newRow("wide window 14370") << 14370 << 958;
        QTest::newRow("negative -8") << -8 << -1;
    }
    void twips()
    {
        QFETCH(int, twips);
        QFETCH(int, pixels);
        QCOMPARE(twipsToPixels(twips), pixels);
    }

    void twipsRectConvertsEachEdge()
    {
        // Each of the four values is divided by 15 on its own: 180 to 12, 1620 to 108, 6255 to 417
        // and 5355 to 357.
        QCOMPARE(twipsRect(180, 1620, 6255, 5355), QRect(12, 108, 417, 357));
    }
};

QTEST_GUILESS_MAIN(TstPlatformHelpers)
#include "tst_platform_helpers.moc"
