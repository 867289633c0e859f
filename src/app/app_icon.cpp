/*
 * Paints the icon with vector shapes on a transparent image, once for each size the icon holds, so
 * that small sizes are drawn afresh and not shrunk from a large one.
 */
#include "app/app_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace quorvath {

QImage DrawAppIcon(int Size) {
    QImage Image(Size, Size, QImage::Format_ARGB32_Premultiplied);
    Image.fill(Qt::transparent);
    QPainter P(&Image);
    P.setRenderHint(QPainter::Antialiasing);
    // All coordinates below lie on a 64 by 64 grid. At Size 16 the factor is 0.25, so the page's
    // 2-unit outline is half a pixel wide.
    P.scale(Size / 64.0, Size / 64.0);

    // The page, with a folded corner and a few lines of text.
    QPainterPath Page;
    Page.moveTo(10, 4);
    Page.lineTo(40, 4);
    Page.lineTo(52, 16);
    Page.lineTo(52, 60);
    Page.lineTo(10, 60);
    Page.closeSubpath();
    P.setPen(QPen(QColor(0x44, 0x4c, 0x56), 2));
    P.setBrush(QColor(0xf4, 0xf6, 0xf8));
    P.drawPath(Page);
    P.setBrush(QColor(0xd0, 0xd6, 0xdc));
    P.drawPolygon(QPolygonF({QPointF(40, 4), QPointF(40, 16), QPointF(52, 16)}));
    P.setPen(QPen(QColor(0x9a, 0xa4, 0xae), 2.5, Qt::SolidLine, Qt::RoundCap));
    // Lines at y 14, 20 and 26; the first ends at 34 to stay clear of the fold, which starts at
    // 40.
    for (int y = 14; y <= 26; y += 6)
        P.drawLine(QPointF(16, y), QPointF(y == 14 ? 34 : 46, y));

    // The padlock: shackle, then body with a keyhole.
    P.setPen(QPen(QColor(0x5a, 0x3a, 0x08), 5, Qt::SolidLine, Qt::RoundCap));
    P.setBrush(Qt::NoBrush);
    QPainterPath Shackle;
    Shackle.moveTo(24, 42);
    Shackle.lineTo(24, 35);
    // Sweeps clockwise over the top, from (24, 35) to (44, 35).
    Shackle.arcTo(QRectF(24, 25, 20, 20), 180, -180);
    Shackle.lineTo(44, 42);
    P.drawPath(Shackle);
    P.setPen(QPen(QColor(0x8a, 0x5a, 0x0a), 2));
    P.setBrush(QColor(0xe8, 0xa8, 0x20));
    // Painted after the shackle to cover its ends.
    P.drawRoundedRect(QRectF(18, 40, 32, 22), 4, 4);
    P.setPen(Qt::NoPen);
    P.setBrush(QColor(0x5a, 0x3a, 0x08));
    P.drawEllipse(QPointF(34, 49), 3.2, 3.2);
    P.drawRect(QRectF(32.6, 49, 2.8, 8));
    return Image;
}

QIcon AppIcon() {
    QIcon Icon;
    for (int Size : {16, 24, 32, 48, 64, 128, 256})
        Icon.addPixmap(QPixmap::fromImage(DrawAppIcon(Size)));
    return Icon;
}

} // namespace quorvath
