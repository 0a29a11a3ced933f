#pragma once

#include "roamtrace/maputils/import/MapImportFormat.h"

namespace roamtrace::maputils {

// OziExplorer .map calibrations of a scan beside them: the calibration points are fitted in
// the map's own projection (the datums and projections OziExplorer names that PROJ knows),
// and the scan they name is imported as a georeferenced raster.
class OziMapImporter : public MapImportFormat {
public:
    QString kind() const override { return QStringLiteral("map"); }
    bool accepts(const QString& file, const QByteArray& head) const override;
    [[nodiscard]] MapImportResult::Status importFile(
        const QString& file, const QString& outDir, const Progress& progress, MapImportResult& result) const override;
};

} // namespace roamtrace::maputils
