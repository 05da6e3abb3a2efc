#pragma once

#include <functional>

namespace velor {

// Runs handler from the event loop when SIGINT, SIGTERM or SIGHUP arrives, so a program stops at a step of
// its own choosing (the link closed, the file written) rather than wherever the signal hits it.
void onStopSignals(std::function<void()> handler);

} // namespace velor
