/*
 * Sends one captured frame a set number of times through a caller-supplied send function, driven
 * by a repeating timer whose activity is the running state. start copies the frame, resets the
 * count and sends the first frame at once. Each tick sends, counts and emits progress, and the run
 * stops on completion, refusal or request.
 */
#include "console/FrameRepeat.h"

#include <QPointer>

namespace velor {

FrameRepeat::FrameRepeat(Send send, QObject *parent)
    : QObject(parent)
    , m_send(std::move(send))
    , m_timer(this)
{
    connect(&m_timer, &QTimer::timeout, this, &FrameRepeat::tick);
}

void FrameRepeat::setFrame(const QByteArray &frame)
{
    if (frame == m_frame)
        return;
    m_frame = frame;
    emit frameChanged(frame);
}

bool FrameRepeat::start(int count, int intervalMs)
{
    if (m_frame.isEmpty() || running() || count < 1)
        return false;
    m_running = m_frame;
    m_total = count;
    m_done = 0;
    m_timer.setInterval(qMax(0, intervalMs));
    m_timer.start();
    emit runningChanged(true);
    emit progress(0, count);
    tick(); // the first frame leaves at once
    return true;
}

void FrameRepeat::tick()
{
    if (!running())
        return;
    // The send callback may stop the run or delete this object, and the guard keeps the lines
    // below from touching a destroyed object.
    QPointer<FrameRepeat> self(this);
    const bool sent = m_send(m_running);
    if (!self || !running())
        return; // stopped from inside the send (a failure, or the window closed)
    if (!sent) {
        stop();
        return;
    }
    ++m_done;
    emit progress(m_done, m_total);
    if (m_done >= m_total)
        stop();
}

void FrameRepeat::stop()
{
    // A second call finds the timer idle, so runningChanged(false) is emitted once per run.
    if (!m_timer.isActive())
        return;
    m_timer.stop();
    emit runningChanged(false);
}

} // namespace velor
