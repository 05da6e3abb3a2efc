#include "links/LinkList.h"

#include "config/ConfigController.h"
#include "hid/HidChannel.h"
#include "links/ComLink.h"
#include "links/FtdiLink.h"
#include "links/HidLink.h"
#include "links/LinkLog.h"
#include "links/RawText.h"
#include "links/TcpLink.h"
#include "platform/Colors.h"
#include "platform/Dialogs.h"
#include "platform/Hex.h"
#include "platform/PermissionDoctor.h"
#include "platform/SerialPort.h"
#include "platform/TcpSocket.h"

#include <QDateTime>
#include <QFileInfo>

namespace velor {

// Warnings (failures, losses) by default; QT_LOGGING_RULES="velor.links.info=true" shows every open.
Q_LOGGING_CATEGORY(lcLinks, "velor.links", QtWarningMsg)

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

} // namespace

LinkList::LinkList(const Services &services, QObject *parent)
    : QObject(parent)
    , m_s(services)
{
    if (!m_s.permissionAdvice)
        m_s.permissionAdvice = [](const QString &path) { return velor::permissionAdvice(path); };
    if (!m_s.ftdiPermissionAdvice)
        m_s.ftdiPermissionAdvice = [] { return velor::ftdiPermissionAdvice(); };
    m_deviceWatch.setObjectName(QStringLiteral("DEVICE_WATCH"));
    m_deviceWatch.setInterval(kDeviceWatchMs);
    connect(&m_deviceWatch, &QTimer::timeout, this, &LinkList::watchDevices);
    if (m_s.config) {
        connect(m_s.config, &ConfigController::listIndexChanged, this, [this](ConfigList list, int) {
            if (list == ConfigList::Vitesse || list == ConfigList::Parite || list == ConfigList::NbrBit
                || list == ConfigList::Stop)
                lineListsChanged();
        });
    }
}

LinkList::~LinkList()
{
    // The window's resources end with it, without the close steps and their refresh.
    if (m_link) {
        disconnect(m_link.get(), nullptr, this, nullptr);
        m_link->close();
        m_link.release()->deleteLater();
    }
}

// --- texts -----------------------------------------------------------------------------------

QString LinkList::openFailedText()
{
    return QStringLiteral("Pas de connexion possible.") + QLatin1Char('\n') + QLatin1Char('\n')
           + QStringLiteral("Connexion non effectuée.");
}

QString LinkList::lostText(const QString &link)
{
    return QStringLiteral("Liaison perdue : ") + link + QStringLiteral(".") + QLatin1Char('\n') + QLatin1Char('\n')
           + QStringLiteral("La connexion est fermée ; rebranchez puis ouvrez-la de nouveau.");
}

QString LinkList::ftdiCountCaption(qint32 count)
{
    return QStringLiteral("Nombre de connexion USB FTDI connecté: ") + QString::number(count);
}

QString LinkList::hidCaption() const
{
    return m_s.hid ? m_s.hid->hidConecCaption() : QString();
}

// --- colours, painted from the typed state ------------------------------------------------------

quint32 LinkList::comColor(int i) const
{
    return m_selection == Selection{Kind::Com, i} ? kBgrGreen : kBgrWhite;
}

quint32 LinkList::ftdiColor(int i) const
{
    return m_selection == Selection{Kind::Ftdi, i} ? kBgrGreen : kBgrWhite;
}

quint32 LinkList::tcpColor() const
{
    return m_selection && m_selection->kind == Kind::Tcp ? kBgrGreen : kBgrWhite;
}

quint32 LinkList::hidColor() const
{
    return m_selection && m_selection->kind == Kind::Hid ? kBgrGreen : kBgrWhite;
}

quint32 LinkList::openColor() const
{
    return m_state == OpenState::Open ? kBgrGreen : kBgrWhite;
}

FtdiLink *LinkList::openFtdi() const
{
    return m_link && m_link->kind() == Kind::Ftdi ? static_cast<FtdiLink *>(m_link.get()) : nullptr;
}

// --- setters that the window mirrors -----------------------------------------------------------

void LinkList::emitSelection(const std::optional<Selection> &s)
{
    if (!s)
        return;
    switch (s->kind) {
    case Kind::Com: emit comRowChanged(s->row); break;
    case Kind::Ftdi: emit ftdiRowChanged(s->row); break;
    case Kind::Tcp: emit tcpColorChanged(tcpColor()); break;
    case Kind::Hid: emit hidColorChanged(hidColor()); break;
    }
}

void LinkList::select(std::optional<Selection> selection)
{
    if (selection)
        m_lostRow.reset(); // the user's choice, or the lost row found: no longer looked for
    if (m_selection == selection)
        return;
    const std::optional<Selection> old = m_selection;
    m_selection = selection;
    emitSelection(old);
    emitSelection(m_selection);
    emit selectionChanged();
}

QStringList LinkList::selectionDetail() const
{
    if (!m_selection)
        return {};
    const size_t row = size_t(m_selection->row);
    switch (m_selection->kind) {
    case Kind::Com:
        return QStringList{QStringLiteral("COM %1").arg(row)} + m_com[row].identity.lines();
    case Kind::Ftdi:
        return {QStringLiteral("Câble FTDI %1").arg(m_ftdi[row].number),
                QStringLiteral("Description : ") + m_ftdi[row].description,
                QStringLiteral("N° de série : ") + (m_ftdi[row].serial.isEmpty() ? QStringLiteral("aucun") : m_ftdi[row].serial)};
    case Kind::Tcp:
        return {QStringLiteral("Passerelle TCP"), QStringLiteral("Adresse : ") + m_ipDestina,
                QStringLiteral("Port : ") + m_ipPortDestina};
    case Kind::Hid:
        return {QStringLiteral("Afficheur USB HID")};
    }
    return {};
}

void LinkList::setComRow(int i, const QString &text, const QString &dispo, const QString &path)
{
    ComRow &row = m_com[size_t(i)];
    row.text = text;
    row.dispo = dispo;
    row.path = path;
    row.identity = path.isEmpty() ? PortIdentity() : m_s.serial ? m_s.serial->identity(path) : PortIdentity::ofPath(path);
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

void LinkList::setOpenState(OpenState state)
{
    m_state = state;
    emit openFlagChanged(openColor(), m_openCaption);
}

void LinkList::setOpenCaption(const QString &caption)
{
    m_openCaption = caption;
    emit openFlagChanged(openColor(), m_openCaption);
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

void LinkList::message(const QString &text, int icon, const QString &details)
{
    if (!m_s.dialogs)
        return;
    const Dialogs::Icon i = icon == kIconWarning       ? Dialogs::Icon::Warning
                            : icon == kIconInformation ? Dialogs::Icon::Information
                                                       : Dialogs::Icon::None;
    m_s.dialogs->messageBox(text, QString(), i, Dialogs::Buttons::Ok, details);
}

QString LinkList::listText(int list) const
{
    return m_s.config ? m_s.config->listText(static_cast<ConfigList>(list)) : QString();
}

std::optional<LineFormat> LinkList::lineFormat(QString *why) const
{
    const auto format = m_s.config ? m_s.config->lineFormat() : std::nullopt;
    if (!format && why)
        *why = QStringLiteral("aucun format de ligne choisi (vitesse, parité, bits de données, bits de stop)");
    return format;
}

namespace {
// A port as the watch sees it: its path, the device it leads to and when that node was made, so a
// device that went and came back under the same name between two looks counts as a change.
QString portSignature(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return QString();
    return path + QLatin1Char('|') + info.canonicalFilePath() + QLatin1Char('|')
           + QString::number(info.metadataChangeTime().toMSecsSinceEpoch());
}
} // namespace

QStringList LinkList::presentPorts() const
{
    QStringList present;
    if (!m_s.serial)
        return present;
    m_s.serial->refreshPortTable();
    for (int i = 1; i <= kComRows; ++i)
        if (const QString seen = portSignature(m_s.serial->portPath(i)); !seen.isEmpty())
            present << seen;
    return present;
}

qint32 LinkList::cableCount() const
{
    qint32 count = 0;
    // Counting opens nothing; the descriptions are read only when the count changes.
    if (!m_s.ftdi || m_s.ftdi->FT_ListDevices(count, Ftd2xx::FT_LIST_NUMBER_ONLY) != Ftd2xx::FT_OK)
        return 0;
    return count;
}

void LinkList::watchDevices()
{
    // An open link keeps its rows as they are; a sweep would also probe its port.
    if (m_state != OpenState::Closed)
        return;
    bool swept = false;
    const QStringList ports = presentPorts();
    if (ports != m_seenPorts) {
        qCInfo(lcLinks) << "serial ports now" << ports;
        DETECT_COM_Click();
        swept = true;
    }
    const qint32 cables = cableCount();
    if (cables != m_seenCables) {
        qCInfo(lcLinks) << "FTDI cables now" << cables;
        DETECT_USB_FTDI_Click();
        swept = true;
    }
    // Only a device that came (back) is offered: the close steps leave nothing selected.
    if (swept)
        findLostRow();
}

void LinkList::findLostRow()
{
    if (!m_lostRow || m_state != OpenState::Closed)
        return;
    if (m_lostRow->kind == Kind::Com) {
        for (int i = 1; i <= kComRows; ++i) {
            if (!m_com[size_t(i)].text.isEmpty() && m_com[size_t(i)].path == m_lostRow->id) {
                m_lostRow.reset();
                POINTE_EN_VERT_COM(i);
                return;
            }
        }
    } else {
        for (int k = 1; k <= kFtdiRows; ++k) {
            if (!m_ftdi[size_t(k)].number.isEmpty() && m_ftdi[size_t(k)].serial == m_lostRow->id) {
                m_lostRow.reset();
                POINTE_EN_VERT_USB(k);
                return;
            }
        }
    }
}

QString LinkList::lineFormatAppliedText(const QString &link, const LineFormat &format)
{
    return QStringLiteral("%1 : la ligne passe à %2.").arg(link, format.settingsText());
}

void LinkList::lineListsChanged()
{
    if (m_state != OpenState::Open || !m_link || (m_link->kind() != Kind::Com && m_link->kind() != Kind::Ftdi))
        return;
    const std::optional<LineFormat> format = lineFormat(nullptr);
    if (!format || *format == m_link->lineFormat())
        return;
    const LineFormat before = m_link->lineFormat();
    if (const Link::Result r = m_link->setLineFormat(*format); !r) {
        qCWarning(lcLinks) << "line format" << format->settingsText() << "refused by" << m_linkName << ":" << r.reason;
        message(QStringLiteral("Le nouveau format de ligne n'a pas pu être appliqué à %1 : la liaison reste à %2.")
                    .arg(m_linkName, before.settingsText()),
                kIconWarning, r.reason);
        return;
    }
    qCInfo(lcLinks) << m_linkName << "now at" << format->settingsText();
    emit lineFormatApplied(lineFormatAppliedText(m_linkName, *format));
}

// --- selection -------------------------------------------------------------------------------

bool LinkList::refuseWhileBusy()
{
    if (m_state == OpenState::Closed)
        return false;
    message(busyText(), kIconInformation);
    return true;
}

void LinkList::POINTE_EN_VERT_COM(int index)
{
    if (refuseWhileBusy())
        return;
    // Row 0 is the header: it drops the selection but is never marked.
    const bool listed = index >= 1 && index <= kComRows && !m_com[size_t(index)].text.isEmpty();
    select(listed ? std::optional<Selection>(Selection{Kind::Com, index}) : std::nullopt);
}

void LinkList::POINTE_EN_VERT_USB(int index)
{
    if (refuseWhileBusy())
        return;
    const bool listed = index >= 1 && index <= kFtdiRows && !m_ftdi[size_t(index)].number.isEmpty();
    select(listed ? std::optional<Selection>(Selection{Kind::Ftdi, index}) : std::nullopt);
}

void LinkList::POINTE_EN_VERT_IP()
{
    if (refuseWhileBusy())
        return;
    // An empty address leaves the TCP entry as it was; every other entry is dropped.
    if (!m_ipDestina.isEmpty() || (m_selection && m_selection->kind == Kind::Tcp))
        select(Selection{Kind::Tcp, 0});
    else
        select(std::nullopt);
}

void LinkList::POINTE_EN_VERT_HID()
{
    if (refuseWhileBusy())
        return;
    const bool hidSelected = m_selection && m_selection->kind == Kind::Hid;
    if ((m_s.hid && m_s.hid->HidDeviceFound()) || hidSelected)
        select(Selection{Kind::Hid, 0});
    else
        select(std::nullopt);
}

// --- open and close dispatch -------------------------------------------------------------------

void LinkList::OUVRIR_PORT_Click()
{
    // An open in progress (the TCP wait lets clicks through) is not started twice.
    if (m_state == OpenState::Opening || !m_selection)
        return;
    switch (m_selection->kind) {
    case Kind::Com: OPEN_LE_COM(m_selection->row); break;
    case Kind::Ftdi: OPEN_LE_USB_FTDI(m_selection->row); break;
    case Kind::Tcp: OPEN_LE_TCP(); break;
    case Kind::Hid:
        m_failureAdvice = nullptr;
        if (openLinkObject(std::make_unique<HidLink>(*m_s.hid), QStringLiteral("USB HID")))
            setCaption(QStringLiteral("Connexion ") + m_tag + QStringLiteral(" sur: USB HID "));
        break;
    }
    if (linkOpen())
        setOpenCaption(QStringLiteral("Connecté"));
}

void LinkList::FERMER_PORT_Click()
{
    if (m_state == OpenState::Opening) {
        // Stops the wait of the open in progress; it ends as a close.
        m_closeDuringOpen = true;
        if (m_link)
            m_link->close();
        return;
    }
    if (!linkOpen())
        return;
    switch (m_link->kind()) {
    case Kind::Com: CLOSE_LE_COM(m_selection ? m_selection->row : 0); break;
    case Kind::Ftdi: CLOSE_LE_USB_FTDI(openFtdi()->position() + 1); break;
    case Kind::Tcp: CLOSE_LE_TCP(); break;
    case Kind::Hid:
        releaseLink();
        select(std::nullopt);
        RAF_DETECT_Click();
        setCaption(closedCaption());
        break;
    }
    if (!linkOpen())
        setOpenCaption(QStringLiteral("Connection"));
}

bool LinkList::openLinkObject(std::unique_ptr<Link> link, const QString &what)
{
    releaseLink();
    if (m_linkHook)
        m_linkHook(*link);
    QString why;
    std::optional<LineFormat> format = LineFormat();
    if (link->kind() == Kind::Com || link->kind() == Kind::Ftdi) {
        format = lineFormat(&why);
        if (!format) {
            openFailed(what, why);
            return false;
        }
    }
    Link *raw = link.get();
    m_link = std::move(link);
    connect(raw, &Link::received, this, &LinkList::onLinkReceived);
    connect(raw, &Link::transmitted, this, [this](const QByteArray &bytes) { toSentMonitor(bytes); });
    connect(raw, &Link::lost, this, [this, raw](const QString &reason) { onLinkLost(raw, reason); });
    m_closeDuringOpen = false;
    setOpenState(OpenState::Opening);

    QPointer<LinkList> self(this);
    const Link::Result result = raw->open(*format);
    if (!self || m_link.get() != raw)
        return false;
    if (!result) {
        const bool cancelled = m_closeDuringOpen;
        m_closeDuringOpen = false;
        disconnect(raw, nullptr, this, nullptr);
        m_link.release()->deleteLater();
        setOpenState(OpenState::Closed);
        if (cancelled) {
            qCInfo(lcLinks) << "open of" << what << "cancelled";
            setOpenCaption(QStringLiteral("Connection"));
            commonClose();
        } else {
            openFailed(what, result.reason);
        }
        return false;
    }
    qCInfo(lcLinks) << "opened" << what << raw->endpoint();
    m_linkName = what;
    setOpenState(OpenState::Open);
    emit openLinkChanged(raw);
    return true;
}

void LinkList::releaseLink()
{
    if (!m_link)
        return;
    const bool wasOpen = m_state == OpenState::Open;
    // Closing may hand over the last bytes: they still reach the monitor under the link's caption.
    m_link->close();
    disconnect(m_link.get(), nullptr, this, nullptr);
    m_link.release()->deleteLater();
    m_state = OpenState::Closed;
    emit openFlagChanged(openColor(), m_openCaption);
    if (wasOpen)
        emit openLinkChanged(nullptr);
}

void LinkList::commonClose()
{
    setOpenState(OpenState::Closed);
    setTag(QString());
    setCaption(closedCaption());
    RAF_DETECT_Click();
}

void LinkList::openFailed(const QString &what, const QString &reason)
{
    qCWarning(lcLinks) << "open of" << what << "failed:" << reason;
    setOpenState(OpenState::Closed);
    QString details = what + QStringLiteral(" : ") + reason;
    // A device this user may not open: say what gives access.
    const QString advice = m_failureAdvice ? m_failureAdvice() : QString();
    m_failureAdvice = nullptr;
    if (!advice.isEmpty())
        details += QStringLiteral("\n\n") + advice;
    message(openFailedText(), kIconWarning, details);
}

void LinkList::onLinkReceived(const QByteArray &bytes)
{
    if (!m_monitor || bytes.isEmpty())
        return;
    // A failing monitor must not stop the receive path.
    try {
        m_monitor(bytes, m_caption);
    } catch (...) {
    }
}

void LinkList::toSentMonitor(const QByteArray &bytes)
{
    if (!m_sentMonitor || bytes.isEmpty())
        return;
    try {
        m_sentMonitor(bytes, m_caption);
    } catch (...) {
    }
}

void LinkList::onLinkLost(Link *link, const QString &reason)
{
    if (link != m_link.get() || m_state != OpenState::Open)
        return;
    const QString name = m_linkName;
    qCWarning(lcLinks) << "lost" << name << link->endpoint() << ":" << reason;
    QPointer<LinkList> self(this);
    emit openLinkLost(link, reason);
    if (!self || link != m_link.get())
        return;
    // Its device is looked for from now on, to be offered again when it is back.
    if (m_selection && m_selection->kind == Kind::Com)
        m_lostRow = LostRow{Kind::Com, m_com[size_t(m_selection->row)].path};
    else if (m_selection && m_selection->kind == Kind::Ftdi)
        m_lostRow = LostRow{Kind::Ftdi, m_ftdi[size_t(m_selection->row)].serial};
    releaseLink();
    setOpenCaption(QStringLiteral("Connection"));
    commonClose();
    emit linkLost(reason);
    message(lostText(name), kIconWarning, reason);
}

// --- COM ------------------------------------------------------------------------------------------

void LinkList::DETECT_COM_Click()
{
    // The probe would meet the open COM link's port: the sweep waits for its close.
    if (m_link && m_link->kind() == Kind::Com && refuseWhileBusy())
        return;
    if (m_selection && m_selection->kind == Kind::Com)
        select(std::nullopt);
    for (int i = 1; i <= kComRows; ++i)
        setComRow(i, QString(), QString(), QString());
    SerialPort *port = m_s.serial;
    if (!port)
        return;
    // One snapshot of the system's ports for the whole sweep; each row keeps its path.
    port->refreshPortTable();
    m_seenPorts.clear();
    for (int i = 1; i <= kComRows; ++i)
        if (const QString seen = portSignature(port->portPath(i)); !seen.isEmpty())
            m_seenPorts << seen;
    for (int i = 1; i <= kComRows; ++i) {
        port->setInputLen(kProbeInputLen);
        port->setInBufferSize(kProbeInBufferSize);
        if (!port->setCommPort(i))
            continue;
        const QString path = port->portPath(i);
        if (path.isEmpty())
            continue;
        port->setSettings(kProbeSettings);
        port->setPortOpen(true);
        // "COM " and the number with the blank reserved for its sign.
        const QString name = QStringLiteral("COM  ") + QString::number(i);
        if (port->portOpen()) {
            setComRow(i, name, QStringLiteral("Libre."), path);
            port->setPortOpen(false);
        } else if (!m_s.permissionAdvice(path).isEmpty()) {
            // There, but not for this user: listed so the technician sees it and learns why.
            setComRow(i, name, accessRefusedText(), path);
        }
    }
}

void LinkList::OPEN_LE_COM(int port)
{
    const QString what = QStringLiteral("COM %1").arg(port);
    const QString path = port >= 1 && port <= kComRows ? m_com[size_t(port)].path : QString();
    std::unique_ptr<SerialPort> serial = m_s.newSerialPort ? m_s.newSerialPort() : nullptr;
    if (path.isEmpty() || !serial) {
        releaseLink();
        openFailed(what, QStringLiteral("ce port n'existe plus"));
        return;
    }
    m_failureAdvice = [this, path] { return m_s.permissionAdvice(path); };
    if (openLinkObject(std::make_unique<ComLink>(std::move(serial), path), what + QStringLiteral(" (") + path + QLatin1Char(')')))
        setCaption(QStringLiteral("Connexion ") + m_tag + QStringLiteral(" sur: COM ") + QString::number(port));
}

void LinkList::CLOSE_LE_COM(int)
{
    releaseLink();
    commonClose();
}

// --- FTDI --------------------------------------------------------------------------------------

void LinkList::DETECT_USB_FTDI_Click()
{
    // Rebuilding the rows under an open FTDI link would leave it without its row.
    if (m_link && m_link->kind() == Kind::Ftdi && refuseWhileBusy())
        return;
    if (m_selection && m_selection->kind == Kind::Ftdi)
        select(std::nullopt);
    for (int i = 1; i <= kFtdiRows; ++i)
        setFtdiRow(i, QString(), QString(), QString());
    setDetectFtdiCaption(ftdiCountCaption(0));
    if (!m_s.ftdi)
        return;
    qint32 count = 0;
    const Ftd2xx::Status status = m_s.ftdi->FT_ListDevices(count, Ftd2xx::FT_LIST_NUMBER_ONLY);
    m_nbrFtdi = count;
    m_seenCables = status == Ftd2xx::FT_OK ? count : 0;
    if (status != Ftd2xx::FT_OK) {
        // A missing driver library is said, not shown as "no cable".
        const QString why = m_s.ftdi->unavailableReason();
        if (!why.isEmpty() && m_detectionAsked) {
            const qsizetype firstLine = why.indexOf(QLatin1Char('\n'));
            message(why.left(firstLine), kIconWarning, firstLine < 0 ? QString() : why.mid(firstLine + 1));
        }
        return;
    }
    if (count <= 0)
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

void LinkList::runAsked(void (LinkList::*detection)())
{
    const bool outer = !m_detectionAsked;
    m_detectionAsked = true;
    (this->*detection)();
    if (outer)
        m_detectionAsked = false;
}

void LinkList::OPEN_LE_USB_FTDI(int devices)
{
    const int k = devices - 1;
    const QString what = QStringLiteral("USB FTDI %1").arg(devices);
    if (!m_s.ftdi || k < 0 || k >= kFtdiRows || m_ftdi[size_t(devices)].number.isEmpty()) {
        releaseLink();
        openFailed(what, QStringLiteral("ce câble n'est plus branché"));
        return;
    }
    const QByteArray description(m_descriptions[size_t(k)].data());
    const QByteArray serial(m_serials[size_t(k)].data());
    // The caption names the tag as it was before the open.
    const QString tagBefore = m_tag;
    m_failureAdvice = [this] { return m_s.ftdiPermissionAdvice(); };
    if (!openLinkObject(std::make_unique<FtdiLink>(*m_s.ftdi, k, description, serial),
                        what + QStringLiteral(" (") + QString::fromLocal8Bit(description) + QLatin1Char(')')))
        return;
    setCaption(QStringLiteral("Connexion ") + tagBefore + QStringLiteral(" sur: USB: ") + m_ftdi[size_t(devices)].description
               + QStringLiteral(" à ") + listText(int(ConfigList::Vitesse)) + listText(int(ConfigList::Parite))
               + listText(int(ConfigList::NbrBit)) + listText(int(ConfigList::Stop)) + QLatin1Char('.'));
    setTag(QString::number(k));
    m_indexFtdi = quint8(k);
}

void LinkList::CLOSE_LE_USB_FTDI(int)
{
    if (m_s.ftdi) {
        qint32 count = 0;
        if (m_s.ftdi->FT_ListDevices(count, Ftd2xx::FT_LIST_NUMBER_ONLY) == Ftd2xx::FT_OK)
            m_nbrFtdi = count;
    }
    releaseLink();
    commonClose();
}

void LinkList::RESET_FTDI_Click()
{
    FtdiLink *ftdi = openFtdi();
    const bool ok = ftdi && ftdi->reset() == Ftd2xx::FT_OK;
    if (m_s.hid)
        m_s.hid->appendLogLine(ok ? QStringLiteral("FT_ResetDevice Ok") : QStringLiteral("FT_ResetDevice erreur"));
}

// --- TCP -----------------------------------------------------------------------------------------

void LinkList::DETECT_IP_Click()
{
    if (!m_s.tcp)
        return;
    int localPort = m_s.tcp->localPort();
    if (m_link && m_link->kind() == Kind::Tcp)
        localPort = static_cast<TcpLink *>(m_link.get())->socket().localPort();
    setLocal(QStringLiteral("Adresse local : ") + m_s.tcp->localIP(),
             QStringLiteral("Port local : ") + QString::number(localPort), m_s.tcp->localHostName());
}

void LinkList::OPEN_LE_TCP()
{
    const QString what = QStringLiteral("TCP IP %1 port %2").arg(m_ipDestina, m_ipPortDestina);
    m_failureAdvice = nullptr;
    std::unique_ptr<TcpSocket> socket = m_s.newTcpSocket ? m_s.newTcpSocket() : nullptr;
    if (!socket) {
        releaseLink();
        openFailed(what, QStringLiteral("aucun socket"));
        return;
    }
    if (openLinkObject(std::make_unique<TcpLink>(std::move(socket), m_ipDestina, m_ipPortDestina), what))
        setCaption(QStringLiteral("Connexion ") + m_tag + QStringLiteral(" sur: TCP IP: ") + m_ipDestina
                   + QStringLiteral(" port ") + m_ipPortDestina);
}

void LinkList::CLOSE_LE_TCP()
{
    releaseLink();
    commonClose();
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
    if (refuseWhileBusy())
        return;
    select(std::nullopt);
    for (int i = 1; i <= kComRows; ++i)
        setComRow(i, QString(), QString(), QString());
    for (int i = 1; i <= kFtdiRows; ++i)
        setFtdiRow(i, QString(), QString(), QString());
    setLocal(QString(), QString(), QString());
    if (m_s.hid)
        m_s.hid->setHidConecCaption(QString());
}

void LinkList::RAF_DETECT_Click()
{
    if (m_state != OpenState::Closed)
        return;
    EFFACE_DETECTION_Click();
    TOUTES_DETECTIONS_Click();
}

void LinkList::but_ENVOI_Click()
{
    const RawText::Parsed raw = RawText::parse(m_sendText);
    if (!raw.ok) {
        message(raw.error, kIconWarning);
        return;
    }
    if (!m_selection) {
        message(nothingSelectedText(), kIconNone);
        return;
    }
    if (m_selection->kind == Kind::Hid) {
        // The HID handles belong to the discovery: the send goes whether or not the link is open,
        // but never to a display that is not there.
        if (!m_s.hid || !m_s.hid->HidDeviceFound()) {
            message(notConnectedText(), kIconWarning, QStringLiteral("USB HID : aucun afficheur détecté"));
            return;
        }
        toSentMonitor(raw.bytes);
        m_s.hid->ENVOI_SUR_USB_HID(raw.bytes);
        return;
    }
    sendOverOpenLink(m_selection->kind, raw.bytes);
}

void LinkList::sendOverOpenLink(Kind kind, const QByteArray &bytes)
{
    Link *link = openLink();
    if (!link || link->kind() != kind) {
        message(notConnectedText(), kIconWarning);
        return;
    }
    const Link::Result result = link->send(bytes);
    if (!result) {
        qCWarning(lcLinks) << "send over" << m_linkName << "failed:" << result.reason;
        message(notConnectedText(), kIconWarning, result.reason);
    }
}

} // namespace velor
