/*
 * Tests the traffic monitor window and two drawing helpers it relies on. TrafficMonitor takes raw
 * bytes with a caption and exposes them as table rows. TrafficMonitorWindow shows those rows,
 * saves them through the FakeDialogs file and message fakes, and clears them. The cell delegate is
 * checked pixel for pixel against QStyledItemDelegate, and SteadyHeader's size hint against a
 * stock QHeaderView. Each slot builds its own objects; the only shared state is LineCellDelegate's
 * static counters, so the tests compare differences in them, never absolute values.
 */
#include "support/FakeDialogs.h"
#include "links/TrafficMonitor.h"
#include "app/TrafficMonitorWindow.h"
#include "app/LineCellDelegate.h"
#include "app/SteadyHeader.h"
#include "platform/Hex.h"

#include <QFile>
#include <QLabel>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace velor;

namespace {

// Counts how often the header measures a label.
class CountingHeader : public SteadyHeader {
public:
    using SteadyHeader::SteadyHeader;
    // Mutable because the counting override is const. The test reads it before and after a run and
    // compares the two values.
    mutable int measured = 0;

protected:
    // Forwards to SteadyHeader unchanged, so every hint stays the base's own and only the number
    // of calls is added.
    QSize sectionSizeFromContents(int logicalIndex) const override
    {
        ++measured;
        return SteadyHeader::sectionSizeFromContents(logicalIndex);
    }
};

} // namespace

class TstLinksMonitorWindow : public QObject {
    Q_OBJECT
private slots:
    void showsClearsAndSaves()
    {
        TrafficMonitor monitor;
        test::FakeDialogs dialogs;
        // FakeDialogs records each file dialog and message box and returns the paths queued in
        // scriptedFiles.
        TrafficMonitorWindow window(monitor, dialogs);
        QCOMPARE(window.windowTitle(), QStringLiteral("Moniteur de trafic"));
        auto *table = window.findChild<QTableView *>(QStringLiteral("moniTable"));
        QVERIFY(table);

        // Each byte appears in the text column as two hex digits and a comma: 0x02, 0x41, 0x03
        // become "02,41,03,".
        monitor.received(QByteArray("\x02\x41\x03"), QStringLiteral("Connexion  sur: TCP IP: 127.0.0.1 port 1470"));
        // QTRY_COMPARE keeps processing events until the row shows up or the timeout expires.
        QTRY_COMPARE(table->model()->rowCount(), 1);
        QCOMPARE(table->model()->index(0, TrafficMonitor::TextColumn).data().toString(), QStringLiteral("02,41,03,"));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("trafic.txt"));
        // The fake save dialog returns this path, so saving needs no user input.
        dialogs.scriptedFiles = {path};
        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("moniSave")), Qt::LeftButton);
        // The fake logs each file dialog as "kind:title".
        QCOMPARE(dialogs.fileDialogs, QStringList{"save:Enregistrer le trafic"});
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // Only the line's end is checked: tab, caption, tab, hex text and CRLF. Whatever comes
        // before the first tab is not compared.
        QVERIFY(saved.readAll().endsWith("\tConnexion  sur: TCP IP: 127.0.0.1 port 1470\t02,41,03,\r\n"));
        // No message box means the save went through.
        QVERIFY(dialogs.messages.isEmpty());

        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("moniClear")), Qt::LeftButton);
        QCOMPARE(table->model()->rowCount(), 0);
    }

    // The monitor's and the journal's cells take a short path, drawn pixel for pixel as the
    // stock delegate draws them, elided text included; what it cannot draw so (text on two
    // lines, the focused cell) goes the stock way.
    void cellsLookAsTheStockDelegateDrawsThem()
    {
        // 4 rows by 3 columns gives the 12 cells counted below.
        QStandardItemModel model(4, 3);
        model.setData(model.index(0, 0), QStringLiteral("12:00:01.250"));
        model.setData(model.index(0, 1), 42);
        model.setData(model.index(0, 1), int(Qt::AlignRight | Qt::AlignVCenter), Qt::TextAlignmentRole);
        model.setData(model.index(1, 0), QStringLiteral("Émis"));
        model.setData(model.index(1, 2), QStringLiteral("02,30,31,0B,33,03,"));
        model.setData(model.index(2, 0), QStringLiteral("une ligne bien trop longue pour sa colonne, coupée"));
        model.setData(model.index(2, 2), QStringLiteral("deux\nlignes"));
        model.setData(model.index(3, 1), QStringLiteral("Sans réponse"));
        model.setData(model.index(3, 1), int(Qt::AlignCenter), Qt::TextAlignmentRole);
        model.setData(model.index(1, 1), QStringLiteral("coupée aussi, dans la ligne choisie"));
        model.setData(model.index(3, 2), QStringLiteral("et coupée à droite, alignée à droite : 1234567890"));
        model.setData(model.index(3, 2), int(Qt::AlignRight | Qt::AlignVCenter), Qt::TextAlignmentRole);
        QTableView view;
        // The pixel comparison needs the short path to apply to the current style.
        QVERIFY(LineCellDelegate::drawsFor(view.style()));
        view.setModel(&model);
        // Without word wrap, only a real newline puts text on two lines, and that cell, (2,2),
        // goes the stock way.
        view.setWordWrap(false);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.resize(460, 200);
        for (int c = 0; c < 3; ++c)
            view.setColumnWidth(c, c == 2 ? 160 : 120);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.setFocus();
        QTRY_VERIFY(view.hasFocus());
        // Row 1 is selected, so its elided text is drawn in selected colours.
        view.selectRow(1); // and (1, 0) the current cell, with the focus frame
        // Setting a delegate and grabbing the viewport repaints every visible cell with that
        // delegate.
        auto drawnWith = [&](QAbstractItemDelegate *delegate) {
            view.setItemDelegate(delegate);
            return view.viewport()->grab().toImage();
        };
        QStyledItemDelegate stock;
        LineCellDelegate line;
        // With focus, the current cell's frame and the two-line cell go the stock way: 12 - 2 =
        // 10. Without focus, only the two-line cell does: 12 - 1 = 11.
        for (const bool focused : {true, false}) {
            if (!focused)
                view.clearFocus();
            const QImage expected = drawnWith(&stock);
            // shortCells is a running static count, so only this grab's increase is checked.
            const quint64 before = LineCellDelegate::shortCells();
            QCOMPARE(drawnWith(&line), expected);
            // Of 12 cells, the one on two lines and the focused one go the stock way.
            QCOMPARE(LineCellDelegate::shortCells() - before, quint64(focused ? 10 : 11));
        }
        // Drawn again, from the texts already laid out; a wider column lays its own out anew.
        const quint64 laid = LineCellDelegate::layouts();
        // Both grabs reuse the same sizes. An unchanged layouts() count shows the line delegate
        // drew from text it had already laid out.
        QCOMPARE(drawnWith(&line), drawnWith(&stock));
        QCOMPARE(LineCellDelegate::layouts(), laid);
        // A new width for column 2 makes the layouts cached for that column out of date.
        view.setColumnWidth(2, 200);
        const QImage wider = drawnWith(&stock);
        QCOMPARE(drawnWith(&line), wider);
        // Column 2 holds two single-line texts, at (1,2) and (3,2), that are laid out again. The
        // two-line cell at (2,2) goes the stock way.
        QCOMPARE(LineCellDelegate::layouts() - laid, quint64(2));
        // The delegates are locals declared after the view, so they are destroyed first. Resetting
        // the view's delegate here keeps it from pointing at a dead object.
        view.setItemDelegate(nullptr);
    }

    // Rows added to a table with a stretched last column leave its header's size hint alone
    // (the stock header measures every label again at each new row); new labels, columns or
    // font are followed.
    void headerHintIsWorkedOutWhenItsGroundsChange()
    {
        QStandardItemModel model(0, 3);
        model.setHorizontalHeaderLabels({QStringLiteral("Heure"), QStringLiteral("Sens"), QStringLiteral("Texte")});
        QTableView view;
        // The view is the parent, so it owns the header.
        auto *header = new CountingHeader(Qt::Horizontal, &view);
        view.setHorizontalHeader(header);
        view.setModel(&model);
        header->setStretchLastSection(true);
        // Never shown; it only serves as the reference size hint.
        QHeaderView stock(Qt::Horizontal);
        stock.setModel(&model);
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(header->sizeHint(), stock.sizeHint());
        // Baseline taken after the first layout, so later counts measure only what the rows cause.
        const int measured = header->measured;
        for (int i = 0; i < 50; ++i) {
            model.appendRow({new QStandardItem(QString::number(i)), new QStandardItem(QStringLiteral("RX")),
                             new QStandardItem(QStringLiteral("02,41,03,"))});
            // Laying each row out at once means any new measurement would happen inside this loop.
            view.scrollToBottom(); // lays the rows out at once
        }
        // 50 new rows and not one more label measurement.
        QCOMPARE(header->measured, measured);

        model.setHeaderData(2, Qt::Horizontal, QStringLiteral("Texte\nsur deux lignes"));
        QCOMPARE(header->sizeHint(), stock.sizeHint());
        // Guards against the two-line label being measured like a single-line one, which would
        // make the previous comparison trivial.
        QVERIFY(header->sizeHint().height() > QHeaderView(Qt::Horizontal).fontMetrics().height() * 2);
        model.appendColumn({new QStandardItem(QStringLiteral("x"))});
        QCOMPARE(header->sizeHint(), stock.sizeHint());
        QFont big = header->font();
        // A doubled point size changes the label metrics that the hint depends on.
        big.setPointSize(big.pointSize() * 2);
        header->setFont(big);
        stock.setFont(big);
        QCOMPARE(header->sizeHint(), stock.sizeHint());
    }

    void saveFailureIsShown()
    {
        TrafficMonitor monitor;
        test::FakeDialogs dialogs;
        TrafficMonitorWindow window(monitor, dialogs);
        // One byte with an empty caption, so there is something to save.
        monitor.received(QByteArray("\x01"), QString());

        // scriptedFiles is empty here, so the fake dialog returns no path, as if cancelled.
        window.saveClicked(); // cancelled: nothing happens
        QVERIFY(dialogs.messages.isEmpty());

        QTemporaryDir dir;
        // The subdirectory "absent" does not exist in the temporary directory, so the file cannot
        // be opened.
        dialogs.scriptedFiles = {dir.filePath(QStringLiteral("absent/trafic.txt"))};
        window.saveClicked();
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].icon, Dialogs::Icon::Warning);
        QCOMPARE(dialogs.messages[0].title, QStringLiteral("Moniteur de trafic"));
        QVERIFY(dialogs.messages[0].text.contains(QStringLiteral("absent/trafic.txt")));
        // The failed save left the queued row in place.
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
        // Hidden while no row has been dropped.
        QVERIFY(dropped->isHidden());

        // Exactly 300 full rows of kRowBytes bytes each.
        monitor.received(QByteArray(300 * TrafficMonitor::kRowBytes, '\x41'), QStringLiteral("Connexion  sur: TCP IP: 127.0.0.1 port 1470"));
        // 700 000 bytes split into rows of kRowBytes, with a partial last row.
        monitor.received(QByteArray(700'000, 'Z'), QString());
        monitor.flush();
        // With setLimit(500), only the newest 500 rows remain.
        QCOMPARE(monitor.rowCount(), 500);
        for (int r = 0; r < monitor.rowCount(); ++r)
            QVERIFY(monitor.index(r, TrafficMonitor::TextColumn).data().toString().size() <= TrafficMonitor::kRowChars);
        QVERIFY(!window.grab().isNull()); // paints the rows in view
        QTableView *table = window.table();
        // The scroll bar at its maximum means the newest row is in view.
        QCOMPARE(table->verticalScrollBar()->value(), table->verticalScrollBar()->maximum());

        // Ceiling division: adding kRowBytes - 1 counts the partial last row of the second batch
        // as a full row.
        const qint64 made = 300 + (700'000 + TrafficMonitor::kRowBytes - 1) / TrafficMonitor::kRowBytes;
        QCOMPARE(monitor.droppedRows(), made - 500);
        QVERIFY(dropped->isVisible());
        // Only the count and the space after it are checked; the rest of the label is free.
        QVERIFY2(dropped->text().startsWith(QStringLiteral("Lignes anciennes effacées : %1 ").arg(made - 500)),
                 qPrintable(dropped->text()));

        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("moniClear")), Qt::LeftButton);
        // Clearing also resets the drop notice.
        QVERIFY(dropped->isHidden());
    }
};

QTEST_MAIN(TstLinksMonitorWindow)
#include "tst_links_monitor_window.moc"
