#pragma once

#include "roamtrace/gpsutils/TrackRecord.h"

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace roamtrace::gpsutils {

// Writes one track, or a list of tracks, as a KML 2.0 file: every segment between two
// consecutive points is a line of its own, coloured on a 16-colour scale (dark blue lowest,
// dark red highest) by the value of its end point, with a legend folder of the 16 colours.
// The third coordinate of each position is the value of the chosen kind, not always the
// altitude; each segment's coordinates are two "lon,lat,value" tuples separated by a blank,
// without the blank of the numbers' sign positions. A plain GeoPoint (a point line of the log) counts 0 for time and speed.
//
// The writer keeps references to the records it was made with; they must outlive it.
class ExporterToKML {
public:
    static constexpr int DF_ALTITUDE = 1; // altSeaLevel, m
    static constexpr int DF_TIME = 2;     // durationHere, s since the track's start
    static constexpr int DF_SPEED = 3;    // speed, km/h
    static constexpr int COLOR_COUNT = 16;

    explicit ExporterToKML(const TrackRecord& tr);
    // An empty list leaves the writer without tracks; it then writes a valid document with no
    // track and a legend from 0 to 1.
    explicit ExporterToKML(const std::vector<TrackRecord>& tracks);

    // Writes the file, creating or replacing it. Callers pass one of the DF_ kinds; any other
    // colours everything by 0 and names no quantity in the legend. The bytes go to a temporary
    // file that replaces the file only when complete, so a failure leaves any earlier file as
    // it was. False on failure; error() then says why, naming the file.
    bool exportToFile(const std::string& file, int dataKind);
    const std::string& error() const { return myError; }

    // Called now and then during exportToFile with the fraction of points written (0..1).
    void setProgressListener(std::function<void(double)> listener)
    {
        myProgress = std::move(listener);
    }

    // Sets myMinVal and myMaxVal over every point of every track; max = min + 1 when they are
    // equal, and 0 and 1 when there is no point at all.
    void scanMinMaxLegendValues(int dataKind);
    // Colour index 0..15 of a value, half up between myMinVal and myMaxVal.
    int colorIndexOf(double value) const;
    // A point's value of the kind.
    static double valueOf(const GeoPoint& p, int dataKind);

    // The number texts; each writes at b[0] and returns its length. b needs 12 bytes.
    static int formatLatOrLon(std::span<char> b, double degrees); // " 048.858000", 11
    static int formatAltitude(std::span<char> b, double metres);  // " 0035.0", 7
    static int formatSpeed(std::span<char> b, double kmh);        // " 012.3", 6
    static int formatDuration(std::span<char> b, double seconds); // " 00125", 6 (truncated)
    static int formatIdxPoint(std::span<char> b, int index);      // " 0001", 5
    // The value text of the kind.
    static int formatValue(std::span<char> b, double value, int dataKind);

    double myMinVal = 0.0;
    double myMaxVal = 0.0;

private:
    std::vector<const TrackRecord*> myTracks;
    std::function<void(double)> myProgress;
    std::string myError;
};

} // namespace roamtrace::gpsutils
