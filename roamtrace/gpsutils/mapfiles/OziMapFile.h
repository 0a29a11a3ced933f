#pragma once

#include "roamtrace/gpsutils/io/Result.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace roamtrace::gpsutils {

// An OziExplorer calibration file (".map"): the scan it names, its datum and projection, and
// its calibration points, each tying a pixel to a latitude and longitude or to grid
// coordinates in the map's projection. Reading only; what the names mean (datums and
// projections through PROJ) is the importer's business.
//
//   OziExplorer Map Data File Version 2.2
//   Town
//   C:\maps\town.jpg
//   1 ,Map Code,
//   WGS 84,WGS 84,   0.0000,   0.0000,WGS 84
//   ...
//   Map Projection,Transverse Mercator,PolyCal,No,AutoCalOnly,No,BSBUseWPX,No
//   Point01,xy,  120,  340,in, deg,  48, 51.4933,N,   2, 17.6700,E, grid,   ,  ,  ,N
//   Point02,xy,  900, 1200,in, deg,    ,        ,N,    ,        ,E, grid, 31, 448251.0, 5411932.0,N
//   Projection Setup,     0.000000000,     3.000000000,     0.999600000,     500000.00,  0.00,,,,,,
//   IWH,Map Image Width/Height,1024,1400
class OziMapFile {
public:
    static constexpr std::size_t MAXFILESIZE = 1u << 20; // bytes; real ones are a few kB
    static constexpr std::string_view SIGNATURE = "OziExplorer Map Data File";

    struct Point {
        double x = 0.0; // image pixels, 0 = left column / top row
        double y = 0.0;
        bool hasLatLon = false;
        double lat = 0.0; // degrees, in the map's datum, south negative
        double lon = 0.0; // degrees, west negative
        bool hasGrid = false;
        int zone = 0; // UTM zone when given, else 0
        double easting = 0.0; // metres in the map's projection
        double northing = 0.0;
        bool south = false; // grid hemisphere
    };

    // Parses a file's text. A problem (its reason; the caller knows the file) when it is no
    // OziExplorer map file or names no image; unreadable points are left out.
    [[nodiscard]] Result<void> parse(std::string_view text);

    // The image's file name from the path line, without any Windows or POSIX directory.
    std::string imageFileName() const;

    std::string title;
    std::string imagePath; // as written, often a Windows path
    std::string datum; // "WGS 84", "Ord Srvy Grt Britn", ...
    std::string projection; // "Latitude/Longitude", "(UTM) Universal Transverse Mercator", ...
    // Latitude of origin, central meridian (degrees), scale factor, false easting, false
    // northing (metres), standard parallels 1 and 2 (degrees); missing values are 0.
    std::array<double, 7> projectionSetup{};
    bool hasProjectionSetup = false;
    std::vector<Point> points;
    std::int32_t imageWidth = -1; // from the IWH line, -1 when absent
    std::int32_t imageHeight = -1;
};

} // namespace roamtrace::gpsutils
