#include "app/Application.h"
#include "config/ConfigController.h"
#include "app/ConnexionWindow.h"
#include "sim/DisplayModel.h"
#include "support/FakeDialogs.h"
#include "support/FakeDocumentOpener.h"
#include "hid/HidChannel.h"
#include "app/MainWindow.h"
#include "sim/SimHidService.h"

#include <QMdiArea>
#include <QTest>

using namespace velor;

class TstAppStartup : public QObject {
    Q_OBJECT

    struct Fixture {
        test::FakeDialogs dialogs;
        test::FakeDocumentOpener opener;
        sim::SimHidService hid;
        Platform platform;
        std::unique_ptr<Application> app;
        QStringList steps;
        QString captionWhenConnexionCreated;
        QList<int> enumerationsAtStep;
        QList<int> messagesAtStep;

        Fixture()
        {
            platform.dialogs = &dialogs;
            platform.documents = &opener;
            platform.hid = &hid;
            platform.endProgram = [] { QFAIL("start-up must not end the program"); };
        }
        void start()
        {
            app = std::make_unique<Application>(platform);
            QObject::connect(app.get(), &Application::startupStep, app.get(), [this](const QString &step) {
                steps << step;
                enumerationsAtStep << hid.enumerateCount();
                messagesAtStep << int(dialogs.messages.size());
                if (step == QLatin1String("CONNEXION"))
                    captionWhenConnexionCreated = app->PR()->windowTitle();
            });
            QVERIFY(!app->hasConnexion());
            app->start();
        }
    };

private slots:
    void runsTheStepsInOrderWithNothingAttached()
    {
        Fixture f;
        f.start();

        QCOMPARE(f.steps, (QStringList{"caption", "CONNEXION", "TOUTES_DETECTIONS_Click", "But_LIRE_Click"}));
        QCOMPARE(f.captionWhenConnexionCreated, Application::versionCaption());
        QVERIFY(QRegularExpression(QStringLiteral("^VELOR DAZIV ZIZEZA Version (0|[1-9]\\d*)\\.(0|[1-9]\\d*)\\.(0|[1-9]\\d*)$"))
                    .match(Application::versionCaption())
                    .hasMatch());
        QCOMPARE(f.app->PR()->windowTitle(), Application::versionCaption());

        // The detection sweep looked for the display before the read; the read failed once.
        QCOMPARE(f.enumerationsAtStep[1], 0);
        QVERIFY(f.enumerationsAtStep[2] >= 1);
        QCOMPARE(f.messagesAtStep[2], 0);
        QCOMPARE(f.messagesAtStep[3], 1);
        QCOMPARE(f.dialogs.messages.size(), 1);
        QCOMPARE(f.dialogs.messages[0].text, QStringLiteral("Paramètres EEPROM non valide ! "));
        QCOMPARE(f.dialogs.messages[0].title, QStringLiteral("Paramètres EEPROM non valide ! "));
        QCOMPARE(f.dialogs.messages[0].icon, Dialogs::Icon::Critical);
        QCOMPARE(f.dialogs.messages[0].buttons, Dialogs::Buttons::Ok);

        // CONNEXION is shown and usable; CONSOLE waits for its menu.
        QVERIFY(!f.app->CONNEXION()->isHidden());
        QVERIFY(!f.app->hasConsole());
        QCOMPARE(f.app->PR()->mdiArea()->subWindowList().size(), 1);
        QCOMPARE(f.app->CONNEXION()->hid().hidConecCaption(), QStringLiteral("En attente de détection."));
        QVERIFY(!f.app->CONNEXION()->config().busy());
    }

    void readsTheAttachedDisplay()
    {
        Fixture f;
        sim::DisplayModel display;
        sim::SimHidService::Interface iface;
        iface.path = "/dev/hidraw-sim0";
        iface.display = &display;
        f.hid.addInterface(iface);
        f.start();
        QCOMPARE(f.steps.size(), 4);
        QCOMPARE(f.dialogs.messages.size(), 0);
        QCOMPARE(f.app->CONNEXION()->hid().hidConecCaption(), QStringLiteral(" - VELOR_RIVUR_ZIZEZA détecté - "));
        // The factory record of the simulated display: address 1, 9600 bauds.
        QCOMPARE(f.app->CONNEXION()->config().listText(ConfigList::Adr), QStringLiteral("01"));
        QCOMPARE(f.app->CONNEXION()->config().listText(ConfigList::Vitesse), QStringLiteral("9600 bauds"));
    }

    void presenceWatchDrivesTheStatusBar()
    {
        Fixture f;
        sim::DisplayModel display;
        sim::SimHidService::Interface iface;
        iface.path = "/dev/hidraw-sim0";
        iface.display = &display;
        const int index = f.hid.addInterface(iface);
        f.start();
        HidChannel &hid = f.app->CONNEXION()->hid();
        hid.DETECT_CON_Timer();
        QCOMPARE(f.app->PR()->panelText(1), QStringLiteral(" - VELOR_RIVUR_ZIZEZA CONNECTÉ -"));
        QCOMPARE(f.app->PR()->panel1Image(), 3);
        f.hid.setPlugged(index, false);
        hid.DETECT_CON_Timer();
        QCOMPARE(f.app->PR()->panelText(1),
                 QStringLiteral("En attente de connexion. Veuillez connecter le VELOR-SERIE V1."));
        QCOMPARE(f.app->PR()->panel1Image(), 1);
    }
};

QTEST_MAIN(TstAppStartup)
#include "tst_app_startup.moc"
