#include "support/FakeDialogs.h"
#include "links/TrafficMonitor.h"
#include "app/TrafficMonitorWindow.h"
#include "platform/Hex.h"

#include <QFile>
#include <QLabel>
#include <QScrollBar>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace velor;

class TstLinksMonitorWindow : public QObject {
    Q_OBJECT
private slots:
    void showsClearsAndSaves()
    {
        TrafficMonitor monitor;
        test::FakeDialogs dialogs;
        TrafficMonitorWindow window(monitor, dialogs);
        QCOMPARE(window.windowTitle(), QStringLiteral("Moniteur de trafic"));
        auto *table = window.findChild<QTableView *>(QStringLiteral("moniTable"));
        QVERIFY(table);

        monitor.received(QByteArray("\x02\x41\x03"), QStringLiteral("Connexion  sur: TCP IP: 127.0.0.1 port 1470"));
        QTRY_COMPARE(table->model()->rowCount(), 1);
        QCOMPARE(table->model()->index(0, TrafficMonitor::TextColumn).data().toString(), QStringLiteral("02,41,03,"));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("trafic.txt"));
        dialogs.scriptedFiles = {path};
        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("moniSave")), Qt::LeftButton);
        QCOMPARE(dialogs.fileDialogs, QStringList{"save:Enregistrer le trafic"});
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(saved.readAll().endsWith("\tConnexion  sur: TCP IP: 127.0.0.1 port 1470\t02,41,03,\r\n"));
        QVERIFY(dialogs.messages.isEmpty());

        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("moniClear")), Qt::LeftButton);
        QCOMPARE(table->model()->rowCount(), 0);
    }

    void saveFailureIsShown()
    {
        TrafficMonitor monitor;
        test::FakeDialogs dialogs;
        TrafficMonitorWindow window(monitor, dialogs);
        monitor.received(QByteArray("\x01"), QString());

        window.saveClicked(); // cancelled: nothing happens
        QVERIFY(dialogs.messages.isEmpty());

        QTemporaryDir dir;
        dialogs.scriptedFiles = {dir.filePath(QStringLiteral("absent/trafic.txt"))};
        window.saveClicked();
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].icon, Dialogs::Icon::Warning);
        QCOMPARE(dialogs.messages[0].title, QStringLiteral("Moniteur de trafic"));
        QVERIFY(dialogs.messages[0].text.contains(QStringLiteral("absent/trafic.txt")));
        monitor.flush();
        QCOMPARE(monitor.rowCount(), 1);
    }

    // Whatever a batch holds, a painted row lays out at most kRowChars characters, the view
    // follows the newest row, and the window says how many old rows the history let go.
    void longBatchesPaintBoundedRowsAndDropsAreShown()
    {
        TrafficMonitor monitor;
        monitor.setLimit(500);
        test::FakeDialogs dialogs;
        TrafficMonitorWindow window(monitor, dialogs);
        window.resize(800, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QLabel *dropped = window.findChild<QLabel *>(QStringLiteral("moniDropped"));
        QVERIFY(dropped);
        QVERIFY(dropped->isHidden());

        monitor.received(QByteArray(300 * TrafficMonitor::kRowBytes, '\x41'), QStringLiteral("Connexion  sur: TCP IP: 127.0.0.1 port 1470"));
        monitor.received(QByteArray(700'000, 'Z'), QString());
        monitor.flush();
        QCOMPARE(monitor.rowCount(), 500);
        for (int r = 0; r < monitor.rowCount(); ++r)
            QVERIFY(monitor.index(r, TrafficMonitor::TextColumn).data().toString().size() <= TrafficMonitor::kRowChars);
        QVERIFY(!window.grab().isNull()); // paints the rows in view
        QTableView *table = window.table();
        QCOMPARE(table->verticalScrollBar()->value(), table->verticalScrollBar()->maximum());

        const qint64 made = 300 + (700'000 + TrafficMonitor::kRowBytes - 1) / TrafficMonitor::kRowBytes;
        QCOMPARE(monitor.droppedRows(), made - 500);
        QVERIFY(dropped->isVisible());
        QVERIFY2(dropped->text().startsWith(QStringLiteral("Lignes anciennes effacées : %1 ").arg(made - 500)),
                 qPrintable(dropped->text()));

        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("moniClear")), Qt::LeftButton);
        QVERIFY(dropped->isHidden());
    }
};

QTEST_MAIN(TstLinksMonitorWindow)
#include "tst_links_monitor_window.moc"
