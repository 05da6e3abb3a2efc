#include "hid/HidTextChunker.h"

#include "hid/HidReportCells.h"

namespace velor {

namespace {
constexpr char kEtx = 0x03;
} // namespace

HidTextChunker::HidTextChunker(HidReportCells &cells, Exchange exchange)
    : m_cells(cells)
    , m_exchange(std::move(exchange))
{
}

void HidTextChunker::send(const QByteArray &bytes, const ReplyConsumer &consumer)
{
    int pos = 2; // next free data byte
    for (char ch : bytes) {
        m_cells.setByte(0, kCommand, CellForm::TwoDigits);
        m_cells.setByte(1, quint8(pos + 1), CellForm::Bare);
        m_cells.setByte(pos, quint8(ch), CellForm::Bare);
        ++pos;
        if (ch == kEtx) { // ETX closes a frame
            exchangeChunk(consumer);
            pos = 2;
        }
        if (pos == 2 + kTextBytes) {
            exchangeChunk(consumer);
            pos = 2;
        }
    }
    // The tail that neither ends with ETX nor fills a report still belongs to the text.
    if (pos > 2)
        exchangeChunk(consumer);
}

void HidTextChunker::exchangeChunk(const ReplyConsumer &consumer)
{
    const bool read = m_exchange();
    // Only an input report is a reply: with no display, or none answering, the buffer still
    // holds our own chunk.
    if (!read || m_cells.byte(0) != kCommand || !consumer)
        return;
    QByteArray reply(kReplyBytes, '\0');
    for (int j = 0; j < kReplyBytes; ++j)
        reply[j] = char(m_cells.byte(j + 1));
    consumer(reply);
}

} // namespace velor
