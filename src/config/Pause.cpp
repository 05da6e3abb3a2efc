#include "config/Pause.h"

#include <thread>

namespace velor {

void blockingPause(std::chrono::microseconds duration)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + duration;
    // Sleep most of the way, then watch the clock for the last stretch: a plain sleep wakes
    // late by the timer slack, which 65 pauses would add up. No yield in the loop: on a busy
    // machine it hands the processor away for a whole time slice.
    constexpr auto kSpin = std::chrono::microseconds(150);
    if (duration > kSpin)
        std::this_thread::sleep_until(deadline - kSpin);
    while (Clock::now() < deadline) {
    }
}

} // namespace velor
