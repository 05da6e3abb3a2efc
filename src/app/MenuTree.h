#pragma once

#include <QList>
#include <QString>

namespace velor {

// The main window's menu tree, in display order. Items that are never shown are not listed.
struct MenuEntry {
    enum class Kind { Command, Submenu, Separator };
    int level;            // 1 = menu bar
    QString name;         // objectName
    QString caption;      // "&" marks the access key
    Kind kind;
    bool available;       // false: shown greyed, never chosen
};

const QList<MenuEntry> &menuTree();

} // namespace velor
