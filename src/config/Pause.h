#pragma once

#include <chrono>
#include <functional>

namespace velor {

using PauseFunction = std::function<void(std::chrono::microseconds)>;

// Blocks the calling thread for the given time without handling events, as closely as the
// system allows (the progress animation depends on it being neither short nor long).
void blockingPause(std::chrono::microseconds duration);

} // namespace velor
