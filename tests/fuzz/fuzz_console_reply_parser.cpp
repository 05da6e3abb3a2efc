// Any received bytes, cut anywhere: the reply parser finds the same replies and noise as when it
// reads them whole, loses and invents no byte, and holds at most four bytes between batches.
#include "console/ReplyParser.h"

#include <cstdint>
#include <cstdlib>

using namespace velor;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// The events with adjacent noise runs joined, as bytes: "R" + the reply, "N" + the noise.
QByteArray canonical(const ReplyParser::Events &events)
{
    QByteArray out;
    bool inNoise = false;
    for (const ReplyParser::Event &e : events) {
        if (e.isReply()) {
            check(e.bytes().size() == ReplyParser::kReplySize && e.bytes()[2] == 0x02 && e.bytes()[4] == 0x03);
            out += 'R' + e.bytes();
            inNoise = false;
        } else {
            check(!e.noise.isEmpty());
            if (!inNoise)
                out += 'N';
            out += e.noise;
            inNoise = true;
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte seeds the cuts; the rest is the stream.
    const quint8 seed = data[0];
    const QByteArray stream(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    ReplyParser whole;
    ReplyParser::Events wholeEvents = whole.feed(stream);
    check(whole.held().size() <= 4);
    whole.flush(wholeEvents);
    QByteArray rebuilt;
    for (const ReplyParser::Event &e : wholeEvents)
        rebuilt += e.bytes();
    check(rebuilt == stream);

    ReplyParser cut;
    ReplyParser::Events cutEvents;
    quint32 state = seed | 1u;
    for (qsizetype at = 0; at < stream.size();) {
        state = state * 1103515245u + 12345u;
        const qsizetype n = qMin<qsizetype>(1 + (state >> 16) % 9, stream.size() - at);
        cut.feed(QByteArrayView(stream).sliced(at, n), cutEvents);
        check(cut.held().size() <= 4);
        at += n;
    }
    cut.flush(cutEvents);
    check(canonical(cutEvents) == canonical(wholeEvents));
    return 0;
}
