#include "console/ReplyParser.h"

namespace velor {

namespace {
constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;
} // namespace

QByteArray ReplyParser::Event::bytes() const
{
    if (kind == Kind::Noise)
        return noise;
    const char b[kReplySize] = {char(address1), char(address2), kStx, char(code), kEtx};
    return QByteArray(b, kReplySize);
}

void ReplyParser::feed(QByteArrayView in, Events &out)
{
    if (in.isEmpty())
        return;
    // Held bytes go in front of the new ones; without any, the batch is scanned where it lies.
    QByteArray joined;
    QByteArrayView s = in;
    if (!m_held.isEmpty()) {
        joined.reserve(m_held.size() + in.size());
        joined.append(m_held);
        joined.append(in);
        s = joined;
    }
    const char *p = s.data();
    const qsizetype n = s.size();
    qsizetype noiseStart = 0;
    qsizetype i = 0;
    // The earliest place where five bytes read X Y STX code ETX is a reply; what lies before it
    // since the last reply is noise.
    while (i + 4 < n) {
        if (p[i + 2] == kStx && p[i + 4] == kEtx) {
            if (i > noiseStart)
                out.append(Event::noiseOf(s.sliced(noiseStart, i - noiseStart)));
            out.append(Event::reply(quint8(p[i]), quint8(p[i + 1]), quint8(p[i + 3])));
            i += kReplySize;
            noiseStart = i;
        } else {
            ++i;
        }
    }
    // Of the last four bytes or fewer, hold from the first one that may still begin a reply:
    // one or two bytes always may, three or four only with STX in third place.
    qsizetype keep = i;
    while (keep < n && n - keep >= 3 && p[keep + 2] != kStx)
        ++keep;
    if (keep > noiseStart)
        out.append(Event::noiseOf(s.sliced(noiseStart, keep - noiseStart)));
    m_held = s.sliced(keep).toByteArray();
}

void ReplyParser::flush(Events &out)
{
    if (!m_held.isEmpty())
        out.append(Event::noiseOf(m_held));
    m_held.clear();
}

QString LineTally::noisyText() const
{
    return QStringLiteral("ligne bruitée : %1 octets hors réponse pour %2 octets de réponses").arg(strayBytes).arg(answerBytes);
}

} // namespace velor
