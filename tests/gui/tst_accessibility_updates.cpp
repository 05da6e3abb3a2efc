// Which widgets a screen reader can reach, and so which accessibility updates are worth sending:
// none about a window never shown, all once it has been on screen.
#include "app/Accessibility.h"
#include "app/Application.h"
#include "app/ConnexionWindow.h"
#include "app/MainWindow.h"
#include "sim/SimHidService.h"
#include "support/FakeDialogs.h"
#include "support/FakeDocumentOpener.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QTest>

using namespace velor;

class TestAccessibilityUpdates : public QObject {
    Q_OBJECT

private slots:
    void reachableOnceItsWindowHasBeenShown()
    {
        qputenv("VELOR_COM_PORTS", "");
        test::FakeDialogs dialogs;
        test::FakeDocumentOpener opener;
        sim::SimHidService hid;
        Platform platform;
        platform.dialogs = &dialogs;
        platform.documents = &opener;
        platform.hid = &hid;
        platform.applicationDir = QDir::tempPath();
        platform.endProgram = [] {};
        Application app(platform);
        ConnexionWindow *connexion = app.CONNEXION(); // built, filled, not shown
        auto *proto = connexion->findChild<QComboBox *>(QStringLiteral("SEL_PROTO"));
        auto *label7 = connexion->findChild<QLabel *>(QStringLiteral("Label7"));
        QVERIFY(proto && label7);
        QAction *quit = app.PR()->action(QStringLiteral("MENU_QUITTER"));

        const struct {
            const char *what;
            const QObject *object;
            bool before;
            bool after;
        } cases[] = {
            {"the main window", app.PR(), false, true},
            {"a control of CONNEXION", proto, false, true},
            {"a label of CONNEXION", label7, false, true},
            {"the list of a combo box never opened", proto->view(), false, false},
            {"an action, not a widget", quit, true, true},
            {"no object", nullptr, true, true},
        };
        for (const auto &c : cases)
            QVERIFY2(reachableByScreenReader(c.object) == c.before, c.what);

        app.PR()->show();
        app.showConnexion();
        QVERIFY(QTest::qWaitForWindowExposed(app.PR()));
        label7->hide(); // hidden in a window on screen: still told, as Qt does
        for (const auto &c : cases)
            QVERIFY2(reachableByScreenReader(c.object) == c.after, c.what);
        QVERIFY(reachableByScreenReader(label7));
        // What was set while nobody could hear it is there when asked.
        QCOMPARE(QAccessible::queryAccessibleInterface(label7)->text(QAccessible::Name),
                 QStringLiteral("Onglet Afficheur"));
    }
};

QTEST_MAIN(TestAccessibilityUpdates)
#include "tst_accessibility_updates.moc"
