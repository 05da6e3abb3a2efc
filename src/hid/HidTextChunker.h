#pragma once

#include <QByteArray>

#include <functional>

namespace velor {

class HidReportCells;

// Text sent over HID in reports: command 05, the length, up to 27 text bytes each; an ETX ends a
// report early, as does the end of the text. The reply of each report is data bytes 1 to 5 of the
// input report.
class HidTextChunker {
public:
    static constexpr int kTextBytes = 27;
    static constexpr quint8 kCommand = 0x05;
    static constexpr int kReplyBytes = 5;

    // Runs one exchange with the buffer read back; true when an input report came in.
    using Exchange = std::function<bool()>;
    using ReplyConsumer = std::function<void(const QByteArray &reply)>;

    HidTextChunker(HidReportCells &cells, Exchange exchange);

    void send(const QByteArray &bytes, const ReplyConsumer &consumer);

private:
    void exchangeChunk(const ReplyConsumer &consumer);

    HidReportCells &m_cells;
    Exchange m_exchange;
};

} // namespace velor
