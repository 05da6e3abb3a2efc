// What a screen reader and a keyboard-only user meet in every window.
#include "app/Accessibility.h"
#include "app/Application.h"
#include "app/ConfigPanel.h"
#include "app/ConnexionWindow.h"
#include "app/ConsoleWindow.h"
#include "app/LinkPanel.h"
#include "app/MainWindow.h"
#include "app/TrafficMonitorWindow.h"
#include "config/ConfigController.h"
#include "hid/HidChannel.h"
#include "console/ConsoleController.h"
#include "links/LinkList.h"
#include "platform/QtSerialPort.h"
#include "sim/DemoRig.h"
#include "sim/DisplayModel.h"
#include "sim/SimHidService.h"
#include "support/FakeDialogs.h"
#include "support/FakeDocumentOpener.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QHeaderView>
#include <QScrollArea>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolTip>

using namespace velor;
using velor::test::FakeDialogs;
using velor::test::FakeDocumentOpener;

namespace {

QString plain(QString text)
{
    text.remove(QLatin1Char('&'));
    return text.simplified();
}

bool interactiveRole(QAccessible::Role r)
{
    switch (r) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::ScrollBar:
    case QAccessible::Table:
    case QAccessible::List:
    case QAccessible::Tree:
    case QAccessible::PageTab:
        return true;
    default:
        return false;
    }
}

// A control the user works, as opposed to the parts a widget is built of.
bool userControl(const QWidget *w)
{
    if (!w || w->objectName().startsWith(QLatin1String("qt_")))
        return false;
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (p->objectName().startsWith(QLatin1String("qt_scrollarea")) || qobject_cast<const QAbstractSpinBox *>(p)
            || qobject_cast<const QComboBox *>(p))
            return false;
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLineEdit *>(w)
        || qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w)
        || qobject_cast<const QAbstractSlider *>(w) || qobject_cast<const QAbstractItemView *>(w)
        || exposedAsButton(w);
}

// The title of a group around w that holds other controls besides w.
QString sharedGroupTitle(const QWidget *w)
{
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        const auto *group = qobject_cast<const QGroupBox *>(p);
        if (!group)
            continue;
        const QList<QWidget *> inside = group->findChildren<QWidget *>();
        const bool others = std::any_of(inside.begin(), inside.end(),
                                        [w](const QWidget *o) { return o != w && userControl(o); });
        if (others)
            return plain(group->title());
    }
    return QString();
}

QString describe(const QAccessibleInterface *iface)
{
    const QObject *o = iface->object();
    QString path;
    for (; o; o = o->parent())
        if (!o->objectName().isEmpty()) {
            path = o->objectName() + (path.isEmpty() ? QString() : QStringLiteral("/") + path);
            if (o->isWidgetType() && static_cast<const QWidget *>(o)->isWindow())
                break;
        }
    return QStringLiteral("%1 [%2] \"%3\"")
        .arg(path.isEmpty() ? QString::fromLatin1(iface->object() ? iface->object()->metaObject()->className() : "?")
                            : path)
        .arg(int(iface->role()), 0, 16)
        .arg(iface->text(QAccessible::Name));
}

// Walks the tree under iface and lists every control a screen reader could not name, and every
// label that acts as a button without being announced as one.
void walk(QAccessibleInterface *iface, QStringList &problems, QMultiHash<QString, QString> &buttons, int depth = 0)
{
    if (!iface || depth > 40)
        return;
    const QAccessible::Role role = iface->role();
    auto *w = qobject_cast<QWidget *>(iface->object());
    const bool ownWidget = w && iface->object() == w;
    if (interactiveRole(role) && (!ownWidget || userControl(w) || role == QAccessible::PageTab)) {
        const QString name = plain(iface->text(QAccessible::Name));
        if (role == QAccessible::ComboBox)
            ; // judged by its label below
        else if (name.isEmpty())
            problems << QStringLiteral("sans nom : ") + describe(iface);
        else if (name.size() == 1)
            problems << QStringLiteral("une seule lettre : ") + describe(iface);
        else if (ownWidget && role != QAccessible::PageTab && name == sharedGroupTitle(w))
            problems << QStringLiteral("nommé par son cadre : ") + describe(iface);
        // Qt names a drop-down list by its value on Linux: its label comes by the label relation.
        if (role == QAccessible::ComboBox) {
            const auto labels = iface->relations(QAccessible::Label);
            if (labels.isEmpty() || plain(labels.first().first->text(QAccessible::Name)).size() < 2)
                problems << QStringLiteral("lu comme sa valeur, sans étiquette : ") + describe(iface);
        }
        if (role == QAccessible::Button && ownWidget)
            buttons.insert(name.toLower(), describe(iface));
        if (role == QAccessible::Button && !iface->actionInterface())
            problems << QStringLiteral("bouton sans action : ") + describe(iface);
        else if (role == QAccessible::Button && !iface->actionInterface()->actionNames().contains(
                                                    QAccessibleActionInterface::pressAction())
                 && w && w->isEnabled())
            problems << QStringLiteral("bouton sans « Press » : ") + describe(iface);
    }
    // Tab must lead out of a table, or the keyboard is caught in it.
    if (auto *view = qobject_cast<QAbstractItemView *>(w); view && ownWidget && userControl(w) && view->tabKeyNavigation())
        problems << QStringLiteral("Tab prisonnier : ") + describe(iface);
    // A label the keyboard can reach is one that acts.
    if (auto *label = qobject_cast<QLabel *>(w); label && ownWidget && (label->focusPolicy() & Qt::TabFocus)
        && role != QAccessible::Button)
        problems << QStringLiteral("étiquette qui agit, lue comme une étiquette : ") + describe(iface);
    // The items of a list or a table are its rows, not controls of their own.
    if (role == QAccessible::Table || role == QAccessible::List || role == QAccessible::Tree
        || role == QAccessible::ComboBox || role == QAccessible::SpinBox)
        return;
    for (int i = 0; i < iface->childCount(); ++i)
        walk(iface->child(i), problems, buttons, depth + 1);
}

} // namespace

class TstAppAccessibility : public QObject {
    Q_OBJECT

    struct Fixture {
        FakeDialogs dialogs;
        FakeDocumentOpener opener;
        sim::SimHidService hid; // no display
        Platform platform;
        std::unique_ptr<Application> app;
        Fixture()
        {
            platform.dialogs = &dialogs;
            platform.documents = &opener;
            platform.hid = &hid;
            platform.applicationDir = QDir::tempPath();
            platform.endProgram = [] {};
            app = std::make_unique<Application>(platform);
            app->PR()->show();
        }
        template <typename W = QWidget>
        W *find(const QString &name) const
        {
            return app->PR()->findChild<W *>(name);
        }
        // What a click may change, as text: compared between a click and its stand-in.
        QString outcome() const
        {
            QStringList out;
            for (const FakeDialogs::Message &m : dialogs.messages)
                out << QStringLiteral("message:") + m.text;
            out << dialogs.prompts << dialogs.fileDialogs;
            if (app->hasConnexion()) {
                ConnexionWindow *c = app->CONNEXION();
                out << QStringLiteral("frame7:%1").arg(c->findChild<QWidget *>(QStringLiteral("Frame7"))->isVisible());
                out << QStringLiteral("mode:%1").arg(int(c->config().charMode()));
                if (const auto s = c->links().selection())
                    out << QStringLiteral("selection:%1/%2").arg(int(s->kind)).arg(s->row);
            }
            if (app->hasConsole())
                out << QStringLiteral("tx:") + find<QLineEdit>(QStringLiteral("TX_HEXA"))->text()
                    << QStringLiteral("scan:") + find<QLabel>(QStringLiteral("BALAYAGE_ETAT"))->text();
            return out.join(QLatin1Char('\n'));
        }
        // Every window with all its parts built: CONNEXION wide, the link tab, the console, the monitor.
        void openEverything()
        {
            app->showConnexion();
            app->CONNEXION()->linkPanel();
            app->CONNEXION()->hidPanel();
            app->showConsole();
            app->showMonitor();
        }
    };

private slots:
    void initTestCase()
    {
        qputenv("VELOR_COM_PORTS", ""); // never the machine's own serial ports
        QAccessible::setActive(true);
    }

    void everyControlHasAName_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("linkTab");
        QTest::addColumn<int>("consoleTab");
        QTest::newRow("PR") << "PR" << false << 0;
        QTest::newRow("CONNEXION, Afficheur") << "CONNEXION" << false << 0;
        QTest::newRow("CONNEXION, Connexion") << "CONNEXION" << true << 0;
        QTest::newRow("CONSOLE, Journal") << "CONSOLE" << false << 0;
        QTest::newRow("CONSOLE, Balayage du bus") << "CONSOLE" << false << 1;
        QTest::newRow("MONITEUR") << "MONITEUR" << false << 0;
    }
    void everyControlHasAName()
    {
        QFETCH(QString, window);
        QFETCH(bool, linkTab);
        QFETCH(int, consoleTab);
        Fixture f;
        f.openEverything();
        if (linkTab)
            QTest::mouseClick(f.find(QStringLiteral("Label8")), Qt::LeftButton);
        f.find<QTabWidget>(QStringLiteral("ONGLETS_BAS"))->setCurrentIndex(consoleTab);
        QWidget *root = window == QLatin1String("PR") ? f.app->PR() : f.find(window);
        QVERIFY(root);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(root);
        QVERIFY(iface);
        QStringList problems;
        QMultiHash<QString, QString> buttons;
        walk(iface, problems, buttons);
        // Two buttons of one window that sound alike cannot be told apart by ear.
        for (const QString &name : buttons.uniqueKeys())
            if (buttons.count(name) > 1)
                problems << QStringLiteral("même nom pour plusieurs boutons : ") + QStringList(buttons.values(name)).join(QStringLiteral(", "));
        QVERIFY2(problems.isEmpty(), qPrintable(QStringLiteral("\n") + problems.join(QLatin1Char('\n'))));
    }

    // The walk must see the controls it judges: a tree cut short would pass with nothing in it.
    void walkReachesTheControls_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *n : {"But_LIRE", "BALAYAGE_DE", "BALAYAGE_DELAI", "T_IP_DESTINA", "JOURNAL", "JOURNAL_RESUME",
                              "BALAYAGE_RESULTATS", "moniTable", "TEXTE_ENVOI", "But_EXTENSION", "SEL_VITESSE",
                              "T_COM(3)", "Text1(64)", "BUT_RAPIDE(10)", "BP_OFF(2)", "VScroll1", "HScroll2"})
            QTest::newRow(n) << QString::fromLatin1(n);
    }
    void walkReachesTheControls()
    {
        QFETCH(QString, name);
        Fixture f;
        f.openEverything();
        QWidget *w = f.find(name);
        QVERIFY2(w, qPrintable(name));
        QList<QAccessibleInterface *> todo{QAccessible::queryAccessibleInterface(f.app->PR())};
        bool seen = false;
        while (!todo.isEmpty() && !seen) {
            QAccessibleInterface *i = todo.takeLast();
            seen = i->object() == w;
            for (int c = 0; c < i->childCount(); ++c)
                todo << i->child(c);
        }
        QVERIFY(seen);
    }

    void namesSayWhatEachControlIs_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("BALAYAGE_DE") << "BALAYAGE_DE" << "Première adresse";
        QTest::newRow("BALAYAGE_A") << "BALAYAGE_A" << "Dernière adresse";
        QTest::newRow("BALAYAGE_PAUSE") << "BALAYAGE_PAUSE" << "Pause entre deux adresses";
        QTest::newRow("BALAYAGE_DELAI") << "BALAYAGE_DELAI" << "Délai de réponse";
        QTest::newRow("T_IP_DESTINA") << "T_IP_DESTINA" << "Adresse IP de la passerelle";
        QTest::newRow("T_IPport_DESTINA") << "T_IPport_DESTINA" << "Port de la passerelle";
        QTest::newRow("label as buddy") << "SEL_VITESSE" << "Vitesse";
        QTest::newRow("led button") << "BUT_V(2)" << "Faire clignoter la led verte";
        QTest::newRow("key picture") << "BP_OFF(3)" << "Interroger SW3";
        QTest::newRow("quick-send line") << "BUT_RAPIDE(0)" << "Envoi rapide 1";
        QTest::newRow("extension strip") << "But_EXTENSION" << "Agrandir la fenêtre";
        QTest::newRow("report cell") << "Text1(9)" << "Octet 9 du rapport";
        QTest::newRow("COM row") << "T_COM(3)" << "Port COM de la ligne 3";
    }
    void namesSayWhatEachControlIs()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        Fixture f;
        f.openEverything();
        QWidget *w = f.find(name);
        QVERIFY2(w, qPrintable(name));
        const QString said = QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
        QVERIFY2(said.startsWith(expected), qPrintable(said));
    }

    // Labels and pictures that act: push buttons whose "Press" does what a click does.
    void labelsThatActArePushButtons_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("from"); // clicked first, so that the click to compare changes something
        QTest::newRow("Label7") << "Label7" << "Label8";
        QTest::newRow("But_ALPHA_NUM(0)") << "But_ALPHA_NUM(0)" << "But_ALPHA_NUM(1)";
        for (const char *n : {"Label8", "But_ALPHA_NUM(1)", "But_LIRE", "But_PROG", "But_RESET", "BUT_RAPIDE(0)",
                              "BUT_RAPIDE(5)", "BUT_RAPIDE(10)", "BP_OFF(1)", "BP_OFF(2)", "BP_OFF(3)"})
            QTest::newRow(n) << QString::fromLatin1(n) << QString();
    }
    void labelsThatActArePushButtons()
    {
        QFETCH(QString, name);
        QFETCH(QString, from);
        Fixture clicked;
        clicked.openEverything();
        Fixture pressed;
        pressed.openEverything();
        for (Fixture *f : {&clicked, &pressed})
            if (!from.isEmpty())
                QTest::mouseClick(f->find(from), Qt::LeftButton);
        const QString before = clicked.outcome();
        QCOMPARE(pressed.outcome(), before);

        QWidget *w = pressed.find(name);
        QVERIFY2(w, qPrintable(name));
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
        QCOMPARE(iface->role(), QAccessible::Button);
        QVERIFY(!iface->text(QAccessible::Name).trimmed().isEmpty());
        QAccessibleActionInterface *actions = iface->actionInterface();
        QVERIFY(actions);
        QCOMPARE(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});

        QTest::mouseClick(clicked.find(name), Qt::LeftButton);
        actions->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY2(clicked.outcome() != before, "the click changed nothing to compare");
        QCOMPARE(pressed.outcome(), clicked.outcome());
    }

    // Each main action's key does what a click on its control does, and says so.
    void shortcutsDoWhatAClickDoes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QKeySequence>("key");
        QTest::addColumn<bool>("linkTab");
        auto row = [](const char *name, QKeyCombination key, bool linkTab = false) {
            QTest::newRow(name) << QString::fromLatin1(name) << QKeySequence(key) << linkTab;
        };
        row("Label8", Qt::CTRL | Qt::Key_2);
        row("Label7", Qt::CTRL | Qt::Key_1, true);
        row("But_LIRE", Qt::CTRL | Qt::Key_L);
        row("But_PROG", Qt::CTRL | Qt::Key_P);
        row("But_RESET", Qt::CTRL | Qt::SHIFT | Qt::Key_R);
        row("but_ENVOI", Qt::CTRL | Qt::SHIFT | Qt::Key_E, true);
        row("BUT_ENVOI_TD", Qt::CTRL | Qt::Key_E);
        row("TEST100", Qt::CTRL | Qt::Key_T);
        row("TEST200", Qt::CTRL | Qt::SHIFT | Qt::Key_T);
        row("Command3", Qt::CTRL | Qt::Key_O);
        row("Command4", Qt::CTRL | Qt::Key_S);
        row("BALAYAGE_MARCHE", Qt::CTRL | Qt::Key_B);
    }
    void shortcutsDoWhatAClickDoes()
    {
        QFETCH(QString, name);
        QFETCH(QKeySequence, key);
        QFETCH(bool, linkTab);
        Fixture clicked;
        Fixture keyed;
        for (Fixture *f : {&clicked, &keyed}) {
            f->app->showConnexion();
            if (linkTab)
                QTest::mouseClick(f->find(QStringLiteral("Label8")), Qt::LeftButton);
            f->app->showConsole();
        }
        const QString before = clicked.outcome();
        QWidget *w = keyed.find(name);
        QVERIFY2(w, qPrintable(name));
        QCOMPARE(shortcutOf(w), key);
        // Shown after the tooltip, whose own text stays as it is.
        const QString tip = w->toolTip();
        w->show(); // a tooltip comes only over a control that is shown
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), w->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(w, &help);
        QVERIFY2(QToolTip::text().endsWith(QStringLiteral("Raccourci : ") + key.toString(QKeySequence::NativeText)),
                 qPrintable(QToolTip::text()));
        QVERIFY(QToolTip::text().startsWith(tip));
        QCOMPARE(w->toolTip(), tip);
        QToolTip::hideText();
        // Told to a screen reader as the control's shortcut.
        QCOMPARE(QAccessible::queryAccessibleInterface(w)->text(QAccessible::Accelerator),
                 key.toString(QKeySequence::NativeText));

        if (auto *button = qobject_cast<QAbstractButton *>(clicked.find(name)))
            button->click(); // also on a tab that is not in front
        else
            QTest::mouseClick(clicked.find(name), Qt::LeftButton);
        keyed.app->PR()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(keyed.app->PR()));
        // A window's keys work while the user is in that window.
        QWidget *inside = w;
        while (inside->parentWidget() && !qobject_cast<QMdiSubWindow *>(inside->parentWidget()))
            inside = inside->parentWidget();
        inside->setFocus();
        QTest::keySequence(QApplication::focusWidget(), key);
        QVERIFY2(clicked.outcome() != before, "the click changed nothing to compare");
        // A push button's key shows the button pressed for a moment, then clicks.
        QTRY_COMPARE(keyed.outcome(), clicked.outcome());
    }

    // A technician without a mouse reads the display, programs it, opens the serial link, sends a
    // frame and scans the bus, all with keys, against the simulated display.
    void keyboardOnlyPass()
    {
        sim::DemoRig rig;
        QVERIFY2(rig.start(), qPrintable(rig.errorString()));
        qputenv("VELOR_COM_PORTS", rig.ptyPath().toLocal8Bit());
        FakeDialogs dialogs;
        FakeDocumentOpener opener;
        QtSerialPort probe(QStringList{rig.ptyPath()});
        Platform platform;
        platform.dialogs = &dialogs;
        platform.documents = &opener;
        platform.hid = rig.hidService();
        platform.serial = &probe;
        const QString pty = rig.ptyPath();
        platform.newSerialPort = [pty] { return std::make_unique<QtSerialPort>(QStringList{pty}); };
        platform.applicationDir = QDir::tempPath();
        platform.endProgram = [] {};
        Application app(platform);
        app.PR()->show();
        app.showConnexion();
        app.PR()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(app.PR()));
        ConnexionWindow *c = app.CONNEXION();
        c->hid().DETECT_CON_Timer(); // the presence watch finds the display
        c->setFocus();
        auto key = [](QKeyCombination k) { QTest::keySequence(QApplication::focusWidget(), QKeySequence(k)); };
        auto find = [&app](const char *name) { return app.PR()->findChild<QWidget *>(QString::fromLatin1(name)); };
        // Tab until the control has the focus, as the user would.
        auto tabTo = [](QWidget *target) {
            for (int stops = 0; stops < 1000 && QApplication::focusWidget() && QApplication::focusWidget() != target; ++stops)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            return QApplication::focusWidget() == target;
        };
        auto press = [&tabTo](QWidget *w, Qt::Key k) {
            QVERIFY2(tabTo(w), qPrintable(w->objectName()));
            QTest::keyClick(w, k);
        };

        // Read, then program what was read.
        key(Qt::CTRL | Qt::Key_L);
        QCOMPARE(c->config().text100(), QStringLiteral("100 %"));
        QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.messages.value(0).text));
        const auto written = rig.display()->address();
        key(Qt::CTRL | Qt::Key_P);
        QVERIFY2(std::none_of(dialogs.messages.begin(), dialogs.messages.end(),
                              [](const FakeDialogs::Message &m) { return m.text.contains(QStringLiteral("échoué")); }),
                 qPrintable(dialogs.messages.value(0).text));
        QCOMPARE(rig.display()->address(), written);

        // The link tab, a detection, the display's COM row, open.
        key(Qt::CTRL | Qt::Key_2);
        QVERIFY(find("OUVRIR_PORT")->isVisible());
        // The detection buttons stand in the wide window's column.
        press(find("But_EXTENSION"), Qt::Key_Space);
        press(find("DETECT_COM"), Qt::Key_Space);
        QVERIFY(!c->links().comText(1).isEmpty());
        press(find("T_COM(1)"), Qt::Key_Space);
        QVERIFY(c->links().selection().has_value());
        key(Qt::CTRL | Qt::SHIFT | Qt::Key_C);
        QTRY_VERIFY(c->links().linkOpen());

        // The console, from the menu ("&Edition", "&Trames"): a frame to the display's address,
        // answered and counted.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::AltModifier);
        QMenu *editMenu = app.PR()->menu(QStringLiteral("MEd"));
        QTRY_VERIFY(editMenu->isVisible());
        QTest::keyClick(editMenu, Qt::Key_T);
        QTRY_VERIFY(app.hasConsole() && app.CONSOLE()->isVisible());
        // The offscreen platform does not give the window back its activation after a popup.
        app.PR()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(app.PR()));
        app.CONSOLE()->setFocus();
        auto *adr = static_cast<QLineEdit *>(find("ADR"));
        QVERIFY(tabTo(adr));
        adr->selectAll();
        QTest::keyClicks(adr, QStringLiteral("%1").arg(rig.display()->address(), 2, 10, QLatin1Char('0')));
        auto *edition = find("EDITION");
        QVERIFY(tabTo(edition));
        QTest::keyClicks(edition, QStringLiteral("QUAI 2"));
        key(Qt::CTRL | Qt::Key_E);
        // Sent: what went out is in the transmit box once it is in sight.
        auto *txHexa = static_cast<QLineEdit *>(find("TX_HEXA"));
        app.PR()->findChild<QScrollArea *>(QStringLiteral("CONSOLE_DEFILEMENT"))->ensureWidgetVisible(txHexa);
        QTRY_VERIFY(!txHexa->text().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(static_cast<QLineEdit *>(find("NNBR_ACK"))->text().trimmed(), QStringLiteral("1"), 5000);

        // A scan of a few addresses around the display's, on the scan's tab.
        auto *tabs = app.PR()->findChild<QTabWidget *>(QStringLiteral("ONGLETS_BAS"));
        press(tabs->tabBar(), Qt::Key_Right);
        QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("Frame_Balayage"));
        auto *first = static_cast<QSpinBox *>(find("BALAYAGE_DE"));
        auto *last = static_cast<QSpinBox *>(find("BALAYAGE_A"));
        const int address = rig.display()->address();
        for (auto [box, value] : {std::pair{first, qMax(1, address - 2)}, std::pair{last, qMin(99, address + 2)}}) {
            QVERIFY(tabTo(box));
            box->selectAll();
            QTest::keyClicks(box, QString::number(value));
            QTest::keyClick(box, Qt::Key_Tab);
            QCOMPARE(box->value(), value);
        }
        key(Qt::CTRL | Qt::Key_B);
        auto *results = static_cast<QTableWidget *>(find("BALAYAGE_RESULTATS"));
        QVERIFY(results->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(find("BALAYAGE_MARCHE")->isEnabled(), 10000);
        QCOMPARE(results->rowCount(), 1);
        QCOMPARE(results->item(0, 0)->text().toInt(), address);
    }

    // On a 1366×768 screen the console fits the main window, its controls keep their places, and
    // moving the line above the journal gives the journal the height.
    void consoleOnASmallScreen()
    {
        Fixture f;
        f.app->PR()->resize(1366, 768 - 40); // less the desktop's panel
        f.app->showConsole();
        ConsoleWindow *console = f.app->CONSOLE();
        auto *sub = qobject_cast<QMdiSubWindow *>(console->parentWidget());
        QVERIFY(sub);
        QVERIFY(QTest::qWaitForWindowExposed(f.app->PR()));
        QVERIFY2(sub->height() <= f.app->PR()->mdiArea()->viewport()->height(), qPrintable(QString::number(sub->height())));
        QCOMPARE(f.find(QStringLiteral("Command1"))->geometry(), QRect(656, 540, 126, 40));
        QCOMPARE(f.find(QStringLiteral("Frame_Rapide"))->geometry(), QRect(8, 250, 640, 248));

        auto *journal = f.find<QTableView>(QStringLiteral("JOURNAL"));
        QVERIFY(journal->isVisible());
        const int rowHeight = journal->verticalHeader()->defaultSectionSize();
        auto *split = f.find<QSplitter>(QStringLiteral("CONSOLE_PARTAGE"));
        QVERIFY(split);
        const int total = split->sizes().value(0) + split->sizes().value(1);
        split->setSizes({120, total - 120}); // what dragging the line up does
        QTRY_VERIFY2(journal->viewport()->height() / rowHeight >= 12,
                     qPrintable(QString::number(journal->viewport()->height() / rowHeight)));
        // The panel scrolls: its last control is still reached.
        auto *scroll = f.find<QScrollArea>(QStringLiteral("CONSOLE_DEFILEMENT"));
        scroll->ensureWidgetVisible(f.find(QStringLiteral("Command1")));
        QVERIFY(!f.find(QStringLiteral("Command1"))->visibleRegion().isEmpty());
    }

    // "Ouvrir" is a few Tab stops from the console's first control, not past every other one.
    void consoleOpenIsNearTheStart()
    {
        Fixture f;
        f.app->showConsole();
        f.app->PR()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.app->PR()));
        auto *first = f.find(QStringLiteral("EDITION"));
        first->setFocus();
        QWidget *open = f.find(QStringLiteral("Command3"));
        int stops = 0;
        while (QApplication::focusWidget() != open && stops < 60) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            ++stops;
        }
        QCOMPARE(QApplication::focusWidget(), open);
        QVERIFY2(stops <= 6, qPrintable(QString::number(stops)));
    }
};

QTEST_MAIN(TstAppAccessibility)
#include "tst_app_accessibility.moc"
