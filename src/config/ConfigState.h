#pragma once

#include "config/ConfigLists.h"
#include "platform/LineFormat.h"

#include <QtGlobal>
#include <array>
#include <optional>

namespace velor {

// The character mode selector. Neither item is selected after a clear; programming then sends
// the alphanumeric mode, since only a selected "Numérique" gives 0.
enum class CharMode { Numeric, Alphanumeric, Neither };

constexpr int kScrollMin = 50;
constexpr int kScrollMax = 60;
constexpr int kScrollInitial = 55; // 0 °C

// Background and text colour (blue-green-red) of one selector item.
struct SelectorLook {
    quint32 background;
    quint32 text;
    friend bool operator==(const SelectorLook &, const SelectorLook &) = default;
};
SelectorLook alphaNumLook(CharMode mode, int item);

// The display's interface, in the order of the "Interface" list (SEL_INTER).
enum class DisplayInterface { None, Rs232, Rs422, Rs485, Usb, TcpGateway, Gsm };

// Everything the "Afficheur" tab shows; the view mirrors it.
struct ConfigState {
    static constexpr int kNoSelection = -1;

    std::array<int, kConfigListCount> index; // row of each list, kNoSelection when none
    CharMode charMode = CharMode::Numeric;
    std::array<bool, kSleepScreenCount> sleepScreen{};
    int scroll = kScrollInitial;

    ConfigState() { index.fill(kNoSelection); }

    int &operator[](ConfigList list) { return index[std::size_t(configListIndex(list))]; }
    int operator[](ConfigList list) const { return index[std::size_t(configListIndex(list))]; }

    quint8 sleepMask() const;
    void setSleepMask(quint8 mask); // bits 0..6; bit 7 is ignored

    // The interface chosen; None when nothing is.
    DisplayInterface displayInterface() const;
    // The line format of the four line lists (speed, parity, data bits, stop bits); nullopt
    // while one of them has nothing chosen.
    std::optional<LineFormat> lineFormat() const;
    // Chooses the entries of the four line lists that give this format; a value no entry offers
    // (5 data bits, 1.5 stop bits, a speed off the list) leaves that list as it was.
    void setLineFormat(const LineFormat &format);

    // The state of a freshly loaded window: no list selection, "Numérique" selected.
    static ConfigState atLoad() { return ConfigState(); }
    // RAZ_CONF: every list at row 0, neither selector item, nothing ticked, 0 °C.
    static ConfigState cleared();

    friend bool operator==(const ConfigState &, const ConfigState &) = default;
};

// The two presets; neither touches the character mode.
void applyPreset1(ConfigState &state);
void applyPreset2(ConfigState &state);


} // namespace velor
