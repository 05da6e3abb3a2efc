/*
 * Drives the whole application shell through its main window. Each test builds an Application on a
 * Platform of fakes, then works its menus, child windows, status bar, saved window places and help
 * documents, and checks what a user would see. The Fixture keeps the fakes alive for as long as
 * the application and counts calls to endProgram, so quitting can be observed without ending the
 * test run. FakeDialogs keeps the messages shown and hands out scripted file names;
 * FakeDocumentOpener keeps the paths and current directories it was given. Each _data slot feeds
 * one row per case to the test of the same name, and every row builds a fresh Fixture.
 */
#include "app/Application.h"
#include "app/ConfigPanel.h"
#include "app/ConnexionView.h"
#include "app/ConnexionWindow.h"
#include "app/HidPanel.h"
#include "app/ConsoleWindow.h"
#include "config/ConfigController.h"
#include "platform/DesktopDocumentOpener.h"
#include "platform/DeviceLibraries.h"
#include "support/FakeDialogs.h"
#include "support/FakeDocumentOpener.h"
#include "app/ImageList.h"
#include "app/MainWindow.h"
#include "app/Settings.h"
#include "hid/HidChannel.h"
#include "sim/DemoRig.h"
#include "sim/SimHidService.h"
#include "sim/SimWindow.h"
#include "app/TrafficMonitorWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QDesktopServices>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace velor;
using velor::test::FakeDialogs;
using velor::test::FakeDocumentOpener;

// Receives the URLs the desktop would open.
class UrlSink : public QObject {
    Q_OBJECT
public:
    // Each URL handed to openUrl, in arrival order; realOpenerHandsAnIntactFileUrl expects exactly
    // one.
    QList<QUrl> urls;
public slots:
    // QDesktopServices reaches this by its name given as a string, so it must stay a slot with
    // this signature.
    void openUrl(const QUrl &url) { urls.append(url); }
};

// Each private slot is one QTest case; QTEST_MAIN runs them in declaration order, and most build
// their own Fixture, so cases share no application state.
class TstAppShell : public QObject {
    Q_OBJECT

    struct Fixture {
        // Members are built in declaration order and destroyed in reverse, so the fakes and the
        // platform outlive app, which is given pointers to them; app must stay the last member.
        FakeDialogs dialogs;
        FakeDocumentOpener opener;
        sim::SimHidService hid; // no interface at all
        // Raised by the endProgram lambda; quit tests expect exactly 1, others expect 0.
        int endCalls = 0;
        Platform platform;
        std::unique_ptr<Application> app;
        // settings defaults to null; childWindowsKeepTheirPlaces passes a Settings on a temporary
        // file so places carry over from one Fixture to the next. appDir is where helpDocuments
        // expects the help files.
        explicit Fixture(const QString &appDir = QDir::tempPath(), Settings *settings = nullptr)
        {
            platform.settings = settings;
            platform.dialogs = &dialogs;
            platform.documents = &opener;
            platform.hid = &hid;
            platform.applicationDir = appDir;
            // Captures this, so the Fixture must not be copied or moved once built; every test
            // here constructs it in place.
            platform.endProgram = [this] { ++endCalls; };
            platform.deviceLibraries = &deviceLibraryVersions;
            // Built only after every platform field is set, because the Application receives the
            // platform at construction.
            app = std::make_unique<Application>(platform);
            // Shown at once so child windows, menus and the status bar live in a shown main
            // window.
            app->PR()->show();
        }
    };

    // Collects objectName() rather than text() of each non-separator action, in menu order, which
    // is what menuOrder compares.
    static QStringList captionsOf(QMenu *menu)
    {
        QStringList out;
        for (QAction *a : menu->actions())
            if (!a->isSeparator())
                out << a->objectName();
        return out;
    }

private slots:
    // One row per menu item: its object name (also the row's tag), the object name of the menu it
    // sits under, its caption with & access-key markers, and whether it starts enabled.
    void menuTree_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent"); // empty: menu bar
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("enabled");
        // A null QString: rows with this parent are items of the menu bar itself.
        const QString bar;
        // Uses the tag as the name column too, so a row's tag and the object it checks can never
        // differ.
        auto row = [](const char *name, const QString &parent, const QString &caption, bool enabled) {
            QTest::newRow(name) << QString::fromLatin1(name) << parent << caption << enabled;
        };
        row("MENU_QUITTER", bar, QStringLiteral("&Quitter"), true);
        row("MEd", bar, QStringLiteral("&Edition"), true);
        row("MENU_TRAME", QStringLiteral("MEd"), QStringLiteral("&Trames"), true);
        row("MENU_GSM", QStringLiteral("MEd"), QStringLiteral("&GSM"), false);
        row("MENU_CONFIGURER", bar, QStringLiteral("&Configuration"), true);
        row("MENU_CONF_VELOR", QStringLiteral("MENU_CONFIGURER"), QStringLiteral("&Velor série"), true);
        // The console's "open a port first" message points here: it leads to the link list.
        row("MENU_INERFACE_PC", QStringLiteral("MENU_CONFIGURER"), QStringLiteral("&Port COM"), true);
        row("MENU_REDIRECTEUR", QStringLiteral("MENU_CONFIGURER"), QStringLiteral("&Redirecteur COM vers USB"), false);
        row("MENU_OPTION", bar, QStringLiteral("&Option"), true);
        row("MENU_MISE", QStringLiteral("MENU_OPTION"), QStringLiteral("Mise à l'heure"), false);
        row("MISE_H_AUTO", QStringLiteral("MENU_MISE"), QStringLiteral("&Mettre le VELOR-MAVREN à l'heure du PC."), false);
        row("MISE_H_MANU", QStringLiteral("MENU_MISE"),
            QStringLiteral("&Définir la date et l'heure du VELOR-MAVREN manuellement."), false);
        row("MENU_ECRAN_DEMARRAGE", QStringLiteral("MENU_OPTION"), QStringLiteral("&Charger un écran de présentation."), false);
        row("MENU_SUN", QStringLiteral("MENU_OPTION"), QStringLiteral("Chargez les &icones de l'écran heure minute."), false);
        row("MENU_ICONE", QStringLiteral("MENU_OPTION"), QStringLiteral("&Sélection des icones de l'écran heure minute."), false);
        row("MENU_EDPICTO", QStringLiteral("MENU_OPTION"), QStringLiteral("Charger les &pictogrammes."), false);
        row("aze", QStringLiteral("MENU_OPTION"), QStringLiteral("&Editeur de pictogrammes."), false);
        row("MENU_LIT_HMS", QStringLiteral("MENU_OPTION"), QStringLiteral("&Lire les registres spéciaux."), false);
        row("MENU_INIT", QStringLiteral("MENU_OPTION"), QStringLiteral("Fonctions spéciales de maintenances."), false);
        row("MENU8FEN", bar, QStringLiteral("&Fenêtre."), true);
        row("MENU_CASCADE", QStringLiteral("MENU8FEN"), QStringLiteral("&En Cascade."), true);
        row("MENU_HORI", QStringLiteral("MENU8FEN"), QStringLiteral("Mosaïque &Horizontale."), true);
        row("MENU_VERTI", QStringLiteral("MENU8FEN"), QStringLiteral("Mosaïque &verticale."), true);
        row("MENU_ARRANFEUILICO", QStringLiteral("MENU8FEN"), QStringLiteral("&Réorganiser les icones."), true);
        row("MENU_AIDE", bar, QStringLiteral("&?"), true);
        row("MENU_AIDEVANTREL", QStringLiteral("MENU_AIDE"), QStringLiteral("Protocole au format  Pdf (reader)"), true);
        row("MEN_FORDOC", QStringLiteral("MENU_AIDE"), QStringLiteral("Protocole au format  DOC"), true);
        row("MENU_INTERPDF", QStringLiteral("MENU_AIDE"), QStringLiteral("Interface au format  Pdf (reader)"), true);
        row("MENU_INTERDOC", QStringLiteral("MENU_AIDE"), QStringLiteral("Interface au format  DOC"), true);
        row("MEN_OPENPDF", QStringLiteral("MENU_AIDE"), QStringLiteral("Ouvrir de l'aide."), false);
        row("MENU_SPLASH", QStringLiteral("MENU_AIDE"), QStringLiteral("?"), true);
    }
    // For each row: finds the action by object name anywhere under the main window, then checks
    // caption, enabled and visible state, and that it is a direct entry of the named menu or of
    // the menu bar.
    void menuTree()
    {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QString, caption);
        QFETCH(bool, enabled);
        Fixture f;
        MainWindow *pr = f.app->PR();
        QAction *a = pr->findChild<QAction *>(name);
        QVERIFY2(a, qPrintable(name));
        QCOMPARE(a->text(), caption);
        QCOMPARE(a->isEnabled(), enabled);
        QVERIFY(a->isVisible());
        // Only direct entries count: an item placed one level deeper would be missing from this
        // list and fail.
        const QList<QAction *> siblings = parent.isEmpty() ? pr->menuBar()->actions()
                                                           : pr->findChild<QMenu *>(parent)->actions();
        QVERIFY2(siblings.contains(a), "item sits under the wrong menu");
    }

    // Fixes the left-to-right order of the top menus and the order inside the help and window
    // menus; the window menu ends with MENU_MONITEUR, which has no row in menuTree.
    void menuOrder()
    {
        Fixture f;
        MainWindow *pr = f.app->PR();
        QStringList top;
        for (QAction *a : pr->menuBar()->actions())
            top << a->objectName();
        QCOMPARE(top, (QStringList{"MENU_QUITTER", "MEd", "MENU_CONFIGURER", "MENU_OPTION", "MENU8FEN", "MENU_AIDE"}));
        QCOMPARE(captionsOf(pr->menu("MENU_AIDE")),
                 (QStringList{"MENU_AIDEVANTREL", "MEN_FORDOC", "MENU_INTERPDF", "MENU_INTERDOC", "MEN_OPENPDF",
                              "MENU_SPLASH"}));
        QCOMPARE(captionsOf(pr->menu("MENU8FEN")),
                 (QStringList{"MENU_CASCADE", "MENU_HORI", "MENU_VERTI", "MENU_ARRANFEUILICO", "MENU_MONITEUR"}));
    }

    // Each name must match no object at all under the main window, not merely no visible action;
    // the second loop catches the edit captions under any other object name.
    void hiddenItemsAreAbsent()
    {
        Fixture f;
        for (const char *name : {"mnuCut_Click", "mnuCopy", "mnuPaste", "MENU_ECRAN", "MENU_PICTO", "MENU_MESSAGE",
                                 "MENU_TEMPHYDRA", "MENU8TEMPERATURE"})
            QVERIFY2(!f.app->PR()->findChild<QObject *>(QString::fromLatin1(name)), name);
        // No caption of the edit commands anywhere either.
        for (QAction *a : f.app->PR()->findChildren<QAction *>())
            QVERIFY2(!QStringList({"&Couper", "&Copier", "&Coller"}).contains(a->text()), qPrintable(a->text()));
    }

    // Alt+C must open the configuration menu by its access key, and opening it alone brings
    // CONNEXION into being before any item is chosen.
    void accessKeyOpensConfigurationAndShowsConnexion()
    {
        Fixture f;
        MainWindow *pr = f.app->PR();
        // Key events reach the window only once it is exposed; the Alt+C below depends on it.
        QVERIFY(QTest::qWaitForWindowExposed(pr));
        QVERIFY(!f.app->hasConnexion());
        QMenu *conf = pr->menu("MENU_CONFIGURER");
        QSignalSpy shown(conf, &QMenu::aboutToShow);
        QTest::keyClick(pr, Qt::Key_C, Qt::AltModifier);
        // Waited for, since the popup may appear only after keyClick has returned.
        QTRY_COMPARE(shown.size(), 1);
        QVERIFY(f.app->hasConnexion());
        // Closed without a choice: CONNEXION stays.
        conf->close();
        QVERIFY(f.app->CONNEXION()->isVisible());
    }

    // The item is enabled yet has no effect: no subwindow, no message and no end of program.
    void confVelorDoesNothing()
    {
        Fixture f;
        f.app->PR()->action("MENU_CONF_VELOR")->trigger();
        QVERIFY(f.app->PR()->mdiArea()->subWindowList().isEmpty());
        QCOMPARE(f.dialogs.messages.size(), 0);
        QCOMPARE(f.endCalls, 0);
    }

    // CONNEXION() and CONSOLE() each return one instance however often they are called or
    // MENU_TRAME is triggered.
    void singleInstances()
    {
        Fixture f;
        ConnexionWindow *c = f.app->CONNEXION();
        QCOMPARE(f.app->CONNEXION(), c);
        f.app->showConnexion();
        f.app->PR()->action("MENU_TRAME")->trigger();
        ConsoleWindow *console = f.app->CONSOLE();
        f.app->PR()->action("MENU_TRAME")->trigger();
        QCOMPARE(f.app->CONSOLE(), console);
        // 2 means CONNEXION and the console; the second trigger of MENU_TRAME added no subwindow.
        QCOMPARE(f.app->PR()->mdiArea()->subWindowList().size(), 2);
        QCOMPARE(c->windowTitle(), QStringLiteral("Configuration."));

        // Showing an existing window brings it forward.
        f.app->showConnexion();
        QCOMPARE(f.app->PR()->mdiArea()->activeSubWindow()->widget(), c);
        f.app->showConsole();
        QCOMPARE(f.app->PR()->mdiArea()->activeSubWindow()->widget(), console);
    }

    // Closing the console's subwindow destroys the console, which the QPointer turns into a null
    // check, while CONNEXION's close only hides it.
    void consoleIsDiscardedWhenClosed()
    {
        Fixture f;
        f.app->showConsole();
        QPointer<ConsoleWindow> first = f.app->CONSOLE();
        first->parentWidget()->close();
        // Destruction happens later, from the event loop, so it is waited for.
        QTRY_VERIFY(first.isNull());
        QVERIFY(!f.app->hasConsole());
        f.app->showConsole();
        QVERIFY(f.app->CONSOLE());
        // The new console and CONNEXION, which lends it its HID channel and interface choice.
        QCOMPARE(f.app->PR()->mdiArea()->subWindowList().size(), 2);

        // CONNEXION only hides.
        QPointer<ConnexionWindow> c = f.app->CONNEXION();
        c->parentWidget()->close();
        // Lets any deferred deletion run, so the non-null check that follows is meaningful.
        QCoreApplication::processEvents();
        QVERIFY(!c.isNull());
        f.app->showConnexion();
        QVERIFY(c->isVisible());
    }

    // The window menu lists each subwindow as an action named MENU8FEN_window, rebuilt on
    // aboutToShow; emitting the signal directly stands in for opening the menu.
    void windowListActivatesTheChosenWindow()
    {
        Fixture f;
        f.app->showConnexion();
        f.app->showConsole();
        QMenu *fen = f.app->PR()->menu("MENU8FEN");
        emit fen->aboutToShow();
        QList<QAction *> entries;
        for (QAction *a : fen->actions())
            if (a->objectName() == QLatin1String("MENU8FEN_window"))
                entries << a;
        QCOMPARE(entries.size(), 2);
        QVERIFY(entries[0]->text().endsWith(QStringLiteral("Configuration.")));
        // The console, shown last, is the active subwindow and so the checked entry.
        QVERIFY(entries[1]->text().endsWith(ConsoleWindow::caption()));
        QVERIFY(entries[1]->isChecked());
        entries[0]->trigger();
        QCOMPARE(f.app->PR()->mdiArea()->activeSubWindow()->widget(), f.app->CONNEXION());
        // Rebuilt each time, never duplicated.
        emit fen->aboutToShow();
        int count = 0;
        for (QAction *a : fen->actions())
            count += a->objectName() == QLatin1String("MENU8FEN_window");
        QCOMPARE(count, 2);
    }

    // One row per window closed by its title-bar button: the title its window-list entry ends with
    // and, for CONNEXION, a child control that must show again; the monitor has no control to
    // check.
    void closedWindowComesBackWithItsContents_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("control"); // a control the window must show again
        QTest::newRow("CONNEXION") << QStringLiteral("Configuration.") << QStringLiteral("But_LIRE");
        QTest::newRow("traffic monitor") << QStringLiteral("Moniteur de trafic") << QString();
    }
    void closedWindowComesBackWithItsContents()
    {
        QFETCH(QString, title);
        QFETCH(QString, control);
        Fixture f;
        // The getter creates the window if needed; both windows are then shown so both have
        // subwindows and list entries.
        QWidget *window = control.isEmpty() ? static_cast<QWidget *>(f.app->monitorWindow())
                                            : static_cast<QWidget *>(f.app->CONNEXION());
        f.app->showConnexion();
        f.app->showMonitor();
        // The window's parent is its QMdiSubWindow; closing that subwindow must hide the window
        // without destroying it, as the list entry is used below.
        auto *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget());
        QVERIFY(sub);
        sub->close(); // its ✕
        QVERIFY(!window->isVisible());

        QMenu *fen = f.app->PR()->menu("MENU8FEN");
        emit fen->aboutToShow();
        QAction *entry = nullptr;
        // Entries are matched by the end of their text, so whatever precedes the title is left
        // unchecked.
        for (QAction *a : fen->actions())
            if (a->objectName() == QLatin1String("MENU8FEN_window") && a->text().endsWith(title))
                entry = a;
        QVERIFY(entry);
        entry->trigger();
        QVERIFY(sub->isVisible());
        QVERIFY(window->isVisible());
        QCOMPARE(f.app->PR()->mdiArea()->activeSubWindow(), sub);
        if (!control.isEmpty())
            QVERIFY(window->findChild<QWidget *>(control)->isVisible());
    }

    // Once But_EXTENSION is clicked, no HID control and none of the 65 Text1 fields, indices 0 to
    // 64, may overlap the strip.
    void extensionStripLeavesTheHidAreaFree()
    {
        Fixture f;
        f.app->showConnexion();
        ConnexionWindow *c = f.app->CONNEXION();
        QWidget *strip = c->findChild<QWidget *>(QStringLiteral("But_EXTENSION"));
        QVERIFY(strip);
        QTest::mouseClick(strip, Qt::LeftButton); // the HID area comes into view
        QStringList names = {"but_RD_HID", "but_CLEAR_HID", "but_WR_HID", "Command1", "Label4", "lstResults"};
        for (int i = 0; i <= 64; ++i)
            names << QStringLiteral("Text1(%1)").arg(i);
        for (const QString &name : names) {
            QWidget *w = c->findChild<QWidget *>(name);
            QVERIFY2(w, qPrintable(name));
            // Each control's rectangle in CONNEXION's coordinates, compared with the strip's
            // geometry.
            const QRect r(w->mapTo(c, QPoint(0, 0)), w->size());
            QVERIFY2(!r.intersects(strip->geometry()), qPrintable(name));
        }
    }

    // Built without the Fixture: the HID service comes from a DemoRig, whose window's hidPlugged
    // box plugs and unplugs the simulated display.
    void demoShowsThePresenceWatchReact()
    {
        // The demonstration: a simulated display behind the HID channel, unplugged and plugged
        // back from the simulator's window.
        sim::DemoRig rig;
        FakeDialogs dialogs;
        FakeDocumentOpener opener;
        Platform platform;
        platform.dialogs = &dialogs;
        platform.documents = &opener;
        platform.hid = rig.hidService();
        platform.applicationDir = QDir::tempPath();
        platform.endProgram = [] {};
        Application app(platform);
        app.PR()->show();
        HidChannel &hid = app.CONNEXION()->hid();
        QTest::mouseClick(app.CONNEXION()->findChild<QWidget *>(QStringLiteral("But_EXTENSION")), Qt::LeftButton);
        QLabel *hidConec = app.CONNEXION()->findChild<QLabel *>(QStringLiteral("HID_CONEC"));
        QVERIFY(hidConec);
        auto *plugged = rig.window()->findChild<QCheckBox *>(QStringLiteral("hidPlugged"));

        hid.DETECT_CON_Timer(); // what DETECT_CON does every 2 s
        QCOMPARE(app.PR()->panelText(1), QStringLiteral(" - VELOR_RIVUR_ZIZEZA CONNECTÉ -"));
        // panel1Image is an image-list index: 3 while a display is connected, 1 while waiting, as
        // the checks below show.
        QCOMPARE(app.PR()->panel1Image(), 3);

        // The first click unplugs; the change is only seen at the next DETECT_CON_Timer call.
        plugged->click();
        hid.DETECT_CON_Timer();
        QCOMPARE(app.PR()->panelText(1), QStringLiteral("En attente de connexion. Veuillez connecter le VELOR-SERIE V1."));
        QCOMPARE(app.PR()->panel1Image(), 1);
        QCOMPARE(hidConec->text(), QStringLiteral("En attente de détection."));

        plugged->click();
        hid.DETECT_CON_Timer();
        QCOMPARE(app.PR()->panelText(1), QStringLiteral(" - VELOR_RIVUR_ZIZEZA CONNECTÉ -"));
        QCOMPARE(hidConec->text(), QStringLiteral(" - VELOR_RIVUR_ZIZEZA détecté - "));
    }

    // A statusMessage emitted by CONNEXION's config controller must appear as the main window's
    // current status-bar message.
    void confirmationGoesToTheStatusBar()
    {
        Fixture f;
        emit f.app->CONNEXION()->config().statusMessage(QStringLiteral("Reset envoyé : l'afficheur a répondu."));
        QCOMPARE(f.app->PR()->statusBar()->currentMessage(), QStringLiteral("Reset envoyé : l'afficheur a répondu."));
    }

    // Two subwindows are laid out by each arrangement item; subs keeps subWindowList's order
    // throughout.
    void arrangement()
    {
        Fixture f;
        f.app->showConnexion();
        f.app->showConsole();
        QMdiArea *mdi = f.app->PR()->mdiArea();
        const QList<QMdiSubWindow *> subs = mdi->subWindowList();
        const QRect area = mdi->viewport()->rect();

        f.app->PR()->action("MENU_VERTI")->trigger();
        // Vertical tiling puts them side by side: both at the top, the first half the viewport
        // wide, e.g. 400 pixels of an 800-pixel viewport.
        QCOMPARE(subs[0]->geometry().top(), 0);
        QCOMPARE(subs[1]->geometry().top(), 0);
        QCOMPARE(subs[0]->width(), area.width() / 2);
        QVERIFY(subs[1]->x() >= subs[0]->geometry().right());

        // Horizontal tiling stacks them, each as wide as the viewport, the second below the first.
        f.app->PR()->action("MENU_HORI")->trigger();
        QCOMPARE(subs[0]->width(), area.width());
        QCOMPARE(subs[1]->width(), area.width());
        QVERIFY(subs[1]->y() >= subs[0]->geometry().bottom());

        f.app->PR()->action("MENU_CASCADE")->trigger();
        QVERIFY(subs[1]->pos() != subs[0]->pos());

        // Both minimized, so the icon arrangement has two icons to place.
        subs[0]->showMinimized();
        subs[1]->showMinimized();
        f.app->PR()->action("MENU_ARRANFEUILICO")->trigger();
        // Icons line up along the bottom, side by side.
        QCOMPARE(subs[0]->geometry().bottom(), area.bottom());
        QCOMPARE(subs[1]->geometry().bottom(), area.bottom());
        QCOMPARE(subs[0]->x(), 0);
        QCOMPARE(subs[1]->x(), subs[0]->width());
    }

    // With no other subwindow created, the monitor is the window list's only entry.
    void monitorWindowIsInTheWindowList()
    {
        Fixture f;
        f.app->PR()->action("MENU_MONITEUR")->trigger();
        TrafficMonitorWindow *w = f.app->monitorWindow();
        QVERIFY(w->isVisible());
        QCOMPARE(w->windowTitle(), QStringLiteral("Moniteur de trafic"));
        QMenu *fen = f.app->PR()->menu("MENU8FEN");
        emit fen->aboutToShow();
        QStringList titles;
        for (QAction *a : fen->actions())
            if (a->objectName() == QLatin1String("MENU8FEN_window"))
                titles << a->text();
        QCOMPARE(titles.size(), 1);
        QVERIFY(titles[0].endsWith(QStringLiteral("Moniteur de trafic")));
        // Closing only hides it; the history stays.
        w->parentWidget()->close();
        f.app->showMonitor();
        QCOMPARE(f.app->monitorWindow(), w);
    }

    // start() runs first and its messages are counted beforehand, so only the quit itself must add
    // none.
    void quitEndsWithoutMessage()
    {
        Fixture f;
        f.app->start();
        const int messagesBefore = int(f.dialogs.messages.size());
        f.app->PR()->action("MENU_QUITTER")->trigger();
        QCOMPARE(f.endCalls, 1);
        QCOMPARE(int(f.dialogs.messages.size()), messagesBefore);
    }

    // Closing the main window with a child open calls endProgram once and shows no message.
    void closingMainWindowEndsAtOnce()
    {
        Fixture f;
        f.app->showConsole();
        f.app->PR()->close();
        QCOMPARE(f.endCalls, 1);
        QCOMPARE(f.dialogs.messages.size(), 0);
    }

    // Every window keeps its place: a child window's is written when it closes (the console is
    // discarded then) and for all of them at exit, and the next run puts them back.
    // "Configuration" then "Port COM", where the console's first warning sends the user, shows
    // the link list.
    void portComLeadsToTheLinks()
    {
        // Triggering MENU_INERFACE_PC shows CONNEXION on its link controls: frame7 hidden, the
        // hidden area built and OUVRIR_PORT visible.
        Fixture f;
        QAction *item = f.app->PR()->action(QStringLiteral("MENU_INERFACE_PC"));
        QVERIFY(item->isEnabled());
        item->trigger();
        ConnexionWindow *connexion = f.app->CONNEXION();
        QTRY_VERIFY(connexion->isVisible());
        QVERIFY(!connexion->configPanel().frame7()->isVisible());
        QVERIFY(connexion->hiddenAreaBuilt());
        auto *open = connexion->findChild<QWidget *>(QStringLiteral("OUVRIR_PORT"));
        QVERIFY(open);
        QVERIFY(open->isVisible());
    }

    // CONNEXION's tab and width are values of its view state: what the window shows follows
    // them, whoever sets them.
    void viewStateDrivesTheWindow()
    {
        // Visibility is waited for since it may arrive through the event loop; CONNEXION starts on
        // the Afficheur tab, narrow, its hidden area not yet built.
        Fixture f;
        ConnexionWindow *connexion = f.app->CONNEXION();
        QTRY_VERIFY(connexion->isVisible());
        ConnexionView &view = connexion->view();
        QCOMPARE(view.tab(), ConnexionView::Tab::Afficheur);
        QVERIFY(!view.wide());
        QVERIFY(!connexion->hiddenAreaBuilt());

        // Choosing the Connexion tab builds the hidden area on demand and shows the link controls.
        view.setTab(ConnexionView::Tab::Connexion);
        QVERIFY(connexion->hiddenAreaBuilt());
        QWidget *open = connexion->findChild<QWidget *>(QStringLiteral("OUVRIR_PORT"));
        QVERIFY(open && open->isVisible());
        QVERIFY(!connexion->configPanel().frame7()->isVisible());
        QPushButton *quit = connexion->hidPanel().quitButton();
        QVERIFY(!quit->isVisible()); // beyond the narrow edge

        // Label7_Click goes back to the Afficheur tab through the view state, which hides
        // OUVRIR_PORT again.
        connexion->configPanel().Label7_Click();
        QCOMPARE(view.tab(), ConnexionView::Tab::Afficheur);
        QVERIFY(connexion->configPanel().frame7()->isVisible());
        QVERIFY(!open->isVisible());

        // But_EXTENSION_Click toggles wide; once wide, the view's width equals the window's and
        // the HID quit button comes into view.
        connexion->configPanel().But_EXTENSION_Click();
        QTRY_VERIFY(view.wide());
        QCOMPARE(view.width(), connexion->width());
        QTRY_VERIFY(quit->isVisible());
        connexion->configPanel().But_EXTENSION_Click();
        QTRY_VERIFY(!view.wide());
        QTRY_VERIFY(!quit->isVisible());
    }

    // Rows: which window, and whether its place is saved by closing it or by rememberWindowPlaces
    // with the window still open.
    void childWindowsKeepTheirPlaces_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("closeIt");
        QTest::newRow("console, closed") << "CONSOLE" << true;
        QTest::newRow("console, open at exit") << "CONSOLE" << false;
        QTest::newRow("monitor, closed") << "MONITEUR" << true;
        QTest::newRow("CONNEXION, open at exit") << "CONNEXION" << false;
    }
    void childWindowsKeepTheirPlaces()
    {
        QFETCH(QString, window);
        QFETCH(bool, closeIt);
        QTemporaryDir tmp;
        const QString file = tmp.filePath(QStringLiteral("velor-config.ini"));
        // A rectangle inside the 1000 by 800 main window, away from any default placement.
        const QRect place(37, 21, 500, 330);
        auto show = [&window](Application &app) -> QWidget * {
            if (window == QLatin1String("CONSOLE"))
                return app.CONSOLE();
            if (window == QLatin1String("MONITEUR"))
                return app.monitorWindow();
            return app.CONNEXION();
        };
        auto subOf = [](QWidget *w) { return qobject_cast<QMdiSubWindow *>(w->parentWidget()); };
        {
            // First run, in its own scope, so its Fixture and Settings are gone before the second
            // run reads the file.
            Settings settings(file);
            Fixture f(QDir::tempPath(), &settings);
            f.app->PR()->resize(1000, 800);
            QWidget *w = show(*f.app);
            QMdiSubWindow *sub = subOf(w);
            QVERIFY(sub);
            sub->show();
            sub->setGeometry(place);
            // close() returns true when the subwindow accepted closing; the console is destroyed
            // then, so its place must be written at that moment.
            if (closeIt)
                QVERIFY(sub->close());
            else
                f.app->rememberWindowPlaces();
        }
        // Second run on the same file: a geometry must be stored under the window's key and
        // applied when the window is first shown.
        Settings settings(file);
        QVERIFY(!settings.windowGeometry(window).isEmpty());
        Fixture f(QDir::tempPath(), &settings);
        f.app->PR()->resize(1000, 800);
        QMdiSubWindow *sub = subOf(show(*f.app));
        QCOMPARE(sub->geometry(), place);
    }

    // Rows: menu item, file expected in the application directory, whether it exists, whether the
    // fake opener has a viewer, and the expected start of the message.
    void helpDocuments_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("present");
        QTest::addColumn<bool>("viewer");
        QTest::addColumn<QString>("says"); // empty: no message
        QTest::newRow("protocol pdf") << "MENU_AIDEVANTREL" << "VELOR_TANDRIS_QUORAL.pdf" << true << true << "";
        QTest::newRow("protocol doc, missing") << "MEN_FORDOC" << "VELOR_TANDRIS_QUORAL.doc" << false << true
                                               << "Le document d'aide est introuvable";
        QTest::newRow("interface pdf, no viewer") << "MENU_INTERPDF" << "Raccor_Inter_Config_VELOR.pdf" << true << false
                                                  << "Aucun programme n'a pu ouvrir le document d'aide";
        QTest::newRow("interface doc") << "MENU_INTERDOC" << "Raccor_Inter_Config_VELOR.doc" << true << true << "";
    }
    void helpDocuments()
    {
        QFETCH(QString, item);
        QFETCH(QString, file);
        QFETCH(bool, present);
        QTemporaryDir tmp;
        // A directory name with a space, a # and an accented letter, so any mangling of the path
        // on its way to the opener shows up.
        const QString dir = tmp.path() + QStringLiteral("/Programme VELOR #2 été");
        QVERIFY(QDir().mkpath(dir));
        if (present) {
            QFile doc(dir + QLatin1Char('/') + file);
            QVERIFY(doc.open(QIODevice::WriteOnly));
        }
        QFETCH(bool, viewer);
        QFETCH(QString, says);
        const QString before = QDir::currentPath();
        // The application directory is this one, where help documents are looked up.
        Fixture f(dir);
        // viewer false makes the fake opener fail, as when no program can open the file.
        f.opener.viewer = viewer;
        f.app->PR()->action(item)->trigger();
        // A missing document is not handed to a viewer; a message says which file and why.
        const QString path = dir + QLatin1Char('/') + file;
        QCOMPARE(f.opener.paths, present ? QStringList{path} : QStringList{});
        QCOMPARE(f.dialogs.messages.size(), says.isEmpty() ? 0 : 1);
        if (!says.isEmpty()) {
            QVERIFY2(f.dialogs.messages[0].text.startsWith(says), qPrintable(f.dialogs.messages[0].text));
            QVERIFY2(f.dialogs.messages[0].text.contains(path), qPrintable(f.dialogs.messages[0].text));
        }
        // Opened by its full path: the current directory is left alone.
        QCOMPARE(f.opener.currentDirs, present ? QStringList{before} : QStringList{});
        QCOMPARE(QDir::currentPath(), before);
    }

    // Uses the real DesktopDocumentOpener: QDesktopServices passes its file URL to UrlSink, whose
    // decoded local path must equal the original, with its #, space and accents.
    void realOpenerHandsAnIntactFileUrl()
    {
        QTemporaryDir tmp;
        const QString path = tmp.path() + QStringLiteral("/dossier #1 été/VELOR_TANDRIS_QUORAL.pdf");
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile doc(path);
        QVERIFY(doc.open(QIODevice::WriteOnly));
        doc.close();
        UrlSink sink;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &sink, "openUrl");
        DesktopDocumentOpener opener;
        QVERIFY(opener.open(path));
        // A missing document does nothing.
        QVERIFY(!opener.open(path + QStringLiteral(".absent")));
        // Removed while sink is still alive, so no handler remains pointing at it.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        // One URL only: the call on the missing path never reached the handler.
        QCOMPARE(sink.urls.size(), 1);
        QVERIFY(sink.urls[0].isLocalFile());
        QCOMPARE(sink.urls[0].toLocalFile(), path);
    }

    // About names the program, its version, the Qt version at run time and the hidapi and libftdi
    // versions.
    void aboutNamesTheVersions()
    {
        Fixture f;
        f.app->PR()->action("MENU_SPLASH")->trigger();
        QCOMPARE(f.dialogs.messages.size(), 1);
        const QString text = f.dialogs.messages[0].text;
        QVERIFY(text.contains(QStringLiteral("VELOR DAZIV ZIZEZA")));
        // section(' ', 0, 0) keeps the text before the first space, e.g. "2.1 beta" gives "2.1".
        QVERIFY(text.contains(QStringLiteral("Version ") + QCoreApplication::applicationVersion().section(' ', 0, 0)));
        QVERIFY(text.contains(QStringLiteral("Qt ") + QString::fromLatin1(qVersion())));
        QVERIFY(text.contains(QStringLiteral("hidapi 0.")));
        QVERIFY(text.contains(QStringLiteral("libftdi 1.")));
    }

    // Panel 1 holds the connection prompt, panel 2 the time as hh:mm, panel 3 today's date as
    // dd/MM/yyyy; images 1 and 3 exist and 4 does not.
    void statusBar()
    {
        Fixture f;
        MainWindow *pr = f.app->PR();
        QCOMPARE(pr->panelText(1), QStringLiteral("Connectez votre VELOR_RIVUR_ZIZEZA."));
        // Exactly two digits, a colon and two digits, e.g. "09:05".
        QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d$")).match(pr->panelText(2)).hasMatch());
        QCOMPARE(pr->panelText(3), QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
        QVERIFY(!pr->imageList()->image(1).isNull());
        QVERIFY(!pr->imageList()->image(3).isNull());
        QVERIFY(pr->imageList()->image(4).isNull());
    }
};

// Generates main(): creates the application object and runs each private slot of TstAppShell.
QTEST_MAIN(TstAppShell)
#include "tst_app_shell.moc"
