#include "links/TrafficMonitor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace velor;

namespace {

// A monitor whose clock reads 10, 20, 30, ... ms.
struct ClockedMonitor {
    TrafficMonitor monitor;
    qint64 now = 0;
    ClockedMonitor()
    {
        monitor.setClock([this] { return now += 10; });
    }
    void receive(const QString &text, const QString &source = QStringLiteral("Configuration."))
    {
        QString batch = text;
        monitor.moni_RX(batch, source);
    }
};

QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return f.readAll();
}

} // namespace

class TstLinksMonitor : public QObject {
    Q_OBJECT
private slots:
    void oneRowPerBatch_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("source");
        QTest::newRow("FTDI poll") << QStringList{"02,41,03,"} << QStringLiteral("Connexion 0 sur: USB FTDI ");
        QTest::newRow("TCP, empty event") << QStringList{""} << QStringLiteral("Connexion  sur: TCP IP: 127.0.0.1 port 1470");
        QTest::newRow("HID reply, five calls") << QStringList{"30,", "31,", "02,", "07,", "03."}
                                               << QStringLiteral("Connexion  sur: USB HID ");
    }
    void oneRowPerBatch()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, source);
        ClockedMonitor m;
        QSignalSpy inserted(&m.monitor, &QAbstractItemModel::rowsInserted);
        for (const QString &t : texts)
            m.receive(t, source);
        QCOMPARE(m.monitor.rowCount(), texts.size());
        QCOMPARE(inserted.size(), texts.size());
        for (int i = 0; i < texts.size(); ++i) {
            QCOMPARE(m.monitor.rows()[i], (TrafficMonitor::Row{10 * (i + 1), source, texts[i]}));
            QCOMPARE(m.monitor.data(m.monitor.index(i, TrafficMonitor::TextColumn)).toString(), texts[i]);
            QCOMPARE(m.monitor.data(m.monitor.index(i, TrafficMonitor::SourceColumn)).toString(), source);
            QCOMPARE(m.monitor.data(m.monitor.index(i, TrafficMonitor::TimeColumn)).toLongLong(), 10 * (i + 1));
        }
    }

    void oldestRowsDropPastTheLimit()
    {
        ClockedMonitor m;
        QCOMPARE(m.monitor.limit(), TrafficMonitor::kDefaultLimit);
        for (int i = 0; i < TrafficMonitor::kDefaultLimit + 5; ++i)
            m.receive(QString::number(i));
        QCOMPARE(m.monitor.rowCount(), TrafficMonitor::kDefaultLimit);
        QCOMPARE(m.monitor.rows().first().text, QStringLiteral("5"));
        QCOMPARE(m.monitor.rows().last().text, QString::number(TrafficMonitor::kDefaultLimit + 4));

        // Lowering the limit drops at once, and the view is told which rows went.
        QSignalSpy removed(&m.monitor, &QAbstractItemModel::rowsRemoved);
        m.monitor.setLimit(3);
        QCOMPARE(m.monitor.rowCount(), 3);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed[0][1].toInt(), 0);
        QCOMPARE(removed[0][2].toInt(), TrafficMonitor::kDefaultLimit - 4);
        m.receive(QStringLiteral("new"));
        QCOMPARE(m.monitor.rowCount(), 3);
        QCOMPARE(m.monitor.rows().last().text, QStringLiteral("new"));
    }

    void clearEmpties()
    {
        ClockedMonitor m;
        m.receive(QStringLiteral("01,"));
        QSignalSpy reset(&m.monitor, &QAbstractItemModel::modelReset);
        m.monitor.clear();
        QCOMPARE(m.monitor.rowCount(), 0);
        QCOMPARE(reset.size(), 1);
    }

    void savesWindows1252Atomically()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("trafic.txt"));
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(5000, 'x')); // longer than the new content: must not survive
        }
        ClockedMonitor m;
        m.receive(QStringLiteral("02,41,03,"), QStringLiteral("Nouvelle connexion  non connectée."));
        m.receive(QStringLiteral("30,"), QStringLiteral("Connexion  sur: USB HID "));
        QString error;
        QVERIFY(m.monitor.saveTo(path, &error));
        QCOMPARE(readAll(path), QByteArray("Temps (ms)\tSource\tTexte\r\n"
                                           "10\tNouvelle connexion  non connect\xE9" "e.\t02,41,03,\r\n"
                                           "20\tConnexion  sur: USB HID \t30,\r\n"));
        // No temporary file is left beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"trafic.txt"});
    }

    void saveFailureIsReported_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::newRow("missing directory") << QStringLiteral("absent/trafic.txt");
        QTest::newRow("target is a directory") << QStringLiteral("sub");
    }
    void saveFailureIsReported()
    {
        QFETCH(QString, relative);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        ClockedMonitor m;
        m.receive(QStringLiteral("01,"));
        QString error;
        QVERIFY(!m.monitor.saveTo(dir.filePath(relative), &error));
        QVERIFY(error.startsWith(QStringLiteral("Impossible d'enregistrer le fichier ")));
        QCOMPARE(m.monitor.rowCount(), 1); // nothing lost
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("sub"))).isDir());
    }
};

QTEST_GUILESS_MAIN(TstLinksMonitor)
#include "tst_links_monitor.moc"
