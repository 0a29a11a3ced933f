#pragma once

#include "roamtrace/gpsutils/io/Problem.h"

#include <QString>
#include <QStringList>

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

    // "file: reason"; Failed.
    [[nodiscard]] Status fail(const QString& file, const QString& reason);
    // "file: exists; nothing imported"; Exists.
    [[nodiscard]] Status exists(const QString& file);
};

} // namespace roamtrace::maputils
