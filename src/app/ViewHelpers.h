#pragma once

#include "platform/Twips.h"

#include <QFont>
#include <QWidget>

namespace velor {

// The windows' geometry was drawn for these fonts; where a family is missing, a look-alike of
// the same width stands in, since a wider font gets cut by the fixed twips sizes.
inline QFont designFont(const char *family, qreal points, bool bold = false)
{
    QFont f;
    f.setFamilies({QString::fromLatin1(family), QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                   QStringLiteral("DejaVu Sans Condensed")});
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// The default font of the child windows.
inline QFont windowFont() { return designFont("MS Sans Serif", 8.25); }

// Places a control by its twips geometry (left, top, width, height) in its parent.
inline void place(QWidget *w, int left, int top, int width, int height)
{
    w->setGeometry(twipsRect(left, top, width, height));
}

} // namespace velor
