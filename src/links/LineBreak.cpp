/*
 * Runs one timed break: start checks the length, refuses while the single-shot timer runs, lets
 * the caller's hold set the line, then arms the timer. end, reached by the timeout or by endNow,
 * runs the release callback and emits ended.
 */
#include "links/LineBreak.h"

namespace velor {

LineBreak::LineBreak(std::function<void()> release, QObject *parent)
    : QObject(parent)
    , m_release(std::move(release))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &LineBreak::end);
}

Link::Result LineBreak::start(int ms, const std::function<QString()> &hold)
{
    if (ms < 1 || ms > kMaxMs)
        return Link::Result::failure(QStringLiteral("durée de break hors limites (1 à %1 ms)").arg(kMaxMs));
    // The timer running is the only sign of a break in progress.
    if (m_timer.isActive())
        return Link::Result::failure(QStringLiteral("un break est déjà en cours"));
    if (const QString why = hold(); !why.isEmpty())
        return Link::Result::failure(why);
    m_timer.start(ms);
    return Link::Result::success();
}

void LineBreak::endNow()
{
    // Without a running break, endNow does nothing, so release never runs twice.
    if (!m_timer.isActive())
        return;
    m_timer.stop();
    end();
}

void LineBreak::end()
{
    m_release();
    emit ended();
}

} // namespace velor
