#pragma once

#include "hid/HidExchange.h"
#include "platform/HidService.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <array>
#include <functional>

namespace velor {

// The display's USB HID channel of CONNEXION: discovery and presence watch, the diagnostic log
// lstResults, the report buffer Text1(0..64), the exchanges and the chunked text send.
// Everything runs on the UI thread and blocks it while the platform works (an exchange waits up
// to 6000 ms for its input report); every visible change is signalled so views repaint at once.
class HidChannel : public QObject, public HidExchange {
    Q_OBJECT
public:
    static constexpr quint16 kVendorId = 0x1234;
    static constexpr quint16 kProductId = 0x0001;
    static constexpr int kWatchPeriodMs = 2000;
    // How long an exchange waits for the display's answer, as its protocol expects.
    static constexpr int kReadTimeoutMs = 6000;
    // With a stop check, the wait for an input report is cut into slices this long.
    static constexpr int kReadSliceMs = 100;
    static constexpr int kLogClearIndex = 32000;
    static constexpr int kCellCount = 65;
    static constexpr int kFillCell = kFillByte;
    static constexpr int kDataCells = kDataBytes;
    static constexpr int kChunkTextBytes = 27;
    // Status bar images of ImageList1.
    static constexpr int kImageNotConnected = 1;
    static constexpr int kImageConnected = 3;

    // Failed: the exchange did not reach a display (absent, write refused, no answer).
    enum class Label4State { Initial, Starting, Sending, Done, Failed };

    // Receives the reply of each chunk of the raw send for the traffic monitor, with the
    // CONNEXION caption.
    using Monitor = std::function<void(const QByteArray &reply, const QString &source)>;
    // Receives the reply of one chunk: data bytes 1 to 5 of the input report.
    using ChunkReplyConsumer = std::function<void(const QByteArray &reply)>;

    // endProgram ends the whole application at once ("Quitter").
    HidChannel(HidService &service, std::function<void()> endProgram, QObject *parent = nullptr);
    ~HidChannel() override;

    // CONNEXION's caption, the source named to the traffic monitor.
    void setCaptionSource(std::function<QString()> caption);
    void setTrafficMonitor(Monitor monitor);
    // Says what gives access to an interface the system refused to open for lack of permission;
    // its lines follow the failed CreateFile in the log. Defaults to the platform's permission
    // doctor, which stays silent for interfaces that are not the display's.
    using PermissionAdvisor = std::function<QString(const QByteArray &path)>;
    void setPermissionAdvisor(PermissionAdvisor advisor) { m_permissionAdvisor = std::move(advisor); }
    // Asked before each exchange and between slices of its wait (the total wait stays
    // kReadTimeoutMs): when it says stop, the exchange ends as Interrupted and its late answer is
    // discarded with the handles, which the next discovery reopens. The service must really wait
    // in waitRead for the slices to add up to real time.
    using StopCheck = std::function<bool()>;
    void setStopCheck(StopCheck stop) { m_stop = std::move(stop); }
    // The wait for an answer (kReadTimeoutMs); tests of a silent display shorten it.
    void setReadTimeout(int ms) { m_readTimeoutMs = qMax(0, ms); }
    int readTimeout() const { return m_readTimeoutMs; }

    // --- discovery and presence watch
    void start(); // starts DETECT_CON
    QTimer &detectTimer() { return m_detectTimer; }
    void DETECT_CON_Timer();
    bool FindTheHid();
    void DETECT_HID_Click();
    void CloseHidHandles();
    void Command1_Click();
    void LogHidStep(const QString &label);
    QString HidErrorText(quint32 code) const;

    bool HidDeviceFound() const { return m_found; }
    // The interface the last discovery was not allowed to open or reach (permission refused),
    // empty when none was: "no display" and "no access to it" are different faults to the user.
    QByteArray refusedInterface() const { return m_refused; }
    // What the permission advisor said about it; empty when it is not known to be the display's.
    QString refusedAdvice() const { return m_refusedAdvice; }
    QByteArray devicePath() const { return m_devicePath; }
    HidAttributes attributes() const { return m_attributes; }
    HidCapabilities capabilities() const { return m_caps; }
    int readEventCreations() const { return m_readEventCreations; }

    QString hidConecCaption() const { return m_hidConecCaption; }
    // The link list clears it too.
    void setHidConecCaption(const QString &caption);
    static QString foundCaption();
    static QString waitingCaption();
    static QString statusPanelText(bool found);
    static int statusImage(bool found) { return found ? kImageConnected : kImageNotConnected; }

    // --- report buffer and exchanges
    quint8 byte(int index) const override;
    void setByte(int index, quint8 value, CellForm form = CellForm::TwoDigits) override;
    // What box Text1(index) shows: the byte in its form, or the user's own text until the
    // byte changes again.
    QString cellText(int index) const;
    // The user typed in a box: its byte is the value of the text's leading hex digits.
    void editCell(int index, const QString &text);

    void but_RD_HID_Click() override;
    void but_WR_HID_Click() override;
    ExchangeResult lastExchange() const override { return m_lastResult; }
    void rediscover() override { DETECT_HID_Click(); }
    void but_CLEAR_HID_Click();
    void SendOutputReport();
    void ReceiveInputReport(bool readBack);
    // True when the last exchange received an input report (not absent, not timed out).
    bool lastExchangeReadReport() const { return m_lastExchangeRead; }

    // Raw send over HID: the bytes in chunked reports, replies to the traffic monitor.
    void ENVOI_SUR_USB_HID(const QByteArray &bytes);
    // The text as Windows-1252 bytes.
    void ENVOI_SUR_USB_HID(const QString &text);
    // The chunking with any reply consumer (the console feeds its reply window).
    void sendTextInReports(const QByteArray &bytes, const ChunkReplyConsumer &consumer);

    Label4State label4State() const { return m_label4; }
    QString label4Caption() const;
    quint32 label4Color() const;

    // --- diagnostic log
    const QStringList &lstResults() const { return m_log; }
    int lstResultsSelected() const { return m_selected; }
    void appendLogLine(const QString &line);
    void clearLog();
    void selectLastLogLine();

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
    // How a box shows its byte.
    enum class Shown : quint8 { Bare, TwoDigits, AsTyped };

    void exchange(bool readBack);
    void setCell(int index, quint8 value, Shown shown, const QString &typed = QString());
    void fail(ExchangeOutcome outcome, const QString &reason);
    void chunkExchange(const ChunkReplyConsumer &consumer);
    void readCapabilities();
    void prepareReadEvent();
    void setFound(bool found);
    void setLabel4(Label4State state);
    // Closes a handle that is open, leaving the result in m_lastError; a closed one is not
    // passed to the platform again.
    void closeHandle(HidService::Handle &handle);
    // Waits for the input report begun on the read handle, in slices when a stop check is set.
    HidService::WaitResult waitForReport(int length, QByteArray &report, bool *stopped);
    bool stopAsked() const { return m_stop && m_stop(); }
    // Drops the handles after a read that never completed: a late report must not be taken for
    // the answer to the next exchange.
    void abandonRead();
    void takeError() { m_lastError = m_service.lastError(); }

    HidService &m_service;
    std::function<void()> m_endProgram;
    PermissionAdvisor m_permissionAdvisor;
    StopCheck m_stop;
    std::function<QString()> m_caption;
    Monitor m_monitor;
    int m_readTimeoutMs = kReadTimeoutMs;
    QTimer m_detectTimer;

    HidService::Handle m_hidHandle = HidService::InvalidHandle;
    HidService::Handle m_readHandle = HidService::InvalidHandle;
    bool m_found = false;
    QByteArray m_devicePath;
    QByteArray m_refused;
    QString m_refusedAdvice;
    HidAttributes m_attributes;
    HidCapabilities m_caps;
    bool m_readEventCreated = false;
    int m_readEventCreations = 0;
    quint32 m_lastError = 0;

    QString m_hidConecCaption;
    std::array<quint8, kCellCount> m_bytes{};
    std::array<Shown, kCellCount> m_shown{};
    std::array<QString, kCellCount> m_typed; // only for boxes shown as typed
    bool m_lastExchangeRead = false;
    ExchangeResult m_lastResult;
    Label4State m_label4 = Label4State::Initial;

    QStringList m_log;
    int m_selected = -1;
};

} // namespace velor
