#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <functional>

namespace velor {

// The repeat of the last frame the user sent: count frames, an interval apart, through the
// console's own output, until done, stopped or refused.
class FrameRepeat : public QObject {
    Q_OBJECT
public:
    // True when the frame left; false stops the repeat.
    using Send = std::function<bool(const QByteArray &frame)>;

    explicit FrameRepeat(Send send, QObject *parent = nullptr);

    // The frame a repeat would send: the last one a button sent.
    void setFrame(const QByteArray &frame);
    QByteArray frame() const { return m_frame; }
    // False (nothing started) without a frame, while a repeat runs or for no frames at all.
    bool start(int count, int intervalMs);
    void stop();
    bool running() const { return m_timer.isActive(); }
    int done() const { return m_done; }
    int intervalMs() const { return m_timer.interval(); }

signals:
    void frameChanged(const QByteArray &frame);
    void progress(int done, int total);
    void runningChanged(bool running);

private:
    void tick();

    Send m_send;
    QTimer m_timer;
    QByteArray m_frame;
    // The frame of the run under way: a button pressed meanwhile changes the next run's only.
    QByteArray m_running;
    int m_done = 0;
    int m_total = 0;
};

} // namespace velor
