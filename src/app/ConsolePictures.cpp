/*
 * Paints the console's small square pictures (keys, LEDs, buzzers), each on a fresh transparent
 * pixmap of kSize pixels with antialiasing. Each function builds its picture alone, and an index
 * or flag picks the variant.
 */
#include "app/ConsolePictures.h"

#include <QPainter>

namespace velor::console_pictures {

namespace {

constexpr int kPicture = kSize;

QPixmap canvas()
{
    QPixmap p(kPicture, kPicture);
    p.fill(Qt::transparent);
    return p;
}

} // namespace

QPixmap key(bool pressed)
{
    QPixmap pm = canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(90, 90, 90));
    // The half-pixel offset keeps the 1-pixel outline on whole pixels; with 26 pixels the body
    // spans 1.5 to 24.5.
    p.drawRoundedRect(QRectF(1.5, 1.5, kPicture - 3, kPicture - 3), 4, 4);
    // A released cap is 17 by 16 from (4, 3); a pressed one shrinks to 15 by 15 and moves to (6,
    // 6), so it looks sunk.
    const QRectF cap = pressed ? QRectF(6, 6, kPicture - 11, kPicture - 11) : QRectF(4, 3, kPicture - 9, kPicture - 10);
    p.setBrush(pressed ? QColor(40, 170, 40) : QColor(225, 225, 225));
    p.drawEllipse(cap);
    return pm;
}

QPixmap led(const QColor &colour, int index)
{
    QPixmap pm = canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body(5, 5, kPicture - 10, kPicture - 10);
    p.setPen(QPen(Qt::black, 1));
    // Off paints the same LED at a third of the colour's brightness.
    p.setBrush(index == 1 ? colour.darker(300) : colour);
    p.drawEllipse(body);
    if (index == 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 170));
        p.drawEllipse(QRectF(9, 8, 5, 4));
    } else if (index == 2) {
        p.setPen(QPen(colour, 2));
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.translate(kPicture / 2.0, kPicture / 2.0);
            p.rotate(45 * i);
            // Each of the eight rays runs from 12.5 to 9.5 pixels from the centre, 45 degrees
            // apart.
            p.drawLine(QPointF(0, -kPicture / 2.0 + 0.5), QPointF(0, -kPicture / 2.0 + 3.5));
            p.restore();
        }
    }
    return pm;
}

QPixmap buzzer(int index)
{
    QPixmap pm = canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(60, 60, 60));
    const QPointF cone[] = {{3, 10}, {8, 10}, {14, 4}, {14, 22}, {8, 16}, {3, 16}};
    p.drawPolygon(cone, 6);
    p.setBrush(Qt::NoBrush);
    if (index == 1) {
        p.setPen(QPen(Qt::red, 2));
        p.drawLine(QPointF(17, 9), QPointF(24, 17));
        p.drawLine(QPointF(24, 9), QPointF(17, 17));
        return pm;
    }
    p.setPen(QPen(QColor(0, 120, 0), 1.6, index == 2 ? Qt::DashLine : Qt::SolidLine));
    // Angles are in sixteenths of a degree: the arcs span 120 degrees centred on the right, dashed
    // when intermittent.
    p.drawArc(QRectF(10, 7, 8, 12), -60 * 16, 120 * 16);
    p.drawArc(QRectF(10, 3, 14, 20), -60 * 16, 120 * 16);
    return pm;
}

} // namespace velor::console_pictures
