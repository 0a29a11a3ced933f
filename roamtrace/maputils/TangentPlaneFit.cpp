/*
 * Finds the affine transform from metres on the ground to image pixels that best suits a set of
 * reference points. Both fit overloads hand accessors to fitPoints, which alternates between
 * fitting in a tangent plane and moving that plane's centre to where the fit puts the given pixel.
 * The result is stored only on success; pixelOf and maxResidual then use the stored centre,
 * directions and transform, so they need a successful fit first.
 */
#include "roamtrace/maputils/TangentPlaneFit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace roamtrace::maputils {

using gpsutils::GeoDirection;
using gpsutils::GeoPoint;

namespace {

double dot(const GeoDirection& a, const GeoDirection& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Points nearer to a line than this share of their spread along it leave the skew to the
// clicking errors: the pair transform is safer then.
constexpr double MINSPREADRATIO = 0.05;

} // namespace

bool TangentPlaneFit::fit(const GeoPoint& firstGuess, QPointF centrePixel, std::span<Sample> samples)
{
    return fitPoints(
        firstGuess, centrePixel, samples.size(), [&](std::size_t k) { return QPointF(samples[k].x, samples[k].y); },
        [&](std::size_t k) -> GeoPoint& { return samples[k].position; });
}

bool TangentPlaneFit::fit(const GeoPoint& firstGuess, QPointF centrePixel, std::span<gpsutils::MapReferencePoint> points)
{
    // The points themselves, not copies: their Cartesian form is computed once and kept.
    return fitPoints(
        firstGuess, centrePixel, points.size(), [&](std::size_t k) { return QPointF(points[k].iX, points[k].iY); },
        [&](std::size_t k) -> GeoPoint& { return points[k]; });
}

template <class PixelOf, class PositionOf>
bool TangentPlaneFit::fitPoints(const GeoPoint& firstGuess, QPointF centrePixel, std::size_t n,
                                const PixelOf& pixelOf, const PositionOf& positionOf)
{
    // An affine transform has six unknowns, and each point gives two equations.
    if (n < 3) {
        return false;
    }
    GeoPoint centre;
    centre.copyFrom(firstGuess);
    GeoPoint moved;
    GeoDirection north;
    GeoDirection east;
    GeoDirection v;
    QTransform fitted;
    std::vector<std::array<double, 2>> plane(n);
    for (int pass = 0; pass < 3; ++pass) {
        // North and east differ from place to place, so they are taken anew for each pass's centre
        // before the points are projected on them.
        centre.computeCartesian();
        GeoDirection::vectorsNorthEast(centre, north, east);
        double me = 0.0, mn = 0.0, mx = 0.0, my = 0.0;
        for (std::size_t k = 0; k < n; ++k) {
            centre.directionTo(positionOf(k), v);
            plane[k] = {dot(v, east), dot(v, north)};
            me += plane[k][0];
            mn += plane[k][1];
            const QPointF p = pixelOf(k);
            mx += p.x();
            my += p.y();
        }
        // With the means taken out, the offset drops from the equations and two unknowns per pixel
        // axis remain; the offset is put back when the transform is built.
        const auto count = static_cast<double>(n);
        me /= count;
        mn /= count;
        mx /= count;
        my /= count;
        double cee = 0.0, cnn = 0.0, cen = 0.0, cex = 0.0, cnx = 0.0, cey = 0.0, cny = 0.0;
        double cxx = 0.0, cyy = 0.0, cxy = 0.0;
        for (std::size_t k = 0; k < n; ++k) {
            const double e = plane[k][0] - me;
            const double m = plane[k][1] - mn;
            const QPointF p = pixelOf(k);
            const double x = p.x() - mx;
            const double y = p.y() - my;
            cee += e * e;
            cnn += m * m;
            cen += e * m;
            cex += e * x;
            cnx += m * x;
            cey += e * y;
            cny += m * y;
            cxx += x * x;
            cyy += y * y;
            cxy += x * y;
        }
        // Spread of the pixels across their main direction against along it.
        const double trace = cxx + cyy;
        // The two spreads are the eigenvalues of the pixels' 2 x 2 scatter matrix. max keeps
        // rounding from giving a negative root.
        const double root = std::sqrt(std::max(0.0, (cxx - cyy) * (cxx - cyy) + 4.0 * cxy * cxy));
        const double across = (trace - root) / 2.0;
        const double along = (trace + root) / 2.0;
        // The spreads are sums of squares, hence the squared ratio. Points reaching 1000 pixels
        // along a line and 40 across it have a ratio of 0.04 and are refused; 60 across would
        // pass. Written as a negated test, it also refuses NaN and points that all coincide.
        if (!(across > MINSPREADRATIO * MINSPREADRATIO * along)) {
            return false;
        }
        const double det = cee * cnn - cen * cen;
        // Zero when the positions lie in a line on the ground, even if their pixels do not; the
        // divisions below need it positive.
        if (!(det > 0.0)) {
            return false;
        }
        const double a = (cex * cnn - cnx * cen) / det; // x per metre east
        const double b = (cnx * cee - cex * cen) / det; // x per metre north
        const double c = (cey * cnn - cny * cen) / det; // y per metre east
        const double d = (cny * cee - cey * cen) / det; // y per metre north
        // QTransform takes its terms by input axis: a and c are what a metre east adds to x and y,
        // b and d what a metre north adds. The last two terms make the mean position land on the
        // mean pixel.
        fitted = QTransform(a, c, b, d, mx - a * me - b * mn, my - c * me - d * mn);
        // Rows grow downward: a map seen from above has a negative determinant.
        if (!(fitted.determinant() < 0.0) || !std::isfinite(fitted.determinant()) ||
            !std::isfinite(fitted.dx()) || !std::isfinite(fitted.dy())) {
            return false;
        }
        // The last pass leaves before the centre moves, so the transform that is kept belongs to
        // the centre and directions kept with it.
        if (pass == 2) {
            break;
        }
        // Can be inverted, since the determinant was just found to be below zero. The result is in
        // metres east and north of the present centre.
        const QPointF atCentre = fitted.inverted().map(centrePixel);
        centre.moveBy(true, east, atCentre.x(), north, atCentre.y(), moved);
        centre.copyFrom(moved);
    }
    // The members change only here, so a refused fit leaves an earlier one whole.
    myCentre.copyFrom(centre);
    myNorth = north;
    myEast = east;
    myPlaneToPixel = fitted;
    return true;
}

// Projects as fitPoints does, with the stored plane. It overwrites myScratch, so one object must
// not serve two threads at once.
void TangentPlaneFit::pixelOf(GeoPoint& position, double& x, double& y)
{
    const GeoDirection& v = myCentre.directionTo(position, myScratch);
    const QPointF p = myPlaneToPixel.map(QPointF(dot(v, myEast), dot(v, myNorth)));
    x = p.x();
    y = p.y();
}

// The distance is taken over both axes: an error of 3 pixels in x and 4 in y counts as 5. No
// samples give 0.
double TangentPlaneFit::maxResidual(std::span<Sample> samples)
{
    double worst = 0.0;
    for (Sample& s : samples) {
        double x = 0;
        double y = 0;
        pixelOf(s.position, x, y);
        worst = std::max(worst, std::hypot(x - s.x, y - s.y));
    }
    return worst;
}

} // namespace roamtrace::maputils
