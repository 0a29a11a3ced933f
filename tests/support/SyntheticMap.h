#pragma once

// A synthetic scan with known geometry, for the map tests and benchmarks: its centre pixel
// lies at a chosen position and its scale is known, so the position of every pixel is known
// independently of the reference file that will describe it. North up by default; a scan can
// be turned clockwise and stretched along its rows (every flatbed scan is a little of both).

#include "roamtrace/gpsutils/geo/GeoDirection.h"
#include "roamtrace/gpsutils/geo/GeoPoint.h"
#include "roamtrace/gpsutils/mapfiles/MapReferenceFile.h"

#include <QImage>
#include <QPainter>
#include <QPoint>

#include <cmath>
#include <string>
#include <vector>

namespace roamtrace::testsupport {

class SyntheticMap {
public:
    static constexpr QRgb BACKGROUND = 0x400000; // never the colour of a scan pixel

    // rotationDeg turns the scan clockwise on the screen; yStretch scales its rows (pixels
    // per metre north are pixelsPerMetre * yStretch before the turn).
    SyntheticMap(double latDeg, double lonDeg, int width, int height, double pixelsPerMetre, double rotationDeg = 0.0,
        double yStretch = 1.0)
        : myCentre(latDeg, lonDeg, 0.0), myW(width), myH(height), myScale(pixelsPerMetre),
          myCos(std::cos(rotationDeg * M_PI / 180.0)), mySin(std::sin(rotationDeg * M_PI / 180.0)), myStretch(yStretch)
    {
        myCentre.computeCartesian();
        gpsutils::GeoDirection::vectorsNorthEast(myCentre, myNorth, myEast);
    }

    int width() const { return myW; }
    int height() const { return myH; }
    double scale() const { return myScale; }

    // The true position of scan pixel (x, y).
    gpsutils::GeoPoint positionOf(double x, double y)
    {
        gpsutils::GeoPoint p;
        const double dx = x - myW / 2;
        const double dy = y - myH / 2;
        const double ux = dx * myCos + dy * mySin; // turned back
        const double uy = dy * myCos - dx * mySin;
        myCentre.moveBy(true, myEast, ux / myScale, myNorth, -uy / (myScale * myStretch), p);
        return p;
    }
    // The true scan pixel of a position (fractional).
    QPointF pixelOf(gpsutils::GeoPoint& p)
    {
        gpsutils::GeoDirection v;
        myCentre.directionTo(p, v);
        const double e = v.x * myEast.x + v.y * myEast.y + v.z * myEast.z;
        const double n = v.x * myNorth.x + v.y * myNorth.y + v.z * myNorth.z;
        const double ux = e * myScale;
        const double uy = -n * myScale * myStretch;
        return { myW / 2 + ux * myCos - uy * mySin, myH / 2 + ux * mySin + uy * myCos };
    }

    // Each pixel's colour tells its own coordinates (x << 11 | y, both below 2048); bit 23
    // marks the grid lines, every gridPixels from the centre.
    QImage codedImage(int gridPixels = 100) const
    {
        QImage img(myW, myH, QImage::Format_RGB32);
        for (int y = 0; y < myH; ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            const bool gridRow = (y - myH / 2) % gridPixels == 0;
            for (int x = 0; x < myW; ++x) {
                const bool grid = gridRow || (x - myW / 2) % gridPixels == 0;
                line[x] = 0xff000000u | static_cast<QRgb>(x << 11 | y) | (grid ? 0x800000u : 0u);
            }
        }
        return img;
    }
    static bool decode(QRgb c, QPoint& pixel)
    {
        const QRgb v = c & 0xffffffu;
        if (v & 0x400000u) {
            return false;
        }
        pixel = QPoint(static_cast<int>((v >> 11) & 0x7ffu), static_cast<int>(v & 0x7ffu));
        return true;
    }

    // A reference file naming imageName, with reference points at the given pixels.
    bool writeReference(const std::string& mprPath, const std::string& imageName, const std::vector<QPoint>& pixels)
    {
        gpsutils::MapReferenceFile f;
        f.imageName = imageName;
        f.width = myW;
        f.height = myH;
        for (const QPoint& px : pixels) {
            gpsutils::GeoPoint p = positionOf(px.x(), px.y());
            f.points.emplace_back(p.lat, p.lon, px.x(), px.y());
        }
        return f.write(mprPath).ok();
    }

private:
    gpsutils::GeoPoint myCentre;
    gpsutils::GeoDirection myNorth;
    gpsutils::GeoDirection myEast;
    int myW;
    int myH;
    double myScale;
    double myCos;
    double mySin;
    double myStretch;
};

} // namespace roamtrace::testsupport
