#include "roamtrace/ui/LineKindIcons.h"

#include <QBitmap>
#include <QPainter>
#include <QPixmap>

namespace roamtrace {

QIcon LineKindIcons::on(const QPen& pen)
{
    return whiteTransparent(zigzag(pen));
}

QIcon LineKindIcons::off(const QPen& pen)
{
    QPixmap p = zigzag(pen);
    QPainter g(&p);
    g.setPen(QPen(Qt::black, 3, Qt::SolidLine));
    g.drawLine(1, 15, 15, 1);
    g.drawLine(1, 1, 15, 15);
    g.end();
    return whiteTransparent(p);
}

QPixmap LineKindIcons::zigzag(const QPen& pen)
{
    QPixmap p(16, 16);
    p.fill(Qt::white);
    QPainter g(&p);
    g.setPen(pen);
    static const QPoint points[] = { { 8, 15 }, { 14, 12 }, { 2, 6 }, { 12, 6 }, { 2, 2 } };
    g.drawPolyline(points, 5);
    return p;
}

QIcon LineKindIcons::whiteTransparent(const QPixmap& p)
{
    QPixmap masked = p;
    masked.setMask(p.createMaskFromColor(Qt::white));
    return QIcon(masked);
}

} // namespace roamtrace
