#pragma once

#include <functional>

namespace velor {

// Runs handler from the event loop when SIGINT, SIGTERM or SIGHUP arrives, so a program stops at a step of
// its own choosing (the link closed, the file written) rather than wherever the signal hits it.
// A second signal ends the program at once, as if no handler were installed: a program stuck
// where it cannot look is never left unkillable.
void onStopSignals(std::function<void()> handler);

// True once a stop signal has arrived. Work that blocks without running the event loop (an HID
// exchange waiting for its report) looks at this between slices of its wait.
bool stopSignalled();

} // namespace velor
