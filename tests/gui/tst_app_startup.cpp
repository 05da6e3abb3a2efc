#include "app/Application.h"
#include "config/ConfigController.h"
#include "app/ConnexionWindow.h"
#include "app/LazyIcon.h"
#include "sim/DisplayModel.h"
#include "support/FakeDialogs.h"
#include "support/FakeDocumentOpener.h"
#include "hid/HidChannel.h"
#include "app/MainWindow.h"
#include "sim/SimHidService.h"
#include "app/Settings.h"
#include "links/LinkList.h"
#include "support/FakeSerialPort.h"
#include "support/FakeTcpSocket.h"

#include "platform/QtColors.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <QMdiArea>
#include <QMdiSubWindow>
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
        QString captionWhenFirstShown; // what the first frame shows, before start-up runs
        bool iconBeforeStart = false;
        QList<int> enumerationsAtStep;
        QList<int> messagesAtStep;

        Fixture()
        {
            platform.dialogs = &dialogs;
            platform.documents = &opener;
            platform.hid = &hid;
            platform.endProgram = [] { QFAIL("start-up must not end the program"); };
        }
        // The simulated display plugged in before start-up.
        int attach(sim::DisplayModel &display)
        {
            sim::SimHidService::Interface iface;
            iface.path = "/dev/hidraw-sim0";
            iface.display = &display;
            return hid.addInterface(iface);
        }
        void start(bool shown = false)
        {
            app = std::make_unique<Application>(platform);
            captionWhenFirstShown = app->PR()->windowTitle();
            iconBeforeStart = !app->PR()->windowIcon().isNull();
            if (shown)
                app->PR()->show();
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
    // The link opened in one run is selected again in the next (COM found by its device path,
    // even when its number changed); the gateway comes back too. Nothing is opened by itself.
    void remembersTheLinkBetweenRuns()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("velor-config.ini"));
        test::FakeSerialPort probe;
        probe.table = QStringList{QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyUSB0")};
        auto startWith = [&probe](Fixture &f, Settings &settings) {
            f.platform.serial = &probe;
            f.platform.newSerialPort = [] { return std::make_unique<test::FakeSerialPort>(); };
            f.platform.settings = &settings;
            f.start();
        };
        {
            Settings settings(file);
            Fixture f;
            startWith(f, settings);
            LinkList &links = f.app->links();
            f.app->config().setListIndex(ConfigList::Vitesse, 4); // 19200 bauds
            f.app->config().setListIndex(ConfigList::Parite, 2);
            f.app->config().setListIndex(ConfigList::NbrBit, 0);
            f.app->config().setListIndex(ConfigList::Stop, 1);
            links.POINTE_EN_VERT_COM(2);
            links.OUVRIR_PORT_Click();
            QVERIFY(links.openLink());
            links.setIpDestina(QStringLiteral("127.0.0.1")); // typed, never opened: not kept
        }
        // Next run: an adapter plugged in ahead shifts the ports.
        probe.table = QStringList{QStringLiteral("/dev/ttyACM0"), QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyUSB0")};
        Settings settings(file);
        Fixture f;
        startWith(f, settings);
        LinkList &links = f.app->links();
        QCOMPARE(links.comColor(3), 0x00FF00u);
        QVERIFY(!links.openLink());
        QCOMPARE(links.ipDestina(), LinkList::defaultGatewayAddress());
        // No display gave a configuration: the line format of last time is back.
        QCOMPARE(f.app->config().settingsText(), QStringLiteral("19200,E,7,2"));
    }

    void runsTheStepsInOrderWithNothingAttached()
    {
        Fixture f;
        f.start();

        QCOMPARE(f.steps, (QStringList{"caption", "CONNEXION", "TOUTES_DETECTIONS_Click", "But_LIRE_Click"}));
        QCOMPARE(f.captionWhenConnexionCreated, Application::versionCaption());
        QCOMPARE(f.captionWhenFirstShown, Application::versionCaption());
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

        // The first frame does not wait for the icon; start-up gives it, and the child window
        // shows the same.
        QVERIFY(!f.iconBeforeStart);
        const QIcon icon = f.app->PR()->windowIcon();
        QCOMPARE(icon.pixmap(16, 16).size(), QSize(16, 16));
        // A sub-window's title bar shows an icon set on it, never one inherited.
        QMdiSubWindow *sub = f.app->PR()->mdiArea()->subWindowList().value(0);
        QVERIFY(sub->testAttribute(Qt::WA_SetWindowIcon));
        QCOMPARE(sub->windowIcon().cacheKey(), icon.cacheKey());
    }

    // The link controls and the HID test area are built when they first come into view, after
    // the start-up detection and read: they show the state as it stands, and they are shown.
    void hiddenAreaIsBuiltWhenFirstSeen_data()
    {
        QTest::addColumn<QString>("uncoveredBy");
        QTest::addColumn<QStringList>("nowVisible");
        QTest::newRow("Connexion tab") << "Label8" << QStringList{"T_COM(1)", "T_IP_LOCAL", "OUVRIR_PORT", "DETECT_USB_FTDI"};
        QTest::newRow("window widened") << "But_EXTENSION" << QStringList{"Text1(0)", "Label4", "HID_CONEC", "lstResults"};
    }
    void hiddenAreaIsBuiltWhenFirstSeen()
    {
        QFETCH(QString, uncoveredBy);
        QFETCH(QStringList, nowVisible);
        Fixture f;
        sim::DisplayModel display;
        f.attach(display);
        test::FakeSerialPort probe;
        probe.table = QStringList{QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyUSB0")};
        f.platform.serial = &probe;
        f.platform.newSerialPort = [] { return std::make_unique<test::FakeSerialPort>(); };
        test::FakeTcpSocket tcp;
        f.platform.tcp = &tcp;
        f.start(true);
        QVERIFY(QTest::qWaitForWindowExposed(f.app->PR()));
        ConnexionWindow *c = f.app->CONNEXION();
        QVERIFY(!c->hiddenAreaBuilt());
        QVERIFY(!c->findChild<QWidget *>(QStringLiteral("T_COM(1)")));

        QTest::mouseClick(c->findChild<QWidget *>(uncoveredBy), Qt::LeftButton);
        QVERIFY(c->hiddenAreaBuilt());
        for (const QString &name : nowVisible) {
            QWidget *w = c->findChild<QWidget *>(name);
            QVERIFY2(w && w->isVisible(), qPrintable(name));
        }
        LinkList &links = f.app->links();
        auto text = [c](const char *name) { return c->findChild<QLineEdit *>(QLatin1String(name))->text(); };
        QCOMPARE(text("T_COM(1)"), links.comText(1));
        QCOMPARE(text("T_COM(2)"), links.comText(2));
        QVERIFY(!links.comText(2).isEmpty());
        QCOMPARE(c->findChild<QLineEdit *>(QStringLiteral("T_COM(2)"))->palette().color(QPalette::Base),
                 bgrColor(links.comColor(2)));
        QCOMPARE(text("T_IP_LOCAL"), links.ipLocal());
        QVERIFY(!links.ipLocal().isEmpty());
        QCOMPARE(text("T_IP_DESTINA"), links.ipDestina());
        QCOMPARE(c->findChild<QPushButton *>(QStringLiteral("DETECT_USB_FTDI"))->text(), links.detectFtdiCaption());
        QCOMPARE(c->findChild<QPushButton *>(QStringLiteral("OUVRIR_PORT"))->text(), links.openCaption());
        auto *hidConec = c->findChild<QLabel *>(QStringLiteral("HID_CONEC"));
        QCOMPARE(hidConec->text(), QStringLiteral(" - VELOR_RIVUR_ZIZEZA détecté - "));
        QCOMPARE(hidConec->palette().color(QPalette::Window), bgrColor(links.hidColor()));
        HidChannel &hid = c->hid();
        QCOMPARE(text("Text1(1)"), hid.cellText(1));
        QCOMPARE(c->findChild<QLabel *>(QStringLiteral("Label4"))->text(), hid.label4Caption());
        // Beyond the narrow form's edge, controls show only once the window is wide.
        QCOMPARE(c->findChild<QPushButton *>(QStringLiteral("Command1"))->isVisible(), uncoveredBy == "But_EXTENSION");

        // From now on the controls follow the lists.
        links.setIpDestina(QStringLiteral("127.0.0.1"));
        QCOMPARE(text("T_IP_DESTINA"), QStringLiteral("127.0.0.1"));
    }

    void readsTheAttachedDisplay()
    {
        Fixture f;
        sim::DisplayModel display;
        f.attach(display);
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
        const int index = f.attach(display);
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

    // Pictures are made when a size is first asked for, each once, and the size that covers the
    // request is the one made.
    void iconsAreMadeWhenFirstAsked()
    {
        QList<int> made;
        const QIcon icon = lazyIcon({16, 24, 32}, [&made](int size) {
            made << size;
            QPixmap pm(size, size);
            pm.fill(Qt::red);
            return pm;
        });
        QCOMPARE(icon.availableSizes(), (QList<QSize>{QSize(16, 16), QSize(24, 24), QSize(32, 32)}));
        QVERIFY(!icon.isNull());
        QVERIFY(made.isEmpty());

        QCOMPARE(icon.pixmap(16, 16).size(), QSize(16, 16));
        QCOMPARE(icon.pixmap(16, 16).size(), QSize(16, 16));
        QCOMPARE(made, QList<int>{16});
        // 20 is covered by 24, scaled down; past the largest, the largest as it is.
        QCOMPARE(icon.pixmap(20, 20).size(), QSize(20, 20));
        QCOMPARE(icon.pixmap(64, 64).size(), QSize(32, 32));
        QCOMPARE(made, (QList<int>{16, 24, 32}));

        // The window icon reads its files the same way: a missing file is a null picture.
        int asked = 0;
        const QIcon files = lazyFileIcon({16}, [&asked](int) {
            ++asked;
            return QStringLiteral(":/no-such-picture.png");
        });
        QCOMPARE(asked, 0);
        QVERIFY(files.pixmap(16, 16).isNull());
        QCOMPARE(asked, 1);
    }
};

QTEST_MAIN(TstAppStartup)
#include "tst_app_startup.moc"
