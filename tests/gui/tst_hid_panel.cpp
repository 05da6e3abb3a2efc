// The HID test area of CONNEXION, driven by objectName against the simulated display.
#include "sim/DisplayModel.h"
#include "hid/HidChannel.h"
#include "app/HidPanel.h"
#include "platform/QtColors.h"
#include "sim/SimHidService.h"
#include "platform/Twips.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace velor;
using velor::sim::DisplayModel;
using velor::sim::SimHidService;

namespace {

// Members are built in declaration order, so channel is built after sim and ended, which it uses,
// and panel after window and channel. The panel is destroyed first, while the channel and window
// it was built on still exist.
struct Rig {
    SimHidService sim;
    DisplayModel display;
    int ended = 0;
    QWidget window;
    // The end callback only counts calls; quitAndHidConecClick expects exactly one after clicking
    // Command1.
    HidChannel channel{sim, [this] { ++ended; }};
    HidPanel panel{&window, channel};

    Rig()
    {
        window.setObjectName(QStringLiteral("CONNEXION"));
        window.resize(twipsToPixels(14250), twipsToPixels(7020));
        // One interface wired to the display is registered, but no discovery runs here;
        // noDisplayShowsInLabel4 depends on that.
        SimHidService::Interface iface;
        iface.path = "/dev/hidraw0";
        iface.display = &display;
        sim.addInterface(iface);
    }
    template <typename T>
    T *get(const QString &name)
    {
        // findChild searches all descendants by objectName. A missing control gives a warning and
        // a null pointer, which the tests catch with QVERIFY where they check it.
        T *w = window.findChild<T *>(name);
        if (!w)
            qWarning("missing control %s", qPrintable(name));
        return w;
    }
    // Boxes are named Text1(0) to Text1(64), with the index filled in by arg.
    QLineEdit *cell(int i) { return get<QLineEdit>(QStringLiteral("Text1(%1)").arg(i)); }
};

} // namespace

class TstHidPanel : public QObject {
    Q_OBJECT
private slots:
    // Each row gives a button's objectName with its exact caption and tooltip. An empty tip means
    // the button must have no tooltip, and trailing spaces such as in "Lire " count.
    void controlsAndTexts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("tip");
        QTest::newRow("read") << "but_RD_HID" << "Lire " << "Lecture EEPROM du panneau.";
        QTest::newRow("clear") << "but_CLEAR_HID" << "efface" << "";
        QTest::newRow("write") << "but_WR_HID" << "Envoi" << "Envoi des paramètres couleur au panneau.";
        QTest::newRow("quit") << "Command1" << "Quitter" << "";
        QTest::newRow("detect") << "DETECT_HID" << "Détection HID"
                                << "Recherche des ports COMs disponibles et d'une horloge connectée.";
    }
    void controlsAndTexts()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, tip);
        Rig rig;
        auto *b = rig.get<QPushButton>(name);
        QVERIFY(b);
        QCOMPARE(b->text(), caption);
        QCOMPARE(b->toolTip(), tip);
    }

    void layoutInTheWidePart()
    {
        Rig rig;
        const int edge = twipsToPixels(6705);
        const QRect client = rig.window.rect();
        QStringList names = {"but_RD_HID", "but_CLEAR_HID", "but_WR_HID", "Command1", "Label4", "lstResults",
                             "DETECT_HID", "HID_CONEC"};
        // The loop runs to 64 inclusive, so it checks 65 boxes: the 64 of the grid plus box 64.
        for (int i = 0; i <= 64; ++i)
            names.append(QStringLiteral("Text1(%1)").arg(i));
        for (const QString &name : names) {
            auto *w = rig.get<QWidget>(name);
            QVERIFY(w);
            // Every control must start at or right of edge and lie wholly inside the window's
            // client rectangle.
            QVERIFY2(w->x() >= edge && client.contains(w->geometry()), qPrintable(name));
        }
        // Row-major 8 x 8 grid, box 0 top left.
        for (int i = 1; i < 64; ++i) {
            const QRect r = rig.cell(i)->geometry();
            const QRect first = rig.cell(0)->geometry();
            // Boxes touch with no gap. For example, i = 10 gives column 2 and row 1, so x =
            // first.x + 2 * width and y = first.y + height.
            QCOMPARE(r.x(), first.x() + (i % 8) * first.width());
            QCOMPARE(r.y(), first.y() + (i / 8) * first.height());
        }
        // The union runs from box 0's top left to box 63's bottom right, so it covers the whole
        // grid.
        const QRect grid = rig.cell(0)->geometry().united(rig.cell(63)->geometry());
        // One row below the grid: read, clear, box 64, write, left to right.
        QList<QWidget *> row = {rig.get<QWidget>("but_RD_HID"), rig.get<QWidget>("but_CLEAR_HID"), rig.cell(64),
                                rig.get<QWidget>("but_WR_HID")};
        for (int i = 0; i < row.size(); ++i) {
            // Every widget in the row lies below the grid, and each starts right of the previous
            // one's right edge, so none overlap.
            QVERIFY(row[i]->y() > grid.bottom());
            if (i > 0)
                QVERIFY(row[i]->x() > row[i - 1]->geometry().right());
        }
        // Then Command1, Label4 and the log, each of the grid's width.
        int below = row[0]->geometry().bottom();
        for (const char *name : {"Command1", "Label4", "lstResults"}) {
            auto *w = rig.get<QWidget>(name);
            QVERIFY2(w->y() > below, name);
            QCOMPARE(w->x(), grid.x());
            QCOMPARE(w->width(), grid.width());
            below = w->geometry().bottom();
        }
        // Box 64 starts as "0", and grid boxes take at most two characters.
        QCOMPARE(rig.cell(64)->text(), QStringLiteral("0"));
        QCOMPARE(rig.cell(3)->maxLength(), 2);
    }

    void typingAndClear()
    {
        Rig rig;
        QTest::keyClicks(rig.cell(5), QStringLiteral("1f"));
        // The channel keeps the box text exactly as typed.
        QCOMPARE(rig.channel.cellText(5), QStringLiteral("1f"));

        // Box 64 holds "0" at start, so it is cleared first and then holds only "FF".
        rig.cell(64)->clear();
        QTest::keyClicks(rig.cell(64), QStringLiteral("FF"));
        // Clear copies box 64's text into all 64 grid boxes.
        QTest::mouseClick(rig.get<QPushButton>("but_CLEAR_HID"), Qt::LeftButton);
        for (int i = 0; i < 64; ++i)
            QCOMPARE(rig.cell(i)->text(), QStringLiteral("FF"));
        // Clear touches only the boxes; nothing is sent to interface 0.
        QCOMPARE(rig.sim.writtenReports(0).size(), 0);
    }

    void boxesAreAViewOfTheBuffer()
    {
        Rig rig;
        // Discovery opens the simulated device so the write below reaches it.
        rig.channel.FindTheHid();
        // What the user typed stays as typed; the buffer holds its byte, and that is what goes.
        QTest::keyClicks(rig.cell(0), QStringLiteral("45"));
        QTest::keyClicks(rig.cell(1), QStringLiteral("a"));
        // Typed text is read as hex, so "a" becomes the byte 0x0A.
        QCOMPARE(int(rig.channel.byte(1)), 0x0A);
        QTest::mouseClick(rig.get<QPushButton>("but_WR_HID"), Qt::LeftButton);
        QCOMPARE(rig.cell(1)->text(), QStringLiteral("a"));
        // The byte of box 1 travels at offset 2 of the written report.
        QCOMPARE(quint8(rig.sim.writtenReports(0).last()[2]), quint8(0x0A));
        // Bytes set by the program show in the form they were written in.
        rig.channel.setByte(2, 0x1D, CellForm::Bare);
        rig.channel.setByte(3, 0x03, CellForm::Bare);
        rig.channel.setByte(4, 0x05, CellForm::TwoDigits);
        QCOMPARE(rig.cell(2)->text(), QStringLiteral("1D"));
        QCOMPARE(rig.cell(3)->text(), QStringLiteral("3"));
        QCOMPARE(rig.cell(4)->text(), QStringLiteral("05"));
        // A read-back repaints every box it fills, with two digits.
        rig.channel.setByte(0, 0x11);
        QTest::mouseClick(rig.get<QPushButton>("but_RD_HID"), Qt::LeftButton);
        QCOMPARE(rig.cell(1)->text(), QStringLiteral("4F"));
        QCOMPARE(rig.cell(3)->text(), QStringLiteral("01"));
        QCOMPARE(rig.cell(40)->text(), QStringLiteral("00"));
    }

    void noDisplayShowsInLabel4()
    {
        Rig rig; // the display's interface is there, but no discovery ran: no device found
        QTest::mouseClick(rig.get<QPushButton>("but_RD_HID"), Qt::LeftButton);
        auto *label4 = rig.get<QLabel>("Label4");
        QCOMPARE(label4->text(), QStringLiteral("Aucun afficheur."));
        // A failure paints Label4's Window role red.
        QCOMPARE(label4->palette().color(QPalette::Window), QColor(255, 0, 0));
    }

    void readShowsReplyStatusAndLog()
    {
        Rig rig;
        // After detection the label names the device found.
        rig.channel.DETECT_HID_Click();
        QCOMPARE(rig.get<QLabel>("HID_CONEC")->text(), QStringLiteral(" - VELOR_RIVUR_ZIZEZA détecté - "));

        // Label4 shows each state as it is entered, before the blocking steps run on.
        auto *label4 = rig.get<QLabel>("Label4");
        QStringList seen;
        // The lambda records text and background at each signal, giving white blank, then yellow
        // sending, then green done.
        connect(&rig.channel, &HidChannel::label4Changed, this, [&] {
            seen.append(label4->text() + QLatin1Char('/') + label4->palette().color(QPalette::Window).name());
        });
        // Typing "11" sets byte 0 the same way the setByte call above does.
        QTest::keyClicks(rig.cell(0), QStringLiteral("11"));
        QTest::mouseClick(rig.get<QPushButton>("but_RD_HID"), Qt::LeftButton);

        QCOMPARE(seen, (QStringList{"    /#ffffff", "Envoi en cours./#ffff00", "Fin de l'envoi ./#00ff00"}));
        QCOMPARE(rig.cell(0)->text(), QStringLiteral("5A"));
        QCOMPARE(rig.cell(1)->text(), QStringLiteral("4F"));
        QCOMPARE(rig.cell(2)->text(), QStringLiteral("52"));
        QCOMPARE(rig.cell(63)->text(), QStringLiteral("00"));

        // The list catches up once the event loop runs again.
        auto *log = rig.get<QListView>("lstResults");
        // The log view updates only when the event loop runs, so its rows lag the channel until
        // then.
        QCoreApplication::processEvents();
        QCOMPARE(log->model()->rowCount(), rig.channel.lstResults().size());
        QCOMPARE(log->model()->index(0, 0).data().toString(), QStringLiteral("***** HID Test Report *****"));
        QCOMPARE(log->model()->index(log->model()->rowCount() - 1, 0).data().toString(),
                 rig.channel.lstResults().last());
        // The view's current row follows the channel's selected index.
        QCOMPARE(log->currentIndex().row(), rig.channel.lstResultsSelected());

        // A clear empties the view at once.
        rig.channel.clearLog();
        QCOMPARE(log->model()->rowCount(), 0);
    }

    void quitAndHidConecClick()
    {
        Rig rig;
        rig.channel.FindTheHid();
        // The spy counts emissions; a single label click must give exactly one.
        QSignalSpy clicked(&rig.panel, &HidPanel::hidConecClicked);
        QTest::mouseClick(rig.get<QLabel>("HID_CONEC"), Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);
        // Quit calls the end callback once and leaves no handle open, including the one discovery
        // opened.
        QTest::mouseClick(rig.get<QPushButton>("Command1"), Qt::LeftButton);
        QCOMPARE(rig.ended, 1);
        QCOMPARE(rig.sim.openHandleCount(), 0);
    }
};

// QTEST_MAIN supplies main, creating the application object and running every private slot as a
// test.
QTEST_MAIN(TstHidPanel)
#include "tst_hid_panel.moc"
