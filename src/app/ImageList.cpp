/*
 * Draws the status bar's link-state icons in code, without image files, and hands them out by a
 * 1-based index. drawPlug describes one picture as painting commands on a 16-unit grid. The
 * constructor makes red and amber unplugged versions, each with a red cross, and a green plugged
 * one. image() maps the index onto that array.
 */
#include "app/ImageList.h"

#include "app/LazyIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace velor {

namespace {
// A USB plug with a coloured status dot, drawn at the size first asked for.
QIcon drawPlug(const QColor &dot, bool plugged)
{
    return lazyIcon({16, 24, 32}, [dot, plugged](int size) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // Everything below is drawn on a 16×16 grid, and the scale stretches it to the requested
        // size; a 32-pixel icon, for example, uses 2.0.
        const qreal s = size / 16.0;
        p.scale(s, s);
        p.setPen(QPen(QColor(60, 60, 60), 1.0));
        p.setBrush(QColor(200, 200, 200));
        // Unplugged, the body and contacts sit 2.5 units to the right, and the cable is lengthened
        // to meet them.
        const qreal shift = plugged ? 0 : 2.5;
        p.drawRect(QRectF(2 + shift, 5, 6, 6));           // plug body
        p.setBrush(QColor(120, 120, 120));
        p.drawRect(QRectF(8 + shift, 6.5, 3, 3));          // contacts
        p.drawLine(QPointF(0, 8), QPointF(2 + shift, 8));  // cable
        p.setBrush(dot);
        p.setPen(QPen(dot.darker(150), 0.8));
        p.drawEllipse(QRectF(10.5, 1, 5, 5));
        if (!plugged) {
            p.setPen(QPen(QColor(180, 0, 0), 1.2));
            p.drawLine(QPointF(11, 10), QPointF(15, 14));
            p.drawLine(QPointF(15, 10), QPointF(11, 14));
        }
        p.end();
        return pm;
    });
}
} // namespace

ImageList::ImageList(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("ImageList1"));
    m_images[0] = drawPlug(QColor(220, 40, 40), false);
    m_images[1] = drawPlug(QColor(240, 170, 0), false);
    m_images[2] = drawPlug(QColor(30, 190, 60), true);
}

QIcon ImageList::image(int index) const
{
    // Indices outside 1..3, including 0, return a null icon instead of reading outside the array.
    if (index < 1 || index > 3)
        return QIcon();
    // Shifts from the 1-based index to the array: index 1 is m_images[0].
    return m_images[index - 1];
}

} // namespace velor
