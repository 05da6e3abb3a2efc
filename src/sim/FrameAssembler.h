#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace velor::sim {

// Cuts frames (address text, STX, body, ETX) out of a byte stream that may arrive in any split.
// Bytes outside a frame are ignored except the last two before an STX, which are the address.
// An STX inside a frame restarts the frame there, so garbage never glues two frames together.
class FrameAssembler {
public:
    static constexpr char Stx = 0x02;
    static constexpr char Etx = 0x03;
    // Longest frame kept (address, STX, body and ETX); a longer one is dropped whole.
    static constexpr int MaxFrameLength = 512;

    struct Frame {
        QByteArray address;
        QByteArray body;
        QByteArray bytes() const { return address + Stx + body + Etx; }
        bool operator==(const Frame &) const = default;
    };

    // Frames completed by these bytes, in order.
    QList<Frame> feed(QByteArrayView bytes);
    // Forgets a frame in progress.
    void reset();

    bool inFrame() const { return m_inFrame; }
    quint64 droppedFrames() const { return m_dropped; }

private:
    QByteArray m_before; // last bytes seen outside a frame (at most 2)
    QByteArray m_address;
    QByteArray m_body;
    bool m_inFrame = false;
    quint64 m_dropped = 0;
};

} // namespace velor::sim
