#include "Application.h"
#include "ConnexionWindow.h"
#include "FakeDialogs.h"
#include "FakeDocumentOpener.h"
#include "MainWindow.h"

#include <QMdiArea>
#include <QTest>

using namespace velor;

class TstAppStartup : public QObject {
    Q_OBJECT
private slots:
    void runsTheStepsInOrder()
    {
        test::FakeDialogs dialogs;
        test::FakeDocumentOpener opener;
        Platform platform;
        platform.dialogs = &dialogs;
        platform.documents = &opener;
        platform.endProgram = [] { QFAIL("start-up must not end the program"); };
        Application app(platform);

        QStringList steps;
        QString captionWhenConnexionCreated;
        connect(&app, &Application::startupStep, this, [&](const QString &step) {
            steps << step;
            if (step == QLatin1String("CONNEXION"))
                captionWhenConnexionCreated = app.PR()->windowTitle();
        });
        QVERIFY(!app.hasConnexion());
        app.start();

        QCOMPARE(steps, (QStringList{"caption", "CONNEXION", "TOUTES_DETECTIONS_Click", "But_LIRE_Click"}));
        QCOMPARE(captionWhenConnexionCreated, Application::versionCaption());
        QVERIFY(Application::versionCaption().startsWith(QStringLiteral("VELOR DAZIV ZIZEZA Version ")));
        QVERIFY(QRegularExpression(QStringLiteral(" Version (0|[1-9]\\d*)\\.(0|[1-9]\\d*)\\.(0|[1-9]\\d*)$"))
                    .match(Application::versionCaption())
                    .hasMatch());
        QCOMPARE(app.PR()->windowTitle(), Application::versionCaption());
        // CONNEXION is shown; CONSOLE waits for its menu.
        QVERIFY(app.hasConnexion());
        QVERIFY(!app.CONNEXION()->isHidden());
        QVERIFY(!app.hasConsole());
        QCOMPARE(app.PR()->mdiArea()->subWindowList().size(), 1);
    }
};

QTEST_MAIN(TstAppStartup)
#include "tst_app_startup.moc"
