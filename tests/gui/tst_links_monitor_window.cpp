#include "support/FakeDialogs.h"
#include "links/TrafficMonitor.h"
#include "app/TrafficMonitorWindow.h"

#include <QFile>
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

        QString text = QStringLiteral("02,41,03,");
        monitor.moni_RX(text, QStringLiteral("Connexion  sur: TCP IP: 127.0.0.1 port 1470"));
        QCOMPARE(table->model()->rowCount(), 1);
        QCOMPARE(table->model()->index(0, TrafficMonitor::TextColumn).data().toString(), text);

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
        QString text = QStringLiteral("01,");
        monitor.moni_RX(text, QString());

        window.saveClicked(); // cancelled: nothing happens
        QVERIFY(dialogs.messages.isEmpty());

        QTemporaryDir dir;
        dialogs.scriptedFiles = {dir.filePath(QStringLiteral("absent/trafic.txt"))};
        window.saveClicked();
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].icon, Dialogs::Icon::Warning);
        QCOMPARE(dialogs.messages[0].title, QStringLiteral("Moniteur de trafic"));
        QVERIFY(dialogs.messages[0].text.contains(QStringLiteral("absent/trafic.txt")));
        QCOMPARE(monitor.rowCount(), 1);
    }
};

QTEST_MAIN(TstLinksMonitorWindow)
#include "tst_links_monitor_window.moc"
