#pragma once

#include "roamtrace/gpsutils/model/TrackRecord.h"
#include "roamtrace/gpsutils/formats/TrackWriter.h"
#include "roamtrace/gpsutils/io/UnitSystem.h"

#include <array>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace roamtrace::gpsutils {

// Writes one track, or a list of tracks, as a KML 2.0 file: every segment between two
// consecutive points is a line of its own, coloured on a 16-colour scale (dark blue lowest,
// dark red highest) by the value of its end point, with a legend folder of the 16 colours.
// The third coordinate of each position is the value of the chosen kind, not always the
// altitude; each segment's coordinates are two "lon,lat,value" tuples separated by a blank,
// without the blank of the numbers' sign positions. A point without the value (an altitude or
// speed not received, -1) has the tuple "lon,lat", on the ground, and stays out of the legend.
// A plain GeoPoint (a point line of the log) counts 0 for time and speed.
//
// Made without records, it is written point by point as a TrackWriter, after setLegend with
// the range of the values (a first pass over the input: see LegendRange). Made with records,
// it keeps references to them for exportToFile; they must outlive it.
class ExporterToKML : public TrackWriter {
public:
    static constexpr int DF_ALTITUDE = 1; // altSeaLevel, m
    static constexpr int DF_TIME = 2; // durationHere, s since the track's start
    static constexpr int DF_SPEED = 3; // speed, km/h
    static constexpr int DF_SPEED_KNOTS = 4; // speed, knots: the legend of a user of nautical units
    static constexpr int DF_SPEED_MPH = 5; // speed, miles per hour
    static constexpr int DF_ALTITUDE_FEET = 6; // altSeaLevel, legend in feet (KML heights stay metres)
    static constexpr int DF_LAST = DF_ALTITUDE_FEET;
    static constexpr int COLOR_COUNT = 16;

    // The range of the values of every point written, gathered before writing.
    struct LegendRange {
        double min = std::numeric_limits<double>::infinity();
        double max = -std::numeric_limits<double>::infinity();
        void add(const GeoPoint& p, int dataKind);
    };

    ExporterToKML() = default;
    explicit ExporterToKML(const TrackRecord& tr);
    // An empty list leaves the writer without tracks; it then writes a valid document with no
    // track and a legend from 0 to 1.
    explicit ExporterToKML(const std::vector<TrackRecord>& tracks);

    // Writes the file, creating or replacing it. Callers pass one of the DF_ kinds; any other
    // colours everything by 0 and names no quantity in the legend. The bytes go to a temporary
    // file that replaces the file only when complete, so a failure leaves any earlier file as
    // it was. A problem naming the file on failure.
    [[nodiscard]] Result<void> exportToFile(const std::string& file, int dataKind);
    // For writing point by point: the kind of value and its range, before open(). An empty
    // range gives 0 to 1, a single value v gives v to v + 1.
    void setLegend(int dataKind, const LegendRange& range);

    // Called now and then during exportToFile with the fraction of points written (0..1).
    void setProgressListener(std::function<void(double)> listener) { myProgress = std::move(listener); }

    // Sets myMinVal and myMaxVal over every point of every track; max = min + 1 when they are
    // equal, and 0 and 1 when there is no point at all.
    void scanMinMaxLegendValues(int dataKind);
    // Colour index 0..15 of a value, half up between myMinVal and myMaxVal.
    int colorIndexOf(double value) const;
    // Whether a point has the value of the kind: an altitude of -1 is unknown.
    static bool hasValue(const GeoPoint& p, int dataKind);
    // A point's value of the kind.
    static double valueOf(const GeoPoint& p, int dataKind);
    // The kind whose legend speaks the units given: DF_SPEED becomes DF_SPEED_KNOTS or
    // DF_SPEED_MPH, DF_ALTITUDE becomes DF_ALTITUDE_FEET; other kinds stay.
    static int kindInUnits(int dataKind, const UnitSystem& units);

    // The number texts; each writes at b[0] and returns its length. b needs 12 bytes.
    static int formatLatOrLon(std::span<char> b, double degrees); // " 048.858000", 11
    static int formatAltitude(std::span<char> b, double metres); // " 0035.0", 7
    static int formatFeet(std::span<char> b, double feet); // " 00114.8", 8
    static int formatSpeed(std::span<char> b, double kmh); // " 012.3", 6
    static int formatDuration(std::span<char> b, double seconds); // " 00125", 6 (truncated)
    static int formatIdxPoint(std::span<char> b, int index); // " 0001", 5
    // The value text of the kind.
    static int formatValue(std::span<char> b, double value, int dataKind);

    double myMinVal = 0.0;
    double myMaxVal = 0.0;

    void beginTrack() override;
    void addPoint(GeoPoint& p) override;

protected:
    void writeHead() override;
    void writeTail() override;

private:
    // One point's "lon,lat,value" tuple, kept to start the next segment.
    struct PositionText {
        std::array<char, 40> bytes{};
        std::size_t length = 0;
        void format(const GeoPoint& p, int dataKind);
    };

    void endTrack();
    void writeBuf(std::span<const char> b, int length);
    void writeHtmlColor(int c);

    std::vector<const TrackRecord*> myTracks;
    std::function<void(double)> myProgress;
    int myDataKind = DF_ALTITUDE;
    int myTrackIndex = -1;
    std::size_t myPointIndex = 0;
    bool isTrackOpen = false;
    std::array<PositionText, 2> mySlots; // the previous point's and the current point's
    std::size_t myPrevious = 0;
    int myLastColour = 0; // of the last segment, for a point without the value
};

} // namespace roamtrace::gpsutils
