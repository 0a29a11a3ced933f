#pragma once

#include "roamtrace/gpsutils/io/Result.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

namespace roamtrace::maputils {

// The georeferencing a GIS keeps in the side file IMAGE.aux.xml (GDAL's PAM dataset) of an
// image whose format has no place for it (a PNG or JPEG): the geotransform and the coordinate
// system, or ground control points in theirs (GCPList, as GDAL writes the points of a scan
// georeferenced by hand). Read on its own, through the system's XML reader and strict numbers,
// so that GDAL's side files stay off for everything else.
class AuxXmlGeoreference {
public:
    static constexpr std::size_t MAXGCPS = 10000;

    // A ground control point: a pixel, from the raster's corner as GDAL counts, and its
    // coordinates in the GCP list's coordinate system (x east or longitude, as GIS programs
    // order them unless the list's axis mapping says otherwise).
    struct ControlPoint {
        double pixel = 0.0;
        double line = 0.0;
        double x = 0.0;
        double y = 0.0;
    };

    bool hasGeoTransform = false; // else the control points are the georeferencing
    std::array<double, 6> geoTransform{}; // GDAL's order, from the pixels' corners
    QByteArray srs; // WKT or any definition PROJ reads
    std::vector<ControlPoint> gcps;
    QByteArray gcpSrs; // the GCP list's Projection
    std::vector<int> gcpAxisMapping; // its dataAxisToSRSAxisMapping (1-based), empty when not given

    // IMAGE.aux.xml's name.
    static QString sideFileOf(const QString& image);
    // The georeferencing of file (an .aux.xml): a geotransform, or a GCP list when there is
    // none; the problem (the file, the line where there is one, the reason) when it holds
    // neither or is not read whole.
    [[nodiscard]] static gpsutils::Result<AuxXmlGeoreference> read(const QString& file);
    // The same of a side file's text; the problem names no file.
    [[nodiscard]] static gpsutils::Result<AuxXmlGeoreference> parse(std::string_view text);
};

} // namespace roamtrace::maputils
