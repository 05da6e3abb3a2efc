#pragma once

#include "hid/HidDiscovery.h"
#include "hid/HidExchange.h"
#include "hid/HidLog.h"
#include "hid/HidReportCells.h"
#include "hid/HidReportExchange.h"
#include "hid/HidStatus.h"
#include "hid/HidTextChunker.h"
#include "platform/HidService.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace velor {

// The display's USB HID channel of CONNEXION, with the procedures the windows call. The work is
// done by its parts: HidDiscovery (discovery and the handles), HidLog (lstResults),
// HidReportCells (Text1(0..64)), HidStatus (HID_CONEC and the status bar), HidReportExchange
// (an exchange and Label4) and HidTextChunker (text in reports); this class times the presence
// watch and hands the raw send's replies to the traffic monitor.
// Everything runs on the UI thread and blocks it while the platform works (an exchange waits up
// to 6000 ms for its input report); every visible change is signalled so views repaint at once.
class HidChannel : public QObject, public HidExchange {
    Q_OBJECT
public:
    static constexpr quint16 kVendorId = HidDiscovery::kVendorId;
    static constexpr quint16 kProductId = HidDiscovery::kProductId;
    static constexpr int kWatchPeriodMs = 2000;
    static constexpr int kReadTimeoutMs = HidReportExchange::kReadTimeoutMs;
    static constexpr int kReadSliceMs = HidReportExchange::kReadSliceMs;
    static constexpr int kLogClearIndex = HidLog::kClearIndex;
    static constexpr int kCellCount = HidReportCells::kCount;
    static constexpr int kFillCell = kFillByte;
    static constexpr int kDataCells = kDataBytes;

    // Receives the reply of each chunk of the raw send for the traffic monitor, with the
    // CONNEXION caption.
    using Monitor = std::function<void(const QByteArray &reply, const QString &source)>;
    // Receives the reply of one chunk: data bytes 1 to 5 of the input report.
    using ChunkReplyConsumer = HidTextChunker::ReplyConsumer;

    // endProgram ends the whole application at once ("Quitter").
    HidChannel(HidService &service, std::function<void()> endProgram, QObject *parent = nullptr);
    ~HidChannel() override;

    // CONNEXION's caption, the source named to the traffic monitor.
    void setCaptionSource(std::function<QString()> caption);
    void setTrafficMonitor(Monitor monitor);
    // Says what gives access to an interface the system refused to open for lack of permission;
    // its lines follow the failed CreateFile in the log. Defaults to the platform's permission
    // doctor, which stays silent for interfaces that are not the display's.
    using PermissionAdvisor = HidDiscovery::PermissionAdvisor;
    void setPermissionAdvisor(PermissionAdvisor advisor) { m_discovery.setPermissionAdvisor(std::move(advisor)); }
    // Asked before each exchange and between slices of its wait (the total wait stays
    // kReadTimeoutMs): when it says stop, the exchange ends as Interrupted and its late answer is
    // discarded with the handles, which the next discovery reopens. The service must really wait
    // in waitRead for the slices to add up to real time.
    using StopCheck = HidReportExchange::StopCheck;
    void setStopCheck(StopCheck stop) { m_exchange.setStopCheck(std::move(stop)); }
    // The wait for an answer (kReadTimeoutMs); tests of a silent display shorten it.
    void setReadTimeout(int ms) { m_exchange.setReadTimeout(ms); }
    int readTimeout() const { return m_exchange.readTimeout(); }

    // --- discovery and presence watch
    void start(); // starts DETECT_CON
    QTimer &detectTimer() { return m_detectTimer; }
    void DETECT_CON_Timer();
    bool FindTheHid() { return m_discovery.find(); }
    void DETECT_HID_Click();
    void CloseHidHandles() { m_discovery.closeHandles(); }
    void Command1_Click();
    void LogHidStep(const QString &label) { m_discovery.logStep(label); }
    QString HidErrorText(quint32 code) const { return m_log.errorText(code); }

    bool HidDeviceFound() const { return m_discovery.found(); }
    // The interface the last discovery was not allowed to open or reach (permission refused),
    // empty when none was: "no display" and "no access to it" are different faults to the user.
    QByteArray refusedInterface() const { return m_discovery.refusedInterface(); }
    // What the permission advisor said about it; empty when it is not known to be the display's.
    QString refusedAdvice() const { return m_discovery.refusedAdvice(); }
    QByteArray devicePath() const { return m_discovery.devicePath(); }
    HidCapabilities capabilities() const { return m_discovery.capabilities(); }
    int readEventCreations() const { return m_discovery.readEventCreations(); }

    QString hidConecCaption() const { return m_status.caption(); }
    // The link list clears it too.
    void setHidConecCaption(const QString &caption) { m_status.setCaption(caption); }
    static QString foundCaption() { return HidStatus::foundCaption(); }
    static QString waitingCaption() { return HidStatus::waitingCaption(); }
    static QString statusPanelText(bool found) { return HidStatus::panelText(found); }
    static int statusImage(bool found) { return HidStatus::image(found); }

    // --- report buffer and exchanges
    quint8 byte(int index) const override { return m_cells.byte(index); }
    void setByte(int index, quint8 value, CellForm form = CellForm::TwoDigits) override;
    // What box Text1(index) shows: the byte in its form, or the user's own text until the
    // byte changes again.
    QString cellText(int index) const { return m_cells.text(index); }
    // The user typed in a box: its byte is the value of the text's leading hex digits.
    void editCell(int index, const QString &text) { m_cells.edit(index, text); }

    void but_RD_HID_Click() override { m_exchange.run(true); }
    void but_WR_HID_Click() override { m_exchange.run(false); }
    ExchangeResult lastExchange() const override { return m_exchange.lastResult(); }
    void rediscover() override { DETECT_HID_Click(); }
    void but_CLEAR_HID_Click() { m_cells.fillFromFillCell(); }
    void SendOutputReport() { m_exchange.sendOutputReport(); }
    void ReceiveInputReport(bool readBack) { m_exchange.receiveInputReport(readBack); }
    // True when the last exchange received an input report (not absent, not timed out).
    bool lastExchangeReadReport() const { return m_exchange.lastReadReport(); }

    // Raw send over HID: the bytes in chunked reports, replies to the traffic monitor.
    void ENVOI_SUR_USB_HID(const QByteArray &bytes);
    // The text as Windows-1252 bytes.
    void ENVOI_SUR_USB_HID(const QString &text);
    // The chunking with any reply consumer (the console feeds its reply window).
    void sendTextInReports(const QByteArray &bytes, const ChunkReplyConsumer &consumer) { m_chunker.send(bytes, consumer); }

    QString label4Caption() const { return m_exchange.label4Caption(); }
    quint32 label4Color() const { return m_exchange.label4Color(); }

    // --- diagnostic log
    const QStringList &lstResults() const { return m_log.lines(); }
    int lstResultsSelected() const { return m_log.selected(); }
    void appendLogLine(const QString &line) { m_log.append(line); }
    void clearLog() { m_log.clear(); }
    void selectLastLogLine() { m_log.selectLast(); }

signals:
    void cellChanged(int index, const QString &text);
    void label4Changed(const QString &caption, quint32 bgrColor);
    void logLineAppended(const QString &line);
    void logCleared();
    void logSelectionChanged(int index);
    void hidConecCaptionChanged(const QString &caption);
    void hidDeviceFoundChanged(bool found);
    // Each presence-watch tick: status bar panel 1 text and the ImageList1 picture.
    void statusPanelChanged(bool found, const QString &text, int imageIndex);

private:
    std::function<void()> m_endProgram;
    std::function<QString()> m_caption;
    Monitor m_monitor;
    QTimer m_detectTimer;

    // In the order they need each other.
    HidLog m_log;
    HidDiscovery m_discovery;
    HidReportCells m_cells;
    HidStatus m_status;
    HidReportExchange m_exchange;
    HidTextChunker m_chunker;
};

} // namespace velor
