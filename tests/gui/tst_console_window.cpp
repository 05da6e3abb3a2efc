// The console window under offscreen: its controls by objectName, start state, scrollers, keys,
// press feedback, pictures, the repeat and the log, a fresh console after closing it through the
// application, and the real save dialog's question about the name with its extension.
#include "app/Application.h"
#include "app/ConsoleWindow.h"
#include "app/MainWindow.h"
#include "platform/QtTranslations.h"
#include "console/ConsoleController.h"
#include "console/ConsoleLog.h"
#include "console/Frames.h"
#include "console/ReplyParser.h"
#include "hid/HidChannel.h"
#include "platform/Colors.h"
#include "platform/QtColors.h"
#include "platform/QtDialogs.h"
#include "sim/SimHidService.h"
#include "support/FakeDialogs.h"
#include "support/FakeLink.h"
#include "support/FakeSerialPort.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QPushButton>
#include <QHeaderView>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QStyle>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace velor;
using velor::test::FakeDialogs;
using velor::test::FakeSerialPort;

namespace {

// Builds one console window over a simulated HID service, a fake serial link and scripted dialogs,
// with the link routed as the output for every frame sent. Members are built in the order they are
// declared, so hidService exists before hid binds to it. They are destroyed in reverse order, so
// the window goes first, while the link, dialogs and platform it refers to still exist.
struct Rig {
    sim::SimHidService hidService;
    HidChannel hid{hidService, [] {}};
    FakeLink link;
    FakeDialogs dialogs;
    Platform platform;
    std::unique_ptr<ConsoleWindow> window;

    Rig()
    {
        // The link must be open before frames are sent, or nothing would reach link.sent.
        link.open(LineFormat());
        platform.dialogs = &dialogs;
        // The lambda picks the RS232 interface, so the controller sends through the attached link
        // rather than through hid.
        window = std::make_unique<ConsoleWindow>(platform, hid, [] { return DisplayInterface::Rs232; });
        window->controller().attachLink(&link);
        window->controller().setEventPump({});
        // With the receive timer stopped, counters and boxes change only when a test calls
        // Timer_RX_Timer, so their values stay predictable; firstTickComesByItself restarts it on
        // purpose.
        window->controller().timerRx().stop();
        window->show();
    }
    // Finds a control by objectName; a missing name stops the whole test run through qFatal
    // instead of failing later on a null pointer.
    template <typename T = QWidget>
    T *get(const QString &name) const
    {
        T *w = window->findChild<T *>(name);
        if (!w)
            qFatal("no control %s", qPrintable(name));
        return w;
    }
    QString text(const QString &name) const { return get<QLineEdit>(name)->text(); }
    // Press feedback is read from the Button role of the palette, which is where pressFeedback and
    // the key poll buttons expect green, white or red.
    QColor background(const QString &name) const { return get(name)->palette().color(QPalette::Button); }
};

// Counts the paints of one widget.
class PaintCount : public QObject {
public:
    // The counter refers to an int owned by the caller, so that int must outlive this filter.
    PaintCount(QWidget *watched, int &count)
        : m_count(count)
    {
        watched->installEventFilter(this);
    }
    // Returning false lets every event, paints included, go on to the widget, so counting does not
    // change what is drawn.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++m_count;
        return false;
    }

private:
    int &m_count;
};

} // namespace

// Each slot builds its own Rig, or its own Application, so no state is carried from one test to
// the next.
class TstConsoleWindow : public QObject {
    Q_OBJECT
private slots:
    // One row per control: its objectName, the text it shows and its tooltip, compared exactly,
    // including leading and trailing spaces.
    void controlsCaptionsAndTooltips_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("tip");
        // The row's tag is the objectName, so a failure names the control.
        auto row = [](const char *name, const char *caption, const char *tip) {
            QTest::newRow(name) << QString::fromUtf8(name) << QString::fromUtf8(caption) << QString::fromUtf8(tip);
        };
        row("EDITION", "", "Entrer ici le message à envoyer.");
        row("Check1", "Position", "Envoyer la position avant le message.");
        row("CHECK_CLI", "Clignotant", "Option de clignotement du message.");
        row("BUT_ENVOI_TD", "ENVOI", "Envoi le message edité vers l'unté sélectionnée.");
        row("Frame_Unite", "Unité",
            "Adresse de destination des trames. Utiliser les pointeur haut et bas ou la glissière verticale pour "
            "modifier l'adresse.");
        row("ADR", "01", "Adresse de destination des trames.");
        row("Frame_Position", "Position",
            "Positon du premier caractère à afficher.. Utiliser les pointeur haut et bas ou la glissière verticale "
            "pour modifier la position.");
        row("POS", "01", "");
        row("Frame_Fonction", "Fonction", "");
        row("but_envoi_fnct(0)", " EFFACER", "Trame d'effacement.");
        row("but_envoi_fnct(2)", "Format 2", "Trame MODE 1 ( 2 x 10 )");
        row("but_envoi_fnct(4)", "Format 4", "Trame MODE 1 ( 2 x 20 )");
        row("Frame_Diodes", "       Diodes DELs           buzeur         ", "");
        row("BUT_R(1)", "E", "Éteindre  la Led rouge.");
        row("BUT_V(1)", "E", "Éteindr la Led verte.");
        row("BUT_B(2)", "C", "Faire clignoter la led bleu.");
        row("BUT_Buz(2)", "C", "Buzeur intermitent.");
        row("LED_V(0)", "", "Allumer la Led verte.");
        row("BUZ_R(1)", "", "Arrêter le buzeur.");
        row("Frame_Touches", "Interroger SW1 SW2 SW3", "");
        row("BP_OFF(1)", "", "Interroger SW1 (voir buffer RX)");
        row("BP_OFF(3)", "", "Interroger SW3 (voir buffer RX)");
        row("INTERRO_KEY(0)", "Marche", "Module d'Interrogation continu des touche SW1, 2, 3 MARCHE.");
        row("INTERRO_KEY(1)", "Arrêt", "Arrêt du MODULE.");
        row("Frame_Rapide", "Bouton envoi trame d'affichage", "Un clic pour ENVOYER. Un double clic pour éditer.");
        row("BUT_RAPIDE(0)", "APPEL", "Un clic pour ENVOYER. Un double clic pour éditer.");
        row("BUT_RAPIDE(10)", "Z O R", "Un clic pour ENVOYER. Un double clic pour éditer.");
        row("Command3", "Ouvrir", "Ouvre un fichier de \"Bouton envoi trame d'affichage\"");
        row("Command4", "Enregistrer", "Enregistre les \"Bouton envoi trame d'affichage\"");
        row("Command2", "Sauve",
            "Sauvegarde l'écran tel quel, son mode et les diodes pour être restitué à la mise sous tension.");
        row("Command5", "Veille", "Trame de mise en veille de l'afficheur.");
        row("Command6", "Fond BLEU", "Trame fond d'écran bleu.");
        row("Command7", "Fond BLANC", "Trame fond d'écran blanc.");
        row("TEST100", "TEST 100", "Envoi de 100 trames de test à la suite.");
        row("TEST200", "TEST 200", "Envoi de 200 trames de test à la suite.");
        row("Frame_NNBR_requete", "Requète", "Nombre de trame envoyer.");
        row("NNBR_requete", "", "Nombre de trame envoyer.");
        row("NNBR_ACK", "", "Nombre ACK reçu.");
        row("NNBR_NAK", "", "Nombre de NAK reçu.");
        row("Frame_NNBR_sans_rep", "Nul", "Nombre de trame sans réponse.");
        row("NNBR_sans_rep", "", "Nombre de trame sans réponse.");
        row("Frame_TX", "TX", "Buffer d'émission.");
        row("Label_ASCII", "ASCII", "");
        row("Label_HEXA", "HEXA", "");
        row("TX_ASCII", "", "Buffer d'émission en ASCII");
        row("TX_HEXA", "", "Buffer d'émission en HEXA");
        row("Frame_RX", "RX (HEXA)", "Buffer de réception en héxa. Dernier octet à droite.");
        row("RX_HEXA", "", "Buffer de réception en héxa. Dernier octet à droite.");
        row("Command1", "Efface traffic", "Éfface le buffer TX, RX et compteur.");
    }
    void controlsCaptionsAndTooltips()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, tip);
        Rig r;
        QWidget *w = r.get(name);
        QString shown;
        // Buttons are tried first, which covers check boxes as well as push buttons. A widget that
        // is none of these four types leaves shown empty, so its row must give an empty caption.
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            shown = b->text();
        else if (auto *e = qobject_cast<QLineEdit *>(w))
            shown = e->text();
        else if (auto *l = qobject_cast<QLabel *>(w))
            shown = l->text();
        else if (auto *g = qobject_cast<QGroupBox *>(w))
            shown = g->title();
        QCOMPARE(shown, caption);
        QCOMPARE(w->toolTip(), tip);
    }

    void startState()
    {
        Rig r;
        QCOMPARE(r.window->windowTitle(), QStringLiteral("Console de test."));
        QVERIFY(r.get<QCheckBox>("Check1")->isChecked());
        QVERIFY(!r.get<QCheckBox>("CHECK_CLI")->isChecked());
        QCOMPARE(r.get<QLineEdit>("ADR")->maxLength(), 2);
        QCOMPARE(r.get<QLineEdit>("ADR")->alignment(), Qt::AlignCenter);
        // The quick send line is expected to hold exactly 80 characters at start.
        QCOMPARE(r.get<QLabel>("BUT_RAPIDE(5)")->text().size(), 80);
        for (int k = 1; k <= 3; ++k) {
            QVERIFY(!r.get(QStringLiteral("BP_OFF(%1)").arg(k))->isHidden());
            QVERIFY(r.get(QStringLiteral("BP_ON(%1)").arg(k))->isHidden());
            // The "on" key pictures are hidden but already carry their pixmap, so showing one
            // later needs no loading.
            QVERIFY(!r.get<QLabel>(QStringLiteral("BP_ON(%1)").arg(k))->pixmap().isNull());
        }
        // One picture of each device shows: its "off" one.
        for (const char *d : {"LED_R", "LED_V", "LED_B", "BUZ_R"}) {
            QVERIFY(r.get(QStringLiteral("%1(0)").arg(QLatin1String(d)))->isHidden());
            QVERIFY(!r.get(QStringLiteral("%1(1)").arg(QLatin1String(d)))->isHidden());
            QVERIFY(r.get(QStringLiteral("%1(2)").arg(QLatin1String(d)))->isHidden());
        }
        // Counters stay empty until the first tick, which shows 0 everywhere.
        for (const char *n : {"NNBR_requete", "NNBR_ACK", "NNBR_NAK", "NNBR_sans_rep"})
            QCOMPARE(r.text(QString::fromLatin1(n)), QString());
        // One receive tick is enough to fill all four counters with 0.
        r.window->controller().Timer_RX_Timer();
        for (const char *n : {"NNBR_requete", "NNBR_ACK", "NNBR_NAK", "NNBR_sans_rep"})
            QCOMPARE(r.text(QString::fromLatin1(n)), QStringLiteral("0"));
    }

    void firstTickComesByItself()
    {
        Rig r;
        r.window->controller().timerRx().start();
        // Only the restarted receive timer can fill the counter here; the three seconds allow for
        // its interval.
        QTRY_COMPARE_WITH_TIMEOUT(r.text("NNBR_requete"), QStringLiteral("0"), 3000);
    }

    // The address box is expected to show 99 minus the scroller's value, as two digits. The
    // scroller starts at 99 while the box shows "01", so the first step up gives 98 and "01", and
    // the second gives 97 and "02". SliderToMinimum gives 0, shown as "99", and SliderToMaximum
    // gives 99, shown as "00".
    void scrollers()
    {
        Rig r;
        auto *adr = r.get<QScrollBar>("VScroll1");
        auto *pos = r.get<QScrollBar>("VScroll2");
        adr->triggerAction(QAbstractSlider::SliderSingleStepSub); // the upper arrow
        QCOMPARE(r.text("ADR"), QStringLiteral("01"));
        adr->triggerAction(QAbstractSlider::SliderSingleStepSub);
        QCOMPARE(r.text("ADR"), QStringLiteral("02"));
        adr->triggerAction(QAbstractSlider::SliderToMinimum); // the top
        QCOMPARE(r.text("ADR"), QStringLiteral("99"));
        adr->triggerAction(QAbstractSlider::SliderToMaximum);
        QCOMPARE(r.text("ADR"), QStringLiteral("00"));
        pos->triggerAction(QAbstractSlider::SliderToMinimum);
        // At the top of its range, the position scroller shows 80.
        QCOMPARE(r.text("POS"), QStringLiteral("80"));

        // A typed address holds until the scroller moves again.
        auto *adrBox = r.get<QLineEdit>("ADR");
        adrBox->selectAll();
        QTest::keyClicks(adrBox, "5");
        // The controller takes the typed text as it stands: "5" is not padded to two digits.
        QCOMPARE(r.window->controller().addressText(), QStringLiteral("5"));
        QTest::mouseClick(r.get("but_envoi_fnct(0)"), Qt::LeftButton);
        // The function 0 frame carries the typed address verbatim at its start.
        QCOMPARE(r.link.sent.last(), QByteArray("5\x02\x07\x03"));
        // The scroller kept its own value of 99 from SliderToMaximum, so one step up gives 98 and
        // "01"; the typed "5" is dropped.
        adr->triggerAction(QAbstractSlider::SliderSingleStepSub);
        QCOMPARE(r.text("ADR"), QStringLiteral("01"));
    }

    // Up and Down in the boxes step like the scrollers' arrows; Enter in the text sends it.
    void keyboard()
    {
        Rig r;
        QWidget *adr = r.get("ADR");
        QTest::keyClick(adr, Qt::Key_Up);
        QCOMPARE(r.text("ADR"), QStringLiteral("01"));
        QTest::keyClick(adr, Qt::Key_Up);
        QTest::keyClick(adr, Qt::Key_Up);
        // Three Ups and one Down make two net steps from 99, giving 97 and "02".
        QTest::keyClick(adr, Qt::Key_Down);
        QCOMPARE(r.text("ADR"), QStringLiteral("02"));
        QCOMPARE(r.get<QScrollBar>("VScroll1")->value(), 97);
        QTest::keyClick(adr, Qt::Key_Down);
        QTest::keyClick(adr, Qt::Key_Down);
        // From 97, Down gives 98 and then 99, and a further Down stays at 99, shown as "00".
        QTest::keyClick(adr, Qt::Key_Down); // stays at the bottom
        QCOMPARE(r.text("ADR"), QStringLiteral("00"));
        QWidget *pos = r.get("POS");
        // 85 Ups are more than the range holds, so the position stops at its top value, 80.
        for (int i = 0; i < 85; ++i)
            QTest::keyClick(pos, Qt::Key_Up);
        QCOMPARE(r.text("POS"), QStringLiteral("80"));

        QWidget *edition = r.get("EDITION");
        QTest::keyClicks(edition, "OK");
        QTest::keyClick(edition, Qt::Key_Return);
        // The frame takes the address "00" and position "80" left by the steps above, followed by
        // the typed text.
        QCOMPARE(r.link.sent, QList<QByteArray>({QByteArray("00\x02" "80OK\x03")}));
        QTest::keyClick(edition, Qt::Key_Enter); // the keypad's Enter too
        // A second frame shows that the keypad Enter sends as well.
        QCOMPARE(r.link.sent.size(), 2);
    }

    void repeatControls()
    {
        Rig r;
        auto *start = r.get<QPushButton>("REPETE_MARCHE");
        auto *stop = r.get<QPushButton>("REPETE_ARRET");
        // Both buttons stay disabled until a frame has been sent that the repeat can copy.
        QVERIFY(!start->isEnabled()); // nothing to repeat yet
        QVERIFY(!stop->isEnabled());
        // No count before there is one ("0 / 1" said a repeat had been asked).
        QCOMPARE(r.get<QProgressBar>("REPETE_PROGRES")->text(), QString());
        QCOMPARE(r.get<QProgressBar>("BALAYAGE_PROGRES")->text(), QString());
        QTest::mouseClick(r.get("Command6"), Qt::LeftButton);
        QVERIFY(start->isEnabled());
        // The repeat box shows the last frame, with its control bytes written as names in angle
        // brackets.
        QCOMPARE(r.text("REPETE_TRAME"), QStringLiteral("01<STX><SO><ETX>"));
        r.get<QSpinBox>("REPETE_NOMBRE")->setValue(5);
        r.get<QSpinBox>("REPETE_INTERVALLE")->setValue(1);
        QTest::mouseClick(start, Qt::LeftButton);
        // A 1 ms interval may let all five repeats finish before this check, so either the stop
        // button is still enabled or all six frames (the first send and five repeats) are out.
        QVERIFY(stop->isEnabled() || r.link.sent.size() == 6);
        QTRY_COMPARE(r.get<QProgressBar>("REPETE_PROGRES")->text(), QStringLiteral("5 / 5"));
        // Six frames: the click on Command6 plus the five repeats.
        QCOMPARE(r.link.sent.size(), 6);
        QVERIFY(start->isEnabled());
        QVERIFY(!stop->isEnabled());
        // Stopped half-way.
        r.get<QSpinBox>("REPETE_NOMBRE")->setValue(100000);
        QTest::mouseClick(start, Qt::LeftButton);
        QTRY_VERIFY(r.link.sent.size() > 8);
        QTest::mouseClick(stop, Qt::LeftButton);
        QVERIFY(!r.window->controller().repeatRunning());
        // The progress counts only repeats: everything sent after the first six frames. Stopping
        // leaves no frame unaccounted for.
        QCOMPARE(r.get<QProgressBar>("REPETE_PROGRES")->value(), int(r.link.sent.size()) - 6);
    }

    void trafficLogView()
    {
        Rig r;
        auto *view = r.get<QTableView>("JOURNAL");
        auto *filter = r.get<QComboBox>("JOURNAL_FILTRE");
        auto *summary = r.get<QTableWidget>("JOURNAL_RESUME");
        // Until traffic arrives, the filter holds only its "all addresses" entry.
        QCOMPARE(filter->count(), 1);
        QCOMPARE(filter->currentText(), QStringLiteral("Toutes"));
        QTest::mouseClick(r.get("Command5"), Qt::LeftButton);
        // Two steps take the scroller from 99 to 97, so the second Command5 goes to address "02".
        r.get<QScrollBar>("VScroll1")->triggerAction(QAbstractSlider::SliderSingleStepSub);
        r.get<QScrollBar>("VScroll1")->triggerAction(QAbstractSlider::SliderSingleStepSub);
        QTest::mouseClick(r.get("Command5"), Qt::LeftButton);
        r.link.farEndSends(QByteArray("02\x02\x06\x03", 5));
        // Three rows: two frames sent and one reply from 02.
        QTRY_COMPARE(view->model()->rowCount(), 3); // the table catches up within a fifth of a second
        // The filter gains one entry per address seen: "Toutes", "01" and "02".
        QCOMPARE(filter->count(), 3);
        filter->setCurrentIndex(filter->findText("02"));
        // Filtered to 02, only its frame and its reply remain; the reply, in row 1, is counted as
        // ACK.
        QCOMPARE(view->model()->rowCount(), 2);
        QCOMPARE(view->model()->index(1, ConsoleLog::OutcomeColumn).data().toString(), QStringLiteral("ACK"));
        filter->setCurrentIndex(0);
        QCOMPARE(view->model()->rowCount(), 3);
        // The summary has one row per address and catches up on its own, which is why QTRY is
        // used.
        QTRY_COMPARE(summary->rowCount(), 2);
        QCOMPARE(summary->item(1, 0)->text(), QStringLiteral("02"));
        QCOMPARE(summary->item(1, 2)->text(), QStringLiteral("1")); // ACK
        r.get<QSpinBox>("JOURNAL_DELAI")->setValue(750);
        // The delay box writes straight into the log's timeout.
        QCOMPARE(r.window->controller().log().timeoutMs(), 750);
        QTest::mouseClick(r.get("JOURNAL_EFFACE"), Qt::LeftButton);
        QCOMPARE(view->model()->rowCount(), 0);
        // Clearing also drops the address entries from the filter.
        QCOMPARE(filter->count(), 1);
        QTRY_COMPARE(summary->rowCount(), 0);
    }

    // The journal's bar is drawn again when what it shows moves, not for each batch of rows it
    // follows: past the handle's least length, following leaves it where it was. The table
    // paints only the rows it gains; on screen it is what a full paint of it shows, in a short
    // journal, a long one and one at its limit (rows leave the top).
    void journalFollowsRowsPaintingOnlyWhatChanged()
    {
        Rig r;
        auto *view = r.get<QTableView>("JOURNAL");
        auto *model = qobject_cast<ConsoleLogModel *>(view->model());
        QVERIFY(model);
        QScrollBar *bar = view->verticalScrollBar();
        ConsoleLog &log = r.window->controller().log();
        const QByteArray query = Frames::keyQueryFrame(QStringLiteral("01"), 3);
        // Each tick adds the given number of key queries and one reply, then syncs the model and
        // lets pending paints run, as one batch arriving would.
        auto tick = [&](int rows) {
            for (int i = 0; i < rows; ++i)
                log.sent(query, QStringLiteral("01"), QStringLiteral("COM 1"));
            log.received(ReplyParser().feed(QByteArray("01\x02\x15\x03", 5)), QStringLiteral("COM 1"));
            model->sync();
            QCoreApplication::processEvents();
        };
        // Compares what the window system shows for the table's viewport with a fresh grab of that
        // viewport, both converted to RGB32 so that only pixels, not formats, are compared.
        auto screenShowsTable = [&] {
            QWidget *cells = view->viewport();
            const QPoint at = cells->mapTo(r.window.get(), QPoint(0, 0));
            const QImage shown = r.window->screen()
                                     ->grabWindow(r.window->winId(), at.x(), at.y(), cells->width(), cells->height())
                                     .toImage()
                                     .convertToFormat(QImage::Format_RGB32);
            return shown == cells->grab().toImage().convertToFormat(QImage::Format_RGB32);
        };
        // The window must be exposed, or grabWindow would have nothing to return.
        QVERIFY(QTest::qWaitForWindowExposed(r.window.get()));
        tick(1);
        tick(1);
        QVERIFY(screenShowsTable()); // short: no scroll
        // 400 more rows make the table scroll, and it is expected to follow down to the last row.
        tick(400);
        QCOMPARE(bar->value(), bar->maximum());
        int paints = 0;
        // Counting starts only once the bar sits at its maximum, so paints caused by the first
        // growth are not counted.
        PaintCount counter(bar, paints);
        for (int i = 0; i < 5; ++i)
            tick(1);
        QCOMPARE(bar->value(), bar->maximum()); // followed
        // The bar kept following five batches without a single repaint, since its handle had
        // already reached its least length.
        QCOMPARE(paints, 0);
        QVERIFY(screenShowsTable());
        // Full: the oldest rows go, the line saying so appears above the table, which goes on
        // following.
        log.setLimit(log.size());
        tick(1);
        QVERIFY(r.get("JOURNAL_PERTES")->isVisible());
        tick(2);
        tick(1);
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY(screenShowsTable());
        // Moved by the user: drawn.
        bar->setValue(bar->maximum() / 2);
        QCoreApplication::processEvents();
        QVERIFY(paints > 0);
        QVERIFY(screenShowsTable());
    }

    // While the key poll runs the journal catches up in the poll's tick, and a repeat's tick
    // shows its frame's row at once: one repaint for the tick, not one more a moment later.
    void journalCatchesUpInTheTicks()
    {
        Rig r;
        ConsoleController &c = r.window->controller();
        QAbstractItemModel *model = r.get<QTableView>("JOURNAL")->model();
        // Clicking "Marche" starts the key poll; the hour-long interval then keeps the timer from
        // firing by itself, so only explicit Timer_KEY_Timer calls tick.
        c.INTERRO_KEY_Click(0);
        c.timerKey().setInterval(3600000); // the test ticks
        r.link.farEndSends(QByteArray("01\x02\x15\x03", 5));
        c.Timer_KEY_Timer();
        // The tick brings the journal up to date inside the tick itself, without waiting for the
        // periodic catch-up.
        QCOMPARE(model->rowCount(), 2); // the reply and the tick's query
        c.INTERRO_KEY_Click(1);
        r.link.farEndSends(QByteArray("01\x02\x15\x03", 5));
        // With the poll stopped, the reply reaches the journal only through the catch-up that runs
        // by itself, hence QTRY.
        QTRY_COMPARE(model->rowCount(), 3); // no tick any more: by itself

        QTest::mouseClick(r.get("Command5"), Qt::LeftButton);
        QTRY_COMPARE(model->rowCount(), 4);
        auto *progress = r.get<QProgressBar>("REPETE_PROGRES");
        // Flushing pending paints first means the counter sees only paints caused by startRepeat.
        QCoreApplication::processEvents();
        int progressPaints = 0;
        PaintCount counter(progress, progressPaints);
        // With an hour-long interval, only the first frame of the repeat goes out during the test.
        QVERIFY(c.startRepeat(2, 3600000));
        QCOMPARE(model->rowCount(), 5);
        // The progress bar is updated but not painted inside startRepeat; its paint comes with the
        // next event loop pass.
        QCOMPARE(progressPaints, 0); // not painted alone, at once
        QCoreApplication::processEvents();
        QVERIFY(progressPaints > 0);
        QCOMPARE(progress->text(), QStringLiteral("1 / 2"));
        // Stopping leaves no repeat timer pending once the Rig is destroyed.
        c.stopRepeat();
    }

    // The real save dialog: a name typed without extension gets ".TRA" before the dialog asks
    // whether to replace the file, so the question names the file that would be replaced.
    void saveDialogAsksAboutTheFinalName()
    {
        // The existing keep.TRA is what makes the dialog ask whether to replace a file.
        QTemporaryDir dir;
        QFile existing(dir.filePath("keep.TRA"));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.close();
        QtDialogs dialogs;
        QString question;
        int step = 0;
        // The dialogs run their own event loops, so this timer, firing every 20 ms from inside
        // them, plays the user.
        QTimer driver;
        driver.setInterval(20);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                question = box->text();
                // The first question is answered No, which returns to the file dialog, and the
                // second Yes. The click is queued so it runs after this slot returns rather than
                // inside it.
                QMetaObject::invokeMethod(box->button(step == 0 ? QMessageBox::No : QMessageBox::Yes), "click",
                                          Qt::QueuedConnection);
                ++step;
            } else if (auto *fd = qobject_cast<QFileDialog *>(modal)) {
                // Typed without extension; after "No" the dialog stays and the name is typed again.
                fd->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("keep"));
                // Queued: the question it asks runs its own loop, which must not sit in this tick.
                QMetaObject::invokeMethod(fd, "accept", Qt::QueuedConnection);
            }
        });
        driver.start();
        const QString chosen = dialogs.saveFileName(QStringLiteral("Enregistrer sous"), QStringLiteral("Fichier (*.TRA)"),
                                                    dir.path(), QStringLiteral("TRA"));
        driver.stop();
        // Two questions show that the name was typed, accepted and questioned twice.
        QCOMPARE(step, 2);
        QVERIFY2(question.contains(QStringLiteral("keep.TRA")), qPrintable(question));
        // The extension was added to the returned path as well as to the question.
        QCOMPARE(chosen, dir.filePath("keep.TRA"));
    }

    // Qt's own texts are in French once the translations are loaded.
    void qtSpeaksFrench()
    {
        // This loads the translations into the shared application object, so Qt's texts in any
        // test that runs later are French too.
        QVERIFY(installQtFrenchTranslations(*qApp));
        QDialogButtonBox buttons(QDialogButtonBox::Cancel | QDialogButtonBox::Yes);
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Annuler"));
        // The Yes text may carry an '&' marking its shortcut, so it is removed before comparing.
        QCOMPARE(buttons.button(QDialogButtonBox::Yes)->text().remove(QLatin1Char('&')), QStringLiteral("Oui"));
    }

    void editionAndChecks()
    {
        Rig r;
        QTest::keyClicks(r.get("EDITION"), "AB");
        r.get<QCheckBox>("CHECK_CLI")->setChecked(true);
        QTest::mouseClick(r.get("BUT_ENVOI_TD"), Qt::LeftButton);
        // With both options checked, the frame carries the position "01" after the address, and
        // the text is framed by extra bytes for blinking.
        QCOMPARE(r.link.sent.last(), QByteArray("01\x02" "01\x05" "AB\x05\x03"));
        r.get<QCheckBox>("Check1")->setChecked(false);
        r.get<QCheckBox>("CHECK_CLI")->setChecked(false);
        QTest::mouseClick(r.get("BUT_ENVOI_TD"), Qt::LeftButton);
        // With neither option checked, only the address and the text remain.
        QCOMPARE(r.link.sent.last(), QByteArray("01\x02" "AB\x03"));
        // The transmit view lists the bytes of the last frame in hex, separated by commas,
        // starting with 30 and 31 for the address "01" and ending with a ".".
        QCOMPARE(r.text("TX_HEXA"), QStringLiteral("30,31,02,41,42,03,."));
        // With nothing received, the reply box holds a single space rather than being empty.
        QCOMPARE(r.text("RX_HEXA"), QStringLiteral(" "));
    }

    void pressFeedback_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("quick send") << "BUT_RAPIDE(3)";
        QTest::newRow("function") << "but_envoi_fnct(1)";
        QTest::newRow("ENVOI") << "BUT_ENVOI_TD";
        QTest::newRow("clear") << "Command1";
    }
    void pressFeedback()
    {
        QFETCH(QString, name);
        Rig r;
        QWidget *w = r.get(name);
        QTest::mousePress(w, Qt::LeftButton);
        // Green while pressed and white once released, for lines, function buttons and ENVOI
        // alike.
        QCOMPARE(r.background(name), bgrColor(kBgrGreen));
        QTest::mouseRelease(w, Qt::LeftButton);
        QCOMPARE(r.background(name), bgrColor(kBgrWhite));
    }

    void quickSendClickAndDoubleClick()
    {
        Rig r;
        QTest::mouseClick(r.get("BUT_RAPIDE(0)"), Qt::LeftButton);
        // A click sends at once: address, position "01" and the line's text.
        QCOMPARE(r.link.sent, QList<QByteArray>({QByteArray("01\x02" "01APPEL\x03")}));
        r.dialogs.scriptedPrompts = {QStringLiteral("NOUVEAU")};
        // The whole gesture as a widget receives it: press, release, double click, release.
        QWidget *b = r.get("BUT_RAPIDE(1)");
        // The first click of the gesture sends; the double click then opens the prompt, which the
        // fake dialogs answer with NOUVEAU.
        QTest::mouseClick(b, Qt::LeftButton);
        QTest::mouseDClick(b, Qt::LeftButton);
        QTest::mouseRelease(b, Qt::LeftButton);
        // The final release after the double click must leave the pressed colour behind.
        QCOMPARE(r.background("BUT_RAPIDE(1)"), bgrColor(kBgrWhite));
        QCOMPARE(r.get<QLabel>("BUT_RAPIDE(1)")->text(), QStringLiteral("NOUVEAU"));
        // The gesture's first click sent the old text, once.
        QCOMPARE(r.link.sent.size(), 2);
        QCOMPARE(r.link.sent.last(), QByteArray("01\x02" "01ABCDE12345\x03"));
        QCOMPARE(r.dialogs.prompts.size(), 1);
    }

    void keyboardReachesQuickSendAndKeyPictures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("key");
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("quick send, Space") << "BUT_RAPIDE(0)" << int(Qt::Key_Space) << QByteArray("01\x02" "01APPEL\x03");
        QTest::newRow("quick send, Enter") << "BUT_RAPIDE(1)" << int(Qt::Key_Return)
                                           << QByteArray("01\x02" "01ABCDE12345\x03");
        QTest::newRow("key picture, Space") << "BP_OFF(2)" << int(Qt::Key_Space) << QByteArray("01\x02\x0B" "2\x03");
    }
    void keyboardReachesQuickSendAndKeyPictures()
    {
        QFETCH(QString, name);
        QFETCH(int, key);
        QFETCH(QByteArray, frame);
        Rig r;
        QWidget *control = r.get(name);
        // StrongFocus lets the keyboard reach these labels at all, whether by Tab or by click.
        QCOMPARE(control->focusPolicy(), Qt::StrongFocus);
        QTest::keyClick(control, Qt::Key(key));
        // Exactly one frame: the key press sends, and nothing more.
        QCOMPARE(r.link.sent, QList<QByteArray>{frame});
    }

    // Lines and pictures that send a frame act as buttons: only a left click on an enabled one
    // sends, and it sends once.
    void onlyALeftClickOnAnEnabledControlSends_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("frames");
        for (const char *name : {"BUT_RAPIDE(0)", "BP_OFF(2)"}) {
            const QByteArray n(name);
            // For each control there are four cases: left, right and middle clicks while enabled,
            // and a left click while disabled. Only the first should send.
            QTest::newRow(n + ", left") << QString::fromLatin1(name) << int(Qt::LeftButton) << true << 1;
            QTest::newRow(n + ", right") << QString::fromLatin1(name) << int(Qt::RightButton) << true << 0;
            QTest::newRow(n + ", middle") << QString::fromLatin1(name) << int(Qt::MiddleButton) << true << 0;
            QTest::newRow(n + ", disabled") << QString::fromLatin1(name) << int(Qt::LeftButton) << false << 0;
        }
    }
    void onlyALeftClickOnAnEnabledControlSends()
    {
        QFETCH(QString, name);
        QFETCH(int, button);
        QFETCH(bool, enabled);
        QFETCH(int, frames);
        Rig r;
        QWidget *control = r.get(name);
        control->setEnabled(enabled);
        QTest::mouseClick(control, Qt::MouseButton(button));
        QCOMPARE(r.link.sent.size(), frames);
    }

    // A key poll tick sets only what it changed: the reply window, blanked again by the next
    // query, is left alone; the transmit view follows the key asked; the counters change at the
    // receive tick only when their numbers do.
    void keyPollSetsOnlyWhatChanged()
    {
        Rig r;
        ConsoleController &c = r.window->controller();
        QTest::mouseClick(r.get("INTERRO_KEY(0)"), Qt::LeftButton);
        // One poll tick and one receive tick before the spies start, so changes from the start
        // itself are not counted.
        c.Timer_KEY_Timer();
        c.Timer_RX_Timer();
        QSignalSpy rx(r.get<QLineEdit>("RX_HEXA"), &QLineEdit::textChanged);
        QSignalSpy tx(r.get<QLineEdit>("TX_HEXA"), &QLineEdit::textChanged);
        QSignalSpy requests(r.get<QLineEdit>("NNBR_requete"), &QLineEdit::textChanged);
        QSignalSpy acks(r.get<QLineEdit>("NNBR_ACK"), &QLineEdit::textChanged);
        for (int tick = 0; tick < 6; ++tick) {
            // These six replies are counted as NAKs, as CPT_NAK shows below.
            r.link.farEndSends(QByteArray("01\x02\x15\x03", 5)); // the key asked is released
            c.Timer_KEY_Timer();
        }
        QCOMPARE(c.CPT_NAK(), 6);
        // The reply box is blanked by each query and so keeps its single space: setting the same
        // text again would emit textChanged, and none is seen.
        QCOMPARE(rx.size(), 0);
        QCOMPARE(r.text("RX_HEXA"), QStringLiteral(" "));
        // Each tick asks a different key, so the transmit view changes at each of the six ticks.
        QCOMPARE(tx.size(), 6);
        // Counters move only at the receive tick, not at poll ticks.
        QCOMPARE(requests.size(), 0);
        c.Timer_RX_Timer();
        // Seven requests: the query from the first poll tick plus the six in the loop.
        QCOMPARE(r.text("NNBR_requete"), QStringLiteral("7"));
        QCOMPARE(requests.size(), 1);
        // The ACK count stayed at 0, so its box was not set again.
        QCOMPARE(acks.size(), 0);
        c.Timer_RX_Timer();
        // Nothing changed since the last receive tick, so the box is not set again.
        QCOMPARE(requests.size(), 1);
    }

    // The traffic boxes scrolled out of sight are not laid out at each tick; what they missed
    // is there as soon as they come back into sight, or a screen reader comes.
    void trafficBoxesOutOfSightWaitForIt()
    {
        Rig r;
        ConsoleController &c = r.window->controller();
        auto *scroll = r.get<QScrollArea>("CONSOLE_DEFILEMENT");
        auto *txHexa = r.get<QLineEdit>("TX_HEXA");
        // At 420 pixels high the scroll area cannot show the traffic boxes, and scrolling to the
        // top leaves TX_HEXA out of sight.
        r.window->resize(r.window->width(), 420);
        scroll->verticalScrollBar()->setValue(0);
        QTRY_VERIFY(txHexa->visibleRegion().isEmpty());
        QSignalSpy tx(txHexa, &QLineEdit::textChanged);
        QSignalSpy rx(r.get<QLineEdit>("RX_HEXA"), &QLineEdit::textChanged);
        QTest::mouseClick(r.get("INTERRO_KEY(0)"), Qt::LeftButton);
        for (int tick = 0; tick < 4; ++tick) {
            r.link.farEndSends(QByteArray("01\x02\x15\x03", 5));
            c.Timer_KEY_Timer();
        }
        QVERIFY(!c.txHexa().isEmpty());
        // Four ticks changed the controller's views, yet the hidden boxes received no text at all.
        QCOMPARE(tx.size(), 0);
        QCOMPARE(rx.size(), 0);

        scroll->ensureWidgetVisible(txHexa);
        QTRY_COMPARE(txHexa->text(), c.txHexa());
        // Brought into sight, the box takes only the latest text: one change, not four.
        QCOMPARE(tx.size(), 1);
        QCOMPARE(r.text("TX_ASCII"), c.txAscii());
        scroll->ensureWidgetVisible(r.get("RX_HEXA"));
        QTRY_COMPARE(r.text("RX_HEXA"), c.rxHexa());
        scroll->ensureWidgetVisible(txHexa);
        // In sight, each tick shows its own.
        r.link.farEndSends(QByteArray("01\x02\x15\x03", 5));
        c.Timer_KEY_Timer();
        QCOMPARE(txHexa->text(), c.txHexa());

        scroll->verticalScrollBar()->setValue(0);
        QTRY_VERIFY(txHexa->visibleRegion().isEmpty());
        const QString shown = txHexa->text();
        r.link.farEndSends(QByteArray("01\x02\x15\x03", 5));
        c.Timer_KEY_Timer();
        QCOMPARE(txHexa->text(), shown);
        QVERIFY(c.txHexa() != shown);
        // Turning accessibility on brings the out-of-sight boxes up to date, so a screen reader
        // reads current text.
        QAccessible::setActive(true);
        QAccessible::setActive(false);
        QCOMPARE(txHexa->text(), c.txHexa());

        // Cleared out of sight: blank once seen.
        QTest::mouseClick(r.get("Command1"), Qt::LeftButton);
        scroll->ensureWidgetVisible(txHexa);
        QTRY_COMPARE(txHexa->text(), QString());
    }

    // The summary's nine column names are read whole in the console's own width.
    void summaryNamesFitTheirColumns()
    {
        Rig r;
        auto *summary = r.get<QTableWidget>("JOURNAL_RESUME");
        // Header sizes are meaningful only once the summary is shown and laid out.
        QTRY_VERIFY(summary->isVisible() && summary->horizontalHeader()->length() > 0);
        QHeaderView *header = summary->horizontalHeader();
        // The header margin applies on both sides of a section's text, hence the factor 2.
        const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        for (int c = 0; c < summary->columnCount(); ++c) {
            const QString name = summary->horizontalHeaderItem(c)->text();
            // Names may span several lines, and each line must fit its column on its own.
            for (const QString &line : name.split(QLatin1Char('\n')))
                QVERIFY2(header->fontMetrics().horizontalAdvance(line) + margin <= header->sectionSize(c),
                         qPrintable(QStringLiteral("%1 : %2 px").arg(line).arg(header->sectionSize(c))));
        }
        // The header must be tall enough for the two-line names.
        QVERIFY(header->height() >= 2 * header->fontMetrics().height());
    }

    void keyFocusStaysOnTheKeyWhenItsPictureChanges()
    {
        Rig r;
        // Focus can only be taken inside the active window, so the window is made active and the
        // test waits for it.
        QApplication::setActiveWindow(r.window.get());
        QVERIFY(QTest::qWaitForWindowActive(r.window.get()));
        r.get("BP_OFF(3)")->setFocus();
        QVERIFY(r.get("BP_OFF(3)")->hasFocus());
        QTest::mouseClick(r.get("INTERRO_KEY(0)"), Qt::LeftButton);
        // The click on "Marche" can take focus, so it is put back on the key picture before the
        // reply arrives.
        r.get("BP_OFF(3)")->setFocus();
        // A reply preceded by one stray byte, which the test takes as key 3 pressed.
        r.link.farEndSends(QByteArray("x01\x02\x06\x03", 6)); // key 3 pressed
        r.window->controller().Timer_KEY_Timer();
        // When the "off" picture is hidden for the "on" one, focus moves with it instead of
        // leaving the key.
        QVERIFY(r.get("BP_ON(3)")->hasFocus());
    }

    void picturesAndKeyPoll()
    {
        Rig r;
        QTest::mouseClick(r.get("BP_OFF(2)"), Qt::LeftButton);
        // A click on a key's picture sends the query for that key, here key 2.
        QCOMPARE(r.link.sent.last(), QByteArray("01\x02\x0B" "2\x03"));
        QTest::mouseClick(r.get("BUT_B(2)"), Qt::LeftButton);
        QCOMPARE(r.link.sent.last(), QByteArray("01\x02\x09" "32\x03"));
        // The blue LED now shows its blinking picture in place of its "off" one.
        QVERIFY(!r.get("LED_B(2)")->isHidden());
        QVERIFY(r.get("LED_B(1)")->isHidden());

        QTest::mouseClick(r.get("INTERRO_KEY(0)"), Qt::LeftButton);
        QCOMPARE(r.background("INTERRO_KEY(0)"), bgrColor(kBgrGreen));
        QVERIFY(r.window->controller().keyPollRunning());
        r.link.farEndSends(QByteArray("01\x02\x06\x03", 5));
        r.window->controller().Timer_KEY_Timer();
        // After this reply, key 3's pictures swap to "on".
        QVERIFY(!r.get("BP_ON(3)")->isHidden());
        QVERIFY(r.get("BP_OFF(3)")->isHidden());

        // Clearing leaves the poll running.
        QTest::mouseClick(r.get("Command1"), Qt::LeftButton);
        // Clearing empties the transmit view and brings the ACK counter back to 0.
        QCOMPARE(r.text("TX_HEXA"), QString());
        QCOMPARE(r.text("NNBR_ACK"), QStringLiteral("0"));
        QVERIFY(r.window->controller().keyPollRunning());

        QTest::mouseClick(r.get("INTERRO_KEY(1)"), Qt::LeftButton);
        QCOMPARE(r.background("INTERRO_KEY(1)"), bgrColor(kBgrRed));
        // Stopping the poll paints "Arrêt" red and returns "Marche" to the default palette.
        QCOMPARE(r.get("INTERRO_KEY(0)")->palette(), QPalette());
        QVERIFY(!r.get("BP_ON(3)")->isHidden()); // keeps its last state
    }

    void closeAndReopenGivesDefaults()
    {
        FakeDialogs dialogs;
        sim::SimHidService hid;
        FakeSerialPort port;
        Platform platform;
        platform.dialogs = &dialogs;
        platform.hid = &hid;
        platform.serial = &port;
        // A full Application over fakes, so the console is opened and closed the way the program
        // does it, inside its sub-window.
        Application app(platform);
        app.PR()->show();
        app.showConsole();
        // QPointer becomes null once the first console is deleted, which shows that closing really
        // destroyed it.
        QPointer<ConsoleWindow> first = app.CONSOLE();
        first->controller().setQuickSendCaption(0, QStringLiteral("CHANGÉ"));
        FakeLink link;
        link.open(LineFormat());
        first->controller().attachLink(&link);
        first->controller().Command5_Click();
        first->controller().Timer_RX_Timer();
        // One frame sent and one receive tick give a request count of 1, so the changed state is
        // visible before closing.
        QCOMPARE(first->findChild<QLineEdit *>("NNBR_requete")->text(), QStringLiteral("1"));

        auto *sub = qobject_cast<QMdiSubWindow *>(first->parentWidget());
        QVERIFY(sub);
        sub->close();
        // Deletion comes from the event loop after close, so the test waits for it.
        QTRY_VERIFY(first.isNull());

        ConsoleWindow *second = app.CONSOLE();
        QVERIFY(second);
        // The new console starts from scratch: default quick send text, zero counters, an empty
        // counter box and address "01".
        QCOMPARE(second->findChild<QLabel *>("BUT_RAPIDE(0)")->text(), QStringLiteral("APPEL"));
        QCOMPARE(second->controller().CPT_REQUETE(), 0);
        QCOMPARE(second->findChild<QLineEdit *>("NNBR_requete")->text(), QString());
        QCOMPARE(second->findChild<QLineEdit *>("ADR")->text(), QStringLiteral("01"));
        // Routed by CONNEXION's interface choice: its default is the link.
        second->controller().attachLink(&link);
        second->controller().Command5_Click();
        // Two frames in all: one from each console, both through the same fake link.
        QCOMPARE(link.sent.size(), 2);
    }

    void busScanTab()
    {
        Rig r;
        ConsoleController &c = r.window->controller();
        // Display 03 answers the key query; everything else stays silent.
        connect(&c.scan(), &BusScan::querySent, this, [&](const QByteArray &, int address) {
            if (address == 3)
                r.link.farEndSends(QByteArray("03\x02\x15\x03", 5));
        });
        r.get<QTabWidget>("ONGLETS_BAS")->setCurrentIndex(1);
        r.get<QSpinBox>("BALAYAGE_A")->setValue(6);
        // No pause between addresses and a 150 ms wait for each reply: six addresses take about a
        // second, well within the 10 s wait below.
        r.get<QSpinBox>("BALAYAGE_PAUSE")->setValue(0);
        r.get<QSpinBox>("BALAYAGE_DELAI")->setValue(150);
        QTest::mouseClick(r.get("BALAYAGE_MARCHE"), Qt::LeftButton);
        QVERIFY(c.scanRunning());
        QVERIFY(!r.get("BALAYAGE_MARCHE")->isEnabled());
        QVERIFY(r.get("BALAYAGE_ARRET")->isEnabled());

        // The line is the scan's: a button's frame is refused with a word, nothing else goes out.
        QTest::mouseClick(r.get("Command5"), Qt::LeftButton);
        QCOMPARE(r.dialogs.messages.size(), 1);
        QVERIFY(r.dialogs.messages[0].text.contains(QStringLiteral("balayage du bus est en cours")));

        QTRY_VERIFY_WITH_TIMEOUT(!c.scanRunning(), 10000);
        QByteArray queries;
        for (int a = 1; a <= 6; ++a)
            queries += Frames::keyQueryFrame(QStringLiteral("0%1").arg(a), 1);
        // Exactly six key queries, for addresses 01 to 06 in order, and nothing else.
        QCOMPARE(r.link.allSent(), queries);
        auto *results = r.get<QTableWidget>("BALAYAGE_RESULTATS");
        QCOMPARE(results->rowCount(), 1);
        QCOMPARE(results->item(0, 0)->text(), QStringLiteral("03"));
        // Only display 03 answered, and its reply is shown with its byte in hex.
        QCOMPARE(results->item(0, 1)->text(), QStringLiteral("NAK (15)"));
        QCOMPARE(r.get<QLabel>("BALAYAGE_ETAT")->text(), QStringLiteral("1 afficheur a répondu de 01 à 06 à 9600 bauds."));
        QCOMPARE(r.get<QProgressBar>("BALAYAGE_PROGRES")->value(), 6);
        // The journal shows the scan's traffic; the console's counters do not count it.
        QTRY_COMPARE(r.get<QTableView>("JOURNAL")->model()->rowCount(), 7);
        c.Timer_RX_Timer();
        QCOMPARE(c.CPT_REQUETE(), 0);
        QCOMPARE(c.CPT_NAK(), 0);

        // A double click sends the address found to "Unité".
        const QRect cell = results->visualItemRect(results->item(0, 0));
        QVERIFY(!cell.isEmpty());
        // A click first, then the double click, matching the gesture a user makes on the cell.
        QTest::mouseClick(results->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(results->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(r.text("ADR"), QStringLiteral("03"));
        QCOMPARE(c.addressText(), QStringLiteral("03"));
    }

    void noisyLineIsSaidBesideTheCounters()
    {
        Rig r;
        ConsoleController &c = r.window->controller();
        auto *label = r.get<QLabel>("LIGNE_BRUITEE");
        QVERIFY(label->isHidden());
        // Beside the received bytes, over nothing else.
        for (QWidget *other : label->parentWidget()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (other != label && other->isVisible())
                QVERIFY2(!other->geometry().intersects(label->geometry()), qPrintable(other->objectName()));
        }
        QTest::mouseClick(r.get("TEST100"), Qt::LeftButton);
        // 700 noise bytes, then 100 five-byte replies (500 bytes), then a trailing zero byte;
        // these match the 700 and 500 in the tooltip.
        r.link.farEndSends(QByteArray(700, '\x55') + QByteArray("01\x02\x06\x03", 5).repeated(100) + '\0');
        c.Timer_RX_Timer();
        // The first tick counts the replies; the box shows the count only at the next tick.
        QCOMPARE(r.text("NNBR_ACK"), QStringLiteral("0")); // counted at the tick, shown at the next
        c.Timer_RX_Timer();
        QCOMPARE(r.text("NNBR_ACK"), QStringLiteral("100"));
        QVERIFY(label->isVisible());
        QCOMPARE(label->text(), QStringLiteral("⚠ ligne bruitée"));
        QVERIFY2(label->toolTip().startsWith(QStringLiteral("ligne bruitée : 700 octets hors réponse pour 500 octets de réponses")),
                 qPrintable(label->toolTip()));
        QTest::mouseClick(r.get("Command1"), Qt::LeftButton);
        // Clearing the traffic also hides the noise warning.
        QVERIFY(label->isHidden());
    }

    void busScanWithoutALink()
    {
        Rig r;
        // With no link, starting the scan must fail with a message and leave the console ready to
        // try again.
        r.window->controller().attachLink(nullptr);
        r.get<QTabWidget>("ONGLETS_BAS")->setCurrentIndex(1);
        QTest::mouseClick(r.get("BALAYAGE_MARCHE"), Qt::LeftButton);
        QVERIFY(!r.window->controller().scanRunning());
        QCOMPARE(r.dialogs.messages.size(), 1);
        QVERIFY(r.dialogs.messages[0].text.startsWith(QStringLiteral("Aucune liaison ouverte")));
        // The start button stays enabled, since no scan was started.
        QVERIFY(r.get("BALAYAGE_MARCHE")->isEnabled());
    }
};

// QTEST_MAIN creates the QApplication every widget here needs and runs each private slot, once per
// data row where there are rows.
QTEST_MAIN(TstConsoleWindow)
#include "tst_console_window.moc"
