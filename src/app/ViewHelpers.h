#pragma once

#include "platform/Twips.h"

#include <QFont>
#include <QFontDatabase>
#include <QHash>
#include <QStringList>
#include <QWidget>

namespace velor {

// The windows' geometry was drawn for these fonts; where a family is missing, a look-alike of
// the same width stands in, since a wider font gets cut by the fixed twips sizes. The first of
// them the font database holds is chosen once per family: a font of a family the system lacks
// makes the toolkit ask the system for fallbacks again for each size and weight. Where none is
// held, the whole list goes as it is. heldFamilies does it for any list of look-alikes.
inline QStringList heldFamilies(const QStringList &wanted)
{
    static QHash<QString, QStringList> chosen;
    const QString key = wanted.join(QLatin1Char(','));
    const auto known = chosen.constFind(key);
    if (known != chosen.cend())
        return *known;
    const QStringList held = QFontDatabase::families();
    QStringList families = wanted;
    for (const QString &candidate : wanted) {
        if (held.contains(candidate, Qt::CaseInsensitive)) {
            families = {candidate};
            break;
        }
    }
    chosen.insert(key, families);
    return families;
}

inline QStringList designFamilies(const char *family)
{
    return heldFamilies({QString::fromLatin1(family), QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                         QStringLiteral("DejaVu Sans Condensed")});
}

inline QFont designFont(const char *family, qreal points, bool bold = false)
{
    QFont f;
    f.setFamilies(designFamilies(family));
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
