#pragma once

#include <QString>

#include <array>
#include <optional>

class QLabel;
class QWidget;

namespace velor {

class LineControl;

// One lamp per control line: green while active, white while not, grey when the link cannot
// say. Its tooltip and screen-reader name say the same in words.
QLabel *newLineLamp(QWidget *parent, const QString &line, const QString &objectName);
void showLineLamp(QLabel *lamp, const QString &line, std::optional<bool> state);

// Tells lines when the view holding their lamps can be seen, so that the lines are read only
// then (a window behind another still counts as seen; a hidden tab or window does not).
void followLampsSight(QWidget *view, LineControl &lines);

// The lamps of the open link's six lines, RTS and DTR as set, CTS, DSR, CD and RI as read.
// Unknown (grey) where the link has no such line or none is open.
struct LineStates {
    static constexpr std::array<const char *, 6> kNames{"RTS", "DTR", "CTS", "DSR", "CD", "RI"};
    std::array<std::optional<bool>, 6> states{};
    static LineStates of(const LineControl &lines);
    // "Aucune liaison ouverte.", the reason the inputs cannot be read, or the polling period;
    // brief: under a caption that names the lines already (the wide window's narrow column).
    static QString summary(const LineControl &lines, bool brief = false);
};

} // namespace velor
