// The link list against scripted services: selection, dispatch, captions, FTDI, TCP, sweep.
#include "config/ConfigController.h"
#include "sim/DisplayModel.h"
#include "support/FakeDialogs.h"
#include "support/FakeFtd2xx.h"
#include "support/FakeSerialPort.h"
#include "support/FakeTcpSocket.h"
#include "hid/HidChannel.h"
#include "links/FtdiLink.h"
#include "links/LinkList.h"
#include "links/TcpLink.h"
#include "platform/Hex.h"
#include "platform/SystemBackends.h"
#include "sim/SimHidService.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace velor;

namespace {

// The HID caption expected once DETECT_HID_Click has found the simulated interface;
// hidLinkOpenAndClose compares against it after a close to show that the refresh ran the HID
// detection again.
const QString kGreenHid = QStringLiteral(" - VELOR_RIVUR_ZIZEZA détecté - ");

// Builds a LinkList over in-memory services. Members are initialised in declaration order, so
// hidService must come before hid and hid and dialogs before config. links is declared last, so it
// is destroyed first, before the services its Services struct points at.
struct Rig {
    test::FakeDialogs dialogs;
    test::FakeFtd2xx ftdi;
    test::FakeTcpSocket tcp;
    SystemSerialPort serial{QStringList()};
    sim::DisplayModel display;
    sim::SimHidService hidService;
    // The second argument is a callable that does nothing; the HID channel is driven here only by
    // the tests' own calls.
    HidChannel hid{hidService, [] {}};
    // Takes references to hid and dialogs, which are already built because they are declared
    // above.
    ConfigController config{hid, dialogs};
    // Held through a pointer so it can be built in the constructor body, after Services has been
    // filled with the addresses of the members above.
    std::unique_ptr<LinkList> links;
    // Received bytes as the monitor hands them over: hex text first, then the caption of the link
    // they came from.
    QList<QPair<QString, QString>> monitored;
    // The same pairs for bytes that went out through the raw send; rawSendNotation checks that the
    // two lists stay apart.
    QList<QPair<QString, QString>> sentMonitored;
    // The socket of the last TCP link, and how the next one behaves.
    test::FakeTcpSocket *lastTcp = nullptr;
    // Copied into each socket as newTcpSocket makes it, so a test must set it before
    // OUVRIR_PORT_Click. The default StateConnected makes opens succeed.
    int tcpStateAfterConnect = TcpSocket::StateConnected;
    // Also copied into each new socket; an empty text means the fake refuses nothing.
    QString tcpRefuseWith;

    // With withDisplay set, one simulated HID interface backed by display is registered, so
    // DETECT_HID_Click finds a device. Without it hidService stays empty and HID detection finds
    // nothing, as hidNotFoundSelectsNothing relies on.
    explicit Rig(bool withDisplay = false)
    {
        if (withDisplay) {
            sim::SimHidService::Interface iface;
            iface.path = "/dev/hidraw-sim0";
            iface.display = &display;
            hidService.addInterface(iface);
        }
        // Every service is a pointer to a Rig member, so the Rig must outlive links. Tests that
        // build their own LinkList fill only the services they need.
        LinkList::Services s;
        s.serial = &serial;
        s.tcp = &tcp;
        // The factory hands ownership of the socket to the link and keeps only a raw view in
        // lastTcp. Comparing lastTcp before and after an open is how tcpSecondOpenStartsAfresh
        // tells that a new socket was made.
        s.newTcpSocket = [this] {
            auto socket = std::make_unique<test::FakeTcpSocket>();
            socket->stateAfterConnect = tcpStateAfterConnect;
            socket->refuseWith = tcpRefuseWith;
            lastTcp = socket.get();
            return socket;
        };
        s.ftdi = &ftdi;
        s.dialogs = &dialogs;
        s.hid = &hid;
        s.config = &config;
        links = std::make_unique<LinkList>(s);
        // Converts bytes to text through hex::list before storing them, so three bytes 02 41 03
        // are recorded as "02,41,03,".
        links->setTrafficMonitor([this](const QByteArray &bytes, const QString &source) { monitored.append({hex::list(bytes), source}); });
        links->setSentMonitor([this](const QByteArray &bytes, const QString &source) { sentMonitored.append({hex::list(bytes), source}); });
        // The gateway answers at once here: the open's wait need not be long.
        links->setLinkHook([](Link &link) {
            // qobject_cast yields null for any link that is not a TcpLink, so the hook leaves
            // every other link kind untouched.
            if (auto *tcpLink = qobject_cast<TcpLink *>(&link))
                tcpLink->setOpenWait(0, 50);
        });
        // These are indices into the configuration lists, not values: index 3 of the speed list is
        // what ftdiOpenPollResetClose later reads back from the device as 9600.
        lineFormat(3, 0, 1, 0); // 9600 bauds, N, 8, 1
    }
    // Takes list indices, not line values. ftdiLineFormats pairs each set with what the device
    // receives; for example speed 4, parity 2, bits 0 and stop 1 give 19200 baud, word length 7
    // and stop bits 2.
    void lineFormat(int speed, int parity, int bits, int stop)
    {
        config.setListIndex(ConfigList::Vitesse, speed);
        config.setListIndex(ConfigList::Parite, parity);
        config.setListIndex(ConfigList::NbrBit, bits);
        config.setListIndex(ConfigList::Stop, stop);
    }
    // Shorthand for the LinkList built in the constructor. It is valid only after that.
    LinkList &l() { return *links; }
    // One receive poll of the open FTDI link.
    void pollFtdi()
    {
        // qobject_cast gives null when nothing is open or when the open link is not FTDI, so the
        // poll is then skipped rather than crashing.
        if (auto *f = qobject_cast<FtdiLink *>(links->openLink()))
            f->poll();
    }
    // Keeps only the text of each message, dropping the icon and details, so tests can compare the
    // whole ordered list in one QCOMPARE.
    QStringList messageTexts() const
    {
        QStringList texts;
        for (const auto &m : dialogs.messages)
            texts << m.text;
        return texts;
    }
};

// Counts the selection marks, which are rows whose colour is 0x00FF00. It covers COM rows 1 to
// kComRows, FTDI rows 1 to kFtdiRows, and the single TCP and HID boxes. Rows are numbered from 1.
int greenCount(LinkList &l)
{
    int n = 0;
    for (int i = 1; i <= LinkList::kComRows; ++i)
        n += l.comColor(i) == 0x00FF00;
    for (int i = 1; i <= LinkList::kFtdiRows; ++i)
        n += l.ftdiColor(i) == 0x00FF00;
    n += l.tcpColor() == 0x00FF00;
    n += l.hidColor() == 0x00FF00;
    return n;
}

} // namespace

// Each slot builds its own rig, so no state carries over from one test to the next.
class TstLinksList : public QObject {
    Q_OBJECT
private slots:
    // A row keeps what the system said of its device at detection, and the chosen entry lists it;
    // the list follows the choice and empties with it.
    void rowsSayWhatIsBehindThem()
    {
        // A probe of its own so that the port table and the identities can be scripted. Only the
        // first path gets a full identity; the second gets nothing beyond what ofPath gives.
        test::FakeSerialPort probe;
        probe.table = {QStringLiteral("/dev/ttyUSB7"), QStringLiteral("/dev/ttyS0")};
        PortIdentity usb = PortIdentity::ofPath(QStringLiteral("/dev/ttyUSB7"));
        usb.manufacturer = QStringLiteral("FTDI");
        usb.product = QStringLiteral("FT232R USB UART");
        usb.serialNumber = QStringLiteral("A10K1Z");
        usb.usbPath = QStringLiteral("1-1.2");
        usb.usbId = QStringLiteral("0403:6001");
        probe.identities.insert(usb.path, usb);
        test::FakeDialogs dialogs;
        LinkList::Services s;
        s.serial = &probe;
        s.dialogs = &dialogs;
        // Only the serial and dialog services are given. This test needs no FTDI, TCP, HID or
        // config.
        LinkList links(s);
        QSignalSpy chosen(&links, &LinkList::selectionChanged);
        // Rows follow the order of the probe's table: row 1 is ttyUSB7 and row 2 is ttyS0.
        links.DETECT_COM_Click();
        QCOMPARE(links.comIdentity(1), usb);
        // A port with no identity recorded is described by its path line alone.
        QCOMPARE(links.comIdentity(2).lines(), QStringList{"Périphérique : /dev/ttyS0"});
        // Nothing is marked yet, so there is no detail to show.
        QVERIFY(links.selectionDetail().isEmpty());
        links.POINTE_EN_VERT_COM(1);
        // Marking a row emits selectionChanged exactly once.
        QCOMPARE(chosen.size(), 1);
        // The row's caption comes first, then one line per known field. The USB path and the USB
        // id share a single line.
        QCOMPARE(links.selectionDetail(),
                 (QStringList{"COM 1", "Périphérique : /dev/ttyUSB7", "Fabricant : FTDI", "Produit : FT232R USB UART",
                              "N° de série : A10K1Z", "USB : 1-1.2 (0403:6001)"}));
        // Clearing the detection drops both the identities and the selection detail.
        links.EFFACE_DETECTION_Click();
        QCOMPARE(links.comIdentity(1), PortIdentity());
        QVERIFY(links.selectionDetail().isEmpty());
    }

    void initialState()
    {
        Rig r;
        QCOMPARE(r.l().caption(), QStringLiteral("Configuration."));
        QCOMPARE(r.l().openCaption(), QStringLiteral("Connexion."));
        // White is the flag's colour whenever no link is open.
        QCOMPARE(r.l().openColor(), 0xFFFFFFu);
        QCOMPARE(r.l().ipDestina(), LinkList::defaultGatewayAddress());
        // The port is kept as text, and its default is 1470.
        QCOMPARE(r.l().ipPortDestina(), QStringLiteral("1470"));
        QCOMPARE(r.l().detectFtdiCaption(), QStringLiteral("Détection  USB FTDI connecté:"));
        QCOMPARE(greenCount(r.l()), 0);
        QVERIFY(!r.l().openLink());
    }

    // Without the driver library a detection the user asked for says so, rather than listing no
    // cable; the detections the program runs by itself (start-up, after a close, the device
    // watch) say nothing. Without cables (the library there) nothing is said either.
    void ftdiDriverAbsent()
    {
        Rig r;
        r.ftdi.unavailable = QStringLiteral("pilote FTDI D2XX absent : installez le pilote.\nla raison du chargeur");
        // Called directly, these run as the program's own detections and stay silent. runAsked
        // below marks a call as asked by the user.
        r.l().TOUTES_DETECTIONS_Click();
        r.l().RAF_DETECT_Click();
        r.l().DETECT_USB_FTDI_Click();
        QVERIFY(r.dialogs.messages.isEmpty());
        // The refresh runs the FTDI detection too, so it reports the missing driver once when the
        // user asks for it.
        r.l().runAsked(&LinkList::RAF_DETECT_Click);
        QCOMPARE(r.dialogs.messages.size(), 1);
        r.dialogs.messages.clear();
        r.l().runAsked(&LinkList::DETECT_USB_FTDI_Click);
        QCOMPARE(r.dialogs.messages.size(), 1);
        QCOMPARE(r.dialogs.messages[0].text, QStringLiteral("pilote FTDI D2XX absent : installez le pilote."));
        QCOMPARE(r.dialogs.messages[0].details, QStringLiteral("la raison du chargeur"));
        // Even a failed detection rewrites the caption with a count of zero.
        QCOMPARE(r.l().detectFtdiCaption(), QStringLiteral("Nombre de connexion USB FTDI connecté: 0"));

        // The fake library is present here but has no cables, so an asked detection finds none and
        // says nothing.
        Rig none;
        none.l().runAsked(&LinkList::DETECT_USB_FTDI_Click);
        QVERIFY(none.dialogs.messages.isEmpty());
    }

    // Marking one kind whitens the others, except the rule's two exceptions.
    void selectionRule()
    {
        // With the display, the HID detection has a device to mark, and one FTDI cable fills row
        // 1.
        Rig r(true);
        r.ftdi.addDevice("USB Serial", "FT1");
        r.l().DETECT_USB_FTDI_Click();
        r.hid.DETECT_HID_Click();

        r.l().POINTE_EN_VERT_USB(1);
        QCOMPARE(r.l().ftdiColor(1), 0x00FF00u);
        QCOMPARE(greenCount(r.l()), 1);

        // The IP mark replaces the FTDI mark, so the count stays at one.
        r.l().POINTE_EN_VERT_IP();
        QCOMPARE(r.l().tcpColor(), 0x00FF00u);
        QCOMPARE(greenCount(r.l()), 1);

        // HID marking leaves... nothing but HID; IP marking does not whiten the TCP boxes.
        r.l().POINTE_EN_VERT_HID();
        QCOMPARE(r.l().hidColor(), 0x00FF00u);
        // This is the first of the two exceptions: marking HID whitens the TCP box.
        QCOMPARE(r.l().tcpColor(), 0xFFFFFFu);

        // An empty COM row whitens everything and selects nothing.
        r.l().POINTE_EN_VERT_COM(2);
        QCOMPARE(greenCount(r.l()), 0);
        r.l().POINTE_EN_VERT_USB(2); // empty FTDI row
        QCOMPARE(greenCount(r.l()), 0);

        // An empty address leaves the TCP boxes as they were.
        r.l().POINTE_EN_VERT_IP();
        // The address is emptied while the TCP box is already green from the call just above,
        // which is what the final check sees.
        r.l().setIpDestina(QString());
        r.l().POINTE_EN_VERT_IP();
        QCOMPARE(r.l().tcpColor(), 0x00FF00u);

        // None of these markings, valid or not, raise a message.
        QVERIFY(r.dialogs.messages.isEmpty());
    }

    void hidNotFoundSelectsNothing()
    {
        Rig r; // no display
        r.hid.DETECT_HID_Click();
        // The caption stays on waiting when nothing is found, and marking HID is then silently
        // refused.
        QCOMPARE(r.hid.hidConecCaption(), QStringLiteral("En attente de détection."));
        r.l().POINTE_EN_VERT_HID();
        QCOMPARE(r.l().hidColor(), 0xFFFFFFu);
    }

    void hidLinkOpenAndClose()
    {
        Rig r(true);
        r.hid.DETECT_HID_Click();
        r.l().POINTE_EN_VERT_HID();
        // Opening HID uses the interface found by the detection above.
        r.l().OUVRIR_PORT_Click();
        QCOMPARE(r.l().openColor(), 0x00FF00u);
        QCOMPARE(r.l().openCaption(), QStringLiteral("Connecté"));
        QCOMPARE(r.l().caption(), QStringLiteral("Connexion  sur: USB HID "));

        // Marking is refused while a link is open.
        r.l().POINTE_EN_VERT_IP();
        // The marking is refused with an Information message, and the HID mark is kept.
        QCOMPARE(r.messageTexts(), QStringList{QStringLiteral("Connexion en cours.")});
        QCOMPARE(r.dialogs.messages[0].icon, Dialogs::Icon::Information);
        QCOMPARE(r.l().hidColor(), 0x00FF00u);

        r.l().FERMER_PORT_Click();
        QCOMPARE(r.l().openColor(), 0xFFFFFFu);
        // After a close the caption reads "Connection", which differs from the initial
        // "Connexion." checked in initialState and closeWithNothingOpenDoesNothing.
        QCOMPARE(r.l().openCaption(), QStringLiteral("Connection"));
        QCOMPARE(r.l().caption(), QStringLiteral("Nouvelle connexion  non connectée."));
        // The refresh run by the close leaves no row marked.
        QCOMPARE(greenCount(r.l()), 0);
        // The refresh ran the HID detection again.
        QCOMPARE(r.hid.hidConecCaption(), kGreenHid);
    }

    // Closing with nothing open emits neither captionChanged nor openFlagChanged, and the open
    // caption keeps its initial text.
    void closeWithNothingOpenDoesNothing()
    {
        Rig r;
        QSignalSpy caption(r.links.get(), &LinkList::captionChanged);
        QSignalSpy flag(r.links.get(), &LinkList::openFlagChanged);
        r.l().FERMER_PORT_Click();
        QCOMPARE(caption.count(), 0);
        QCOMPARE(flag.count(), 0);
        QCOMPARE(r.l().openCaption(), QStringLiteral("Connexion."));
    }

    void openWithNothingSelectedDoesNothing()
    {
        Rig r;
        // With nothing marked, the open does nothing: no flag and no message.
        r.l().OUVRIR_PORT_Click();
        QCOMPARE(r.l().openColor(), 0xFFFFFFu);
        QVERIFY(r.dialogs.messages.isEmpty());
    }

    // --- FTDI ------------------------------------------------------------------------------------

    void ftdiDetection()
    {
        Rig r;
        // The description comes first, then the serial number.
        r.ftdi.addDevice("USB <-> Serial Cable", "FTAB12CD");
        r.l().DETECT_USB_FTDI_Click();
        QCOMPARE(r.l().detectFtdiCaption(), QStringLiteral("Nombre de connexion USB FTDI connecté: 1"));
        // Row 1 shows the device's zero-based number in the driver's list, not the row number.
        QCOMPARE(r.l().numDevicesText(1), QStringLiteral("0"));
        QCOMPARE(r.l().descriptionText(1), QStringLiteral("USB <-> Serial Cable"));
        QCOMPARE(r.l().numserieText(1), QStringLiteral("FTAB12CD"));
        for (int i = 2; i <= 5; ++i)
            QVERIFY(r.l().numDevicesText(i).isEmpty());
        // Both the count and the chosen index come from the same detection.
        QCOMPARE(r.l().NBR_FTDI(), 1);
        QCOMPARE(int(r.l().INDEX_FTDI()), 1);
        // The detection is expected to make both listing calls, as the fake records them.
        QVERIFY(r.ftdi.calls.contains(QStringLiteral("FT_ListDevices(0,40000002)")));
        QVERIFY(r.ftdi.calls.contains(QStringLiteral("FT_ListDevices(0,40000001)")));

        // The count query failing or finding none empties the rows.
        r.ftdi.countStatus = Ftd2xx::FT_IO_ERROR;
        r.l().DETECT_USB_FTDI_Click();
        QCOMPARE(r.l().detectFtdiCaption(), QStringLiteral("Nombre de connexion USB FTDI connecté: 0"));
        QVERIFY(r.l().numDevicesText(1).isEmpty());
    }

    void ftdiMoreDevicesThanRows()
    {
        Rig r;
        // Seven cables is more than the rows can show.
        for (int i = 0; i < 7; ++i)
            r.ftdi.addDevice("Cable " + QByteArray::number(i), "SN" + QByteArray::number(i));
        r.l().DETECT_USB_FTDI_Click();
        // The caption gives the full count even though only some rows are shown.
        QCOMPARE(r.l().detectFtdiCaption(), QStringLiteral("Nombre de connexion USB FTDI connecté: 7"));
        // Row 5 shows device 4, because rows start at device 0.
        QCOMPARE(r.l().descriptionText(5), QStringLiteral("Cable 4"));
        QVERIFY(int(r.l().INDEX_FTDI()) < LinkList::kFtdiSlots);
        r.l().RESET_FTDI_Click(); // a position with no device: refused, not out of the table
        // Results of FTDI driver calls go to the HID channel's result list.
        QCOMPARE(r.hid.lstResults().last(), QStringLiteral("FT_ResetDevice erreur"));
    }

    void ftdiOpenPollResetClose()
    {
        Rig r;
        r.ftdi.addDevice("USB Serial", "FT1");
        r.l().DETECT_USB_FTDI_Click();
        // Reset right after the detection: position 1 holds no device.
        r.l().RESET_FTDI_Click();
        QCOMPARE(r.hid.lstResults().last(), QStringLiteral("FT_ResetDevice erreur"));

        // Bytes that arrive while no link is open are never read.
        r.ftdi.devices[0].rx = "\x02";
        // This wait gives the 1 ms poll a chance to run if it were running without an open link.
        QTest::qWait(5);
        QVERIFY(r.monitored.isEmpty());
        r.ftdi.devices[0].rx.clear();

        r.l().POINTE_EN_VERT_USB(1);
        r.l().OUVRIR_PORT_Click();
        const auto &dev = r.ftdi.devices[0];
        QVERIFY(dev.open);
        // Format indices 3, 0, 1, 0 reach the device as baud 9600, word length 8 and parity 0. One
        // stop bit is recorded as 0.
        QCOMPARE(dev.baud, 9600u);
        QCOMPARE(dev.wordLength, 8);
        QCOMPARE(dev.stopBits, 0);
        QCOMPARE(dev.parity, 0);
        QCOMPARE(dev.flow, 0);
        QVERIFY(dev.charsSet);
        // The tag holds the driver's device number, "0", while the link is open. It is empty again
        // after the close.
        QCOMPARE(r.l().tag(), QStringLiteral("0"));
        QCOMPARE(r.l().openCaption(), QStringLiteral("Connecté"));
        QCOMPARE(r.l().caption(), QStringLiteral("Connexion  sur: USB: USB Serial à 9600 baudsN, Sans parité  8, bits1, bit de stop."));
        // The cable is opened by its serial number when it has one.
        QCOMPARE(r.ftdi.openArgs, QStringList{QStringLiteral("serial:FT1")});

        // The poll runs by itself every millisecond and hands each batch over once.
        r.ftdi.devices[0].rx = QByteArray("\x02\x41\x03", 3);
        // QTRY waits for the timer-driven poll rather than calling it.
        QTRY_COMPARE(r.monitored.size(), 1);
        QCOMPARE(r.monitored[0].first, QStringLiteral("02,41,03,"));
        // Received bytes are tagged with the open link's caption.
        QCOMPARE(r.monitored[0].second, r.l().caption());
        r.pollFtdi(); // nothing waiting: no call
        QCOMPARE(r.monitored.size(), 1);

        r.l().RESET_FTDI_Click();
        // With the device open, the reset now succeeds and the fake counts one reset.
        QCOMPARE(r.hid.lstResults().last(), QStringLiteral("FT_ResetDevice Ok"));
        QCOMPARE(r.ftdi.devices[0].resets, 1);

        r.l().FERMER_PORT_Click();
        QVERIFY(!r.ftdi.devices[0].open);
        QVERIFY(r.l().tag().isEmpty());
        QVERIFY(!r.l().openLink());
        QCOMPARE(r.l().caption(), QStringLiteral("Nouvelle connexion  non connectée."));
        QCOMPARE(r.l().openCaption(), QStringLiteral("Connection"));
        // Rebuilt by the refresh, nothing selected.
        QCOMPARE(r.l().descriptionText(1), QStringLiteral("USB Serial"));
        QCOMPARE(greenCount(r.l()), 0);
    }

    void ftdiLineFormats_data()
    {
        QTest::addColumn<int>("speed");
        QTest::addColumn<int>("parity");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("stop");
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("wordLength");
        QTest::addColumn<int>("stopBits");
        QTest::newRow("19200,E,7,2") << 4 << 2 << 0 << 1 << 19200 << 7 << 2;
        QTest::newRow("115200,S,8,1") << 8 << 4 << 1 << 0 << 115200 << 8 << 0;
        QTest::newRow("1200,M,7,1") << 0 << 3 << 0 << 0 << 1200 << 7 << 0;
    }
    void ftdiLineFormats()
    {
        QFETCH(int, speed);
        QFETCH(int, parity);
        QFETCH(int, bits);
        QFETCH(int, stop);
        Rig r;
        r.ftdi.addDevice("USB Serial", "FT1");
        r.l().DETECT_USB_FTDI_Click();
        // The format is set after the detection and before the open, so only the open reads it.
        r.lineFormat(speed, parity, bits, stop);
        r.l().POINTE_EN_VERT_USB(1);
        r.l().OUVRIR_PORT_Click();
        QFETCH(int, baud);
        QCOMPARE(int(r.ftdi.devices[0].baud), baud);
        // QTEST compares against the data column of the same name.
        QTEST(r.ftdi.devices[0].wordLength, "wordLength");
        QTEST(r.ftdi.devices[0].stopBits, "stopBits");
        QCOMPARE(r.ftdi.devices[0].parity, parity);
    }

    void ftdiOpenFailures()
    {
        Rig r;
        r.ftdi.addDevice("USB Serial", "FT1");
        r.l().DETECT_USB_FTDI_Click();
        r.l().POINTE_EN_VERT_USB(1);

        // A step after the open fails: message, flag white, and the device is not left open.
        r.ftdi.baudStatus = Ftd2xx::FT_INVALID_BAUD_RATE;
        r.l().OUVRIR_PORT_Click();
        // A failed open gives one Warning with the generic open-failed text.
        QCOMPARE(r.messageTexts(), QStringList{LinkList::openFailedText()});
        QCOMPARE(r.dialogs.messages[0].icon, Dialogs::Icon::Warning);
        QCOMPARE(r.l().openColor(), 0xFFFFFFu);
        QCOMPARE(r.l().ftdiColor(1), 0x00FF00u); // still selected for a retry
        QVERIFY(!r.ftdi.devices[0].open);
        QVERIFY(r.l().tag().isEmpty());

        // The retry succeeds.
        r.ftdi.baudStatus = Ftd2xx::FT_OK;
        r.l().OUVRIR_PORT_Click();
        QCOMPARE(r.l().openColor(), 0x00FF00u);

        // A second click reopens the same device instead of leaving it open out of reach.
        r.l().OUVRIR_PORT_Click();
        QCOMPARE(r.l().openColor(), 0x00FF00u);
        // The reopen closes the first handle before opening again, so only one handle is open and
        // no message is added.
        QCOMPARE(r.ftdi.openCount(), 1);
        QCOMPARE(r.l().tag(), QStringLiteral("0"));
        QCOMPARE(r.dialogs.messages.size(), 1);

        // Unplugged since the detection: the open fails.
        r.l().FERMER_PORT_Click();
        r.l().POINTE_EN_VERT_USB(1);
        // A changed description and serial no longer match the row kept from the detection, so the
        // open finds nothing.
        r.ftdi.devices[0].description = "other";
        r.ftdi.devices[0].serial = "gone";
        r.l().OUVRIR_PORT_Click();
        QCOMPARE(r.dialogs.messages.size(), 2);
        QCOMPARE(r.l().openColor(), 0xFFFFFFu);
    }

    void ftdiNoSpeedChosen()
    {
        Rig r;
        r.ftdi.addDevice("USB Serial", "FT1");
        r.l().DETECT_USB_FTDI_Click();
        // This second LinkList shares the fake library and dialogs but reads a config where no
        // list has been chosen.
        ConfigController fresh(r.hid, r.dialogs); // a freshly loaded window: no list chosen
        LinkList::Services s;
        s.ftdi = &r.ftdi;
        s.dialogs = &r.dialogs;
        s.config = &fresh;
        LinkList links(s);
        links.DETECT_USB_FTDI_Click();
        links.POINTE_EN_VERT_USB(1);
        links.OUVRIR_PORT_Click();
        // With no speed chosen the open is refused and the device is not left open. The message
        // lands in the shared dialogs.
        QCOMPARE(r.messageTexts(), QStringList{LinkList::openFailedText()});
        QVERIFY(!r.ftdi.devices[0].open);
    }

    void ftdiSendWithoutOpen()
    {
        Rig r;
        r.ftdi.addDevice("A", "1");
        r.ftdi.addDevice("B", "2");
        r.l().DETECT_USB_FTDI_Click();
        r.l().POINTE_EN_VERT_USB(2);
        r.l().setSendText(QStringLiteral("X"));
        r.l().but_ENVOI_Click();
        // A marked row without an open link gives "Non connecté" as a Warning, unlike the
        // no-selection case in rawSendNothingSelected.
        QCOMPARE(r.messageTexts(), QStringList{QStringLiteral("Non connecté")});
        QCOMPARE(r.dialogs.messages[0].icon, Dialogs::Icon::Warning);
    }

    void ftdiSendWhenOpen()
    {
        Rig r;
        r.ftdi.addDevice("A", "1");
        r.l().DETECT_USB_FTDI_Click();
        r.l().POINTE_EN_VERT_USB(1);
        r.l().OUVRIR_PORT_Click();
        r.l().setSendText(QStringLiteral("01<02>01É<03>"));
        r.l().but_ENVOI_Click();
        // É goes out as its single Latin-1 byte C9, and each bracketed pair becomes one byte.
        QCOMPARE(r.ftdi.devices[0].written, QByteArray("01\x02" "01\xC9\x03"));
        QVERIFY(r.dialogs.messages.isEmpty());
    }

    // --- TCP ------------------------------------------------------------------------------------------

    // The open waits for the connection; a gateway that does not answer is no link.
    void tcpOpenOutcomes_data()
    {
        // Columns: how the fake socket behaves after Connect, and which refusal text (if any) it
        // reports.
        QTest::addColumn<int>("stateAfterConnect");
        QTest::addColumn<QString>("refuseWith");
        QTest::addColumn<bool>("opened");
        QTest::newRow("accepted") << int(TcpSocket::StateConnected) << QString() << true;
        QTest::newRow("refused") << int(TcpSocket::StateConnecting) << QStringLiteral("Connection refused") << false;
        // "no answer": still connecting and not refused, so the open gives up when its wait ends.
        // The hook in Rig shortens that wait.
        QTest::newRow("no answer") << int(TcpSocket::StateConnecting) << QString() << false;
    }
    void tcpOpenOutcomes()
    {
        QFETCH(int, stateAfterConnect);
        QFETCH(QString, refuseWith);
        QFETCH(bool, opened);
        Rig r; // the fake socket: nothing leaves this machine
        r.tcpStateAfterConnect = stateAfterConnect;
        r.tcpRefuseWith = refuseWith;
        r.l().POINTE_EN_VERT_IP();
        r.l().OUVRIR_PORT_Click();
        QVERIFY(r.lastTcp);
        // The first four socket calls, in order: local port 0, the remote host, the remote port,
        // then Connect.
        QCOMPARE(r.lastTcp->calls.mid(0, 4),
                 (QStringList{QStringLiteral("LocalPort=0"), QStringLiteral("RemoteHost=") + LinkList::defaultGatewayAddress(),
                              QStringLiteral("RemotePort=1470"), QStringLiteral("Connect")}));
        if (opened) {
            QCOMPARE(r.l().caption(), QStringLiteral("Connexion  sur: TCP IP: ") + LinkList::defaultGatewayAddress()
                                          + QStringLiteral(" port 1470"));
            QCOMPARE(r.l().openCaption(), QStringLiteral("Connecté"));
            QCOMPARE(r.l().openColor(), 0x00FF00u);
            QVERIFY(r.dialogs.messages.isEmpty());
            return;
        }
        QCOMPARE(r.messageTexts(), QStringList{LinkList::openFailedText()});
        // A failed open always carries details, and they include the socket's refusal text when
        // there is one.
        QVERIFY(!r.dialogs.messages[0].details.isEmpty());
        if (!refuseWith.isEmpty())
            QVERIFY(r.dialogs.messages[0].details.contains(refuseWith));
        QCOMPARE(r.l().openColor(), 0xFFFFFFu);
        // The caption stays at its initial text, because no link ever opened.
        QCOMPARE(r.l().caption(), QStringLiteral("Configuration."));
        QCOMPARE(r.l().tcpColor(), 0x00FF00u); // still selected for a retry
        QVERIFY(!r.l().openLink());
        // Nothing open: the raw send says so.
        r.l().but_ENVOI_Click();
        QCOMPARE(r.messageTexts().last(), QStringLiteral("Non connecté"));
    }

    void tcpBadPort_data()
    {
        QTest::addColumn<QString>("port");
        QTest::newRow("empty") << QString();
        QTest::newRow("text") << QStringLiteral("abc");
        // Too large to be a port number, and also beyond the range of int.
        QTest::newRow("too large") << QStringLiteral("99999999999");
    }
    void tcpBadPort()
    {
        QFETCH(QString, port);
        Rig r;
        r.l().setIpDestina(QStringLiteral("127.0.0.1"));
        r.l().setIpPortDestina(port);
        r.l().POINTE_EN_VERT_IP();
        r.l().OUVRIR_PORT_Click();
        QCOMPARE(r.messageTexts(), QStringList{LinkList::openFailedText()});
        QCOMPARE(r.l().openColor(), 0xFFFFFFu);
        // Either no socket was made or it never connected: the port is checked before any
        // connection attempt.
        QVERIFY(!r.lastTcp || !r.lastTcp->calls.contains(QStringLiteral("Connect")));
    }

    void tcpSecondOpenStartsAfresh()
    {
        Rig r;
        r.l().setIpDestina(QStringLiteral("127.0.0.1"));
        r.l().POINTE_EN_VERT_IP();
        r.l().OUVRIR_PORT_Click();
        test::FakeTcpSocket *first = r.lastTcp;
        QSignalSpy changes(r.links.get(), &LinkList::openLinkChanged);
        // A second open while the link is open replaces it without any message.
        r.l().OUVRIR_PORT_Click();
        QVERIFY(r.dialogs.messages.isEmpty());
        QVERIFY(r.lastTcp != first); // a new link with its own socket
        QCOMPARE(r.l().openColor(), 0x00FF00u);
        QCOMPARE(changes.size(), 2); // the old one went, the new one came
    }

    // Received bytes go to the monitor at once, under the link's caption; the last ones before
    // a close too.
    void tcpDataArrival()
    {
        Rig r;
        r.l().setIpDestina(QStringLiteral("127.0.0.1"));
        r.l().POINTE_EN_VERT_IP();
        r.l().OUVRIR_PORT_Click();
        // peerSends delivers the bytes and announces them, so they reach the monitor through the
        // link's usual read path.
        r.lastTcp->peerSends(QByteArray("\x02\x41\x03", 3));
        QTRY_COMPARE(r.monitored.size(), 1);
        QCOMPARE(r.monitored[0].first, QStringLiteral("02,41,03,"));
        QCOMPARE(r.monitored[0].second, QStringLiteral("Connexion  sur: TCP IP: 127.0.0.1 port 1470"));
        r.lastTcp->incoming = "Z"; // arrived, not yet announced
        r.l().FERMER_PORT_Click();
        // The close reads what is waiting before it closes: "Z" is recorded as 5A, under the same
        // caption.
        QCOMPARE(r.monitored.size(), 2);
        QCOMPARE(r.monitored[1].first, QStringLiteral("5A,"));
        QCOMPARE(r.monitored[1].second, QStringLiteral("Connexion  sur: TCP IP: 127.0.0.1 port 1470"));
    }

    // The far end goes away while the link is open: one close, one message naming the link,
    // the flag white, and the lists rebuilt.
    void lostWhileOpen_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("gateway reset") << int(Link::Kind::Tcp);
        QTest::newRow("cable unplugged") << int(Link::Kind::Ftdi);
    }
    void lostWhileOpen()
    {
        QFETCH(int, kind);
        Rig r;
        // A cable is detected in both rows, so the FTDI row can be marked when that kind is
        // tested.
        r.ftdi.addDevice("USB Serial", "FT1");
        r.l().DETECT_USB_FTDI_Click();
        r.l().setIpDestina(QStringLiteral("127.0.0.1"));
        if (kind == int(Link::Kind::Tcp))
            r.l().POINTE_EN_VERT_IP();
        else
            r.l().POINTE_EN_VERT_USB(1);
        r.l().OUVRIR_PORT_Click();
        QVERIFY(r.l().openLink());
        // The spy starts after the open, so it counts only the change caused by the loss.
        QSignalSpy changes(r.links.get(), &LinkList::openLinkChanged);
        if (kind == int(Link::Kind::Tcp)) {
            // "OK" is waiting when the reset arrives, and it must still reach the monitor.
            r.lastTcp->incoming = "OK";
            r.lastTcp->peerEnds(QStringLiteral("Connection reset by peer"));
        } else {
            // The unplug is noticed by the link's own poll, with no call from the test.
            r.ftdi.devices[0].unplugged = true;
        }
        QTRY_VERIFY(!r.l().openLink());
        QCOMPARE(r.dialogs.messages.size(), 1);
        QVERIFY(r.dialogs.messages[0].text.startsWith(QStringLiteral("Liaison perdue : ")));
        QCOMPARE(r.dialogs.messages[0].icon, Dialogs::Icon::Warning);
        QVERIFY(!r.dialogs.messages[0].details.isEmpty());
        QCOMPARE(r.l().openColor(), 0xFFFFFFu);
        QCOMPARE(r.l().openCaption(), QStringLiteral("Connection"));
        QCOMPARE(r.l().caption(), QStringLiteral("Nouvelle connexion  non connectée."));
        QCOMPARE(greenCount(r.l()), 0);
        QVERIFY(r.l().tag().isEmpty());
        // Exactly one openLinkChanged: the loss closes the link once.
        QCOMPARE(changes.size(), 1);
        if (kind == int(Link::Kind::Tcp)) // what came before the reset is kept
            QCOMPARE(r.monitored.last().first, QStringLiteral("4F,4B,"));
        // No spinning, no second message.
        QTest::qWait(20);
        QCOMPARE(r.dialogs.messages.size(), 1);
    }

    // Two identical cables: each row opens its own, told apart by serial number.
    void twoCablesOneDescription()
    {
        Rig r;
        r.ftdi.addDevice("USB Serial", "FT1");
        // Both cables share one description and differ only in serial number.
        r.ftdi.addDevice("USB Serial", "FT2");
        r.l().DETECT_USB_FTDI_Click();
        r.l().POINTE_EN_VERT_USB(2);
        r.l().OUVRIR_PORT_Click();
        QVERIFY(r.ftdi.devices[1].open);
        // Marking row 2 opens the second cable only.
        QVERIFY(!r.ftdi.devices[0].open);
        r.l().setSendText(QStringLiteral("X"));
        r.l().but_ENVOI_Click();
        QCOMPARE(r.ftdi.devices[1].written, QByteArray("X"));
        QVERIFY(r.ftdi.devices[0].written.isEmpty());

        // A cable without serial number is opened by its description.
        test::FakeFtd2xx::Device &d = r.ftdi.devices[1];
        r.l().FERMER_PORT_Click();
        // Without a serial, the only way to find the cable is its description. Renaming the first
        // cable leaves row 2's description matching only this one.
        d.serial.clear();
        r.ftdi.devices[0].description = "Other";
        r.l().DETECT_USB_FTDI_Click();
        // Cleared so the check below sees only the new open's argument.
        r.ftdi.openArgs.clear();
        r.l().POINTE_EN_VERT_USB(2);
        r.l().OUVRIR_PORT_Click();
        QCOMPARE(r.ftdi.openArgs, QStringList{QStringLiteral("description:USB Serial")});
    }

    // The raw-send box: <XX> is a byte, << a "<", the rest as typed; malformed is refused.
    void rawSendNotation_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<bool>("refused");
        QTest::newRow("frame") << QStringLiteral("01<02>AB<03>") << QByteArray("01\x02" "AB\x03") << false;
        QTest::newRow("lower case") << QStringLiteral("<0d><0a>") << QByteArray("\r\n") << false;
        QTest::newRow("literal <") << QStringLiteral("a<<b") << QByteArray("a<b") << false;
        QTest::newRow("accent") << QStringLiteral("é<FF>") << QByteArray("\xE9\xFF") << false;
        QTest::newRow("plain") << QStringLiteral("ABC") << QByteArray("ABC") << false;
        // Empty text sends nothing and is not refused.
        QTest::newRow("empty") << QString() << QByteArray() << false;
        // In every refused row nothing is written, not even a valid start like "AB" in "AB<02":
        // the whole text is read before any byte goes out.
        QTest::newRow("one digit") << QStringLiteral("<2>") << QByteArray() << true;
        QTest::newRow("not hex") << QStringLiteral("<GG>") << QByteArray() << true;
        QTest::newRow("unclosed") << QStringLiteral("AB<02") << QByteArray() << true;
        QTest::newRow("lone <") << QStringLiteral("A<") << QByteArray() << true;
    }
    void rawSendNotation()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, wire);
        QFETCH(bool, refused);
        Rig r;
        r.ftdi.addDevice("A", "1");
        r.l().DETECT_USB_FTDI_Click();
        r.l().POINTE_EN_VERT_USB(1);
        r.l().OUVRIR_PORT_Click();
        r.l().setSendText(text);
        r.l().but_ENVOI_Click();
        QCOMPARE(r.ftdi.devices[0].written, wire);
        // What went out is shown as sent, under the open link's caption; nothing else is.
        QCOMPARE(r.sentMonitored.size(), wire.isEmpty() ? 0 : 1);
        if (!wire.isEmpty())
            QCOMPARE(r.sentMonitored[0], (QPair<QString, QString>{hex::list(wire), r.l().caption()}));
        // A send is never recorded as received.
        QVERIFY(r.monitored.isEmpty());
        QCOMPARE(r.dialogs.messages.size(), refused ? 1 : 0);
        if (refused)
            QVERIFY(r.dialogs.messages[0].text.contains(QStringLiteral("mal formé")));
    }

    void localAddress()
    {
        Rig r;
        r.l().DETECT_IP_Click();
        // The fake TCP service reports the local address, port 0 and the host name below.
        QCOMPARE(r.l().ipLocal(), QStringLiteral("Adresse local : 127.0.0.1"));
        QCOMPARE(r.l().ipPortLocal(), QStringLiteral("Port local : 0"));
        QCOMPARE(r.l().nameLocal(), QStringLiteral("poste-atelier"));
    }

    // --- sweep, clear, refresh, raw send ---------------------------------------------------------------

    void sweepOrder()
    {
        Rig r;
        QStringList order;
        // Each row change emits its own signal, so a group is recorded only at its first signal.
        // order then holds the groups in the order the sweep reached them.
        connect(r.links.get(), &LinkList::comRowChanged, [&] {
            if (order.isEmpty() || order.last() != "COM")
                order << "COM";
        });
        connect(r.links.get(), &LinkList::detectFtdiCaptionChanged, [&] {
            if (order.last() != "FTDI")
                order << "FTDI";
        });
        connect(r.links.get(), &LinkList::localChanged, [&] { order << "IP"; });
        connect(&r.hid, &HidChannel::hidConecCaptionChanged, [&] { order << "HID"; });
        r.l().TOUTES_DETECTIONS_Click();
        // The sweep goes through COM, FTDI, local IP and HID, in that order.
        QCOMPARE(order, (QStringList{"COM", "FTDI", "IP", "HID"}));
    }

    void clearLists()
    {
        Rig r(true);
        r.ftdi.addDevice("A", "1");
        r.l().TOUTES_DETECTIONS_Click();
        r.l().POINTE_EN_VERT_IP();
        // Clearing the lists drops the FTDI row, the local address and name, the HID caption and
        // the TCP mark.
        r.l().EFFACE_DETECTION_Click();
        QVERIFY(r.l().numDevicesText(1).isEmpty());
        QVERIFY(r.l().ipLocal().isEmpty());
        QVERIFY(r.l().nameLocal().isEmpty());
        QVERIFY(r.hid.hidConecCaption().isEmpty());
        QCOMPARE(r.l().tcpColor(), 0xFFFFFFu);
        QCOMPARE(r.l().ipDestina(), LinkList::defaultGatewayAddress()); // the texts stay
    }

    // While a link is open the detections that would clear its mark are refused, so the link
    // can still be closed; the others run as usual.
    void detectionsWhileHidOpen()
    {
        Rig r(true);
        r.ftdi.addDevice("A", "1");
        r.hid.DETECT_HID_Click();
        r.l().POINTE_EN_VERT_HID();
        r.l().OUVRIR_PORT_Click();
        // While a link is open the refresh does nothing at all, so the FTDI row stays empty.
        r.l().RAF_DETECT_Click(); // nothing at all
        QVERIFY(r.dialogs.messages.isEmpty());
        QVERIFY(r.l().numDevicesText(1).isEmpty());

        // The sweep only rewrites the COM and FTDI rows and the HID caption: the HID mark stays.
        r.l().TOUTES_DETECTIONS_Click();
        QVERIFY(r.dialogs.messages.isEmpty());
        QCOMPARE(r.l().descriptionText(1), QStringLiteral("A"));
        QCOMPARE(r.l().ipLocal(), QStringLiteral("Adresse local : 127.0.0.1"));
        QCOMPARE(r.l().hidColor(), 0x00FF00u);

        // Clearing would whiten every mark.
        r.l().EFFACE_DETECTION_Click();
        // Clearing would whiten the open link's mark, so it is refused with the busy text and the
        // mark stays.
        QCOMPARE(r.messageTexts(), QStringList{LinkList::busyText()});
        QCOMPARE(r.l().hidColor(), 0x00FF00u);
        // The refusals keep the close reachable.
        r.l().FERMER_PORT_Click();
        QCOMPARE(r.l().openColor(), 0xFFFFFFu);
    }

    void detectionsWhileFtdiOpen()
    {
        Rig r;
        r.ftdi.addDevice("A", "1");
        r.l().DETECT_USB_FTDI_Click();
        r.l().POINTE_EN_VERT_USB(1);
        r.l().OUVRIR_PORT_Click();
        QCOMPARE(r.l().openColor(), 0x00FF00u);

        // A new FTDI detection would rewrite the open cable's row, so it is refused.
        r.l().DETECT_USB_FTDI_Click();
        QCOMPARE(r.messageTexts(), QStringList{LinkList::busyText()});
        r.l().TOUTES_DETECTIONS_Click(); // the FTDI detection refuses once, the rest runs
        QCOMPARE(r.messageTexts(), (QStringList{LinkList::busyText(), LinkList::busyText()}));
        // The sweep still runs its other detections, such as the local address.
        QCOMPARE(r.l().ipLocal(), QStringLiteral("Adresse local : 127.0.0.1"));
        QCOMPARE(r.l().ftdiColor(1), 0x00FF00u);
        // The open link keeps its device number.
        QCOMPARE(r.l().tag(), QStringLiteral("0"));

        r.l().FERMER_PORT_Click();
        QVERIFY(!r.ftdi.devices[0].open);
        QCOMPARE(r.l().openColor(), 0xFFFFFFu);
    }

    void rawSendNothingSelected()
    {
        Rig r;
        r.l().setSendText(QStringLiteral("X"));
        r.l().but_ENVOI_Click();
        QCOMPARE(r.messageTexts(), QStringList{QStringLiteral("Pas de connexion !")});
        // With nothing marked the message has no icon.
        QCOMPARE(r.dialogs.messages[0].icon, Dialogs::Icon::None);
    }

    void rawSendOverHid()
    {
        Rig r(true);
        r.hid.DETECT_HID_Click();
        r.l().POINTE_EN_VERT_HID();
        r.l().setSendText(QStringLiteral("01<02>01AB<03>"));
        r.l().but_ENVOI_Click();
        // The text reaches the simulated display through the HID link, which was marked but never
        // opened through OUVRIR_PORT_Click.
        QCOMPARE(r.display.rowText(0).left(2), QByteArray("AB"));
        QVERIFY(r.dialogs.messages.isEmpty());
        // All eight bytes are shown as sent, each as hex::list writes it.
        QCOMPARE(r.sentMonitored, (QList<QPair<QString, QString>>{{QStringLiteral("30,31,02,30,31,41,42,03,"), r.l().caption()}}));

        // Unplugged since: said, nothing sent.
        r.hidService.setPlugged(0, false);
        // The connection timer's check is what notices the unplug.
        r.hid.DETECT_CON_Timer();
        r.l().but_ENVOI_Click();
        QCOMPARE(r.messageTexts(), QStringList{LinkList::notConnectedText()});
        // Nothing more is recorded as sent.
        QCOMPARE(r.sentMonitored.size(), 1);
    }

    // A device this user may not open is listed as such, and its open failure says what gives
    // access; a busy or absent one says nothing of permissions.
    void permissionAdvice()
    {
        Rig r;
        test::FakeSerialPort probe;
        // Two devices, and the probe is refused on both.
        probe.table = QStringList{QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyUSB1")};
        probe.refuseOpen = QStringLiteral("Permission denied");
        const QString advice = QStringLiteral("Ajoutez-vous au groupe dialout.");
        LinkList::Services s;
        s.serial = &probe;
        // Each port made for an open is refused in the same way.
        s.newSerialPort = [] {
            auto port = std::make_unique<test::FakeSerialPort>();
            port->refuseOpen = QStringLiteral("Permission denied");
            return port;
        };
        s.ftdi = &r.ftdi;
        s.dialogs = &r.dialogs;
        s.config = &r.config;
        // Only ttyUSB1 has advice. A refused device with no advice is treated as busy and left out
        // of the rows.
        s.permissionAdvice = [advice](const QString &path) {
            return path == QLatin1String("/dev/ttyUSB1") ? advice : QString();
        };
        // The FTDI advice is given for any FTDI open failure here.
        s.ftdiPermissionAdvice = [] { return QStringLiteral("Installez la règle udev."); };
        LinkList links(s);
        links.DETECT_COM_Click();
        QVERIFY(links.comText(1).isEmpty()); // busy: not listed
        // Row 2 keeps its position even though row 1 is empty.
        QCOMPARE(links.comText(2), QStringLiteral("COM  2"));
        QCOMPARE(links.dispoText(2), LinkList::accessRefusedText());
        links.POINTE_EN_VERT_COM(2);
        links.OUVRIR_PORT_Click();
        QCOMPARE(r.messageTexts(), QStringList{LinkList::openFailedText()});
        QVERIFY(r.dialogs.messages[0].details.contains(QStringLiteral("Permission denied")));
        // The advice comes after the system's reason in the details.
        QVERIFY(r.dialogs.messages[0].details.endsWith(advice));

        r.ftdi.addDevice("USB Serial", "FT1");
        r.ftdi.devices[0].open = true; // held elsewhere, or not ours to open
        links.DETECT_USB_FTDI_Click();
        links.POINTE_EN_VERT_USB(1);
        links.OUVRIR_PORT_Click();
        QCOMPARE(r.dialogs.messages.size(), 2);
        // The driver's status name comes first in the details, then the FTDI advice.
        QVERIFY(r.dialogs.messages[1].details.contains(QStringLiteral("FT_DEVICE_NOT_OPENED")));
        QVERIFY(r.dialogs.messages[1].details.endsWith(QStringLiteral("Installez la règle udev.")));
    }

    // The line lists changed while a link is open: the line follows at once and says so, or
    // says it could not; a gateway's line and lists still being filled change nothing.
    void openLinkFollowsTheLineLists_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("applied") << false;
        QTest::newRow("refused by the port") << true;
    }
    void openLinkFollowsTheLineLists()
    {
        QFETCH(bool, refused);
        Rig r;
        test::FakeSerialPort probe;
        probe.table = QStringList{QStringLiteral("/dev/ttyUSB0")};
        test::FakeSerialPort *port = nullptr;
        LinkList::Services s;
        s.serial = &probe;
        // The factory keeps a view of the port it made, so the test can read its settings. When
        // refused is set, the fake rejects exactly the format the test switches to.
        s.newSerialPort = [&port, refused] {
            auto p = std::make_unique<test::FakeSerialPort>();
            if (refused)
                p->refusedSettings = QStringList{QStringLiteral("19200,N,8,1")};
            port = p.get();
            return p;
        };
        s.dialogs = &r.dialogs;
        s.config = &r.config;
        LinkList links(s);
        // The signal is emitted only when the open link has really taken the new format.
        QSignalSpy applied(&links, &LinkList::lineFormatApplied);
        links.DETECT_COM_Click();
        links.POINTE_EN_VERT_COM(1);
        links.OUVRIR_PORT_Click();
        QVERIFY(links.linkOpen());
        // The rig's default format reaches the port at open.
        QCOMPARE(port->settings(), QStringLiteral("9600,N,8,1"));

        r.config.setListIndex(ConfigList::Vitesse, 4); // 19200 bauds
        if (refused) {
            // When refused, the link keeps its format and one message names the port and the
            // format it keeps.
            QCOMPARE(applied.size(), 0);
            QCOMPARE(links.openLink()->lineFormat().settingsText(), QStringLiteral("9600,N,8,1"));
            QCOMPARE(r.dialogs.messages.size(), 1);
            QCOMPARE(r.dialogs.messages[0].text,
                     QStringLiteral("Le nouveau format de ligne n'a pas pu être appliqué à COM 1 (/dev/ttyUSB0) : "
                                    "la liaison reste à 9600,N,8,1."));
            QVERIFY(!r.dialogs.messages[0].details.isEmpty());
            return;
        }
        QCOMPARE(port->settings(), QStringLiteral("19200,N,8,1"));
        QCOMPARE(links.openLink()->lineFormat().speed, 19200);
        QCOMPARE(applied.size(), 1);
        // The announcement names the link and its port path, then the new format.
        QCOMPARE(applied[0][0].toString(), QStringLiteral("COM 1 (/dev/ttyUSB0) : la ligne passe à 19200,N,8,1."));
        QVERIFY(r.dialogs.messages.isEmpty());

        // Cleared lists (a read fills them one by one): nothing until the format is whole again.
        r.config.setListIndex(ConfigList::Parite, -1);
        QCOMPARE(port->settings(), QStringLiteral("19200,N,8,1"));
        r.config.setListIndex(ConfigList::Parite, 2);
        // Setting the list again completes the format, and the second application follows.
        QCOMPARE(applied.size(), 2);
        QCOMPARE(links.openLink()->lineFormat().settingsText(), port->settings());

        // Closed: the lists are for the next open only.
        links.FERMER_PORT_Click();
        r.config.setListIndex(ConfigList::Vitesse, 3);
        // With the link closed, list changes apply to nothing.
        QCOMPARE(applied.size(), 2);
    }

    // A device lost while open goes from the lists; when it comes back the lists refresh by
    // themselves and its row is selected again, one click from open. Nothing is swept while the
    // devices stay as they are.
    void lostDeviceIsOfferedAgainWhenBack_data()
    {
        QTest::addColumn<bool>("ftdi");
        QTest::addColumn<bool>("link"); // the port's path is a link that stays while its device changes
        QTest::newRow("COM, by its path") << false << false;
        QTest::newRow("COM, a link to a new device") << false << true;
        QTest::newRow("FTDI, by its serial number") << true << false;
    }
    void lostDeviceIsOfferedAgainWhenBack()
    {
        QFETCH(bool, ftdi);
        QFETCH(bool, link);
        Rig r;
        // Real files in a temporary directory, so the probe's presence check sees the node appear
        // and go.
        QTemporaryDir dir;
        const QString node = dir.filePath(QStringLiteral("ttyUSB7"));
        test::FakeSerialPort probe;
        // Counts the returns, so each return makes a new target named pts1, pts2, and so on.
        int device = 0;
        // Returns whether the file operations succeeded, so each call is wrapped in QVERIFY.
        auto plug = [&](bool in) {
            // The probe opens what is there and usable, as a real port table's would.
            probe.refuseOpen = in ? QString() : QStringLiteral("No such file or directory");
            if (link) {
                // Like a pseudo-terminal's stable name: the link is always there; the device it
                // leads to is a new one each time it comes back.
                if (!in)
                    return true;
                const QString target = dir.filePath(QStringLiteral("pts%1").arg(++device));
                QFile f(target);
                // QFile::link does not replace an existing file, so the old link is removed first.
                QFile::remove(node);
                return f.open(QIODevice::WriteOnly) && QFile::link(target, node);
            }
            if (in) {
                QFile f(node);
                return f.open(QIODevice::WriteOnly);
            }
            return QFile::remove(node);
        };
        // Row 1 is a path that never exists. Row 2 is the node that comes and goes.
        probe.table = QStringList{dir.filePath(QStringLiteral("ttyUSB0")), node};
        test::FakeSerialPort *port = nullptr;
        LinkList::Services s;
        s.serial = &probe;
        s.newSerialPort = [&port] {
            auto p = std::make_unique<test::FakeSerialPort>();
            port = p.get();
            return p;
        };
        s.ftdi = &r.ftdi;
        s.dialogs = &r.dialogs;
        s.config = &r.config;
        LinkList links(s);
        if (ftdi) {
            r.ftdi.addDevice("USB Serial A", "FTA");
            r.ftdi.addDevice("USB Serial B", "FTB");
        } else {
            QVERIFY(plug(true));
        }
        links.TOUTES_DETECTIONS_Click();
        if (ftdi) {
            QCOMPARE(links.numserieText(2), QStringLiteral("FTB"));
            links.POINTE_EN_VERT_USB(2);
        } else {
            QCOMPARE(links.comPath(2), node);
            links.POINTE_EN_VERT_COM(2);
        }
        links.OUVRIR_PORT_Click();
        QVERIFY(links.linkOpen());

        // Unplugged while open.
        if (ftdi) {
            r.ftdi.devices[1].unplugged = true;
            // Called by hand so the loss is seen at once instead of on the next timer tick.
            qobject_cast<FtdiLink *>(links.openLink())->poll();
        } else {
            QVERIFY(plug(false));
            // hangUp makes the open port report the loss, as the removed node alone would not.
            port->hangUp();
        }
        QTRY_VERIFY(!links.linkOpen());
        // The lost cable is also dropped from the fake library's list.
        if (ftdi)
            r.ftdi.devices.removeLast();
        // The device set has changed, so the watch sweeps and marks nothing, because the lost
        // device is absent.
        links.watchDevices();
        QCOMPARE(greenCount(links), 0);
        const qsizetype sweepCalls = r.ftdi.calls.size();
        links.watchDevices(); // nothing changed: no sweep
        // With nothing changed, the only library call is the count.
        QCOMPARE(r.ftdi.calls.size(), sweepCalls + 1); // the count only

        // Back, at another place in the list for FTDI (a cable plugged before it).
        if (ftdi) {
            r.ftdi.devices.clear();
            r.ftdi.addDevice("USB Serial C", "FTC");
            r.ftdi.addDevice("USB Serial A", "FTA");
            r.ftdi.addDevice("USB Serial B", "FTB");
        } else {
            QVERIFY(plug(true));
        }
        links.watchDevices();
        // Exactly one mark, on the returning device. For FTDI that is row 3, because C and A now
        // come before B.
        QCOMPARE(greenCount(links), 1);
        if (ftdi) {
            QCOMPARE(links.ftdiColor(3), 0x00FF00u);
            QCOMPARE(links.numserieText(3), QStringLiteral("FTB"));
        } else {
            QCOMPARE(links.comColor(2), 0x00FF00u);
        }
        // The mark set by the watch is enough for the open.
        links.OUVRIR_PORT_Click();
        QVERIFY(links.linkOpen());
    }

    // An open link keeps its rows: the watch sweeps nothing while it is open.
    void watchWaitsWhileALinkIsOpen()
    {
        Rig r;
        r.ftdi.addDevice("USB Serial A", "FTA");
        r.l().DETECT_USB_FTDI_Click();
        r.l().POINTE_EN_VERT_USB(1);
        r.l().OUVRIR_PORT_Click();
        QVERIFY(r.l().linkOpen());
        // A second cable appears while the first is open.
        r.ftdi.addDevice("USB Serial B", "FTB");
        const qsizetype calls = r.ftdi.calls.size();
        r.l().watchDevices();
        // No library call at all, and row 2 stays empty.
        QCOMPARE(r.ftdi.calls.size(), calls);
        QVERIFY(r.l().numserieText(2).isEmpty());
    }

    void hexText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("example") << QByteArray("\x02\x41\x03", 3) << QStringLiteral("02,41,03,");
        // Each byte becomes two upper-case hex digits followed by a comma, the last comma
        // included.
        QTest::newRow("zero and high") << QByteArray("\x00\xFF\x0A", 3) << QStringLiteral("00,FF,0A,");
        // Empty input gives empty text.
        QTest::newRow("empty") << QByteArray() << QString();
    }
    void hexText()
    {
        QFETCH(QByteArray, bytes);
        QTEST(hex::list(bytes), "text");
    }
};

// A test main with a QCoreApplication and no GUI. Its event loop is what lets the QTRY waits and
// the poll timers run.
QTEST_GUILESS_MAIN(TstLinksList)
#include "tst_links_list.moc"
