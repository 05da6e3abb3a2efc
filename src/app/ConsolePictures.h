#pragma once

#include <QColor>
#include <QPixmap>

namespace velor::console_pictures {

// The console's own small pictures, square, drawn once when the panel is built.
constexpr int kSize = 26;

// A key seen from above: raised and light when released, sunk and green when pressed.
QPixmap key(bool pressed);
// index 0 on, 1 off, 2 blinking
QPixmap led(const QColor &colour, int index);
// index 0 sounding, 1 silent, 2 intermittent
QPixmap buzzer(int index);

} // namespace velor::console_pictures
