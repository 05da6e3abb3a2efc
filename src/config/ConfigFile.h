#pragma once

#include "config/ConfigState.h"
#include "platform/SafeFile.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace velor {

// One field of the "Afficheur" tab, as a configuration file and a comparison name it.
struct ConfigField {
    enum class Kind { List, CharMode, SleepScreen, Scroll };
    Kind kind = Kind::List;
    ConfigList list = ConfigList::Proto; // List only
    int sleepScreen = 0;                 // SleepScreen only: box 0..6

    // objectName of the control: "SEL_VITESSE", "But_ALPHA_NUM", "Check1(3)", "HScroll2".
    QString name() const;
    // French name for messages: "Vitesse", "Mode", the box's caption, "Décalage".
    QString title() const;
    // The value a file holds: list row, 0/1 for the mode and a box, the scroll-bar value.
    int value(const ConfigState &state) const;
    void setValue(ConfigState &state, int value) const;
    int minimum() const;
    int maximum() const;
    // What the control shows for a value: the list entry (trailing blanks dropped, "(vide)" for
    // a blank one), "Numérique", "coché", "-3 °C".
    QString valueText(int value) const;

    // Every field, in the record's byte order.
    static const QList<ConfigField> &all();

    friend bool operator==(const ConfigField &, const ConfigField &) = default;
};

// Configuration files: text a person can read and diff, one "name = value" line per field with
// what the control shows as a comment, then the 24 record bytes in hex as programming writes
// them. Windows-1252, CR LF. Reading is strict: a file that is not exactly such a file is refused
// with the line at fault, and nothing of it is used.
namespace ConfigFile {

constexpr int kVersion = 1;
constexpr qint64 kMaxBytes = 64 * 1024;

// "Configuration d'afficheur (*.cfg *.CFG)", and the extension without its dot.
QString filter();
QString suffix();

// The value a field holds in a file: what programming would send. A list with nothing selected
// goes out as its first row, and a mode with neither item selected as "Alphanumérique".
ConfigState asProgrammed(const ConfigState &state);

QByteArray encode(const ConfigState &state);

struct ReadResult {
    std::optional<ConfigState> state;
    int line = 0;    // the line at fault, 1-based; 0 when the fault is the whole file
    QString message; // French, naming the line
    bool ok() const { return state.has_value(); }
};
ReadResult decode(const QByteArray &bytes);
// A file that cannot be read is refused with the system's reason.
ReadResult read(const QString &path);
SafeFile::Result write(const QString &path, const ConfigState &state);

} // namespace ConfigFile

// How a configuration file differs from a display's, field by field.
struct ConfigDifference {
    ConfigField field;
    int fileValue = 0;
    int displayValue = 0;
    QString text() const; // "Vitesse (SEL_VITESSE) : fichier 19200 bauds, afficheur 9600 bauds"
    friend bool operator==(const ConfigDifference &, const ConfigDifference &) = default;
};
QList<ConfigDifference> compareConfigs(const ConfigState &file, const ConfigState &display);
// The list for a message box; "Aucune différence ..." when it is empty.
QString differencesMessage(const QList<ConfigDifference> &differences);

} // namespace velor
