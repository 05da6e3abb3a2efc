#pragma once

#include <QString>
#include <QStringList>

namespace velor {

// The seventeen drop-down lists of the display configuration. The first twelve and the last one
// follow their byte order in the configuration record.
enum class ConfigList : int {
    Proto,
    Adr,
    Rep,
    Inter,
    Vitesse,
    NbrBit,
    Parite,
    Stop,
    Conf,
    Presen,
    Sauve,
    Timeout,
    F1,
    F2,
    F3,
    F4,
    TimeVeille,
};

constexpr int kConfigListCount = 17;
constexpr int kSleepScreenCount = 7;

constexpr ConfigList configListAt(int i) { return static_cast<ConfigList>(i); }
constexpr int configListIndex(ConfigList list) { return static_cast<int>(list); }

// The entries of a list, in the order they are added (an entry's index is its row).
const QStringList &configListEntries(ConfigList list);
// The selected entry's text, empty when index is not a row of the list.
QString configListEntry(ConfigList list, int index);
// objectName of the list control: "SEL_PROTO", ..., "SEL_TIMEVEILLE".
QString configListName(ConfigList list);
// Short French name of the parameter, for messages.
QString configListTitle(ConfigList list);

// Order in which the window fills the lists when it loads.
const QList<ConfigList> &configListFillOrder();

// Caption of sleep-screen check box i (0..6).
QString sleepScreenCaption(int i);

} // namespace velor
