/*
 * Converts between the program's packed BGR colour values and QColor, one channel at a time.
 */
#pragma once

#include "platform/Colors.h"

#include <QColor>

namespace velor {

inline QColor bgrColor(quint32 bgr) { return QColor(bgrRed(bgr), bgrGreen(bgr), bgrBlue(bgr)); }
inline quint32 toBgr(const QColor &c) { return bgrFromRgb(c.red(), c.green(), c.blue()); }

} // namespace velor
