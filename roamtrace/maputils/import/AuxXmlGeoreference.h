#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>
#include <string_view>

namespace roamtrace::maputils {

// The georeferencing a GIS keeps in the side file IMAGE.aux.xml (GDAL's PAM dataset) of an
// image whose format has no place for it (a PNG or JPEG): the geotransform and the coordinate
// system. Read on its own, through the system's XML reader and strict numbers, so that GDAL's
// side files stay off for everything else.
class AuxXmlGeoreference {
public:
    std::array<double, 6> geoTransform{}; // GDAL's order, from the pixels' corners
    QByteArray srs; // WKT or any definition PROJ reads

    // IMAGE.aux.xml's name.
    static QString sideFileOf(const QString& image);
    // The georeferencing of file (an .aux.xml); absent with *error when it holds none or is
    // not read whole.
    [[nodiscard]] static std::optional<AuxXmlGeoreference> read(const QString& file, QString* error);
    // The same of a side file's text.
    [[nodiscard]] static std::optional<AuxXmlGeoreference> parse(std::string_view text, QString* error);
};

} // namespace roamtrace::maputils
