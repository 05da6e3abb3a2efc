#pragma once

#include "console/BusWatch.h"

#include <QTest>

namespace velor::test {

// A watch with no pause and no rest between rounds, so tests see many rounds quickly.
inline WatchSettings fastWatch(QList<int> addresses, int timeoutMs)
{
    WatchSettings s;
    s.addresses = std::move(addresses);
    s.pauseMs = 0;
    s.roundMs = 0;
    s.timeoutMs = timeoutMs;
    return s;
}

// Runs until the watch has made this many rounds in all; false when it stopped first.
inline bool runRounds(const BusWatch &watch, quint64 n)
{
    return QTest::qWaitFor([&] { return watch.rounds() >= n || !watch.running(); }, 10000) && watch.running();
}

} // namespace velor::test
