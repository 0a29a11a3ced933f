#include "TopoPainter.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

const QColor PAPER(250, 248, 238);
const QColor WOOD(203, 228, 190);
const QColor CONTOUR(196, 132, 72);
const QColor WATER(64, 132, 214);
const QColor ROAD_EDGE(110, 110, 110);
const QColor ROAD_FILL(255, 236, 160);
const QColor TRAIL(40, 40, 40);
const QColor GRID(90, 120, 200);
const QColor INK(20, 20, 20);

using roamtrace::gpsutils::GeoPoint;

QPainterPath pathThrough(const std::vector<QPointF>& points, const MapSheet& sheet)
{
    QPainterPath path;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i == 0)
            path.moveTo(sheet.pixel(points[i]));
        else
            path.lineTo(sheet.pixel(points[i]));
    }
    return path;
}

// Text with a pale halo, so that it stays readable over lines.
void label(QPainter& p, QPointF at, const QString& text, const QFont& font, const QColor& colour)
{
    QPainterPath path;
    path.addText(at, font, text);
    p.setPen(QPen(PAPER, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(path);
}

} // namespace

TopoPainter::TopoPainter(const Terrain& terrain, const MapFeatures& features, const LocalFrame& frame)
    : myTerrain(terrain), myFeatures(features), myFrame(frame)
{ }

const std::vector<QLineF>& TopoPainter::contourAt(double level) const
{
    auto it = myContours.find(level);
    if (it == myContours.end())
        it = myContours.emplace(level, myTerrain.contour(level)).first;
    return it->second;
}

QImage TopoPainter::paint(const MapSheet& sheet, double contourInterval) const
{
    QImage image(sheet.width, sheet.height, QImage::Format_RGB32);
    image.fill(PAPER);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double detail = std::clamp(sheet.scale, 0.25, 1.0); // line widths follow the scale a little

    p.setPen(Qt::NoPen);
    p.setBrush(WOOD);
    for (const QPolygonF& wood : myFeatures.woods) {
        QPolygonF px;
        for (const QPointF& q : wood)
            px << sheet.pixel(q);
        p.drawPolygon(px);
    }

    // Contour lines; every fifth one, a multiple of 50 m at the finer intervals, is thicker.
    const double first = std::ceil(myTerrain.lowest() / contourInterval) * contourInterval;
    std::vector<QLineF> pixels;
    for (double level = first; level <= myTerrain.highest(); level += contourInterval) {
        const bool index = std::fmod(level, contourInterval * 5) == 0;
        p.setPen(QPen(CONTOUR, index ? 1.8 : 0.9, Qt::SolidLine, Qt::RoundCap));
        pixels.clear();
        for (const QLineF& l : contourAt(level))
            pixels.emplace_back(sheet.pixel(l.p1()), sheet.pixel(l.p2()));
        p.drawLines(pixels.data(), static_cast<int>(pixels.size()));
    }

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(WATER, 1.5 + 2.5 * detail, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(pathThrough(myFeatures.river, sheet));

    for (const auto& road : myFeatures.roads) {
        const QPainterPath path = pathThrough(road, sheet);
        p.setPen(QPen(ROAD_EDGE, 2 + 4 * detail, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
        p.setPen(QPen(ROAD_FILL, 4 * detail, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
    }

    p.setPen(QPen(TRAIL, 1.2, Qt::DashLine, Qt::FlatCap, Qt::RoundJoin));
    p.drawPath(pathThrough(myFeatures.trail, sheet));

    paintGrid(p, sheet);

    QFont placeFont(QStringLiteral("Sans"));
    placeFont.setPixelSize(static_cast<int>(std::lround(10 + 6 * detail)));
    placeFont.setBold(true);
    QFont heightFont(QStringLiteral("Sans"));
    heightFont.setPixelSize(static_cast<int>(std::lround(8 + 4 * detail)));
    for (const MapFeatures::Place& place : myFeatures.places) {
        const QPointF at = sheet.pixel(place.at);
        p.setPen(QPen(INK, 1));
        p.setBrush(place.isVillage ? QColor(180, 60, 50) : INK);
        const double r = place.isVillage ? 3 + 4 * detail : 2.5;
        if (place.isVillage)
            p.drawRect(QRectF(at.x() - r, at.y() - r, 2 * r, 2 * r));
        else
            p.drawEllipse(at, r, r);
        label(p, at + QPointF(r + 4, -r), place.name, placeFont, INK);
        const int metres = static_cast<int>(std::lround(myTerrain.heightAt(place.at)));
        label(p, at + QPointF(r + 4, r + heightFont.pixelSize()), QString::number(metres), heightFont,
            CONTOUR.darker(130));
    }
    return image;
}

// The UTM kilometre grid of the sheet's zone, each line bent as the projection bends it, with
// its number at the top and left edges.
void TopoPainter::paintGrid(QPainter& p, const MapSheet& sheet) const
{
    GeoPoint corner[2] = { myFrame.toGeo(sheet.west, sheet.north),
        myFrame.toGeo(sheet.west + sheet.width / sheet.scale, sheet.north - sheet.height / sheet.scale) };
    GeoPoint middle =
        myFrame.toGeo(sheet.west + sheet.width / sheet.scale / 2, sheet.north - sheet.height / sheet.scale / 2);
    middle.computeLatLonToUTMRef();
    double minE = 1e12, maxE = -1e12, minN = 1e12, maxN = -1e12;
    for (GeoPoint& c : corner) {
        c.computeLatLonToUTMRef();
        minE = std::min(minE, c.uTMEasting);
        maxE = std::max(maxE, c.uTMEasting);
        minN = std::min(minN, c.uTMNorthing);
        maxN = std::max(maxN, c.uTMNorthing);
    }
    const double margin = 1000;
    const auto local = [&](double easting, double northing) {
        GeoPoint g;
        g.uTMLonZone = middle.uTMLonZone;
        g.uTMLatZone = middle.uTMLatZone;
        g.uTMEasting = easting;
        g.uTMNorthing = northing;
        g.computeUTMtoLatLng();
        g.computeCartesian();
        return sheet.pixel(myFrame.toLocal(g));
    };
    QFont font(QStringLiteral("Sans"));
    font.setPixelSize(11);
    const double step = sheet.scale >= 0.2 ? 1000 : 2000;
    for (double e = std::ceil((minE - margin) / step) * step; e <= maxE + margin; e += step) {
        QPolygonF line;
        for (double n = minN - margin; n <= maxN + margin; n += 250)
            line << local(e, n);
        p.setPen(QPen(GRID, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(line);
        const QPointF top = local(e, maxN);
        if (top.x() > 4 && top.x() < sheet.width - 30)
            label(p, QPointF(top.x() + 3, 12), QString::number(static_cast<int>(e / 1000)), font, GRID.darker(140));
    }
    for (double n = std::ceil((minN - margin) / step) * step; n <= maxN + margin; n += step) {
        QPolygonF line;
        for (double e = minE - margin; e <= maxE + margin; e += 250)
            line << local(e, n);
        p.setPen(QPen(GRID, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(line);
        const QPointF left = local(minE, n);
        if (left.y() > 16 && left.y() < sheet.height - 4)
            label(p, QPointF(3, left.y() - 3), QString::number(static_cast<int>(n / 1000)), font, GRID.darker(140));
    }
}
