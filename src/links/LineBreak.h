#pragma once

#include "links/Link.h"

#include <QTimer>

#include <functional>

namespace velor {

// A break of a chosen length on a serial line: held through the backend, released by a timer
// or at once when the link closes, never left held.
class LineBreak : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxMs = 10000;

    // release runs when the break ends, however it ends.
    explicit LineBreak(std::function<void()> release, QObject *parent = nullptr);

    // hold() sets the break and gives the failure's reason, empty on success.
    Link::Result start(int ms, const std::function<QString()> &hold);
    bool active() const { return m_timer.isActive(); }
    // The link closes: the break ends now.
    void endNow();

signals:
    void ended();

private:
    void end();

    std::function<void()> m_release;
    QTimer m_timer;
};

} // namespace velor
