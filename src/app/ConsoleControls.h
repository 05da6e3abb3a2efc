#pragma once

#include <QFont>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRect>
#include <QString>

namespace velor::console_controls {

// How the console's parts make their controls: named, placed, with their tooltip.

inline QString tr8(const char *text) { return QString::fromUtf8(text); }
// An element of a control array: "BUT_RAPIDE(3)".
inline QString indexed(const char *name, int i) { return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(i); }

// The traffic views and the quick-send lines: a fixed-width face.
QFont fixedFont();
// The long quick-send line: a narrow face, so it fits.
QFont narrowFont();

// Background of a control in the console's blue-green-red colour, or back to the system's.
void setBackground(QWidget *w, quint32 bgr);
void setSystemBackground(QWidget *w);

template <typename W>
W *make(QWidget *parent, const QString &name, const QRect &geometry, const QString &tip = QString())
{
    auto *w = new W(parent);
    w->setObjectName(name);
    w->setGeometry(geometry);
    if (!tip.isEmpty())
        w->setToolTip(tip);
    return w;
}

QGroupBox *group(QWidget *parent, const QString &name, const QString &title, const QRect &geometry,
                 const QString &tip = QString());
QPushButton *button(QWidget *parent, const QString &name, const QString &caption, const QRect &geometry,
                    const QString &tip = QString());
QLineEdit *box(QWidget *parent, const QString &name, const QRect &geometry, const QString &tip, bool readOnly,
               bool centred);

} // namespace velor::console_controls
