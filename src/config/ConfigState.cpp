/*
 * Implements the behaviour behind the display configuration state: the colours of the
 * character-mode selector, packing the sleep-screen ticks into a bit mask, the cleared state, the
 * two presets, and the translation between the four line lists' rows and a LineFormat. Both
 * presets go through one routine that is given only the five values that differ between them. The
 * rows of the line lists map to values through fixed arrays kept in list order. A row outside an
 * array gives no format, and a value that no entry offers leaves its list's row unchanged.
 */
#include "config/ConfigState.h"

#include "platform/Colors.h"

namespace velor {

// Item 0 is shown selected only under Numeric and item 1 only under Alphanumeric; with Neither,
// both items get the plain look.
SelectorLook alphaNumLook(CharMode mode, int item)
{
    constexpr SelectorLook selected{kBgrBlue, kBgrWhite};
    constexpr SelectorLook plain{kBgrWhite, kBgrGrey};
    if (mode == CharMode::Numeric)
        return item == 0 ? selected : plain;
    if (mode == CharMode::Alphanumeric)
        return item == 1 ? selected : plain;
    return plain;
}

quint8 ConfigState::sleepMask() const
{
    // Bit i holds screen i, so screens 1 and 3 ticked give 2 + 8 = 0x0A.
    quint8 mask = 0;
    for (int i = 0; i < kSleepScreenCount; ++i)
        if (sleepScreen[std::size_t(i)])
            mask |= quint8(1u << i);
    return mask;
}

void ConfigState::setSleepMask(quint8 mask)
{
    // Only the low kSleepScreenCount bits are read and higher ones are dropped, so
    // setSleepMask(sleepMask()) gives back the same ticks.
    for (int i = 0; i < kSleepScreenCount; ++i)
        sleepScreen[std::size_t(i)] = (mask >> i) & 1u;
}

ConfigState ConfigState::cleared()
{
    ConfigState s;
    // Rows become 0, not kNoSelection as in the constructor, so every list of a cleared state sits
    // on its first entry.
    s.index.fill(0);
    s.charMode = CharMode::Neither;
    s.sleepScreen.fill(false);
    s.scroll = kScrollInitial;
    return s;
}

namespace {

// What tells the two presets apart; everything else they share.
struct PresetDifference {
    int protocol;
    int format4;
    quint8 sleepMask;
    int scroll;
    int timeout;
};

// Only the lists named here are written; any other row, and charMode, keep their values.
void applyPreset(ConfigState &s, const PresetDifference &d)
{
    s[ConfigList::Proto] = d.protocol;
    s[ConfigList::Adr] = 1;
    s[ConfigList::Rep] = 1;
    s[ConfigList::Inter] = 1;
    s[ConfigList::Vitesse] = 4;
    s[ConfigList::NbrBit] = 1;
    s[ConfigList::Parite] = 1;
    s[ConfigList::Stop] = 1;
    s[ConfigList::F1] = 21;
    s[ConfigList::F2] = 28;
    s[ConfigList::F3] = 31;
    s[ConfigList::F4] = d.format4;
    s.setSleepMask(d.sleepMask);
    s.scroll = d.scroll;
    s[ConfigList::Conf] = 1;
    s[ConfigList::Sauve] = 1;
    s[ConfigList::Presen] = 1;
    s[ConfigList::Timeout] = d.timeout;
    s[ConfigList::TimeVeille] = 1;
}

} // namespace

void applyPreset1(ConfigState &s) { applyPreset(s, {1, 35, 0x0A, 52, 5}); }
void applyPreset2(ConfigState &s) { applyPreset(s, {2, 37, 0x14, 58, 4}); }

namespace {

// The values of the line lists' entries, in the lists' order.
constexpr std::array<qint32, 9> kSpeeds{1200, 2400, 4800, 9600, 19200, 28800, 38400, 57600, 115200};
constexpr std::array<LineFormat::Parity, 5> kParities{LineFormat::Parity::None, LineFormat::Parity::Odd,
                                                      LineFormat::Parity::Even, LineFormat::Parity::Mark,
                                                      LineFormat::Parity::Space};
constexpr std::array<int, 2> kDataBits{7, 8};
constexpr std::array<LineFormat::StopBits, 2> kStopBits{LineFormat::StopBits::One, LineFormat::StopBits::Two};

// A negative row (kNoSelection) or a row past the end of the array gives nullopt rather than
// indexing out of range.
template <typename T, std::size_t N>
std::optional<T> entryValue(const std::array<T, N> &values, int index)
{
    if (index < 0 || index >= int(N))
        return std::nullopt;
    return values[std::size_t(index)];
}

// The index is left untouched when no entry equals value: a speed of 14400 is not in kSpeeds, so
// Vitesse keeps its row.
template <typename T, std::size_t N>
void chooseEntry(int &index, const std::array<T, N> &values, T value)
{
    for (std::size_t i = 0; i < N; ++i)
        if (values[i] == value)
            index = int(i);
}

} // namespace

DisplayInterface ConfigState::displayInterface() const
{
    // The enum follows the list order, so the row converts directly; any row outside 0..Gsm,
    // kNoSelection included, gives None.
    const int i = (*this)[ConfigList::Inter];
    return i >= 0 && i <= int(DisplayInterface::Gsm) ? DisplayInterface(i) : DisplayInterface::None;
}

std::optional<LineFormat> ConfigState::lineFormat() const
{
    const auto speed = entryValue(kSpeeds, (*this)[ConfigList::Vitesse]);
    const auto parity = entryValue(kParities, (*this)[ConfigList::Parite]);
    const auto bits = entryValue(kDataBits, (*this)[ConfigList::NbrBit]);
    const auto stop = entryValue(kStopBits, (*this)[ConfigList::Stop]);
    // A single list with no valid row is enough to make the whole format unknown.
    if (!speed || !parity || !bits || !stop)
        return std::nullopt;
    return LineFormat{*speed, *bits, *parity, *stop};
}

void ConfigState::setLineFormat(const LineFormat &f)
{
    chooseEntry(operator[](ConfigList::Vitesse), kSpeeds, f.speed);
    chooseEntry(operator[](ConfigList::Parite), kParities, f.parity);
    chooseEntry(operator[](ConfigList::NbrBit), kDataBits, f.dataBits);
    chooseEntry(operator[](ConfigList::Stop), kStopBits, f.stopBits);
}

} // namespace velor
