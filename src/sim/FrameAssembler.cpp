#include "sim/FrameAssembler.h"

namespace velor::sim {

QList<FrameAssembler::Frame> FrameAssembler::feed(QByteArrayView bytes)
{
    QList<Frame> frames;
    for (const char b : bytes) {
        if (b == Stx) {
            // A new frame starts here; an unfinished one is abandoned and its last two
            // bytes are the new address, as they would be outside a frame.
            m_address = m_inFrame ? m_body.right(2) : m_before;
            m_body.clear();
            m_before.clear();
            m_inFrame = true;
        } else if (b == Etx) {
            if (m_inFrame)
                frames.append(Frame{m_address, m_body});
            m_inFrame = false;
            m_body.clear();
            m_before.clear();
        } else if (m_inFrame) {
            if (m_address.size() + m_body.size() + 3 > MaxFrameLength) {
                // No room left for this byte and the ETX: too long to be a frame.
                ++m_dropped;
                m_inFrame = false;
                m_body.clear();
                m_before.clear();
                continue;
            }
            m_body.append(b);
        } else {
            m_before.append(b);
            if (m_before.size() > 2)
                m_before.remove(0, m_before.size() - 2);
        }
    }
    return frames;
}

void FrameAssembler::reset()
{
    m_before.clear();
    m_address.clear();
    m_body.clear();
    m_inFrame = false;
}

} // namespace velor::sim
