/*
 * Lists the tracks, routes and waypoints of a GPX file as choices and loads one of them, parsing
 * the file afresh each time. One collector serves both uses: without a target it only counts, with
 * one it also stores the wanted points. scan() leaves out empty tracks and routes, so load() has
 * to translate the caller's index back, through source and ordinal, into a position among all of
 * them.
 */
#include "roamtrace/gpsutils/formats/GpxWaypointFile.h"

#include "roamtrace/gpsutils/geo/GeoPoint.h"
#include "roamtrace/gpsutils/formats/GpxReader.h"
#include "roamtrace/gpsutils/model/TrackRecord.h"

namespace roamtrace::gpsutils {

namespace {

// Counts the points of each track, route and of the waypoints; with a target, keeps its points.
class ChoiceCollector : public GpxReader::Sink {
public:
    void beginTrack(GpxReader::Kind kind, std::size_t) override
    {
        GpxWaypointFile::Choice c;
        c.source = kind == GpxReader::Kind::Route ? GpxWaypointFile::Source::Route : GpxWaypointFile::Source::Track;
        // The increment applies to whichever counter the condition picks, so a track, a route and
        // a track get 1, 1 and 2.
        c.ordinal = ++(kind == GpxReader::Kind::Route ? routes : tracks);
        choices.push_back(c);
    }
    // back() needs an entry, which holds because the reader calls beginTrack before any name or
    // point of that track.
    void trackName(std::string_view name) override { choices.back().name = name; }
    void beginSegment() override { }
    void endTrack() override { }
    void trackPoint(const GpxReader::Point& p) override
    {
        ++choices.back().points;
        // choices still includes empty tracks here, so wanted must index the unfiltered list.
        if (target != nullptr && !wantsWaypoints && choices.size() - 1 == wanted) {
            keep(p);
        }
    }
    void waypoint(const GpxReader::Point& p) override
    {
        ++waypointCount;
        if (target != nullptr && wantsWaypoints) {
            keep(p);
        }
    }

    std::vector<GpxWaypointFile::Choice> choices;
    std::size_t waypointCount = 0;
    std::size_t tracks = 0;
    std::size_t routes = 0;
    TrackRecord* target = nullptr;
    std::size_t wanted = 0;
    bool wantsWaypoints = false;

private:
    void keep(const GpxReader::Point& p)
    {
        GeoPoint& g = target->addGeoPoint();
        g.lat = p.lat;
        g.lon = p.lon;
        g.altSeaLevel = p.hasEle ? p.ele : -1.0;
        g.computeLatLonToUTMRef();
    }
};

// The reader's problem has no file of its own when the fault is in the text.
Problem readingProblem(const std::filesystem::path& file, const Problem& problem)
{
    return Problem("Error reading " + file.string() + ": " + problem.text());
}

} // namespace

std::string GpxWaypointFile::Choice::label() const
{
    std::string text = name;
    if (text.empty()) {
        text = source == Source::Waypoints ? std::string("Waypoints")
                                           : (source == Source::Route ? "Route " : "Track ") + std::to_string(ordinal);
    }
    // One point gives "Track 2 (1 point)"; every other count takes the plural.
    return text + " (" + std::to_string(points) + (points == 1 ? " point)" : " points)");
}

Result<std::vector<GpxWaypointFile::Choice>> GpxWaypointFile::scan(const std::filesystem::path& file)
{
    GpxReader reader;
    ChoiceCollector collector;
    std::vector<Choice> choices;
    if (const Result<void> done = reader.readFile(file, collector); !done) {
        return readingProblem(file, done.problem());
    }
    for (const Choice& c : collector.choices) {
        if (c.points > 0) {
            choices.push_back(c);
        }
    }
    // All waypoints together form one choice, placed last; its ordinal stays 0.
    if (collector.waypointCount > 0) {
        Choice w;
        w.source = Source::Waypoints;
        w.points = collector.waypointCount;
        choices.push_back(w);
    }
    return choices;
}

// A track or route takes three passes over the file: to list the choices, to find the position and
// to keep the points. Waypoints skip the second.
Result<void> GpxWaypointFile::load(const std::filesystem::path& file, std::size_t choice, TrackRecord& tr)
{
    const Result<std::vector<Choice>> choices = scan(file);
    if (!choices) {
        return choices.problem();
    }
    if (choice >= choices->size()) {
        return Problem("Error reading " + file.string() + ": it holds no such track, route or waypoint list");
    }
    const Choice& c = (*choices)[choice];
    // Points are gathered in a local record and moved to tr after the last pass succeeds, so a
    // failure halfway cannot leave tr partly filled.
    TrackRecord read;
    ChoiceCollector collector;
    collector.target = &read;
    collector.wantsWaypoints = c.source == Source::Waypoints;
    GpxReader reader;
    if (!collector.wantsWaypoints) {
        // The index among all tracks and routes, empty ones included.
        ChoiceCollector counter;
        if (const Result<void> done = reader.readFile(file, counter); !done) {
            return readingProblem(file, done.problem());
        }
        std::size_t index = 0;
        for (; index < counter.choices.size(); ++index) {
            const Choice& k = counter.choices[index];
            // With tracks of 5, 0 and 3 points, choice 1 has ordinal 3 and is found here at index
            // 2.
            if (k.source == c.source && k.ordinal == c.ordinal) {
                break;
            }
        }
        collector.wanted = index;
    }
    if (const Result<void> done = reader.readFile(file, collector); !done) {
        return readingProblem(file, done.problem());
    }
    tr = std::move(read);
    return {};
}

} // namespace roamtrace::gpsutils
