#pragma once

#include <thread>

namespace velor {

// Loads the system's font configuration on a second core while the toolkit connects to the
// display: the first text measured (the status bar's, before the first frame) no longer waits
// for the configuration files to be parsed. Where the toolkit does not use fontconfig (Windows)
// it does nothing. join() before anything draws text; it is idempotent and the destructor calls it.
class FontWarmUp {
public:
    FontWarmUp();
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp &) = delete;
    FontWarmUp &operator=(const FontWarmUp &) = delete;
    void join();

private:
    std::thread m_thread;
};

} // namespace velor
