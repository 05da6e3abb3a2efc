#pragma once

#include "hid/HidExchange.h"
#include "platform/HidService.h"

#include <QObject>

#include <functional>

namespace velor {

class HidDiscovery;
class HidLog;
class HidReportCells;

// One exchange with the display: the report buffer goes out as an output report, the input
// report comes back (into the buffer when read back), every step in the log; its outcome and
// the label Label4 that tells it.
class HidReportExchange : public QObject {
    Q_OBJECT
public:
    // How long an exchange waits for the display's answer, as its protocol expects.
    static constexpr int kReadTimeoutMs = 6000;
    // With a stop check, the wait for an input report is cut into slices this long.
    static constexpr int kReadSliceMs = 100;

    // Failed: the exchange did not reach a display (absent, write refused, no answer).
    enum class Label4State { Initial, Starting, Sending, Done, Failed };

    using StopCheck = std::function<bool()>;

    HidReportExchange(HidService &service, HidDiscovery &device, HidReportCells &cells, HidLog &log,
                      QObject *parent = nullptr);

    void setStopCheck(StopCheck stop) { m_stop = std::move(stop); }
    void setReadTimeout(int ms) { m_readTimeoutMs = qMax(0, ms); }
    int readTimeout() const { return m_readTimeoutMs; }

    // Sends the buffer; readBack replaces the data cells with the answer.
    void run(bool readBack);
    void sendOutputReport();
    void receiveInputReport(bool readBack);

    ExchangeResult lastResult() const { return m_lastResult; }
    // True when the last exchange received an input report (not absent, not timed out).
    bool lastReadReport() const { return m_lastRead; }

    QString label4Caption() const;
    quint32 label4Color() const;

signals:
    void label4Changed(const QString &caption, quint32 bgrColor);

private:
    void fail(ExchangeOutcome outcome, const QString &reason);
    void setLabel4(Label4State state);
    // Waits for the input report begun on the read handle, in slices when a stop check is set.
    HidService::WaitResult waitForReport(int length, QByteArray &report, bool *stopped);
    bool stopAsked() const { return m_stop && m_stop(); }

    HidService &m_service;
    HidDiscovery &m_device;
    HidReportCells &m_cells;
    HidLog &m_log;
    StopCheck m_stop;
    int m_readTimeoutMs = kReadTimeoutMs;
    bool m_lastRead = false;
    ExchangeResult m_lastResult;
    Label4State m_label4 = Label4State::Initial;
};

} // namespace velor
