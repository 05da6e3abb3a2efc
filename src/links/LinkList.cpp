/*
 * Ties the COM, FTDI, TCP and HID entries of the link list to the services, the message boxes and
 * the open link. A choice goes through select(), which stores the entry in m_selection and
 * repaints both the entry left and the entry taken. OUVRIR_PORT_Click dispatches on the chosen
 * kind to an OPEN_LE_* method, which builds a Link and hands it to openLinkObject;
 * FERMER_PORT_Click dispatches the close the same way. The close paths other than HID end in
 * commonClose, which clears the tag and caption and reruns the detection sweep. While no link is
 * open, a timer compares the present ports and cables with those last seen, detects again on a
 * change, and offers a lost link's device again when it returns.
 */
#include "links/LinkList.h"

#include "config/ConfigController.h"
#include "hid/HidChannel.h"
#include "links/ComLink.h"
#include "links/FtdiLink.h"
#include "links/HidLink.h"
#include "links/LinkLog.h"
#include "links/RawSend.h"
#include "links/TcpLink.h"
#include "platform/Dialogs.h"
#include "platform/PermissionDoctor.h"
#include "platform/SerialPort.h"
#include "platform/TcpSocket.h"

#include <QPointer>

namespace velor {

// Warnings (failures, losses) by default; QT_LOGGING_RULES="velor.links.info=true" shows every open.
Q_LOGGING_CATEGORY(lcLinks, "velor.links", QtWarningMsg)

namespace {

// Icon codes taken by message(); every value other than these two shows a box with no icon.
constexpr int kIconNone = 0;
constexpr int kIconInformation = 1;
constexpr int kIconWarning = 2;

} // namespace

// Copies the services, then fills any unset advice function with the system's own, so later calls
// to m_s.permissionAdvice and m_s.ftdiPermissionAdvice need no null check.
LinkList::LinkList(const Services &services, QObject *parent)
    : QObject(parent)
    , m_s(services)
    , m_com(services.serial)
    , m_ftdi(services.ftdi)
    , m_tcp(services.tcp)
{
    if (!m_s.permissionAdvice)
        m_s.permissionAdvice = [](const QString &path) { return velor::permissionAdvice(path); };
    if (!m_s.ftdiPermissionAdvice)
        m_s.ftdiPermissionAdvice = [] { return velor::ftdiPermissionAdvice(); };

    // Table and entry changes are forwarded as this object's own signals, so the window listens to
    // this object alone.
    connect(&m_com, &ComTable::rowChanged, this, &LinkList::comRowChanged);
    connect(&m_ftdi, &FtdiTable::rowChanged, this, &LinkList::ftdiRowChanged);
    connect(&m_ftdi, &FtdiTable::captionChanged, this, &LinkList::detectFtdiCaptionChanged);
    connect(&m_tcp, &TcpEntry::textsChanged, this, &LinkList::tcpTextsChanged);
    connect(&m_tcp, &TcpEntry::localChanged, this, &LinkList::localChanged);
    // Each state change repaints the OUVRIR_PORT flag from linkOpen() with the caption as it
    // stands.
    connect(&m_open, &OpenLink::stateChanged, this, [this] { emit openFlagChanged(openColor(), m_openCaption); });
    connect(&m_open, &OpenLink::opened, this, &LinkList::openLinkChanged);
    connect(&m_open, &OpenLink::closed, this, [this] { emit openLinkChanged(nullptr); });
    connect(&m_open, &OpenLink::received, this, &LinkList::onLinkReceived);
    connect(&m_open, &OpenLink::transmitted, this, &LinkList::toSentMonitor);
    // A loss goes to onLinkLost, which runs the close steps once for the current link.
    connect(&m_open, &OpenLink::lost, this, &LinkList::onLinkLost);

    // The timer is only set up here; it starts with startDeviceWatch().
    m_deviceWatch.setObjectName(QStringLiteral("DEVICE_WATCH"));
    m_deviceWatch.setInterval(kDeviceWatchMs);
    connect(&m_deviceWatch, &QTimer::timeout, this, &LinkList::watchDevices);
    if (m_s.config) {
        // Only the Vitesse, Parite, NbrBit and Stop lists matter: a change to any of them sends
        // the new line format to an open COM or FTDI link.
        connect(m_s.config, &ConfigController::listIndexChanged, this, [this](ConfigList list, int) {
            if (list == ConfigList::Vitesse || list == ConfigList::Parite || list == ConfigList::NbrBit
                || list == ConfigList::Stop)
                lineListsChanged();
        });
    }
}

LinkList::~LinkList()
{
    // The open link ends with m_open, without the close steps: nothing of it reaches this object.
    disconnect(&m_open, nullptr, this, nullptr);
}

// --- the chosen entry ------------------------------------------------------------------------

void LinkList::emitSelection(const std::optional<Selection> &s)
{
    // An empty selection has no cell to repaint.
    if (!s)
        return;
    // COM and FTDI name the row to repaint; TCP and HID carry a colour read from m_selection,
    // which already holds the new choice, so the entry left reads white.
    switch (s->kind) {
    case Kind::Com: emit comRowChanged(s->row); break;
    case Kind::Ftdi: emit ftdiRowChanged(s->row); break;
    case Kind::Tcp: emit tcpColorChanged(tcpColor()); break;
    case Kind::Hid: emit hidColorChanged(hidColor()); break;
    }
}

// Example: choosing COM 3 while FTDI 2 is chosen emits ftdiRowChanged(2), then comRowChanged(3),
// then selectionChanged.
void LinkList::select(std::optional<Selection> selection)
{
    if (selection)
        m_lostRow.reset(); // the user's choice, or the lost row found: no longer looked for
    std::optional<Selection> old;
    // Choosing the entry already chosen emits nothing.
    if (!m_selection.set(selection, &old))
        return;
    emitSelection(old);
    emitSelection(selection);
    emit selectionChanged();
}

QStringList LinkList::selectionDetail() const
{
    const std::optional<Selection> s = m_selection.current();
    if (!s)
        return {};
    switch (s->kind) {
    case Kind::Com: return m_com.detail(s->row);
    case Kind::Ftdi: return m_ftdi.detail(s->row);
    case Kind::Tcp: return m_tcp.detail();
    case Kind::Hid: return {QStringLiteral("Afficheur USB HID")};
    }
    // Reached only for a kind outside the four cases.
    return {};
}

// --- what the window mirrors -------------------------------------------------------------------

void LinkList::setOpenCaption(const QString &caption)
{
    // The flag is emitted even when the caption is unchanged, so its colour follows linkOpen() at
    // each call.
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
    // An equal tag emits nothing; setCaption, by contrast, emits on every call.
    if (m_tag == tag)
        return;
    m_tag = tag;
    emit tagChanged(tag);
}

void LinkList::message(const QString &text, int icon, const QString &details)
{
    // Without a Dialogs service the message is dropped and nothing else happens.
    if (!m_s.dialogs)
        return;
    const Dialogs::Icon i = icon == kIconWarning       ? Dialogs::Icon::Warning
                            : icon == kIconInformation ? Dialogs::Icon::Information
                                                       : Dialogs::Icon::None;
    m_s.dialogs->messageBox(text, QString(), i, Dialogs::Buttons::Ok, details);
}

QString LinkList::listText(int list) const
{
    // list is cast back to a ConfigList; without a config every list reads empty.
    return m_s.config ? m_s.config->listText(static_cast<ConfigList>(list)) : QString();
}

std::optional<LineFormat> LinkList::lineFormat(QString *why) const
{
    // Empty when there is no config or the config gives no format; why, when given, then gets the
    // text that explains it.
    const auto format = m_s.config ? m_s.config->lineFormat() : std::nullopt;
    if (!format && why)
        *why = LinkTexts::noLineFormatText();
    return format;
}

// --- devices coming and going ------------------------------------------------------------------

void LinkList::watchDevices()
{
    // An open link keeps its rows as they are; a sweep would also probe its port.
    if (m_open.state() != OpenState::Closed)
        return;
    // swept records whether either table was detected again, so a lost row is looked for only
    // among freshly detected rows.
    bool swept = false;
    const QStringList ports = m_com.present();
    // Comparing the whole lists catches a port added as well as a port removed.
    if (ports != m_com.seen()) {
        qCInfo(lcLinks) << "serial ports now" << ports;
        DETECT_COM_Click();
        swept = true;
    }
    const qint32 cables = m_ftdi.present();
    if (cables != m_ftdi.seen()) {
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
    // A link opened since the loss leaves the lost row unoffered.
    if (!m_lostRow || m_open.state() != OpenState::Closed)
        return;
    if (m_lostRow->kind == Kind::Com) {
        // A zero result counts as not found; the row is cleared before selecting, and with no link
        // open the selection is not refused.
        if (const int i = m_com.rowOfPath(m_lostRow->id)) {
            m_lostRow.reset();
            POINTE_EN_VERT_COM(i);
        }
    } else if (const int k = m_ftdi.rowOfSerial(m_lostRow->id)) {
        m_lostRow.reset();
        POINTE_EN_VERT_USB(k);
    }
}

void LinkList::lineListsChanged()
{
    Link *link = m_open.open();
    // Only an open COM or FTDI link has a line format; with no link, or another kind, nothing
    // changes.
    if (!link || (link->kind() != Kind::Com && link->kind() != Kind::Ftdi))
        return;
    const std::optional<LineFormat> format = lineFormat(nullptr);
    // A format equal to the link's current one is not sent again.
    if (!format || *format == link->lineFormat())
        return;
    // before is kept so that the refusal message names the format the link stays at.
    const LineFormat before = link->lineFormat();
    const QString name = m_open.name();
    if (const Link::Result r = link->setLineFormat(*format); !r) {
        qCWarning(lcLinks) << "line format" << format->settingsText() << "refused by" << name << ":" << r.reason;
        message(LinkTexts::lineFormatRefusedText(name, before), kIconWarning, r.reason);
        return;
    }
    qCInfo(lcLinks) << name << "now at" << format->settingsText();
    emit lineFormatApplied(lineFormatAppliedText(name, *format));
}

// --- selection -------------------------------------------------------------------------------

bool LinkList::refuseWhileBusy()
{
    // Any state other than Closed, Opening included, counts as busy and shows busyText().
    if (m_open.state() == OpenState::Closed)
        return false;
    message(busyText(), kIconInformation);
    return true;
}

// Refused while a link is open or opening, so the selection cannot move away from the open link.
void LinkList::POINTE_EN_VERT_COM(int index)
{
    if (refuseWhileBusy())
        return;
    // Row 0 is the header: it drops the selection but is never marked.
    select(m_com.listed(index) ? std::optional<Selection>(Selection{Kind::Com, index}) : std::nullopt);
}

void LinkList::POINTE_EN_VERT_USB(int index)
{
    if (refuseWhileBusy())
        return;
    select(m_ftdi.listed(index) ? std::optional<Selection>(Selection{Kind::Ftdi, index}) : std::nullopt);
}

void LinkList::POINTE_EN_VERT_IP()
{
    if (refuseWhileBusy())
        return;
    // An empty address leaves the TCP entry as it was; every other entry is dropped.
    if (!m_tcp.address().isEmpty() || m_selection.is(Kind::Tcp))
        select(Selection{Kind::Tcp, 0});
    else
        select(std::nullopt);
}

void LinkList::POINTE_EN_VERT_HID()
{
    if (refuseWhileBusy())
        return;
    // HID is chosen when the channel reports a device, or kept when it is chosen already.
    if ((m_s.hid && m_s.hid->HidDeviceFound()) || m_selection.is(Kind::Hid))
        select(Selection{Kind::Hid, 0});
    else
        select(std::nullopt);
}

// --- open and close dispatch -------------------------------------------------------------------

void LinkList::OUVRIR_PORT_Click()
{
    const std::optional<Selection> s = m_selection.current();
    // An open in progress (the TCP wait lets clicks through) is not started twice.
    if (m_open.state() == OpenState::Opening || !s)
        return;
    switch (s->kind) {
    case Kind::Com: OPEN_LE_COM(s->row); break;
    case Kind::Ftdi: OPEN_LE_USB_FTDI(s->row); break;
    case Kind::Tcp: OPEN_LE_TCP(); break;
    case Kind::Hid:
        // HID opens with no permission advice, so any advice left from an earlier open is cleared.
        m_failureAdvice = nullptr;
        if (openLinkObject(std::make_unique<HidLink>(*m_s.hid), QStringLiteral("USB HID")))
            setCaption(LinkTexts::openCaption(m_tag, QStringLiteral("USB HID ")));
        break;
    }
    // Checked after the dispatch, since any of the open paths may fail and leave no link open.
    if (linkOpen())
        setOpenCaption(LinkTexts::openFlagOpen());
}

void LinkList::FERMER_PORT_Click()
{
    if (m_open.state() == OpenState::Opening) {
        // Stops the wait of the open in progress; it ends as a close.
        m_open.cancelOpening();
        return;
    }
    if (!linkOpen())
        return;
    switch (m_open.open()->kind()) {
    // COM closes with the chosen row, or 0 when nothing is chosen; FTDI passes its 0-based
    // position plus one, its 1-based row.
    case Kind::Com: CLOSE_LE_COM(m_selection.current() ? m_selection.current()->row : 0); break;
    case Kind::Ftdi: CLOSE_LE_USB_FTDI(static_cast<FtdiLink *>(m_open.open())->position() + 1); break;
    case Kind::Tcp: CLOSE_LE_TCP(); break;
    case Kind::Hid:
        // HID releases its link, drops the selection and reruns the sweep here rather than through
        // commonClose.
        m_open.release();
        select(std::nullopt);
        RAF_DETECT_Click();
        setCaption(closedCaption());
        break;
    }
    if (!linkOpen())
        setOpenCaption(LinkTexts::openFlagClosed());
}

bool LinkList::openLinkObject(std::unique_ptr<Link> link, const QString &what)
{
    QString why;
    // Links other than COM and FTDI take a default LineFormat; COM and FTDI take the configured
    // one, passed on with why when it is empty.
    std::optional<LineFormat> format = LineFormat();
    if (link->kind() == Kind::Com || link->kind() == Kind::Ftdi)
        format = lineFormat(&why);
    // m_open.open may wait for the link while events run, and this object can be destroyed
    // meanwhile; the QPointer lets the call return without touching any member.
    QPointer<LinkList> self(this);
    const OpenLink::Outcome outcome = m_open.open(std::move(link), what, format, why);
    if (!self)
        return false;
    switch (outcome.kind) {
    case OpenLink::Outcome::Opened: return true;
    case OpenLink::Outcome::Gone: return false;
    // A cancelled open, such as one stopped by FERMER_PORT during its wait, runs the close steps
    // like a close.
    case OpenLink::Outcome::Cancelled:
        setOpenCaption(LinkTexts::openFlagClosed());
        commonClose();
        return false;
    case OpenLink::Outcome::Failed:
        openFailed(what, outcome.reason);
        return false;
    }
    return false;
}

void LinkList::commonClose()
{
    // The state goes to Closed first, because RAF_DETECT_Click does nothing unless the state is
    // Closed.
    m_open.setClosed();
    setTag(QString());
    setCaption(closedCaption());
    RAF_DETECT_Click();
}

void LinkList::openFailed(const QString &what, const QString &reason)
{
    qCWarning(lcLinks) << "open of" << what << "failed:" << reason;
    // The state returns to Closed so that another entry can be chosen and opened.
    m_open.setClosed();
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
    // Empty batches and an unset monitor are skipped; the caption tells the monitor which link the
    // bytes came from.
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
    // Same guard as the receive path: a throwing monitor must not stop a send.
    try {
        m_sentMonitor(bytes, m_caption);
    } catch (...) {
    }
}

void LinkList::onLinkLost(Link *link, const QString &reason)
{
    // The name is read while the link is still the open one, for the log and the message.
    const QString name = m_open.name();
    qCWarning(lcLinks) << "lost" << name << link->endpoint() << ":" << reason;
    // A slot of openLinkLost may destroy this object or replace the open link; either ends the
    // handling here, so the close steps run only for the current link.
    QPointer<LinkList> self(this);
    emit openLinkLost(link, reason);
    if (!self || link != m_open.current())
        return;
    // Its device is looked for from now on, to be offered again when it is back.
    if (const std::optional<Selection> s = m_selection.current(); s && s->kind == Kind::Com)
        m_lostRow = LostRow{Kind::Com, m_com.path(s->row)};
    else if (s && s->kind == Kind::Ftdi)
        m_lostRow = LostRow{Kind::Ftdi, m_ftdi.serial(s->row)};
    // The lost device is recorded before commonClose, whose sweep clears and rebuilds the rows it
    // is read from.
    m_open.release();
    setOpenCaption(LinkTexts::openFlagClosed());
    commonClose();
    // linkLost comes after the close steps and before the box, so what ran on the link stops
    // before the user is told.
    emit linkLost(reason);
    message(lostText(name), kIconWarning, reason);
}

// --- COM ------------------------------------------------------------------------------------------

void LinkList::DETECT_COM_Click()
{
    // The probe would meet the open COM link's port: the sweep waits for its close.
    if (m_open.currentIs(Kind::Com) && refuseWhileBusy())
        return;
    // A chosen COM row is dropped before the rows are detected again, so the selection never names
    // a row of the earlier detection.
    if (m_selection.is(Kind::Com))
        select(std::nullopt);
    m_com.detect(m_s.permissionAdvice);
}

void LinkList::OPEN_LE_COM(int port)
{
    const QString what = QStringLiteral("COM %1").arg(port);
    // A port outside 1..kComRows reads as an empty path and fails like a port that has gone.
    const QString path = port >= 1 && port <= kComRows ? m_com.path(port) : QString();
    std::unique_ptr<SerialPort> serial = m_s.newSerialPort ? m_s.newSerialPort() : nullptr;
    if (path.isEmpty() || !serial) {
        m_open.release();
        openFailed(what, QStringLiteral("ce port n'existe plus"));
        return;
    }
    // The closure holds the path by value, so the advice names the port this open tried.
    m_failureAdvice = [this, path] { return m_s.permissionAdvice(path); };
    if (openLinkObject(std::make_unique<ComLink>(std::move(serial), path), what + QStringLiteral(" (") + path + QLatin1Char(')')))
        setCaption(LinkTexts::openCaption(m_tag, QStringLiteral("COM ") + QString::number(port)));
}

void LinkList::CLOSE_LE_COM(int)
{
    // Releases the open link, then runs the common close steps and their sweep.
    m_open.release();
    commonClose();
}

// --- FTDI --------------------------------------------------------------------------------------

void LinkList::DETECT_USB_FTDI_Click()
{
    // Rebuilding the rows under an open FTDI link would leave it without its row.
    if (m_open.currentIs(Kind::Ftdi) && refuseWhileBusy())
        return;
    if (m_selection.is(Kind::Ftdi))
        select(std::nullopt);
    // The detection's text is shown only when the user asked for it. Its first line is the box
    // text and the rest the details. Example: "A\nB\nC" gives "A" and "B\nC"; with no newline
    // firstLine is -1, left(-1) keeps the whole text and the details stay empty.
    const QString why = m_ftdi.detect();
    if (!why.isEmpty() && m_detectionAsked) {
        const qsizetype firstLine = why.indexOf(QLatin1Char('\n'));
        message(why.left(firstLine), kIconWarning, firstLine < 0 ? QString() : why.mid(firstLine + 1));
    }
}

void LinkList::runAsked(void (LinkList::*detection)())
{
    // Only the call that set the flag clears it, so a detection asked from within another asked
    // one stays asked until the outermost call returns.
    const bool outer = !m_detectionAsked;
    m_detectionAsked = true;
    (this->*detection)();
    if (outer)
        m_detectionAsked = false;
}

void LinkList::OPEN_LE_USB_FTDI(int devices)
{
    // devices is the 1-based row; k is the 0-based cable index used for the link, the tag and
    // INDEX_FTDI. Example: row 2 opens cable 1 and sets the tag to "1".
    const int k = devices - 1;
    const QString what = QStringLiteral("USB FTDI %1").arg(devices);
    if (!m_s.ftdi || !m_ftdi.listed(devices)) {
        m_open.release();
        openFailed(what, QStringLiteral("ce câble n'est plus branché"));
        return;
    }
    const QByteArray description = m_ftdi.listedDescription(k);
    // The caption names the tag as it was before the open.
    const QString tagBefore = m_tag;
    m_failureAdvice = [this] { return m_s.ftdiPermissionAdvice(); };
    if (!openLinkObject(std::make_unique<FtdiLink>(*m_s.ftdi, k, description, m_ftdi.listedSerial(k)),
                        what + QStringLiteral(" (") + QString::fromLocal8Bit(description) + QLatin1Char(')')))
        return;
    // The caption joins the row's description with the Vitesse, Parite, NbrBit and Stop texts as
    // they read at open time.
    setCaption(LinkTexts::openCaption(tagBefore, QStringLiteral("USB: ") + m_ftdi.description(devices)
                                                     + QStringLiteral(" à ") + listText(int(ConfigList::Vitesse))
                                                     + listText(int(ConfigList::Parite)) + listText(int(ConfigList::NbrBit))
                                                     + listText(int(ConfigList::Stop)) + QLatin1Char('.')));
    setTag(QString::number(k));
    m_ftdi.setIndex(quint8(k));
}

void LinkList::CLOSE_LE_USB_FTDI(int)
{
    // The cable count is taken again before the link is released and the sweep runs.
    m_ftdi.recount();
    m_open.release();
    commonClose();
}

void LinkList::RESET_FTDI_Click()
{
    // Only an open FTDI link is reset; with none, the log reads as an error. The line goes to the
    // HID channel's log, so without that service nothing is written.
    auto *ftdi = m_open.currentIs(Kind::Ftdi) ? static_cast<FtdiLink *>(m_open.current()) : nullptr;
    const bool ok = ftdi && ftdi->reset() == Ftd2xx::FT_OK;
    if (m_s.hid)
        m_s.hid->appendLogLine(ok ? QStringLiteral("FT_ResetDevice Ok") : QStringLiteral("FT_ResetDevice erreur"));
}

// --- TCP -----------------------------------------------------------------------------------------

void LinkList::DETECT_IP_Click()
{
    // The open TCP link's local port is passed to the detection; with no TCP link open, none is
    // passed.
    std::optional<int> linkPort;
    if (m_open.currentIs(Kind::Tcp))
        linkPort = static_cast<TcpLink *>(m_open.current())->socket().localPort();
    m_tcp.detect(linkPort);
}

void LinkList::OPEN_LE_TCP()
{
    const QString address = m_tcp.address();
    const QString port = m_tcp.port();
    const QString what = QStringLiteral("TCP IP %1 port %2").arg(address, port);
    // TCP opens with no permission advice.
    m_failureAdvice = nullptr;
    std::unique_ptr<TcpSocket> socket = m_s.newTcpSocket ? m_s.newTcpSocket() : nullptr;
    if (!socket) {
        m_open.release();
        openFailed(what, QStringLiteral("aucun socket"));
        return;
    }
    if (openLinkObject(std::make_unique<TcpLink>(std::move(socket), address, port), what))
        setCaption(LinkTexts::openCaption(m_tag, QStringLiteral("TCP IP: ") + m_tcp.address()
                                                     + QStringLiteral(" port ") + m_tcp.port()));
}

void LinkList::CLOSE_LE_TCP()
{
    m_open.release();
    commonClose();
}

// --- sweep and raw send ---------------------------------------------------------------------------

void LinkList::TOUTES_DETECTIONS_Click()
{
    // Each detection refuses what would disturb the open link; the others run.
    DETECT_COM_Click();
    // Each detection refuses only when it would disturb an open link of its own kind.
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
    // The selection is dropped before the tables are cleared, so its repaint still names the row
    // it held.
    select(std::nullopt);
    m_com.clear();
    m_ftdi.clear();
    m_tcp.clearLocal();
    if (m_s.hid)
        m_s.hid->setHidConecCaption(QString());
}

void LinkList::RAF_DETECT_Click()
{
    // Does nothing while a link is open or opening; otherwise it clears and then detects
    // everything.
    if (m_open.state() != OpenState::Closed)
        return;
    EFFACE_DETECTION_Click();
    TOUTES_DETECTIONS_Click();
}

void LinkList::but_ENVOI_Click()
{
    // The sink feeds the sent monitor, so bytes this send puts out reach it with the caption.
    const RawSend send(m_s.hid, [this](const QByteArray &bytes) { toSentMonitor(bytes); });
    const auto refusal = send.send(m_sendText, m_selection.current(), m_open.open(), m_open.name());
    // A refused send shows its text and details, with a warning icon or none.
    if (refusal)
        message(refusal->text, refusal->warning ? kIconWarning : kIconNone, refusal->details);
}

} // namespace velor
