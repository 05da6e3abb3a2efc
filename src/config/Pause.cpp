#include "Pause.h"

#include <thread>

namespace velor {

void blockingPause(std::chrono::microseconds duration)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + duration;
    // Sleep most of the way, then spin the last stretch: a plain sleep overshoots by the
    // timer slack, which 64 short pauses would add up.
    constexpr auto kSpin = std::chrono::microseconds(200);
    if (duration > kSpin)
        std::this_thread::sleep_until(deadline - kSpin);
    while (Clock::now() < deadline)
        std::this_thread::yield();
}

} // namespace velor
