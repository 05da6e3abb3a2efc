#pragma once

#include "links/Link.h"

#include "links/LineBreak.h"

#include <memory>

namespace velor {

class SerialPort;

// A COM link: one serial-port object of its own, opened on the device path its row was detected
// on. Received bytes are handed over as soon as the port says they wait.
class ComLink : public Link {
    Q_OBJECT
public:
    static constexpr int kInBufferSize = 65536;
    // One receive pass takes at most this much before the event loop gets its turn.
    static constexpr qint64 kPassBytes = 65536;
    static constexpr qint64 kPassMs = 10;

    ComLink(std::unique_ptr<SerialPort> port, const QString &path, QObject *parent = nullptr);
    ~ComLink() override;

    Kind kind() const override { return Kind::Com; }
    QString endpoint() const override { return m_path; }
    Result open(const LineFormat &format) override;
    void close() override;
    bool isOpen() const override { return m_open; }
    Result send(const QByteArray &bytes) override;
    void discardPending() override;
    Result setLineFormat(const LineFormat &format) override;
    Result setDtr(bool on) override;
    Result setRts(bool on) override;
    bool dtr() const override { return m_dtr; }
    bool rts() const override { return m_rts; }
    Result readModemInputs(ModemInputs *inputs) override;
    Result sendBreak(int ms) override;
    bool breakActive() const override { return m_break.active(); }
    Result setFlowControl(FlowControl flow) override;
    FlowControl flowControl() const override { return m_flow; }
    Result setRs485(bool on) override;
    bool rs485() const override { return m_rs485; }
    static constexpr int kMaxBreakMs = LineBreak::kMaxMs;

    SerialPort &port() const { return *m_port; }

private:
    void drain();
    void scheduleDrain();
    void onLost(const QString &reason);

    std::unique_ptr<SerialPort> m_port;
    QString m_path;
    bool m_open = false;
    bool m_draining = false;
    bool m_drainQueued = false;
    // As the user set them; each send drives them again (some adapters drop them).
    bool m_dtr = true;
    bool m_rts = true;
    LineBreak m_break;
    FlowControl m_flow = FlowControl::None;
    bool m_rs485 = false;
};

} // namespace velor
