#pragma once

#include "platform/Ftd2xx.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <functional>

namespace velor {

class ConfigController;
class Dialogs;
class HidChannel;
class SerialPort;
class TcpSocket;

// The link list of CONNEXION and its links: the COM rows T_COM/T_DISPO(1..16), the FTDI rows
// NumDevices/Description/Numserie(1..5), the TCP entry, the HID entry HID_CONEC; the selection
// (the green cells), the link-open flag OUVRIR_PORT, the window caption and tag; opening,
// closing, detection, the FTDI receive poll, the TCP receive path and the raw send.
// The window mirrors this object through its signals and forwards clicks and edits to it.
class LinkList : public QObject {
    Q_OBJECT
public:
    // The gateway address the TCP entry starts with (a typical factory address of the gateways).
    static QString defaultGatewayAddress() { return QStringLiteral("192.168.0.5"); }

    static constexpr int kComRows = 16;
    static constexpr int kFtdiRows = 5;
    static constexpr int kFtdiSlots = 6;
    static constexpr int kUsbPollMs = 1;
    static constexpr int kTcpOpenWaitMs = 110;
    static constexpr int kTcpArrivalWaitMs = 1000;

    // Any service may be missing (a program without it): detection then finds nothing and
    // an open fails with the usual message.
    struct Services {
        SerialPort *serial = nullptr;
        TcpSocket *tcp = nullptr;
        Ftd2xx *ftdi = nullptr;
        Dialogs *dialogs = nullptr;
        HidChannel *hid = nullptr;
        const ConfigController *config = nullptr;
    };

    // Receives one batch for the traffic monitor: hex text and the window caption.
    using Monitor = std::function<void(QString &text, const QString &source)>;
    // Waits ms milliseconds while pending events run (at least once).
    using Wait = std::function<void(int ms)>;

    explicit LinkList(const Services &services, QObject *parent = nullptr);
    ~LinkList() override;

    void setTrafficMonitor(Monitor monitor) { m_monitor = std::move(monitor); }
    void setWaitFunction(Wait wait) { m_wait = std::move(wait); }

    // --- texts
    static QString initialCaption() { return QStringLiteral("Configuration."); }
    static QString closedCaption() { return QStringLiteral("Nouvelle connexion ") + QStringLiteral(" non connectée."); }
    static QString openFailedText();
    static QString closeFailedText() { return QStringLiteral("Déconnexion non effectuée."); }
    static QString busyText() { return QStringLiteral("Connexion en cours."); }
    static QString nothingSelectedText() { return QStringLiteral("Pas de connexion !"); }
    static QString notConnectedText() { return QStringLiteral("Non connecté"); }
    static QString ftdiCountCaption(qint32 count);
    // Bytes as two upper-case hex digits and "," each: 02 41 03 give "02,41,03,".
    static QString hexText(const QByteArray &bytes);

    // --- state of the cells
    QString comText(int i) const { return m_com.at(i).text; }
    QString dispoText(int i) const { return m_com.at(i).dispo; }
    quint32 comColor(int i) const { return m_com.at(i).color; }
    // Device path behind a listed row (empty when the row is empty).
    QString comPath(int i) const { return m_com.at(i).path; }
    QString numDevicesText(int i) const { return m_ftdi.at(i).number; }
    QString descriptionText(int i) const { return m_ftdi.at(i).description; }
    QString numserieText(int i) const { return m_ftdi.at(i).serial; }
    quint32 ftdiColor(int i) const { return m_ftdi.at(i).color; }
    QString ipDestina() const { return m_ipDestina; }
    QString ipPortDestina() const { return m_ipPortDestina; }
    void setIpDestina(const QString &text);
    void setIpPortDestina(const QString &text);
    quint32 tcpColor() const { return m_tcpColor; }
    QString ipLocal() const { return m_ipLocal; }
    QString ipPortLocal() const { return m_ipPortLocal; }
    QString nameLocal() const { return m_nameLocal; }
    quint32 hidColor() const { return m_hidColor; }
    QString hidCaption() const;

    bool linkOpen() const { return m_openColor == 0x00FF00; }
    quint32 openColor() const { return m_openColor; }
    QString openCaption() const { return m_openCaption; }
    QString caption() const { return m_caption; }
    QString tag() const { return m_tag; }
    QString detectFtdiCaption() const { return m_detectFtdiCaption; }
    // The pending raw send text (the tag of but_ENVOI).
    QString sendText() const { return m_sendText; }
    void setSendText(const QString &text) { m_sendText = text; }

    // FTDI tables.
    Ftd2xx::Handle handleFtdi(int k) const { return m_handles.at(size_t(k)); }
    QString descriptionFtdi(int k) const;
    QString numserieFtdi(int k) const;
    qint32 NBR_FTDI() const { return m_nbrFtdi; }
    quint8 INDEX_FTDI() const { return m_indexFtdi; }
    qint32 NBR_RX_FTDI() const { return m_nbrRxFtdi; }
    QTimer &usbTimer() { return m_usb; }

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
    void OPEN_LE_USB_FTDI(int devices);
    void CLOSE_LE_USB_FTDI(int devices);
    void RESET_FTDI_Click();
    void USB_Timer();

    // --- TCP
    void DETECT_IP_Click();
    void OPEN_LE_TCP();
    void CLOSE_LE_TCP();
    void Winsock1_DataArrival(qint64 bytesTotal);

    // --- sweep and raw send
    void TOUTES_DETECTIONS_Click();
    void EFFACE_DETECTION_Click();
    void RAF_DETECT_Click();
    void but_ENVOI_Click();
    void ENVOI_SUR_COM();
    void ENVOI_SUR_USB_FTDI();
    void ENVOI_SUR_TCP();

signals:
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

private:
    struct ComRow {
        QString text, dispo, path;
        quint32 color = 0xFFFFFF;
    };
    struct FtdiRow {
        QString number, description, serial;
        quint32 color = 0xFFFFFF;
    };

    bool refuseWhileOpen();
    bool comMarked() const;
    bool ftdiMarked() const;
    void whitenLists();
    void setComRow(int i, const QString &text, const QString &dispo, const QString &path);
    void setComColor(int i, quint32 bgr);
    void setFtdiRow(int i, const QString &number, const QString &description, const QString &serial);
    void setFtdiColor(int i, quint32 bgr);
    void setTcpColor(quint32 bgr);
    void setHidColor(quint32 bgr);
    void setOpenColor(quint32 bgr);
    void setOpenCaption(const QString &caption);
    void setCaption(const QString &caption);
    void setTag(const QString &tag);
    void setDetectFtdiCaption(const QString &caption);
    void setLocal(const QString &ip, const QString &port, const QString &name);
    void commonClose();
    void openFailed();
    void message(const QString &text, int icon);
    void monitor(QString text);
    QString listText(int list) const;
    QByteArray sendBytes() const;
    static int ftdiPosition(const QString &tag);
    Ftd2xx::Handle handleAt(int k) const;
    void releaseLinks();

    Services m_s;
    Monitor m_monitor;
    Wait m_wait;
    QTimer m_usb;

    std::array<ComRow, kComRows + 1> m_com{};
    std::array<FtdiRow, kFtdiRows + 1> m_ftdi{};
    QString m_ipDestina = defaultGatewayAddress();
    QString m_ipPortDestina = QStringLiteral("1470");
    quint32 m_tcpColor = 0xFFFFFF;
    QString m_ipLocal, m_ipPortLocal, m_nameLocal;
    quint32 m_hidColor = 0xFFFFFF;
    quint32 m_openColor = 0xFFFFFF;
    QString m_openCaption = QStringLiteral("Connexion.");
    QString m_caption = initialCaption();
    QString m_tag;
    QString m_detectFtdiCaption = QStringLiteral("Détection  USB FTDI connecté:");
    QString m_sendText;

    std::array<Ftd2xx::Handle, kFtdiSlots> m_handles{};
    std::array<Ftd2xx::Text, kFtdiSlots> m_descriptions{};
    std::array<Ftd2xx::Text, kFtdiSlots> m_serials{};
    qint32 m_nbrFtdi = 0;
    quint8 m_indexFtdi = 0;
    qint32 m_nbrRxFtdi = 0;
    bool m_inDataArrival = false;
};

} // namespace velor
