#include "roamtrace/maputils/model/FitDescription.h"
#include "roamtrace/maputils/model/CalibratedMap.h"
#include "roamtrace/maputils/model/GridCalibration.h"

#include <algorithm>
#include <cmath>

namespace roamtrace::maputils {

QString FitDescription::of(CalibratedMap& map)
{
    // One decimal, and never "-0.0".
    const auto oneDecimal = [](double v) {
        const double r = std::round(v * 10.0) / 10.0;
        return QString::number(r == 0.0 ? 0.0 : r, 'f', 1);
    };
    const auto n = static_cast<int>(map.vRefPoints.size());
    const QString points = QStringLiteral("%1 point%2").arg(n).arg(n == 1 ? "" : "s");
    switch (map.fit()) {
    case CalibratedMap::Fit::GRID: {
        double metres = 0.0;
        for (std::size_t k = 0; k < map.vRefPoints.size(); ++k) {
            metres = std::max(metres, map.residualMetres(k).value_or(0.0));
        }
        return QStringLiteral("%1 in %2, rotated %3\u00b0, largest residual %4 px, %5 m")
            .arg(points, QString::fromStdString(map.grid()->name()), oneDecimal(map.rotationDegrees()),
                oneDecimal(map.maxResidual()), oneDecimal(metres));
    }
    case CalibratedMap::Fit::AFFINE: {
        QString text = QStringLiteral("%1, rotated %2\u00b0, largest residual %3 px")
                           .arg(points, oneDecimal(map.rotationDegrees()), oneDecimal(map.maxResidual()));
        if (!map.gridProblem().empty())
            text += QStringLiteral(" (not in its grid: %1)").arg(QString::fromStdString(map.gridProblem()));
        return text;
    }
    case CalibratedMap::Fit::PAIR:
        if (map.isCalibrated()) {
            if (n == 2 && pairLooksRotated(map)) {
                return QStringLiteral("2 points assume a north-up map: add a third point to measure rotation");
            }
            return QStringLiteral("%1, north up, largest residual %2 px").arg(points, oneDecimal(map.maxResidual()));
        }
        [[fallthrough]];
    case CalibratedMap::Fit::NONE:
        break;
    }
    return QStringLiteral("%1, not calibrated").arg(points);
}

bool FitDescription::pairLooksRotated(CalibratedMap& map)
{
    // A pair's scale matches its length, so what is left of its residual is the angle the
    // north-up pair cannot turn: more than a quarter of a degree is a scan that is not north up
    // (the meridian's convergence across a sheet leaves about a hundredth).
    const MapReferencePoint& a = map.vRefPoints[0];
    const MapReferencePoint& b = map.vRefPoints[1];
    const double length = std::hypot(static_cast<double>(b.iX) - a.iX, static_cast<double>(b.iY) - a.iY);
    constexpr double QUARTER_DEGREE = 0.25 * 3.14159265358979323846 / 180.0;
    return length > 0.0 && map.maxResidual() > length * QUARTER_DEGREE;
}

} // namespace roamtrace::maputils
