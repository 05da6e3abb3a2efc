#pragma once

#include "config/ConfigState.h"

namespace velor::test {

// Configurations the tests program, save and compare.
inline ConfigState preset(int n, CharMode mode)
{
    ConfigState s = ConfigState::cleared();
    n == 1 ? applyPreset1(s) : applyPreset2(s);
    s.charMode = mode;
    return s;
}

// Every list at its last row, every box ticked, the largest correction.
inline ConfigState lastRows()
{
    ConfigState s = ConfigState::cleared();
    for (int i = 0; i < kConfigListCount; ++i)
        s.index[std::size_t(i)] = int(configListEntries(configListAt(i)).size()) - 1;
    s.setSleepMask(0x7F);
    s.scroll = kScrollMax;
    s.charMode = CharMode::Alphanumeric;
    return s;
}

} // namespace velor::test
