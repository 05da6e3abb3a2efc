#include "config/ConfigState.h"

#include "platform/Colors.h"

namespace velor {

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
    quint8 mask = 0;
    for (int i = 0; i < kSleepScreenCount; ++i)
        if (sleepScreen[std::size_t(i)])
            mask |= quint8(1u << i);
    return mask;
}

void ConfigState::setSleepMask(quint8 mask)
{
    for (int i = 0; i < kSleepScreenCount; ++i)
        sleepScreen[std::size_t(i)] = (mask >> i) & 1u;
}

ConfigState ConfigState::cleared()
{
    ConfigState s;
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

QString serialSettingsText(const QString &speed, const QString &parity, const QString &dataBits,
                           const QString &stopBits)
{
    // The entries carry their own separators: "N," and "8," end with the comma.
    const QString speedNumber = speed.size() >= 6 ? speed.left(speed.size() - 6) : QString();
    return speedNumber + QLatin1Char(',') + parity.left(2) + dataBits.left(2) + stopBits.left(1);
}

QString serialSettingsText(const ConfigState &s)
{
    return serialSettingsText(configListEntry(ConfigList::Vitesse, s[ConfigList::Vitesse]),
                              configListEntry(ConfigList::Parite, s[ConfigList::Parite]),
                              configListEntry(ConfigList::NbrBit, s[ConfigList::NbrBit]),
                              configListEntry(ConfigList::Stop, s[ConfigList::Stop]));
}

} // namespace velor
