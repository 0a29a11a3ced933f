#include "roamtrace/maputils/import/MapImportResult.h"

#include <algorithm>

namespace roamtrace::maputils {

MapImportResult::Status MapImportResult::fail(const QString& file, const QString& reason)
{
    problem = gpsutils::Problem(file.toStdString(), reason.toStdString());
    return Status::Failed;
}

MapImportResult::Status MapImportResult::exists(const QString& file)
{
    problem = gpsutils::Problem(file.toStdString(), "exists; nothing imported");
    return Status::Exists;
}

QStringList MapImportResult::controlPointLines() const
{
    const auto largest = std::max_element(controlPoints.begin(), controlPoints.end(),
        [](const ControlPoint& a, const ControlPoint& b) { return a.pixels < b.pixels; });
    QStringList lines;
    for (auto p = controlPoints.begin(); p != controlPoints.end(); ++p) {
        lines << QStringLiteral("ground control point %1 (pixel %2, line %3): %4 px, %5 m%6")
                     .arg(p - controlPoints.begin() + 1)
                     .arg(p->pixel, 0, 'g', 10)
                     .arg(p->line, 0, 'g', 10)
                     .arg(p->pixels, 0, 'f', 1)
                     .arg(p->metres, 0, 'f', p->metres < 10.0 ? 2 : 1)
                     .arg(controlPoints.size() > 1 && p == largest ? QStringLiteral(" (largest)") : QString());
    }
    return lines;
}

} // namespace roamtrace::maputils
