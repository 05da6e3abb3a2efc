#pragma once

#include "links/Link.h"
#include "platform/Ftd2xx.h"
#include "platform/PortIdentity.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace velor {

class ConfigController;
class Dialogs;
class FtdiLink;
class HidChannel;
class SerialPort;
class TcpSocket;

// The link list of CONNEXION: the COM rows T_COM/T_DISPO(1..16), the FTDI rows
// NumDevices/Description/Numserie(1..5), the TCP entry, the HID entry HID_CONEC; the selection,
// the open link, the window caption and tag; the detection sweep and the raw send.
//
// The state is typed: which entry is selected (a kind and a row) and the one open Link, which
// owns its port. The cell colours and the OUVRIR_PORT flag are painted from it and follow the
// device: a link lost underneath runs the close steps once and says so.
class LinkList : public QObject {
    Q_OBJECT
public:
    // The gateway address the TCP entry starts with (a typical factory address of the gateways).
    static QString defaultGatewayAddress() { return QStringLiteral("192.168.0.5"); }

    static constexpr int kComRows = 16;
    static constexpr int kFtdiRows = 5;
    static constexpr int kFtdiSlots = 6;

    using Kind = Link::Kind;
    struct Selection {
        Kind kind;
        int row = 0; // COM 1..16, FTDI 1..5, 0 for TCP and HID
        bool operator==(const Selection &) const = default;
    };
    enum class OpenState { Closed, Opening, Open };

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
    // Builds a link before it is opened (tests shorten the TCP wait through it).
    using LinkHook = std::function<void(Link &link)>;

    explicit LinkList(const Services &services, QObject *parent = nullptr);
    ~LinkList() override;

    void setTrafficMonitor(Monitor monitor) { m_monitor = std::move(monitor); }
    // Receives what the program sent over the open link (raw send, console, scan) and the HID raw
    // send, with the window caption.
    void setSentMonitor(Monitor monitor) { m_sentMonitor = std::move(monitor); }
    void setLinkHook(LinkHook hook) { m_linkHook = std::move(hook); }

    // --- texts
    static QString initialCaption() { return QStringLiteral("Configuration."); }
    static QString closedCaption() { return QStringLiteral("Nouvelle connexion ") + QStringLiteral(" non connectée."); }
    static QString openFailedText();
    static QString busyText() { return QStringLiteral("Connexion en cours."); }
    static QString nothingSelectedText() { return QStringLiteral("Pas de connexion !"); }
    static QString notConnectedText() { return QStringLiteral("Non connecté"); }
    static QString lostText(const QString &link);
    static QString ftdiCountCaption(qint32 count);
    // T_DISPO of a port the system lists but this user may not open.
    static QString accessRefusedText() { return QStringLiteral("Accès refusé"); }

    // --- the typed state
    std::optional<Selection> selection() const { return m_selection; }
    OpenState openState() const { return m_state; }
    // The open link, nullptr when none.
    Link *openLink() const { return m_state == OpenState::Open ? m_link.get() : nullptr; }
    // What the open link is, for messages and a capture ("COM1 (/dev/ttyUSB0)"); set before
    // openLinkChanged.
    QString openLinkName() const { return linkOpen() ? m_linkName : QString(); }

    // --- what the cells show
    QString comText(int i) const { return m_com.at(size_t(i)).text; }
    QString dispoText(int i) const { return m_com.at(size_t(i)).dispo; }
    quint32 comColor(int i) const;
    // Device path a row was detected on (empty when the row is empty); the row opens it.
    QString comPath(int i) const { return m_com.at(size_t(i)).path; }
    // What is behind a row's device (read at detection): path, and a USB adapter's strings.
    PortIdentity comIdentity(int i) const { return m_com.at(size_t(i)).identity; }
    // What the chosen entry is (the open link while open), for the wide area's detail list: a
    // COM row's device and adapter, an FTDI cable's description and serial number, the gateway,
    // the HID display. Empty when nothing is chosen.
    QStringList selectionDetail() const;
    QString numDevicesText(int i) const { return m_ftdi.at(size_t(i)).number; }
    QString descriptionText(int i) const { return m_ftdi.at(size_t(i)).description; }
    QString numserieText(int i) const { return m_ftdi.at(size_t(i)).serial; }
    quint32 ftdiColor(int i) const;
    QString ipDestina() const { return m_ipDestina; }
    QString ipPortDestina() const { return m_ipPortDestina; }
    void setIpDestina(const QString &text);
    void setIpPortDestina(const QString &text);
    quint32 tcpColor() const;
    QString ipLocal() const { return m_ipLocal; }
    QString ipPortLocal() const { return m_ipPortLocal; }
    QString nameLocal() const { return m_nameLocal; }
    quint32 hidColor() const;
    QString hidCaption() const;

    bool linkOpen() const { return m_state == OpenState::Open; }
    quint32 openColor() const;
    QString openCaption() const { return m_openCaption; }
    QString caption() const { return m_caption; }
    QString tag() const { return m_tag; }
    QString detectFtdiCaption() const { return m_detectFtdiCaption; }
    // The raw-send box; its notation is in RawText.
    QString sendText() const { return m_sendText; }
    void setSendText(const QString &text) { m_sendText = text; }

    qint32 NBR_FTDI() const { return m_nbrFtdi; }
    quint8 INDEX_FTDI() const { return m_indexFtdi; }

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
    QTimer &deviceWatchTimer() { return m_deviceWatch; }
    void watchDevices();

    // --- line format of the open link
    // The four line lists changed: an open COM or FTDI link takes the new format at once, so
    // that what the lists show is what the line uses. Said in lineFormatApplied(), or in a
    // message when the link refuses it. Lists still being filled (any one empty) change nothing.
    void lineListsChanged();
    static QString lineFormatAppliedText(const QString &link, const LineFormat &format);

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
    struct ComRow {
        QString text, dispo, path;
        PortIdentity identity;
    };
    struct FtdiRow {
        QString number, description, serial;
    };

    bool refuseWhileBusy();
    void select(std::optional<Selection> selection);
    void emitSelection(const std::optional<Selection> &s);
    void setComRow(int i, const QString &text, const QString &dispo, const QString &path);
    void setFtdiRow(int i, const QString &number, const QString &description, const QString &serial);
    void setOpenState(OpenState state);
    void setOpenCaption(const QString &caption);
    void setCaption(const QString &caption);
    void setTag(const QString &tag);
    void setDetectFtdiCaption(const QString &caption);
    void setLocal(const QString &ip, const QString &port, const QString &name);

    std::optional<LineFormat> lineFormat(QString *why) const;
    QString listText(int list) const;
    // Opens link as the open link; false (message shown) when it fails.
    bool openLinkObject(std::unique_ptr<Link> link, const QString &what);
    void releaseLink();
    void commonClose();
    void openFailed(const QString &what, const QString &reason);
    void onLinkReceived(const QByteArray &bytes);
    void toSentMonitor(const QByteArray &bytes);
    void onLinkLost(Link *link, const QString &reason);
    void message(const QString &text, int icon, const QString &details = QString());
    void sendOverOpenLink(Kind kind, const QByteArray &bytes);
    FtdiLink *openFtdi() const;
    // What the watch compares: the port table's paths that exist, the number of FTDI cables.
    QStringList presentPorts() const;
    qint32 cableCount() const;
    void findLostRow();

    Services m_s;
    Monitor m_monitor;
    Monitor m_sentMonitor;
    LinkHook m_linkHook;

    std::array<ComRow, kComRows + 1> m_com{};
    std::array<FtdiRow, kFtdiRows + 1> m_ftdi{};
    std::optional<Selection> m_selection;
    QString m_ipDestina = defaultGatewayAddress();
    QString m_ipPortDestina = QStringLiteral("1470");
    QString m_ipLocal, m_ipPortLocal, m_nameLocal;

    QTimer m_deviceWatch;
    QStringList m_seenPorts;
    qint32 m_seenCables = 0;
    // The device of the link lost last: COM by its path, FTDI by its serial number.
    struct LostRow {
        Kind kind;
        QString id;
    };
    std::optional<LostRow> m_lostRow;

    OpenState m_state = OpenState::Closed;
    std::unique_ptr<Link> m_link;
    QString m_openCaption = QStringLiteral("Connexion.");
    QString m_caption = initialCaption();
    QString m_tag;
    bool m_detectionAsked = false;
    QString m_detectFtdiCaption = QStringLiteral("Détection  USB FTDI connecté:");
    QString m_sendText;
    bool m_closeDuringOpen = false;
    QString m_linkName; // the open link, for messages
    std::function<QString()> m_failureAdvice; // of the open in progress

    std::array<Ftd2xx::Text, kFtdiSlots> m_descriptions{};
    std::array<Ftd2xx::Text, kFtdiSlots> m_serials{};
    qint32 m_nbrFtdi = 0;
    quint8 m_indexFtdi = 0;
};

} // namespace velor
