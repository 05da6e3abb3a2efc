#pragma once

#include <QtGlobal>

namespace velor {

// Colours are written as 24-bit numbers in blue-green-red order: 0xFF0000 is blue, 255 is red.
// Logic keeps them in this form; views convert with bgrColor() (QtColors.h).
constexpr quint32 kBgrGreen = 0x00FF00;
constexpr quint32 kBgrBlue = 0xFF0000;
constexpr quint32 kBgrRed = 0x0000FF;
constexpr quint32 kBgrWhite = 0xFFFFFF;
constexpr quint32 kBgrYellow = 0x00FFFF;
constexpr quint32 kBgrGrey = 0xC0C0C0;

constexpr int bgrRed(quint32 bgr) { return int(bgr & 0xFF); }
constexpr int bgrGreen(quint32 bgr) { return int((bgr >> 8) & 0xFF); }
constexpr int bgrBlue(quint32 bgr) { return int((bgr >> 16) & 0xFF); }
constexpr quint32 bgrFromRgb(int r, int g, int b) { return quint32(r) | (quint32(g) << 8) | (quint32(b) << 16); }

} // namespace velor
