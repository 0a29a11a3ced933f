#pragma once

#include "roamtrace/gpsutils/io/Problem.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace roamtrace::maputils {

// What the import of one file produced, whichever format it was read from: the files written,
// the parts left out, and why it failed or would overwrite.
class MapImportResult {
public:
    enum class Status { Done, Failed, Exists };

    QStringList written;
    // Parts left out, each "FILE: reason" (a zoom level, corrupt tiles).
    QStringList skipped;
    // Why the import failed or would overwrite ("FILE: reason"); none after Done.
    gpsutils::Problem problem;
    // The fit's worst pixel over the map as imported, and whether it was warped north up.
    double residual = 0.0;
    bool warped = false;
    // A ground control point of a raster calibrated by them, and how far the fit of all the
    // points misses it: a point typed or clicked wrong stands out.
    struct ControlPoint {
        double pixel = 0.0; // column and row as the file gives them (GDAL's: from the raster's corner)
        double line = 0.0;
        double pixels = 0.0; // from its pixel to the fit's pixel of its position
        double metres = 0.0; // the same on the ground (the map model's sphere: within 0.4%)
    };
    std::vector<ControlPoint> controlPoints; // in the file's order

    // One line per control point, numbered from 1 in the file's order: "ground control point 2
    // (pixel 1000, line 0): 0.3 px, 3.1 m"; the largest ends in " (largest)".
    QStringList controlPointLines() const;

    // "file: reason"; Failed.
    [[nodiscard]] Status fail(const QString& file, const QString& reason);
    // "file: exists; nothing imported"; Exists.
    [[nodiscard]] Status exists(const QString& file);
};

} // namespace roamtrace::maputils
