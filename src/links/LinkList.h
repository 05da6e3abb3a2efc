#pragma once

#include "links/ComTable.h"
#include "links/FtdiTable.h"
#include "links/Link.h"
#include "links/LinkSelection.h"
#include "links/LinkTexts.h"
#include "links/OpenLink.h"
#include "links/TcpEntry.h"
#include "platform/Ftd2xx.h"
#include "platform/PortIdentity.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace velor {

class ConfigController;
class Dialogs;
class HidChannel;
class SerialPort;
class TcpSocket;

// The link list of CONNEXION, with the procedures its window calls: the COM rows T_COM/T_DISPO(1..16),
// the FTDI rows NumDevices/Description/Numserie(1..5), the TCP entry, the HID entry HID_CONEC;
// the selection, the open link, the window caption and tag; the detection sweep and the raw send.
//
// The parts do the work: ComTable, FtdiTable and TcpEntry (the rows and their detection),
// LinkSelection (the chosen entry and its colours), OpenLink (the open link's life), RawSend,
// LinkTexts. This class ties them to the services and the message boxes, runs the close steps and
// watches the devices. A link lost underneath runs the close steps once and says so.
class LinkList : public QObject {
    Q_OBJECT
public:
    static QString defaultGatewayAddress() { return TcpEntry::defaultGatewayAddress(); }

    static constexpr int kComRows = ComTable::kRows;
    static constexpr int kFtdiRows = FtdiTable::kRows;
    static constexpr int kFtdiSlots = FtdiTable::kSlots;

    using Kind = Link::Kind;
    using Selection = LinkEntry;
    using OpenState = OpenLink::State;

    // Any service may be missing (a program without it): detection then finds nothing and an
    // open fails with the usual message.
    struct Services {
        SerialPort *serial = nullptr; // the probe of the COM detection
        std::function<std::unique_ptr<SerialPort>()> newSerialPort; // one per COM link
        TcpSocket *tcp = nullptr;     // local address display
        std::function<std::unique_ptr<TcpSocket>()> newTcpSocket;   // one per TCP link
        Ftd2xx *ftdi = nullptr;
        Dialogs *dialogs = nullptr;
        HidChannel *hid = nullptr;
        const ConfigController *config = nullptr;
        // What gives this user access to a device path it may not open (empty: nothing to say).
        // Unset: the system's own answer.
        std::function<QString(const QString &path)> permissionAdvice;
        std::function<QString()> ftdiPermissionAdvice;
    };

    // Receives one batch for the traffic monitor: the bytes and the window caption.
    using Monitor = std::function<void(const QByteArray &bytes, const QString &source)>;
    using LinkHook = OpenLink::Hook;

    explicit LinkList(const Services &services, QObject *parent = nullptr);
    ~LinkList() override;

    void setTrafficMonitor(Monitor monitor) { m_monitor = std::move(monitor); }
    // Receives what the program sent over the open link (raw send, console, scan) and the HID raw
    // send, with the window caption.
    void setSentMonitor(Monitor monitor) { m_sentMonitor = std::move(monitor); }
    void setLinkHook(LinkHook hook) { m_open.setHook(std::move(hook)); }

    // --- texts (LinkTexts)
    static QString initialCaption() { return LinkTexts::initialCaption(); }
    static QString closedCaption() { return LinkTexts::closedCaption(); }
    static QString openFailedText() { return LinkTexts::openFailedText(); }
    static QString busyText() { return LinkTexts::busyText(); }
    static QString nothingSelectedText() { return LinkTexts::nothingSelectedText(); }
    static QString notConnectedText() { return LinkTexts::notConnectedText(); }
    static QString lostText(const QString &link) { return LinkTexts::lostText(link); }
    static QString ftdiCountCaption(qint32 count) { return LinkTexts::ftdiCountCaption(count); }
    static QString accessRefusedText() { return LinkTexts::accessRefusedText(); }

    // --- the typed state
    std::optional<Selection> selection() const { return m_selection.current(); }
    OpenState openState() const { return m_open.state(); }
    // The open link, nullptr when none.
    Link *openLink() const { return m_open.open(); }
    // What the open link is, for messages and a capture ("COM1 (/dev/ttyUSB0)"); set before
    // openLinkChanged.
    QString openLinkName() const { return linkOpen() ? m_open.name() : QString(); }

    // --- what the cells show
    QString comText(int i) const { return m_com.text(i); }
    QString dispoText(int i) const { return m_com.dispo(i); }
    quint32 comColor(int i) const { return m_selection.comColor(i); }
    // Device path a row was detected on (empty when the row is empty); the row opens it.
    QString comPath(int i) const { return m_com.path(i); }
    // What is behind a row's device (read at detection): path, and a USB adapter's strings.
    PortIdentity comIdentity(int i) const { return m_com.identity(i); }
    // What the chosen entry is (the open link while open), for the wide area's detail list: a
    // COM row's device and adapter, an FTDI cable's description and serial number, the gateway,
    // the HID display. Empty when nothing is chosen.
    QStringList selectionDetail() const;
    QString numDevicesText(int i) const { return m_ftdi.number(i); }
    QString descriptionText(int i) const { return m_ftdi.description(i); }
    QString numserieText(int i) const { return m_ftdi.serial(i); }
    quint32 ftdiColor(int i) const { return m_selection.ftdiColor(i); }
    QString ipDestina() const { return m_tcp.address(); }
    QString ipPortDestina() const { return m_tcp.port(); }
    void setIpDestina(const QString &text) { m_tcp.setAddress(text); }
    void setIpPortDestina(const QString &text) { m_tcp.setPort(text); }
    quint32 tcpColor() const { return m_selection.tcpColor(); }
    QString ipLocal() const { return m_tcp.localAddress(); }
    QString ipPortLocal() const { return m_tcp.localPort(); }
    QString nameLocal() const { return m_tcp.localName(); }
    quint32 hidColor() const { return m_selection.hidColor(); }

    bool linkOpen() const { return m_open.isOpen(); }
    quint32 openColor() const { return LinkSelection::openColor(linkOpen()); }
    QString openCaption() const { return m_openCaption; }
    QString caption() const { return m_caption; }
    QString tag() const { return m_tag; }
    QString detectFtdiCaption() const { return m_ftdi.caption(); }
    // The raw-send box; its notation is in RawText.
    QString sendText() const { return m_sendText; }
    void setSendText(const QString &text) { m_sendText = text; }

    qint32 NBR_FTDI() const { return m_ftdi.count(); }
    quint8 INDEX_FTDI() const { return m_ftdi.index(); }

    // --- selection, open and close
    void POINTE_EN_VERT_COM(int index);
    void POINTE_EN_VERT_USB(int index);
    void POINTE_EN_VERT_IP();
    void POINTE_EN_VERT_HID();
    void OUVRIR_PORT_Click();
    void FERMER_PORT_Click();

    // --- COM
    void DETECT_COM_Click();
    void OPEN_LE_COM(int port);
    void CLOSE_LE_COM(int BCL);

    // --- FTDI
    void DETECT_USB_FTDI_Click();
    // Runs a detection the user asked for with a button. Only then is a missing FTDI driver told
    // in a box: the detections the program runs on its own (start-up, after a close, the device
    // watch) would otherwise show it again and again on a PC that never uses a cable.
    void runAsked(void (LinkList::*detection)());
    void OPEN_LE_USB_FTDI(int devices);
    void CLOSE_LE_USB_FTDI(int devices);
    void RESET_FTDI_Click();

    // --- TCP
    void DETECT_IP_Click();
    void OPEN_LE_TCP();
    void CLOSE_LE_TCP();

    // --- sweep and raw send
    void TOUTES_DETECTIONS_Click();
    void EFFACE_DETECTION_Click();
    void RAF_DETECT_Click();
    void but_ENVOI_Click();

    // --- devices coming and going
    // While no link is open, the port table and the FTDI cables are watched (a light look every
    // kDeviceWatchMs, nothing opened): when they change the lists are detected again by
    // themselves, and the row of a link lost earlier is selected again as soon as its device
    // path or serial number is back, ready to open in one click.
    static constexpr int kDeviceWatchMs = 2000;
    void startDeviceWatch() { m_deviceWatch.start(); }
    void watchDevices();

    // --- line format of the open link
    // The four line lists changed: an open COM or FTDI link takes the new format at once, so
    // that what the lists show is what the line uses. Said in lineFormatApplied(), or in a
    // message when the link refuses it. Lists still being filled (any one empty) change nothing.
    void lineListsChanged();
    static QString lineFormatAppliedText(const QString &link, const LineFormat &format)
    {
        return LinkTexts::lineFormatAppliedText(link, format);
    }

signals:
    // The chosen entry changed (or the text of what is chosen): the detail line follows.
    void selectionChanged();
    void comRowChanged(int i);
    void ftdiRowChanged(int i);
    void tcpColorChanged(quint32 bgr);
    void tcpTextsChanged();
    void localChanged();
    void hidColorChanged(quint32 bgr);
    void openFlagChanged(quint32 bgr, const QString &caption);
    void captionChanged(const QString &caption);
    void tagChanged(const QString &tag);
    void detectFtdiCaptionChanged(const QString &caption);
    // The open link changed: a link opened (link) or none is open any more (nullptr).
    void openLinkChanged(Link *link);
    // The open link was lost underneath (after openLinkChanged(nullptr), before the message):
    // what was running on it stops before the user is told.
    void linkLost(const QString &reason);
    // The open link was lost: told first, while it is still the open link, before the close steps
    // (a capture notes the loss rather than a close).
    void openLinkLost(Link *link, const QString &reason);
    // The open link now runs at another line format (a sentence for the status bar).
    void lineFormatApplied(const QString &text);

private:
    bool refuseWhileBusy();
    void select(std::optional<Selection> selection);
    void emitSelection(const std::optional<Selection> &s);
    void setOpenCaption(const QString &caption);
    void setCaption(const QString &caption);
    void setTag(const QString &tag);

    std::optional<LineFormat> lineFormat(QString *why) const;
    QString listText(int list) const;
    // Opens link as the open link; false (message shown) when it fails.
    bool openLinkObject(std::unique_ptr<Link> link, const QString &what);
    void commonClose();
    void openFailed(const QString &what, const QString &reason);
    void onLinkReceived(const QByteArray &bytes);
    void toSentMonitor(const QByteArray &bytes);
    void onLinkLost(Link *link, const QString &reason);
    void message(const QString &text, int icon, const QString &details = QString());
    void findLostRow();

    Services m_s;
    Monitor m_monitor;
    Monitor m_sentMonitor;

    ComTable m_com;
    FtdiTable m_ftdi;
    TcpEntry m_tcp;
    LinkSelection m_selection;
    OpenLink m_open;

    QTimer m_deviceWatch;
    // The device of the link lost last: COM by its path, FTDI by its serial number.
    struct LostRow {
        Kind kind;
        QString id;
    };
    std::optional<LostRow> m_lostRow;

    QString m_openCaption = LinkTexts::openFlagInitial();
    QString m_caption = initialCaption();
    QString m_tag;
    bool m_detectionAsked = false;
    QString m_sendText;
    std::function<QString()> m_failureAdvice; // of the open in progress
};

} // namespace velor
