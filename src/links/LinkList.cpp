#include "links/LinkList.h"

#include "platform/Colors.h"
#include "config/ConfigController.h"
#include "platform/Cp1252.h"
#include "platform/Dialogs.h"
#include "hid/HidChannel.h"
#include "platform/SerialPort.h"
#include "platform/TcpSocket.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <cstring>

namespace velor {

namespace {

constexpr int kIconNone = 0;
constexpr int kIconInformation = 1;
constexpr int kIconWarning = 2;

const QString kProbeSettings = QStringLiteral("9600,N,8,1");
constexpr int kProbeInputLen = 1;
constexpr int kProbeInBufferSize = 9000;

QString fixedText(const Ftd2xx::Text &text)
{
    return QString::fromLocal8Bit(text.data(), qsizetype(qstrnlen(text.data(), text.size())));
}

// The numeric value at the start of a text ("9600 bauds" gives 9600), 0 when there is none.
quint32 leadingNumber(const QString &text)
{
    quint64 value = 0;
    for (QChar c : text.trimmed()) {
        if (!c.isDigit())
            break;
        value = value * 10 + quint64(c.digitValue());
        if (value > 0xFFFFFFFFu)
            return 0;
    }
    return quint32(value);
}

void defaultWait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

LinkList::LinkList(const Services &services, QObject *parent)
    : QObject(parent)
    , m_s(services)
    , m_wait(defaultWait)
{
    // The receive poll runs only while an FTDI link is open.
    m_usb.setInterval(kUsbPollMs);
    connect(&m_usb, &QTimer::timeout, this, &LinkList::USB_Timer);
    if (m_s.tcp)
        m_s.tcp->setDataArrival([this](qint64 bytes) { Winsock1_DataArrival(bytes); });
}

LinkList::~LinkList()
{
    if (m_s.tcp)
        m_s.tcp->setDataArrival(nullptr);
    releaseLinks();
}

void LinkList::releaseLinks()
{
    // The window's resources end with it, without the close steps and their refresh.
    m_usb.stop();
    if (m_s.serial && m_s.serial->portOpen())
        m_s.serial->setPortOpen(false);
    if (m_s.tcp && m_s.tcp->state() != TcpSocket::StateClosed)
        m_s.tcp->close();
    if (m_s.ftdi)
        for (Ftd2xx::Handle &h : m_handles)
            if (h != 0) {
                m_s.ftdi->FT_Close(h);
                h = 0;
            }
}

// --- texts -----------------------------------------------------------------------------------

QString LinkList::openFailedText()
{
    return QStringLiteral("Pas de connexion possible.") + QLatin1Char('\n') + QLatin1Char('\n')
           + QStringLiteral("Connexion non effectuée.");
}

QString LinkList::ftdiCountCaption(qint32 count)
{
    return QStringLiteral("Nombre de connexion USB FTDI connecté: ") + QString::number(count);
}

QString LinkList::hexText(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size() * 3);
    static const char digits[] = "0123456789ABCDEF";
    for (char c : bytes) {
        const auto b = quint8(c);
        text += QLatin1Char(digits[b >> 4]);
        text += QLatin1Char(digits[b & 0xF]);
        text += QLatin1Char(',');
    }
    return text;
}

QString LinkList::descriptionFtdi(int k) const { return fixedText(m_descriptions.at(size_t(k))); }
QString LinkList::numserieFtdi(int k) const { return fixedText(m_serials.at(size_t(k))); }

QString LinkList::hidCaption() const
{
    return m_s.hid ? m_s.hid->hidConecCaption() : QString();
}

// --- setters that the window mirrors -----------------------------------------------------------

void LinkList::setComRow(int i, const QString &text, const QString &dispo, const QString &path)
{
    ComRow &row = m_com[size_t(i)];
    row.text = text;
    row.dispo = dispo;
    row.path = path;
    emit comRowChanged(i);
}

void LinkList::setComColor(int i, quint32 bgr)
{
    if (m_com[size_t(i)].color == bgr)
        return;
    m_com[size_t(i)].color = bgr;
    emit comRowChanged(i);
}

void LinkList::setFtdiRow(int i, const QString &number, const QString &description, const QString &serial)
{
    FtdiRow &row = m_ftdi[size_t(i)];
    row.number = number;
    row.description = description;
    row.serial = serial;
    emit ftdiRowChanged(i);
}

void LinkList::setFtdiColor(int i, quint32 bgr)
{
    if (m_ftdi[size_t(i)].color == bgr)
        return;
    m_ftdi[size_t(i)].color = bgr;
    emit ftdiRowChanged(i);
}

void LinkList::setTcpColor(quint32 bgr)
{
    if (m_tcpColor == bgr)
        return;
    m_tcpColor = bgr;
    emit tcpColorChanged(bgr);
}

void LinkList::setHidColor(quint32 bgr)
{
    if (m_hidColor == bgr)
        return;
    m_hidColor = bgr;
    emit hidColorChanged(bgr);
}

void LinkList::setOpenColor(quint32 bgr)
{
    m_openColor = bgr;
    emit openFlagChanged(m_openColor, m_openCaption);
}

void LinkList::setOpenCaption(const QString &caption)
{
    m_openCaption = caption;
    emit openFlagChanged(m_openColor, m_openCaption);
}

void LinkList::setCaption(const QString &caption)
{
    m_caption = caption;
    emit captionChanged(caption);
}

void LinkList::setTag(const QString &tag)
{
    if (m_tag == tag)
        return;
    m_tag = tag;
    emit tagChanged(tag);
}

void LinkList::setDetectFtdiCaption(const QString &caption)
{
    m_detectFtdiCaption = caption;
    emit detectFtdiCaptionChanged(caption);
}

void LinkList::setLocal(const QString &ip, const QString &port, const QString &name)
{
    m_ipLocal = ip;
    m_ipPortLocal = port;
    m_nameLocal = name;
    emit localChanged();
}

void LinkList::setIpDestina(const QString &text)
{
    if (m_ipDestina == text)
        return;
    m_ipDestina = text;
    emit tcpTextsChanged();
}

void LinkList::setIpPortDestina(const QString &text)
{
    if (m_ipPortDestina == text)
        return;
    m_ipPortDestina = text;
    emit tcpTextsChanged();
}

void LinkList::message(const QString &text, int icon)
{
    if (!m_s.dialogs)
        return;
    const Dialogs::Icon i = icon == kIconWarning       ? Dialogs::Icon::Warning
                            : icon == kIconInformation ? Dialogs::Icon::Information
                                                       : Dialogs::Icon::None;
    m_s.dialogs->messageBox(text, QString(), i, Dialogs::Buttons::Ok);
}

void LinkList::monitor(QString text)
{
    if (!m_monitor)
        return;
    // A failing monitor must not stop the receive path.
    try {
        m_monitor(text, m_caption);
    } catch (...) {
    }
}

QString LinkList::listText(int list) const
{
    return m_s.config ? m_s.config->listText(static_cast<ConfigList>(list)) : QString();
}

QByteArray LinkList::sendBytes() const
{
    return Cp1252::encode(m_sendText);
}

// --- selection -------------------------------------------------------------------------------

bool LinkList::refuseWhileOpen()
{
    if (!linkOpen())
        return false;
    message(busyText(), kIconInformation);
    return true;
}

bool LinkList::comMarked() const
{
    for (int i = 1; i <= kComRows; ++i)
        if (m_com[size_t(i)].color == kBgrGreen)
            return true;
    return false;
}

bool LinkList::ftdiMarked() const
{
    for (int i = 1; i <= kFtdiRows; ++i)
        if (m_ftdi[size_t(i)].color == kBgrGreen)
            return true;
    return false;
}

void LinkList::whitenLists()
{
    for (int i = 1; i <= kComRows; ++i)
        setComColor(i, kBgrWhite);
    for (int i = 1; i <= kFtdiRows; ++i)
        setFtdiColor(i, kBgrWhite);
}

void LinkList::POINTE_EN_VERT_COM(int index)
{
    if (refuseWhileOpen())
        return;
    whitenLists();
    setTcpColor(kBgrWhite);
    setHidColor(kBgrWhite);
    // Row 0 is the header: it drops the selection but is never marked.
    if (index >= 1 && index <= kComRows && !m_com[size_t(index)].text.isEmpty())
        setComColor(index, kBgrGreen);
}

void LinkList::POINTE_EN_VERT_USB(int index)
{
    if (refuseWhileOpen())
        return;
    whitenLists();
    setTcpColor(kBgrWhite);
    setHidColor(kBgrWhite);
    if (index >= 1 && index <= kFtdiRows && !m_ftdi[size_t(index)].number.isEmpty())
        setFtdiColor(index, kBgrGreen);
}

void LinkList::POINTE_EN_VERT_IP()
{
    if (refuseWhileOpen())
        return;
    whitenLists();
    setHidColor(kBgrWhite);
    if (!m_ipDestina.isEmpty())
        setTcpColor(kBgrGreen);
}

void LinkList::POINTE_EN_VERT_HID()
{
    if (refuseWhileOpen())
        return;
    whitenLists();
    setTcpColor(kBgrWhite);
    if (hidCaption() == HidChannel::foundCaption())
        setHidColor(kBgrGreen);
}

// --- open and close dispatch -------------------------------------------------------------------

void LinkList::OUVRIR_PORT_Click()
{
    for (int i = 1; i <= kComRows; ++i)
        if (m_com[size_t(i)].color == kBgrGreen)
            OPEN_LE_COM(i);
    for (int i = 1; i <= kFtdiRows; ++i)
        if (m_ftdi[size_t(i)].color == kBgrGreen)
            OPEN_LE_USB_FTDI(i);
    if (m_tcpColor == kBgrGreen)
        OPEN_LE_TCP();
    if (m_hidColor == kBgrGreen) {
        // The HID handles belong to the discovery and its presence watch: nothing to open.
        setOpenColor(kBgrGreen);
        setCaption(QStringLiteral("Connexion ") + m_tag + QStringLiteral(" sur: USB HID "));
    }
    if (linkOpen())
        setOpenCaption(QStringLiteral("Connecté"));
}

void LinkList::FERMER_PORT_Click()
{
    if (!linkOpen())
        return;
    for (int i = 1; i <= kComRows; ++i)
        if (m_com[size_t(i)].color == kBgrGreen)
            CLOSE_LE_COM(i);
    for (int i = 1; i <= kFtdiRows; ++i)
        if (m_ftdi[size_t(i)].color == kBgrGreen)
            CLOSE_LE_USB_FTDI(i);
    if (m_tcpColor == kBgrGreen)
        CLOSE_LE_TCP();
    if (m_hidColor == kBgrGreen) {
        setOpenColor(kBgrWhite);
        setHidColor(kBgrWhite);
        RAF_DETECT_Click();
        setCaption(closedCaption());
    }
    if (!linkOpen())
        setOpenCaption(QStringLiteral("Connection"));
}

void LinkList::commonClose()
{
    setOpenColor(kBgrWhite);
    setCaption(closedCaption());
    RAF_DETECT_Click();
}

void LinkList::openFailed()
{
    setOpenColor(kBgrWhite);
    message(openFailedText(), kIconWarning);
}

// --- COM ------------------------------------------------------------------------------------------

void LinkList::DETECT_COM_Click()
{
    // Probing reuses the one port object: it would close an open COM link under its flag and
    // whiten its mark. Under another kind of link it only lists the ports.
    if (linkOpen() && comMarked() && refuseWhileOpen())
        return;
    for (int i = 1; i <= kComRows; ++i) {
        setComRow(i, QString(), QString(), QString());
        setComColor(i, kBgrWhite);
    }
    SerialPort *port = m_s.serial;
    if (!port)
        return;
    for (int i = 1; i <= kComRows; ++i) {
        port->setInputLen(kProbeInputLen);
        port->setInBufferSize(kProbeInBufferSize);
        // A port number that cannot be chosen is not probed: the open port would answer.
        if (!port->setCommPort(i))
            continue;
        port->setSettings(kProbeSettings);
        port->setPortOpen(true);
        if (port->portOpen()) {
            // "COM " and the number with the blank reserved for its sign.
            setComRow(i, QStringLiteral("COM  ") + QString::number(i), QStringLiteral("Libre."), port->portPath(i));
            port->setPortOpen(false);
        }
    }
}

void LinkList::OPEN_LE_COM(int port)
{
    SerialPort *p = m_s.serial;
    bool ok = p != nullptr;
    if (ok && p->portOpen())
        ok = p->setPortOpen(false);
    ok = ok && p->setCommPort(port);
    const QString speed = listText(int(ConfigList::Vitesse));
    // No speed chosen: nothing is left once the " bauds" suffix is cut.
    ok = ok && speed.size() > 6;
    ok = ok && p->setSettings(m_s.config ? m_s.config->settingsText() : QString());
    ok = ok && p->setPortOpen(true) && p->portOpen();
    if (!ok) {
        openFailed();
        return;
    }
    setOpenColor(kBgrGreen);
    setCaption(QStringLiteral("Connexion ") + m_tag + QStringLiteral(" sur: COM ") + QString::number(port));
}

void LinkList::CLOSE_LE_COM(int)
{
    SerialPort *p = m_s.serial;
    if (!p || (p->portOpen() && !p->setPortOpen(false))) {
        message(closeFailedText(), kIconWarning);
        return;
    }
    commonClose();
}

// --- FTDI --------------------------------------------------------------------------------------

int LinkList::ftdiPosition(const QString &tag)
{
    return int(leadingNumber(tag));
}

Ftd2xx::Handle LinkList::handleAt(int k) const
{
    return k >= 0 && k < kFtdiSlots ? m_handles[size_t(k)] : 0;
}

void LinkList::DETECT_USB_FTDI_Click()
{
    // Whitening the rows would leave an open FTDI link with no mark to be closed by.
    if (linkOpen() && ftdiMarked() && refuseWhileOpen())
        return;
    for (int i = 1; i <= kFtdiRows; ++i)
        setFtdiRow(i, QString(), QString(), QString());
    for (int i = 1; i <= kFtdiRows; ++i)
        setFtdiColor(i, kBgrWhite);
    setDetectFtdiCaption(ftdiCountCaption(0));
    if (!m_s.ftdi)
        return;
    qint32 count = 0;
    const Ftd2xx::Status status = m_s.ftdi->FT_ListDevices(count, Ftd2xx::FT_LIST_NUMBER_ONLY);
    m_nbrFtdi = count;
    if (status != Ftd2xx::FT_OK || count <= 0)
        return;
    setDetectFtdiCaption(ftdiCountCaption(count));
    // The window has five rows; further devices are counted but not listed.
    const int listed = qMin(count, kFtdiRows);
    for (int k = 0; k < listed; ++k) {
        m_indexFtdi = quint8(k);
        Ftd2xx::Text &description = m_descriptions[size_t(k)];
        Ftd2xx::Text &serial = m_serials[size_t(k)];
        description.fill('\0');
        serial.fill('\0');
        m_s.ftdi->FT_ListDevices(quint32(k), description, Ftd2xx::FT_LIST_BY_INDEX | Ftd2xx::FT_OPEN_BY_DESCRIPTION);
        m_s.ftdi->FT_ListDevices(quint32(k), serial, Ftd2xx::FT_LIST_BY_INDEX | Ftd2xx::FT_OPEN_BY_SERIAL_NUMBER);
        description.back() = '\0';
        serial.back() = '\0';
        setFtdiRow(k + 1, QString::number(k), fixedText(description), fixedText(serial));
    }
    m_indexFtdi = quint8(listed);
}

void LinkList::OPEN_LE_USB_FTDI(int devices)
{
    Ftd2xx *ftdi = m_s.ftdi;
    const int k = devices - 1;
    if (!ftdi || k < 0 || k >= kFtdiRows) {
        openFailed();
        return;
    }

    // A device this position still holds (a second click) is released first, so it can be
    // opened again and is never left open out of reach.
    if (m_handles[size_t(k)] != 0) {
        if (ftdiPosition(m_tag) == k && !m_tag.isEmpty()) {
            m_usb.stop();
            setTag(QString());
        }
        ftdi->FT_Close(m_handles[size_t(k)]);
        m_handles[size_t(k)] = 0;
    }

    const QString speedText = listText(int(ConfigList::Vitesse));
    const QString bitsText = listText(int(ConfigList::NbrBit));
    const QString stopText = listText(int(ConfigList::Stop));
    const QString parityText = listText(int(ConfigList::Parite));
    const quint32 baud = leadingNumber(speedText);
    const quint8 bits = bitsText.startsWith(QLatin1Char('7'))   ? Ftd2xx::FT_BITS_7
                        : bitsText.startsWith(QLatin1Char('8')) ? Ftd2xx::FT_BITS_8
                                                                : 0;
    const quint8 stop = stopText.startsWith(QLatin1Char('1'))   ? Ftd2xx::FT_STOP_BITS_1
                        : stopText.startsWith(QLatin1Char('2')) ? Ftd2xx::FT_STOP_BITS_2
                                                                : 0xFF;
    // The parity list names N, O, E, M, S in the order of the parity constants.
    const int parity = m_s.config ? m_s.config->listIndex(ConfigList::Parite) : -1;
    if (baud == 0 || bits == 0 || stop == 0xFF || parity < 0 || parity > Ftd2xx::FT_PARITY_SPACE) {
        openFailed();
        return;
    }

    Ftd2xx::Handle handle = 0;
    Ftd2xx::Status status = ftdi->FT_OpenEx(QByteArray(m_descriptions[size_t(k)].data()),
                                            Ftd2xx::FT_OPEN_BY_DESCRIPTION, handle);
    const bool opened = status == Ftd2xx::FT_OK;
    if (opened)
        m_handles[size_t(k)] = handle;
    if (status == Ftd2xx::FT_OK)
        status = ftdi->FT_SetBaudRate(handle, baud);
    if (status == Ftd2xx::FT_OK)
        status = ftdi->FT_SetDataCharacteristics(handle, bits, stop, quint8(parity));
    if (status == Ftd2xx::FT_OK)
        status = ftdi->FT_SetFlowControl(handle, Ftd2xx::FT_FLOW_NONE, 0, 0);
    if (status == Ftd2xx::FT_OK)
        status = ftdi->FT_SetChars(handle, 0, 0, 0, 0);
    if (status != Ftd2xx::FT_OK) {
        // A device that could not be set up is released, so the next try can open it.
        if (opened) {
            ftdi->FT_Close(handle);
            m_handles[size_t(k)] = 0;
        }
        openFailed();
        return;
    }

    setOpenColor(kBgrGreen);
    setCaption(QStringLiteral("Connexion ") + m_tag + QStringLiteral(" sur: USB: ") + m_ftdi[size_t(devices)].description
               + QStringLiteral(" à ") + speedText + parityText + bitsText + stopText + QLatin1Char('.'));
    setTag(QString::number(k));
    m_usb.start();
}

void LinkList::CLOSE_LE_USB_FTDI(int devices)
{
    Ftd2xx *ftdi = m_s.ftdi;
    const int k = devices - 1;
    qint32 count = 0;
    bool ok = ftdi && k >= 0 && k < kFtdiSlots;
    ok = ok && ftdi->FT_ListDevices(count, Ftd2xx::FT_LIST_NUMBER_ONLY) == Ftd2xx::FT_OK;
    if (ok)
        m_nbrFtdi = count;
    ok = ok && ftdi->FT_Close(m_handles[size_t(k)]) == Ftd2xx::FT_OK;
    if (!ok) {
        message(closeFailedText(), kIconWarning);
        return;
    }
    m_handles[size_t(k)] = 0;
    setOpenColor(kBgrWhite);
    setCaption(closedCaption());
    setTag(QString());
    m_usb.stop();
    RAF_DETECT_Click();
}

void LinkList::RESET_FTDI_Click()
{
    const bool ok = m_s.ftdi && m_s.ftdi->FT_ResetDevice(handleAt(m_indexFtdi)) == Ftd2xx::FT_OK;
    if (m_s.hid)
        m_s.hid->appendLogLine(ok ? QStringLiteral("FT_ResetDevice Ok") : QStringLiteral("FT_ResetDevice erreur"));
}

void LinkList::USB_Timer()
{
    if (m_tag.isEmpty() || !m_s.ftdi)
        return;
    m_indexFtdi = quint8(qMin(ftdiPosition(m_tag), 255));
    const Ftd2xx::Handle handle = handleAt(m_indexFtdi);
    quint32 waiting = 0;
    if (m_s.ftdi->FT_GetQueueStatus(handle, waiting) != Ftd2xx::FT_OK)
        return;
    m_nbrRxFtdi = qint32(qMin<quint32>(waiting, 0x7FFFFFFF));
    if (m_nbrRxFtdi == 0)
        return;
    QByteArray received;
    while (m_nbrRxFtdi > 0) {
        char byte = 0;
        quint32 read = 0;
        if (m_s.ftdi->FT_Read(handle, &byte, 1, read) != Ftd2xx::FT_OK)
            return; // this tick's bytes are dropped; the next tick starts from the queue again
        if (read == 0)
            break; // the queue held less than it said: hand over what came
        received.append(byte);
        --m_nbrRxFtdi;
    }
    if (!received.isEmpty())
        monitor(hexText(received));
}

// --- TCP -----------------------------------------------------------------------------------------

void LinkList::DETECT_IP_Click()
{
    if (!m_s.tcp)
        return;
    setLocal(QStringLiteral("Adresse local : ") + m_s.tcp->localIP(),
             QStringLiteral("Port local : ") + QString::number(m_s.tcp->localPort()), m_s.tcp->localHostName());
}

void LinkList::OPEN_LE_TCP()
{
    TcpSocket *tcp = m_s.tcp;
    bool ok = tcp != nullptr;
    // A connection left from an earlier open would refuse every setting: end it first.
    if (ok && tcp->state() != TcpSocket::StateClosed)
        ok = tcp->close();
    ok = ok && tcp->setLocalPort(0);
    ok = ok && tcp->setRemoteHost(m_ipDestina);
    bool numeric = false;
    const qint32 port = m_ipPortDestina.trimmed().toInt(&numeric);
    ok = ok && numeric && tcp->setRemotePort(port);
    ok = ok && tcp->connectToRemote();
    if (!ok) {
        openFailed();
        return;
    }
    setOpenColor(kBgrGreen);
    m_wait(kTcpOpenWaitMs);
    setCaption(QStringLiteral("Connexion ") + m_tag + QStringLiteral(" sur: TCP IP: ") + m_ipDestina
               + QStringLiteral(" port ") + m_ipPortDestina);
}

void LinkList::CLOSE_LE_TCP()
{
    if (!m_s.tcp || !m_s.tcp->close()) {
        message(closeFailedText(), kIconWarning);
        return;
    }
    commonClose();
}

void LinkList::Winsock1_DataArrival(qint64)
{
    // Bytes arriving during the wait are collected by the call that is waiting.
    if (m_inDataArrival || !m_s.tcp)
        return;
    m_inDataArrival = true;
    m_wait(kTcpArrivalWaitMs);
    const QByteArray bytes = m_s.tcp ? m_s.tcp->getData() : QByteArray();
    m_inDataArrival = false;
    monitor(hexText(bytes));
}

// --- sweep and raw send ---------------------------------------------------------------------------

void LinkList::TOUTES_DETECTIONS_Click()
{
    // Each detection refuses what would disturb the open link; the others run.
    DETECT_COM_Click();
    DETECT_USB_FTDI_Click();
    DETECT_IP_Click();
    if (m_s.hid)
        m_s.hid->DETECT_HID_Click();
}

void LinkList::EFFACE_DETECTION_Click()
{
    // Clearing the marks under an open link would leave it with no way to be closed.
    if (refuseWhileOpen())
        return;
    for (int i = 1; i <= kComRows; ++i) {
        setComRow(i, QString(), QString(), QString());
        setComColor(i, kBgrWhite);
    }
    for (int i = 1; i <= kFtdiRows; ++i)
        setFtdiRow(i, QString(), QString(), QString());
    for (int i = 1; i <= kFtdiRows; ++i)
        setFtdiColor(i, kBgrWhite);
    setLocal(QString(), QString(), QString());
    setTcpColor(kBgrWhite);
    if (m_s.hid)
        m_s.hid->setHidConecCaption(QString());
    setHidColor(kBgrWhite);
}

void LinkList::RAF_DETECT_Click()
{
    if (linkOpen())
        return;
    FERMER_PORT_Click();
    EFFACE_DETECTION_Click();
    TOUTES_DETECTIONS_Click();
}

void LinkList::but_ENVOI_Click()
{
    bool sent = false;
    for (int i = 1; i <= kComRows; ++i)
        if (m_com[size_t(i)].color == kBgrGreen) {
            ENVOI_SUR_COM();
            sent = true;
        }
    for (int i = 1; i <= kFtdiRows; ++i)
        if (m_ftdi[size_t(i)].color == kBgrGreen) {
            ENVOI_SUR_USB_FTDI();
            sent = true;
        }
    if (m_tcpColor == kBgrGreen) {
        ENVOI_SUR_TCP();
        sent = true;
    }
    if (m_hidColor == kBgrGreen) {
        if (m_s.hid)
            m_s.hid->ENVOI_SUR_USB_HID(m_sendText);
        sent = true;
    }
    if (!sent)
        message(nothingSelectedText(), kIconNone);
}

void LinkList::ENVOI_SUR_COM()
{
    // A port that is not open refuses the write: told as on the other routes.
    if (!m_s.serial || !m_s.serial->portOpen() || !m_s.serial->output(sendBytes()))
        message(notConnectedText(), kIconWarning);
}

void LinkList::ENVOI_SUR_USB_FTDI()
{
    const QByteArray bytes = sendBytes();
    quint32 written = 0;
    const bool ok = m_s.ftdi
                    && m_s.ftdi->FT_Write(handleAt(ftdiPosition(m_tag)), bytes.constData(), quint32(bytes.size()), written)
                           == Ftd2xx::FT_OK;
    if (!ok)
        message(notConnectedText(), kIconWarning);
}

void LinkList::ENVOI_SUR_TCP()
{
    if (!m_s.tcp || m_s.tcp->state() != TcpSocket::StateConnected || !m_s.tcp->sendData(sendBytes()))
        message(notConnectedText(), kIconWarning);
}

} // namespace velor
