#include "Terrain.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double FLANK_SLOPE = 0.11; // rise per metre away from the valley's axis
constexpr double MATCH_RADIUS = 300.0; // metres over which the ground bends to the outing
constexpr double SAMPLE_STEP = 30.0; // metres between the altitudes matched

double distanceToLine(QPointF p, QPointF a, QPointF b)
{
    const QPointF d = b - a;
    const double len = std::hypot(d.x(), d.y());
    if (len <= 0)
        return std::hypot(p.x() - a.x(), p.y() - a.y());
    return std::fabs((p.x() - a.x()) * d.y() - (p.y() - a.y()) * d.x()) / len;
}

} // namespace

Terrain::Terrain(const std::vector<Sample>& outing, QPointF valleyFrom, QPointF valleyTo, QRectF area, double spacing)
    : myValleyFrom(valleyFrom), myValleyTo(valleyTo), myArea(area), mySpacing(spacing)
{
    // Fewer, evenly spaced samples: enough to follow the outing, cheap to sum.
    double floorAltitude = 1e9;
    for (const Sample& s : outing) {
        floorAltitude = std::min(floorAltitude, s.altitude);
        if (myOuting.empty() ||
            std::hypot(s.at.x() - myOuting.back().at.x(), s.at.y() - myOuting.back().at.y()) >= SAMPLE_STEP)
            myOuting.push_back(s);
    }
    myFloor = floorAltitude - 4.0; // the valley floor lies a little below the lowest point
    // The samples now hold how far the model misses each altitude; a few rounds of fitting the
    // residuals make the smoothed correction meet the altitudes themselves.
    std::vector<double> target;
    for (Sample& s : myOuting) {
        target.push_back(s.altitude);
        s.altitude -= model(s.at);
    }
    for (int round = 0; round < 20; ++round) {
        std::vector<double> miss;
        for (std::size_t k = 0; k < myOuting.size(); ++k)
            miss.push_back(target[k] - model(myOuting[k].at) - correctionAt(myOuting[k].at));
        for (std::size_t k = 0; k < myOuting.size(); ++k)
            myOuting[k].altitude += miss[k];
    }

    myColumns = static_cast<int>(std::ceil(area.width() / spacing)) + 1;
    myRows = static_cast<int>(std::ceil(area.height() / spacing)) + 1;
    myHeights.resize(static_cast<std::size_t>(myColumns) * myRows);
    myLowest = 1e9;
    myHighest = -1e9;
    for (int j = 0; j < myRows; ++j) {
        for (int i = 0; i < myColumns; ++i) {
            const QPointF p(area.left() + i * spacing, area.top() + j * spacing);
            const double h = model(p) + correctionAt(p);
            myHeights[static_cast<std::size_t>(j) * myColumns + i] = h;
            myLowest = std::min(myLowest, h);
            myHighest = std::max(myHighest, h);
        }
    }
}

double Terrain::correctionAt(QPointF p) const
{
    const double r2 = MATCH_RADIUS * MATCH_RADIUS;
    double weights = 0, correction = 0;
    for (const Sample& s : myOuting) {
        const double dx = p.x() - s.at.x(), dy = p.y() - s.at.y();
        const double d2 = dx * dx + dy * dy;
        if (d2 > 9 * r2)
            continue;
        const double w = std::exp(-d2 / (2 * r2));
        weights += w;
        correction += w * s.altitude;
    }
    // The small constant lets the correction fade out away from the outing.
    return correction / (weights + 0.2);
}

double Terrain::model(QPointF p) const
{
    const double flank = FLANK_SLOPE * distanceToLine(p, myValleyFrom, myValleyTo);
    const double hills =
        22.0 * std::sin(p.x() / 430.0 + 1.3) * std::cos(p.y() / 610.0) + 11.0 * std::sin((p.x() + p.y()) / 260.0);
    // Hills fade toward the valley floor, so the river has somewhere to run.
    return myFloor + flank + hills * std::min(1.0, flank / 40.0);
}

double Terrain::heightAt(QPointF p) const
{
    const double fx = std::clamp((p.x() - myArea.left()) / mySpacing, 0.0, double(myColumns - 1) - 1e-9);
    const double fy = std::clamp((p.y() - myArea.top()) / mySpacing, 0.0, double(myRows - 1) - 1e-9);
    const int i = static_cast<int>(fx), j = static_cast<int>(fy);
    const double u = fx - i, v = fy - j;
    const int i1 = std::min(i + 1, myColumns - 1), j1 = std::min(j + 1, myRows - 1);
    return (1 - u) * (1 - v) * node(i, j) + u * (1 - v) * node(i1, j) + (1 - u) * v * node(i, j1) +
        u * v * node(i1, j1);
}

std::vector<QLineF> Terrain::contour(double level) const
{
    std::vector<QLineF> lines;
    const auto cross = [&](double x0, double y0, double h0, double x1, double y1, double h1) {
        const double t = (level - h0) / (h1 - h0);
        return QPointF(x0 + t * (x1 - x0), y0 + t * (y1 - y0));
    };
    for (int j = 0; j + 1 < myRows; ++j) {
        for (int i = 0; i + 1 < myColumns; ++i) {
            // Corners counter-clockwise from the south-west: a, b (east), c (north-east), d (north).
            const double a = node(i, j), b = node(i + 1, j), c = node(i + 1, j + 1), d = node(i, j + 1);
            const int code = (a > level ? 1 : 0) | (b > level ? 2 : 0) | (c > level ? 4 : 0) | (d > level ? 8 : 0);
            if (code == 0 || code == 15)
                continue;
            const double x0 = myArea.left() + i * mySpacing, y0 = myArea.top() + j * mySpacing;
            const double x1 = x0 + mySpacing, y1 = y0 + mySpacing;
            const QPointF south = cross(x0, y0, a, x1, y0, b);
            const QPointF east = cross(x1, y0, b, x1, y1, c);
            const QPointF north = cross(x0, y1, d, x1, y1, c);
            const QPointF west = cross(x0, y0, a, x0, y1, d);
            const bool centreHigh = (a + b + c + d) / 4 > level;
            switch (code) {
            case 1:
            case 14:
                lines.emplace_back(west, south);
                break;
            case 2:
            case 13:
                lines.emplace_back(south, east);
                break;
            case 3:
            case 12:
                lines.emplace_back(west, east);
                break;
            case 4:
            case 11:
                lines.emplace_back(east, north);
                break;
            case 6:
            case 9:
                lines.emplace_back(south, north);
                break;
            case 7:
            case 8:
                lines.emplace_back(west, north);
                break;
            case 5: // a and c high: a saddle
                if (centreHigh) {
                    lines.emplace_back(west, north);
                    lines.emplace_back(south, east);
                } else {
                    lines.emplace_back(west, south);
                    lines.emplace_back(east, north);
                }
                break;
            case 10: // b and d high
                if (centreHigh) {
                    lines.emplace_back(west, south);
                    lines.emplace_back(east, north);
                } else {
                    lines.emplace_back(west, north);
                    lines.emplace_back(south, east);
                }
                break;
            default:
                break;
            }
        }
    }
    return lines;
}
