#pragma once

#include <QByteArray>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTimer>

#include <functional>

namespace velor::test {

// The bytes of every emission of a received(QByteArray) signal, in order.
inline QByteArray joinedBytes(const QSignalSpy &spy)
{
    QByteArray all;
    for (const QList<QVariant> &args : spy)
        all += args.at(0).toByteArray();
    return all;
}

// Runs the event loop as the program does, without the pauses between rounds of QTest's waits
// (a 1 ms poll timer starves in those), until done() or the time limit.
inline void runEventLoopUntil(const std::function<bool()> &done, int timeoutMs)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(5);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
}

} // namespace velor::test
