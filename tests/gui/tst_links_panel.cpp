// The link controls of CONNEXION, driven by objectName.
#include "app/ConfigPanel.h"
#include "app/ConnexionWindow.h"
#include "config/ConfigController.h"
#include "hid/HidChannel.h"
#include "sim/DisplayModel.h"
#include "support/FakeDialogs.h"
#include "support/FakeDocumentOpener.h"
#include "support/FakeFtd2xx.h"
#include "links/LineControl.h"
#include "links/LinkList.h"
#include "sim/PtyEndpoint.h"
#include "platform/Hex.h"
#include "platform/QtColors.h"
#include "platform/QtSerialPort.h"
#include "platform/QtTcpSocket.h"
#include "sim/SimHidService.h"
#include "sim/TcpGateway.h"
#include "platform/Twips.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace velor;

namespace {

// Builds the whole connection stack for one test. Members are constructed in declaration order and
// destroyed in reverse. So display exists before pty and gateway take its address, and window goes
// before the links, config and hidChannel it refers to.
struct Rig {
    sim::DisplayModel display;
    // Bytes that reach either the pty or the gateway reach the simulated display;
    // selectOpenSendClose reads them back with rowText.
    sim::PtyEndpoint pty{&display};
    sim::TcpGateway gateway{&display};
    test::FakeDialogs dialogs;
    test::FakeDocumentOpener opener;
    test::FakeFtd2xx ftdi;
    sim::SimHidService hid;
    // Created in the constructor, once the pty is open and its path is known.
    std::unique_ptr<QtSerialPort> serial;
    QtTcpSocket tcp;
    // Set by the newTcpSocket factory to the socket it most recently made; null until it makes
    // one.
    QtTcpSocket *lastTcp = nullptr;
    std::unique_ptr<HidChannel> hidChannel;
    std::unique_ptr<ConfigController> config;
    std::unique_ptr<LinkList> links;
    LineControl lines;
    std::unique_ptr<ConnexionWindow> window;
    // One hex string per traffic callback, for example "02,41,03,".
    QList<QString> monitored;

    Rig()
    {
        QVERIFY(pty.open());
        // Port 0 lets the system pick a free port; tests read it back with gateway.port().
        QVERIFY(gateway.listen(0));
        // The pty's path is the only port listed, so detection finds exactly one COM port, shown
        // as "COM  1".
        serial = std::make_unique<QtSerialPort>(QStringList{pty.portPath()});
        // One FTDI device, so detection reports a count of 1 and fills row 1 of the FTDI table.
        ftdi.addDevice("USB Serial", "FT1");
        hidChannel = std::make_unique<HidChannel>(hid, [] {});
        config = std::make_unique<ConfigController>(*hidChannel, dialogs);
        LinkList::Services s;
        s.serial = serial.get();
        s.newSerialPort = [] { return std::make_unique<QtSerialPort>(); };
        s.tcp = &tcp;
        s.newTcpSocket = [this] {
            auto socket = std::make_unique<QtTcpSocket>();
            lastTcp = socket.get();
            return socket;
        };
        s.ftdi = &ftdi;
        s.dialogs = &dialogs;
        s.hid = hidChannel.get();
        s.config = config.get();
        links = std::make_unique<LinkList>(s);
        // Set only after links exists, because the lambda dereferences it.
        hidChannel->setCaptionSource([this] { return links->caption(); });
        // The caption argument is ignored; only the bytes are recorded, as hex.
        links->setTrafficMonitor([this](const QByteArray &bytes, const QString &) { monitored << hex::list(bytes); });
        // Each time the open link changes, LineControl attaches to it, so the lamps follow the
        // link.
        QObject::connect(links.get(), &LinkList::openLinkChanged, &lines, &LineControl::attach);
        window = std::make_unique<ConnexionWindow>(*hidChannel, *config, *links, &lines);
        // The window's size is given in twips and converted to pixels.
        window->resize(twipsToPixels(14370), twipsToPixels(7020));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    template <typename T = QWidget>
    T *get(const QString &name)
    {
        T *w = window->findChild<T *>(name);
        if (!w)
            qWarning("no control %s", qPrintable(name));
        return w;
    }
    // 9600 bauds, N, 8, 1.
    void chooseLineFormat()
    {
        // These are list positions, not the values they stand for.
        window->config().setListIndex(ConfigList::Vitesse, 3);
        window->config().setListIndex(ConfigList::Parite, 0);
        window->config().setListIndex(ConfigList::NbrBit, 1);
        window->config().setListIndex(ConfigList::Stop, 0);
    }
    // Reads a line edit's base colour as BGR so it can be compared with kBgrGreen and kBgrWhite.
    quint32 base(const QString &name) { return toBgr(get<QLineEdit>(name)->palette().color(QPalette::Base)); }
};

} // namespace

class TstLinksPanel : public QObject {
    Q_OBJECT
private slots:
    // One row per control: objectName, shown text and tooltip. An empty string stands for no text
    // or no tooltip.
    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tip");
        const QString search = QStringLiteral("Recherche des ports COMs disponibles et d'une horloge connectée.");
        const QString comTip = QStringLiteral("Un clic pour sélectionner un port COM présent.");
        const QString ftdiTip = QStringLiteral("Un clic pour sélectionner un cable ou module FTDI présent.");
        QTest::newRow("OUVRIR_PORT") << "OUVRIR_PORT" << "Connexion." << "Vérouille la connexion.";
        QTest::newRow("FERMER_PORT") << "FERMER_PORT" << "Déconnexion." << "Dévérouille la connexion.";
        QTest::newRow("TOUTES_DETECTIONS") << "TOUTES_DETECTIONS" << "Affiche toutes les détections." << search;
        QTest::newRow("EFFACE_DETECTION") << "EFFACE_DETECTION" << "Éfface détection." << search;
        QTest::newRow("RAF_DETECT") << "RAF_DETECT" << "Rafraîchir toutes les détections "
                                    << "Recherche des ports COMs et USB disponibles connectée.";
        QTest::newRow("DETECT_COM") << "DETECT_COM" << "Détection port COM." << search;
        QTest::newRow("DETECT_IP") << "DETECT_IP" << "Détection local IP." << search;
        QTest::newRow("DETECT_USB_FTDI") << "DETECT_USB_FTDI" << "Détection  USB FTDI connecté:" << QString();
        QTest::newRow("but_systeme") << "but_systeme" << "SYSTEME" << search;
        QTest::newRow("but_parefeu") << "but_parefeu" << "PARE-FEU" << search;
        QTest::newRow("but_ENVOI") << "but_ENVOI" << "ENVOI" << QString();
        QTest::newRow("RESET_FTDI") << "RESET_FTDI" << "RESET" << QString();
        // Index 0 of each table column is its header cell.
        QTest::newRow("T_COM(0)") << "T_COM(0)" << "Port" << QString();
        QTest::newRow("T_DISPO(0)") << "T_DISPO(0)" << "État" << QString();
        // Row 6 still carries the COM tip while T_COM(7) and T_DISPO(16) carry none, so the tip
        // stops at row 6.
        QTest::newRow("T_COM(6)") << "T_COM(6)" << "" << comTip;
        QTest::newRow("T_DISPO(6)") << "T_DISPO(6)" << "" << comTip;
        QTest::newRow("T_COM(7)") << "T_COM(7)" << "" << QString();
        QTest::newRow("T_DISPO(16)") << "T_DISPO(16)" << "" << QString();
        QTest::newRow("NumDevices(0)") << "NumDevices(0)" << "N°" << QString();
        QTest::newRow("Description(0)") << "Description(0)" << "Description" << QString();
        QTest::newRow("Numserie(0)") << "Numserie(0)" << "N°de série" << QString();
        QTest::newRow("Description(5)") << "Description(5)" << "" << ftdiTip;
        QTest::newRow("Text2") << "Text2" << "Adresse IP"
                               << "Indiquer ci-dessous l'adresse IP de la passerellle cliblée MOXA ou SOLLAE (MB3180, "
                                  "DE-311M, EZL-200F-E, EZL-80c-E, CSE-M53).";
        // Compared against LinkList's own default rather than a literal.
        QTest::newRow("T_IP_DESTINA") << "T_IP_DESTINA" << LinkList::defaultGatewayAddress()
                                      << "Adresse IP de la passerellle cliblée. MOXA ou SOLLAE (MB3180, DE-311M, "
                                         "EZL-200F-E, EZL-80c-E, CSE-M53).";
        QTest::newRow("Text3") << "Text3" << "Port" << "Indiquer ci-dessous le port utilisé. ModBus-TCP: Port 502 // Autre 1470.";
        QTest::newRow("T_IPport_DESTINA") << "T_IPport_DESTINA" << "1470" << "ModBus-TCP: Port 502 // Autre 1470 au choix.";
        QTest::newRow("T_IP_LOCAL") << "T_IP_LOCAL" << ""
                                    << "Renvoie l'adresse IP de l'ordinateur local dans le format d'adresse IP";
        QTest::newRow("T_IPport_LOCAL") << "T_IPport_LOCAL" << ""
                                        << "Renvoi le port local à partir duquel les données sont envoyées";
        QTest::newRow("T_NAME_LOCAL") << "T_NAME_LOCAL" << "" << "Renvoie le nom de l'ordinateur local";
        QTest::newRow("PORT_COM") << "PORT_COM" << "PORT_COM." << "Cadre utilisé pour les ports COMs. ( VSP )";
        QTest::newRow("PORT_USB_FTDI") << "PORT_USB_FTDI" << "PORT_USB_FTDI."
                                       << "Cadre utilisé avec les câbles ou interface de marque FTDI.";
        QTest::newRow("PORT_ETHERNET") << "PORT_ETHERNET" << "PORT_ETHERNET." << QString();
        QTest::newRow("PORT_USB_HID") << "PORT_USB_HID" << "PORT_USB_HID."
                                      << "Cadre utilisé pour les afficheurs type VELOR ou USB.";
    }
    // Tab goes round the controls that can be seen: the link settings under the "Afficheur"
    // tab's frame are out of reach until "Connexion" uncovers them (Enter in a hidden send box
    // would send), the HID test area until the window is wide (Space on a hidden "Quitter" would
    // end the program).
    void keyboardReachesOnlyWhatIsShown()
    {
        Rig r;
        // Key clicks go to the focus widget, which needs an active window.
        QApplication::setActiveWindow(r.window.get());
        auto visit = [&r] {
            QSet<QString> reached;
            QWidget *start = r.get(QStringLiteral("Label7"));
            start->setFocus(Qt::TabFocusReason);
            // A fixed 400 presses. The set merges repeats once the focus chain wraps around.
            for (int i = 0; i < 400; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                // No control may hold focus at that moment.
                if (QWidget *w = QApplication::focusWidget())
                    reached << w->objectName();
            }
            return reached;
        };
        const QStringList linkSettings{"T_IP_DESTINA", "T_IPport_DESTINA", "TEXTE_ENVOI", "but_ENVOI", "OUVRIR_PORT"};

        QSet<QString> reached = visit();
        // SEL_PROTO is reachable only while the link settings are covered.
        QVERIFY(reached.contains(QStringLiteral("SEL_PROTO")));
        for (const QString &name : linkSettings)
            QVERIFY2(!reached.contains(name), qPrintable(name));

        // Label8 uncovers the link settings.
        QTest::mouseClick(r.get(QStringLiteral("Label8")), Qt::LeftButton);
        reached = visit();
        QVERIFY(!reached.contains(QStringLiteral("SEL_PROTO")));
        for (const QString &name : linkSettings)
            QVERIFY2(reached.contains(name), qPrintable(name));

        // Label7 covers them again.
        QTest::mouseClick(r.get(QStringLiteral("Label7")), Qt::LeftButton);
        reached = visit();
        for (const QString &name : linkSettings)
            QVERIFY2(!reached.contains(name), qPrintable(name));

        // At the window's starting width, the HID test area is reachable.
        const QStringList hidArea{"Command1", "but_WR_HID", "Text1(0)", "TOUTES_DETECTIONS", "DETECT_HID"};
        for (const QString &name : hidArea)
            QVERIFY2(reached.contains(name), qPrintable(name));
        // But_EXTENSION switches between the wide and the narrow window.
        QTest::mouseClick(r.get(QStringLiteral("But_EXTENSION")), Qt::LeftButton); // narrow
        reached = visit();
        QVERIFY(reached.contains(QStringLiteral("SEL_PROTO")));
        for (const QString &name : hidArea)
            QVERIFY2(!reached.contains(name), qPrintable(name));
        QTest::mouseClick(r.get(QStringLiteral("But_EXTENSION")), Qt::LeftButton); // wide again
        reached = visit();
        for (const QString &name : hidArea)
            QVERIFY2(reached.contains(name), qPrintable(name));
    }

    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, tip);
        Rig r;
        QWidget *w = r.get(name);
        QVERIFY(w);
        QString shown;
        // Buttons, line edits and group boxes show their text in different properties. Any other
        // widget keeps an empty string and can only match a row with empty text.
        if (auto *b = qobject_cast<QPushButton *>(w))
            shown = b->text();
        else if (auto *e = qobject_cast<QLineEdit *>(w))
            shown = e->text();
        else if (auto *g = qobject_cast<QGroupBox *>(w))
            shown = g->title();
        QCOMPARE(shown, text);
        QCOMPARE(w->toolTip(), tip);
    }

    // The tab's controls lie where Frame7 stands and are uncovered by "Connexion"; the column
    // stays clear of the HID test area.
    void layout()
    {
        Rig r;
        const QRect tabArea = twipsRect(180, 1620, 6255, 5355);
        const QStringList tabControls{"PORT_COM", "PORT_USB_FTDI", "PORT_ETHERNET", "OUVRIR_PORT", "FERMER_PORT",
                                      "DETECT_USB_FTDI", "RESET_FTDI", "TEXTE_ENVOI", "but_ENVOI"};
        // Every control must lie inside the area. The j > i loop checks each pair once for
        // overlap.
        for (int i = 0; i < tabControls.size(); ++i) {
            QWidget *a = r.get(tabControls[i]);
            QVERIFY2(tabArea.contains(a->geometry()), qPrintable(tabControls[i]));
            for (int j = i + 1; j < tabControls.size(); ++j)
                QVERIFY2(!a->geometry().intersects(r.get(tabControls[j])->geometry()),
                         qPrintable(tabControls[i] + " / " + tabControls[j]));
        }
        // The HID test area spans from Text1(0) to lstResults.
        const QRect hidArea = r.get("Text1(0)")->geometry().united(r.get("lstResults")->geometry());
        const QStringList side{"PORT_USB_HID", "TOUTES_DETECTIONS", "EFFACE_DETECTION", "RAF_DETECT", "DETECT_COM",
                               "but_systeme", "but_parefeu", "LIGNES_LIAISON", "DETAIL_LIAISON"};
        for (int i = 0; i < side.size(); ++i) {
            QWidget *a = r.get(side[i]);
            QVERIFY2(!a->geometry().intersects(hidArea), qPrintable(side[i]));
            // Keeps the column left of 14250 twips, inside the 14370-twip window.
            QVERIFY2(a->geometry().right() < twipsToPixels(14250), qPrintable(side[i]));
            for (int j = i + 1; j < side.size(); ++j)
                QVERIFY2(!a->geometry().intersects(r.get(side[j])->geometry()), qPrintable(side[i] + " / " + side[j]));
        }
        // The HID status label sits inside the USB HID frame.
        QCOMPARE(r.get("HID_CONEC")->parentWidget(), r.get("PORT_USB_HID"));

        QWidget *cell = r.get("T_COM(1)");
        // The cell's centre, in window coordinates, is used to ask which widget is on top there.
        const QPoint centre = cell->mapTo(r.window.get(), cell->rect().center());
        QVERIFY(r.get("Frame7")->isAncestorOf(r.window->childAt(centre)) || r.window->childAt(centre) == r.get("Frame7"));
        r.window->configPanel().Label8_Click();
        // After "Connexion", the cell itself is on top at that point.
        QCOMPARE(r.window->childAt(centre), cell);
    }

    // The wide area's column: the open link's six lines and what the chosen entry is. An FTDI
    // cable reads its lines; a gateway has none; each entry says what it is.
    void wideAreaShowsLinesAndDetail()
    {
        Rig r;
        // The fake cable reports CTS and RI, so after opening the link those lamps read active
        // while DSR and CD read inactive.
        r.ftdi.devices[0].modemStatus = Ftd2xx::FT_MODEM_CTS | Ftd2xx::FT_MODEM_RI;
        // Detection fills the COM and FTDI rows used below.
        r.window->TOUTES_DETECTIONS_Click();
        auto lamp = [&r](const char *line) {
            // Lamps are labels named LIGNES_LIAISON_<line>; their state is in the tooltip.
            auto *l = r.get<QLabel>(QStringLiteral("LIGNES_LIAISON_") + QLatin1String(line));
            return l->toolTip();
        };
        auto detail = [&r] {
            QStringList out;
            auto *list = r.get<QListWidget>("DETAIL_LIAISON");
            for (int i = 0; i < list->count(); ++i)
                out << list->item(i)->text();
            return out;
        };
        // With no link open, every lamp reads "non disponible".
        QCOMPARE(r.get<QLabel>("LIGNES_LIAISON_ETAT")->text(), QStringLiteral("Aucune liaison ouverte."));
        QCOMPARE(lamp("CTS"), QStringLiteral("non disponible"));
        QVERIFY(detail().isEmpty());
        QVERIFY2(r.get("Numserie(1)")->toolTip().endsWith(QStringLiteral("\nDescription : USB Serial\nN° de série : FT1")),
                 qPrintable(r.get("Numserie(1)")->toolTip()));

        r.window->configPanel().Label8_Click();
        r.chooseLineFormat();
        // Marking a row fills the detail list: the pty's COM row first, then the FTDI table's row
        // 1, which holds device 0.
        r.links->POINTE_EN_VERT_COM(1);
        QCOMPARE(detail(), (QStringList{"COM 1", "Périphérique : " + r.pty.portPath()}));
        r.links->POINTE_EN_VERT_USB(1);
        QCOMPARE(detail(), (QStringList{"Câble FTDI 0", "Description : USB Serial", "N° de série : FT1"}));
        // Opens the FTDI cable, since that was the last row marked.
        r.links->OUVRIR_PORT_Click();
        QVERIFY(r.links->linkOpen());
        // RTS and DTR are outputs the console drives; both read active right after opening,
        // whatever the modem status.
        QCOMPARE(lamp("RTS"), QStringLiteral("active"));
        QCOMPARE(lamp("DTR"), QStringLiteral("active"));
        QCOMPARE(lamp("CTS"), QStringLiteral("active"));
        QCOMPARE(lamp("DSR"), QStringLiteral("inactive"));
        QCOMPARE(lamp("CD"), QStringLiteral("inactive"));
        QCOMPARE(lamp("RI"), QStringLiteral("active"));
        QCOMPARE(r.get<QLabel>("LIGNES_LIAISON_ETAT")->text(), QStringLiteral("Lues toutes les 250 ms."));
        // The far end drops CTS: shown at the next read; RTS switched off from the console's side.
        r.ftdi.devices[0].modemStatus = 0;
        // An empty string from setRts means the line was set.
        QCOMPARE(r.lines.setRts(false), QString());
        // The status label says lines are read every 250 ms, so CTS follows within the 2 s wait.
        QTRY_COMPARE_WITH_TIMEOUT(lamp("CTS"), QStringLiteral("inactive"), 2000);
        QCOMPARE(lamp("RTS"), QStringLiteral("inactive"));
        r.links->FERMER_PORT_Click();
        // Closing the link puts the lamps back to "non disponible" at once.
        QCOMPARE(lamp("CTS"), QStringLiteral("non disponible"));

        r.links->POINTE_EN_VERT_IP();
        // The default gateway as the list holds it (only shown: nothing connects to it).
        QCOMPARE(detail(), (QStringList{"Passerelle TCP", QStringLiteral("Adresse : ") + LinkList::defaultGatewayAddress(),
                                        "Port : 1470"}));
        // The detail list follows edits to the address and port.
        r.links->setIpDestina(QStringLiteral("127.0.0.1"));
        r.links->setIpPortDestina(QString::number(r.gateway.port()));
        QCOMPARE(detail(), (QStringList{"Passerelle TCP", "Adresse : 127.0.0.1", QStringLiteral("Port : ") + QString::number(r.gateway.port())}));
        r.links->OUVRIR_PORT_Click();
        // A TCP connection opens asynchronously, hence the polling wait.
        QTRY_VERIFY_WITH_TIMEOUT(r.links->linkOpen(), 3000);
        QCOMPARE(r.get<QLabel>("LIGNES_LIAISON_ETAT")->text(),
                 QStringLiteral("Non disponibles sur cette liaison."));
        // A gateway has no modem lines, so all six lamps read "non disponible".
        for (const char *line : {"RTS", "DTR", "CTS", "DSR", "CD", "RI"})
            QCOMPARE(lamp(line), QStringLiteral("non disponible"));
        r.links->FERMER_PORT_Click();
    }

    // The lines are read only while their lamps can be seen; back in sight the lamps say what
    // the lines are now, before any read of the timer.
    void linesReadOnlyWhileSeen()
    {
        Rig r;
        // Only CTS is set on the fake cable.
        r.ftdi.devices[0].modemStatus = Ftd2xx::FT_MODEM_CTS;
        r.window->TOUTES_DETECTIONS_Click();
        r.window->configPanel().Label8_Click();
        r.chooseLineFormat();
        r.links->POINTE_EN_VERT_USB(1);
        r.links->OUVRIR_PORT_Click();
        QVERIFY(r.links->linkOpen());
        auto *cts = r.get<QLabel>("LIGNES_LIAISON_CTS");
        QVERIFY(cts->isVisible());
        QVERIFY(r.lines.reading());
        QCOMPARE(cts->toolTip(), QStringLiteral("active"));
        r.window->hide();
        // Hiding the window stops the reads.
        QVERIFY(!r.lines.reading());
        // Changed while no reads happen; the checks below show it right after showing again, with
        // no wait for the timer.
        r.ftdi.devices[0].modemStatus = Ftd2xx::FT_MODEM_DSR;
        r.window->show();
        QVERIFY(r.lines.reading());
        QCOMPARE(cts->toolTip(), QStringLiteral("inactive"));
        QCOMPARE(r.get<QLabel>("LIGNES_LIAISON_DSR")->toolTip(), QStringLiteral("active"));
        r.links->FERMER_PORT_Click();
        // Closing the link also stops the reads.
        QVERIFY(!r.lines.reading());
    }

    void selectOpenSendClose()
    {
        Rig r;
        r.window->TOUTES_DETECTIONS_Click();
        // The COM label has two spaces between "COM" and the number.
        QCOMPARE(r.get<QLineEdit>("T_COM(1)")->text(), QStringLiteral("COM  1"));
        QVERIFY(r.get("T_COM(1)")->toolTip().endsWith(r.pty.portPath()));
        QCOMPARE(r.get<QLineEdit>("Description(1)")->text(), QStringLiteral("USB Serial"));
        QCOMPARE(r.get<QPushButton>("DETECT_USB_FTDI")->text(), QStringLiteral("Nombre de connexion USB FTDI connecté: 1"));
        QVERIFY(r.get<QLineEdit>("T_IP_LOCAL")->text().startsWith(QStringLiteral("Adresse local : ")));
        QCOMPARE(r.get<QLabel>("HID_CONEC")->text(), QStringLiteral("En attente de détection."));

        r.window->configPanel().Label8_Click();
        r.chooseLineFormat();
        // A click on the state cell marks the whole row, so both cells turn green.
        QTest::mouseClick(r.get("T_DISPO(1)"), Qt::LeftButton);
        QCOMPARE(r.base("T_COM(1)"), kBgrGreen);
        QCOMPARE(r.base("T_DISPO(1)"), kBgrGreen);

        QTest::mouseClick(r.get("OUVRIR_PORT"), Qt::LeftButton);
        QCOMPARE(r.window->windowTitle(), QStringLiteral("Connexion  sur: COM 1"));
        QCOMPARE(r.get<QPushButton>("OUVRIR_PORT")->text(), QStringLiteral("Connecté"));
        QVERIFY(r.get("OUVRIR_PORT")->styleSheet().contains(bgrColor(kBgrGreen).name()));
        QVERIFY(r.links->openLink());

        QLineEdit *text = r.get<QLineEdit>("TEXTE_ENVOI");
        QVERIFY(text->toolTip().contains(QStringLiteral("<XX>")));
        text->setFocus();
        QTest::keyClicks(text, QStringLiteral("01AB"));
        // sendText follows what is typed into the box.
        QCOMPARE(r.window->links().sendText(), QStringLiteral("01AB"));
        text->clear();
        // Bytes in angle brackets are given as two hex digits. The display receives the frame
        // through the pty, and its row 0 then starts with "AB".
        QTest::keyClicks(text, QStringLiteral("01<02>01AB<03>"));
        QTest::mouseClick(r.get("but_ENVOI"), Qt::LeftButton);
        QTRY_COMPARE(r.display.rowText(0).left(2), QByteArray("AB"));

        // Marking while open is refused.
        QTest::mouseClick(r.get("T_IP_DESTINA"), Qt::LeftButton);
        QCOMPARE(r.dialogs.messages.size(), 1);
        QCOMPARE(r.dialogs.messages[0].text, QStringLiteral("Connexion en cours."));

        QTest::mouseClick(r.get("FERMER_PORT"), Qt::LeftButton);
        QCOMPARE(r.window->windowTitle(), QStringLiteral("Nouvelle connexion  non connectée."));
        QCOMPARE(r.get<QPushButton>("OUVRIR_PORT")->text(), QStringLiteral("Connection"));
        // Closing the link clears the green marking.
        QCOMPARE(r.base("T_COM(1)"), kBgrWhite);
        QVERIFY(!r.links->openLink());
    }

    // A click on a header cell is a click on row 0: the selection goes, the header stays white;
    // while a link is open it is refused like any marking.
    void headerClickDropsSelection()
    {
        Rig r;
        r.window->TOUTES_DETECTIONS_Click();
        r.window->configPanel().Label8_Click();
        // Marks the FTDI row; the COM header click below must clear it.
        QTest::mouseClick(r.get("Numserie(1)"), Qt::LeftButton);
        QCOMPARE(r.base("Numserie(1)"), kBgrGreen);
        QTest::mouseClick(r.get("T_COM(0)"), Qt::LeftButton);
        QCOMPARE(r.base("Numserie(1)"), kBgrWhite);
        QCOMPARE(r.base("T_COM(0)"), kBgrWhite);

        QTest::mouseClick(r.get("T_COM(1)"), Qt::LeftButton);
        QCOMPARE(r.base("T_COM(1)"), kBgrGreen);
        QTest::mouseClick(r.get("Description(0)"), Qt::LeftButton);
        QCOMPARE(r.base("T_COM(1)"), kBgrWhite);
        QCOMPARE(r.base("Description(0)"), kBgrWhite);

        r.chooseLineFormat();
        QTest::mouseClick(r.get("T_DISPO(1)"), Qt::LeftButton);
        QTest::mouseClick(r.get("OUVRIR_PORT"), Qt::LeftButton);
        // While the link is open, a header click is refused, and the COM marking stays green.
        QTest::mouseClick(r.get("T_DISPO(0)"), Qt::LeftButton);
        QCOMPARE(r.dialogs.messages.size(), 1);
        QCOMPARE(r.dialogs.messages[0].text, QStringLiteral("Connexion en cours."));
        QCOMPARE(r.base("T_COM(1)"), kBgrGreen);
        QTest::mouseClick(r.get("FERMER_PORT"), Qt::LeftButton);
    }

    void tcpByTyping()
    {
        Rig r;
        r.window->configPanel().Label8_Click();
        QLineEdit *ip = r.get<QLineEdit>("T_IP_DESTINA");
        QLineEdit *port = r.get<QLineEdit>("T_IPport_DESTINA");
        // selectAll makes the typed text replace the default.
        ip->selectAll();
        QTest::keyClicks(ip, QStringLiteral("127.0.0.1"));
        port->selectAll();
        QTest::keyClicks(port, QString::number(r.gateway.port()));
        QCOMPARE(r.window->links().ipDestina(), QStringLiteral("127.0.0.1"));
        // A click on the port field marks the gateway entry, so the address field turns green.
        QTest::mouseClick(port, Qt::LeftButton);
        QCOMPARE(r.base("T_IP_DESTINA"), kBgrGreen);
        QTest::mouseClick(r.get("OUVRIR_PORT"), Qt::LeftButton);
        QCOMPARE(r.window->windowTitle(),
                 QStringLiteral("Connexion  sur: TCP IP: 127.0.0.1 port ") + QString::number(r.gateway.port()));
        // The gateway sees the client only after the asynchronous connect.
        QTRY_VERIFY(r.gateway.hasClient());
        QTest::mouseClick(r.get("FERMER_PORT"), Qt::LeftButton);
        QVERIFY(!r.links->openLink());
        QVERIFY(r.dialogs.messages.isEmpty());
    }

    void ftdiTagAndPoll()
    {
        Rig r;
        // Only FTDI detection runs; no COM scan is needed.
        r.window->links().DETECT_USB_FTDI_Click();
        r.chooseLineFormat();
        QTest::mouseClick(r.get("Numserie(1)"), Qt::LeftButton);
        QTest::mouseClick(r.get("OUVRIR_PORT"), Qt::LeftButton);
        // While the cable is open, the window's "tag" property holds the device index, 0; closing
        // clears it.
        QCOMPARE(r.window->property("tag").toString(), QStringLiteral("0"));
        // Bytes queued on the fake cable are read by polling and passed to the traffic callback as
        // "02,41,03,".
        r.ftdi.devices[0].rx = QByteArray("\x02\x41\x03", 3);
        QTRY_COMPARE(r.monitored, QList<QString>{QStringLiteral("02,41,03,")});
        QTest::mouseClick(r.get("FERMER_PORT"), Qt::LeftButton);
        QCOMPARE(r.window->property("tag").toString(), QString());
    }
};

QTEST_MAIN(TstLinksPanel)
#include "tst_links_panel.moc"
