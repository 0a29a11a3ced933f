#pragma once

#include "roamtrace/gpsutils/io/Result.h"
#include "roamtrace/maputils/model/TileMath.h"

#include <QString>

#include <vector>

namespace roamtrace::maputils {

// Where a download for offline use takes its tiles: a south, west, north, east rectangle in
// degrees, or a corridor of METRES each side of a path. The Navigate panel and the command
// line both read what the user typed or chose through it, with the same words for a mistake.
class DownloadArea {
public:
    static DownloadArea rectangle(double south, double west, double north, double east);
    static DownloadArea corridor(std::vector<TileMath::Position> path, double metres);
    // "S,W,N,E" in degrees, blanks allowed around the numbers; whether the rectangle is one
    // a download can take is TileDownload's to say.
    [[nodiscard]] static gpsutils::Result<DownloadArea> parseRectangle(const QString& text);
    // The track and route points of a GPX file, in their order, as a corridor's path.
    [[nodiscard]] static gpsutils::Result<DownloadArea> corridorAlongGpx(const QString& gpxFile, double metres);

    // The rectangle as parseRectangle() reads it back.
    QString rectangleText() const;

    bool isCorridor = false;
    double south = 0, west = 0, north = 0, east = 0; // degrees
    std::vector<TileMath::Position> path;
    double metres = 0; // each side of the path
};

} // namespace roamtrace::maputils
