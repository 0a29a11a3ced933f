#include "roamtrace/maputils/view/NavigationOverlay.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace roamtrace::maputils {

namespace {

int truncated(double v)
{
    return static_cast<int>(v);
} // toward zero

} // namespace

void NavigationOverlay::drawMyPosition(
    QPainter& g, QSize view, gpsutils::GpsStatus status, const QPoint* position, double heading, int followRadius)
{
    g.setPen(MapPens::PENPOSITION);
    g.setBrush(MapPens::PENPOSITION.color());
    const QPen* circle = &MapPens::PENPOSITION;
    // The symbol stands where the position is, current or old, and nowhere without one: an
    // arrow in the middle of a view that shows the centre of the maps would say the opposite.
    if (position != nullptr) {
        const QPoint p = *position;
        if (p.x() >= 0 && p.x() < view.width() && p.y() >= 0 && p.y() < view.height())
            drawPositionSymbolAt(g, p.x(), p.y(), heading);
    }
    // No triangle on the circle toward the next waypoint: turned by the heading on a north-up
    // map it pointed where the waypoint is not. The guidance line gives the bearing, and the
    // edge arrow the direction of a waypoint off the view.
    if (status == gpsutils::GpsStatus::OK && position != nullptr)
        circle = &NORMALPEN;
    else if (status == gpsutils::GpsStatus::GPSLOST)
        circle = &LOSTPEN;
    else if (status == gpsutils::GpsStatus::NOK)
        circle = &DISCONNECTPEN;
    if (followRadius > 0) {
        const int r = followRadius;
        g.setPen(*circle);
        g.setBrush(Qt::NoBrush);
        g.drawEllipse(QRect(view.width() / 2 - r, view.height() / 2 - r, 2 * r, 2 * r));
    }
}

void NavigationOverlay::drawPositionSymbolAt(QPainter& g, int x, int y, double heading)
{
    if (heading == 0) {
        for (std::size_t i = 0; i < tXY.size(); ++i)
            tXY[i] = QPoint(x + tXPt[i], y + tYPt[i]);
    } else {
        const double a = heading * M_PI / 180;
        const double c = std::cos(a), s = std::sin(a);
        for (std::size_t i = tXY.size(); i-- > 0;)
            tXY[i] = QPoint(x + truncated(tXPt[i] * c - tYPt[i] * s), y + truncated(tXPt[i] * s + tYPt[i] * c));
    }
    g.setBrush(Qt::NoBrush);
    g.drawPolygon(tXY.data(), static_cast<int>(tXY.size()));
}

void NavigationOverlay::drawScaleBar(QPainter& g, QSize view, const NavigationGuidance::ScaleBar& bar)
{
    if (bar.pixels <= 0)
        return;
    const QFontMetrics fm = g.fontMetrics();
    const int margin = 6;
    const int textW = fm.horizontalAdvance(bar.label);
    const int h = fm.height() + 8;
    const QRect box(margin, view.height() - margin - h, bar.pixels + textW + 16, h);
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(255, 255, 255, 200));
    g.drawRect(box);
    const int y = box.bottom() - 4;
    const int x0 = box.left() + 4, x1 = x0 + bar.pixels;
    g.setPen(QPen(Qt::black, 2));
    g.drawLine(x0, y, x1, y);
    g.drawLine(x0, y, x0, y - 6);
    g.drawLine(x1, y, x1, y - 6);
    g.drawText(QRect(x1 + 6, box.top(), textW + 4, h), Qt::AlignVCenter | Qt::AlignLeft, bar.label);
}

void NavigationOverlay::drawEdgeArrow(QPainter& g, QRect view, QPoint target)
{
    // From the middle toward the target, up to a frame 16 pixels inside the edge.
    const double cx = view.width() / 2.0, cy = view.height() / 2.0;
    const double dx = target.x() - cx, dy = target.y() - cy;
    const double inset = 16.0;
    const double fx = dx != 0 ? (cx - inset) / std::fabs(dx) : 1e9;
    const double fy = dy != 0 ? (cy - inset) / std::fabs(dy) : 1e9;
    const double f = std::min(fx, fy);
    const double len = std::hypot(dx, dy);
    if (!(f > 0) || len == 0)
        return;
    const double ux = dx / len, uy = dy / len;
    const QPointF tip(cx + dx * f + ux * 10, cy + dy * f + uy * 10);
    const QPointF base(tip.x() - ux * 18, tip.y() - uy * 18);
    const QPointF side(-uy * 8, ux * 8);
    const QPointF arrow[] = { tip, base + side, base - side };
    g.setPen(QPen(Qt::white, 2));
    g.setBrush(MapPens::PENNONVISITEDWP.color().darker(130));
    g.drawPolygon(arrow, 3);
}

QStringList NavigationOverlay::sentenceLines(
    const QString& sentence, const QFont& font, QPaintDevice* device, int width, int maxLines)
{
    QStringList lines;
    if (width <= 0 || maxLines <= 0)
        return lines;
    // A folder path has no space to wrap at: it breaks where the line is full.
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QTextLayout layout(sentence, font, device);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() == maxLines) {
            // More lines than there is room for: the last one that fits ends in an ellipsis.
            const qsizetype from = layout.lineAt(maxLines - 1).textStart();
            lines.back() = QFontMetrics(font, device).elidedText(sentence.mid(from), Qt::ElideRight, width);
            break;
        }
        lines.push_back(sentence.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return lines;
}

bool NavigationOverlay::drawStatusSentence(QPainter& g, QRect view, const QString& sentence)
{
    if (sentence.isEmpty())
        return true;
    const QRect area = view.adjusted(12, 12, -12, -12);
    const QFontMetrics metrics(g.font(), g.device());
    const int room = std::max(1, area.height() / metrics.lineSpacing());
    const QStringList lines = sentenceLines(sentence, g.font(), g.device(), area.width(), room);
    if (lines.isEmpty())
        return false;
    // Line by line, centred: nothing is clipped, and nothing needs to be.
    const int height = static_cast<int>(lines.size()) * metrics.lineSpacing();
    int top = area.top() + std::max(0, (area.height() - height) / 2);
    int widest = 0;
    for (const QString& line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line.trimmed()));
    const QRect box(area.left() + (area.width() - widest) / 2, top, widest, height);
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(255, 255, 255, 220));
    g.drawRect(box.adjusted(-6, -4, 6, 4).intersected(view));
    g.setPen(Qt::black);
    for (const QString& line : lines) {
        const QString text = line.trimmed();
        const int x = area.left() + (area.width() - metrics.horizontalAdvance(text)) / 2;
        g.drawText(x, top + metrics.ascent(), text);
        top += metrics.lineSpacing();
    }
    return lines.join(QString()) == sentence;
}

} // namespace roamtrace::maputils
