/*
 * Builds the HID channel's parts from one service, passes their signals on as its own, and adds
 * what the parts do not do. That means the periodic presence check, quitting, and the raw send
 * whose chunk replies go to an optional traffic monitor.
 */
#include "hid/HidChannel.h"

#include "platform/Cp1252.h"

namespace velor {

HidChannel::HidChannel(HidService &service, std::function<void()> endProgram, QObject *parent)
    : QObject(parent)
    , m_endProgram(std::move(endProgram))
    , m_detectTimer(this)
    , m_log(service)
    , m_discovery(service, m_log)
    , m_exchange(service, m_discovery, m_cells, m_log)
    , m_chunker(m_cells, [this] {
        but_RD_HID_Click();
        return lastExchangeReadReport();
    })
{
    m_detectTimer.setObjectName(QStringLiteral("DETECT_CON"));
    // After start, DETECT_CON_Timer runs every 2000 ms on the UI thread.
    m_detectTimer.setInterval(kWatchPeriodMs);
    connect(&m_detectTimer, &QTimer::timeout, this, &HidChannel::DETECT_CON_Timer);

    // Views connect to the channel alone, and the channel passes on each part's change signals.
    connect(&m_cells, &HidReportCells::changed, this, &HidChannel::cellChanged);
    connect(&m_exchange, &HidReportExchange::label4Changed, this, &HidChannel::label4Changed);
    connect(&m_log, &HidLog::lineAppended, this, &HidChannel::logLineAppended);
    connect(&m_log, &HidLog::cleared, this, &HidChannel::logCleared);
    connect(&m_log, &HidLog::selectionChanged, this, &HidChannel::logSelectionChanged);
    connect(&m_status, &HidStatus::captionChanged, this, &HidChannel::hidConecCaptionChanged);
    connect(&m_discovery, &HidDiscovery::foundChanged, this, &HidChannel::hidDeviceFoundChanged);
}

// The parts release the handles in their own destructors (CONNEXION unloads).
HidChannel::~HidChannel() = default;

void HidChannel::setCaptionSource(std::function<QString()> caption)
{
    m_caption = std::move(caption);
}

void HidChannel::setTrafficMonitor(Monitor monitor)
{
    m_monitor = std::move(monitor);
}

void HidChannel::start()
{
    m_detectTimer.start();
}

void HidChannel::DETECT_CON_Timer()
{
    const bool found = FindTheHid();
    emit statusPanelChanged(found, statusPanelText(found), statusImage(found));
    m_status.setFound(found);
}

void HidChannel::DETECT_HID_Click()
{
    m_status.setFound(FindTheHid());
}

void HidChannel::Command1_Click()
{
    // The handles are released before the end-program callback, which may end the application at
    // once.
    CloseHidHandles();
    if (m_endProgram)
        m_endProgram();
}

void HidChannel::setByte(int index, quint8 value, CellForm form)
{
    m_cells.setByte(index, value, form);
}

void HidChannel::ENVOI_SUR_USB_HID(const QString &text)
{
    // The text becomes Windows-1252 bytes and follows the same path as a raw send.
    ENVOI_SUR_USB_HID(Cp1252::encode(text));
}

void HidChannel::ENVOI_SUR_USB_HID(const QByteArray &bytes)
{
    sendTextInReports(bytes, [this](const QByteArray &reply) {
        // Without a monitor, replies are dropped and the chunked send still goes on.
        if (!m_monitor)
            return;
        // The monitor is only a viewer: whatever it does, the send goes on.
        try {
            m_monitor(reply, m_caption ? m_caption() : QString());
        } catch (...) {
        }
    });
}

} // namespace velor
