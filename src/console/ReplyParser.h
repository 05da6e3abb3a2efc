#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace velor {

// Finds the display's five-byte replies (address character 1, address character 2, STX, code,
// ETX) in a received byte stream. Bytes in, events out: a reply, or a run of bytes that belong to
// no reply (noise). Which replies are found, and which bytes are noise, does not depend on how
// the stream is cut into batches; only a run of noise may come as several events. The last bytes
// of a batch that could still begin a reply are held until the next batch shows what they are.
// Two replies never share a byte; the address is not checked here (the caller compares it).
class ReplyParser {
public:
    static constexpr int kReplySize = 5;

    struct Event {
        enum class Kind : quint8 { Reply, Noise };
        Kind kind = Kind::Noise;
        quint8 address1 = 0;
        quint8 address2 = 0;
        quint8 code = 0;
        QByteArray noise; // noise only

        static Event reply(quint8 a1, quint8 a2, quint8 code) { return {Kind::Reply, a1, a2, code, {}}; }
        static Event noiseOf(QByteArrayView bytes) { return {Kind::Noise, 0, 0, 0, bytes.toByteArray()}; }
        bool isReply() const { return kind == Kind::Reply; }
        // The bytes the event stands for: the five of a reply, the run of noise.
        QByteArray bytes() const;
        bool operator==(const Event &) const = default;
    };
    using Events = QList<Event>;

    // Appends the events these bytes complete to out.
    void feed(QByteArrayView bytes, Events &out);
    Events feed(QByteArrayView bytes)
    {
        Events out;
        feed(bytes, out);
        return out;
    }
    // Gives up the held bytes as noise (the stream was cut: link changed, input discarded).
    void flush(Events &out);
    void reset() { m_held.clear(); }
    // The bytes waiting to show whether they begin a reply (at most four).
    const QByteArray &held() const { return m_held; }

private:
    QByteArray m_held;
};

// The bytes a line brought back, split into those of the answers taken and those that belong to
// no answer: noise, replies nobody asked for, extra replies. When the stray bytes outweigh the
// answers' (and amount to at least one reply's worth), the line is noisy: some of what was
// taken for answers may have been made by the noise itself.
struct LineTally {
    qint64 answerBytes = 0;
    qint64 strayBytes = 0;

    void answer() { answerBytes += ReplyParser::kReplySize; }
    void stray(const ReplyParser::Event &e) { strayBytes += e.isReply() ? ReplyParser::kReplySize : e.noise.size(); }
    bool noisy() const { return strayBytes >= ReplyParser::kReplySize && strayBytes > answerBytes; }
    // "ligne bruitée : 5000 octets hors réponse pour 10 octets de réponses"
    QString noisyText() const;
};

} // namespace velor
