/*
 * Gives each console control the same setup through the make template: a name, a fixed geometry
 * and, when one is given, a tooltip. The group, button and box helpers add their own settings on
 * top. The file also supplies the two faces the console uses and the palette changes that colour a
 * control or return it to the system look.
 */
#include "app/ConsoleControls.h"

#include "app/ViewHelpers.h"
#include "platform/QtColors.h"

#include <QPalette>

namespace velor::console_controls {

QFont fixedFont()
{
    QFont f;
    f.setFamilies(heldFamilies({QStringLiteral("Courier New"), QStringLiteral("Courier"),
                                QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")}));
    f.setStyleHint(QFont::TypeWriter);
    f.setPointSizeF(9);
    return f;
}

QFont narrowFont()
{
    QFont f;
    f.setFamilies(heldFamilies({QStringLiteral("Arial Narrow"), QStringLiteral("Liberation Sans Narrow"),
                                QStringLiteral("DejaVu Sans Condensed")}));
    f.setPointSizeF(9);
    return f;
}

// All three roles are set so the colour shows whether the widget paints as a frame, an edit field
// or a button. Auto-fill makes the widget paint that background at all.
void setBackground(QWidget *w, quint32 bgr)
{
    QPalette p = w->palette();
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
        p.setColor(role, bgrColor(bgr));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

void setSystemBackground(QWidget *w)
{
    w->setPalette(QPalette());
    w->setAutoFillBackground(false);
}

QGroupBox *group(QWidget *parent, const QString &name, const QString &title, const QRect &geometry, const QString &tip)
{
    auto *g = make<QGroupBox>(parent, name, geometry, tip);
    g->setTitle(title);
    return g;
}

QPushButton *button(QWidget *parent, const QString &name, const QString &caption, const QRect &geometry,
                    const QString &tip)
{
    auto *b = make<QPushButton>(parent, name, geometry, tip);
    b->setText(caption);
    b->setAutoDefault(false);
    return b;
}

QLineEdit *box(QWidget *parent, const QString &name, const QRect &geometry, const QString &tip, bool readOnly,
               bool centred)
{
    auto *e = make<QLineEdit>(parent, name, geometry, tip);
    e->setReadOnly(readOnly);
    if (centred)
        e->setAlignment(Qt::AlignCenter);
    return e;
}

} // namespace velor::console_controls
