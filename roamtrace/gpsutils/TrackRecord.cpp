/*
 * Keeps a track as an ordered list of pointers, vPoints, into a PointStore that owns the points
 * and may be shared between records. Adding creates the point in the store and then lists it;
 * removing one only takes it off the list. Split tracks hold the same store as their source, so
 * the points outlive either record, and a change made to a point through one shows in the other.
 * The statistics, reversal and coordinate passes rewrite points in place. File reading is
 * delegated to TrackLogReader and writing to LogFileWriter.
 */
#include "roamtrace/gpsutils/TrackRecord.h"

#include "roamtrace/gpsutils/LogFileWriter.h"
#include "roamtrace/gpsutils/TrackLogReader.h"

#include <algorithm>
#include <cmath>

namespace roamtrace::gpsutils {

TrackRecord::TrackRecord() : myStore(std::make_shared<PointStore>()) {}

PointStore& TrackRecord::store()
{
    if (!myStore) { // a moved-from record
        myStore = std::make_shared<PointStore>();
    }
    return *myStore;
}

bool TrackRecord::readLogFile(const std::filesystem::path& file, TrackRecord& tr, int option,
                              std::string* error)
{
    return TrackLogReader::readFile(file, tr, option, error);
}

std::unique_ptr<TrackRecord> TrackRecord::readLogFile(const std::filesystem::path& file,
                                                      int option, std::string* error)
{
    auto tr = std::make_unique<TrackRecord>();
    if (!TrackLogReader::readFile(file, *tr, option, error)) {
        // The partly filled record is dropped with its points, so the caller gets a complete
        // record or null.
        return nullptr;
    }
    return tr;
}

bool TrackRecord::readLogText(std::string_view text, TrackRecord& tr, int option,
                              std::string* error)
{
    (void)error; // text in memory cannot fail to be read
    return TrackLogReader::readText(text, tr, option);
}

bool TrackRecord::isValidTrackLog(std::string_view line)
{
    // Fifteen commas mean at least 16 fields; the contents of the fields are not looked at.
    return std::count(line.begin(), line.end(), ',') >= 15;
}

bool TrackRecord::writeLogFile(const std::filesystem::path& file, std::string* error)
{
    LogFileWriter writer;
    if (!writer.open(file)) {
        if (error != nullptr) {
            *error = writer.errorText();
        }
        return false;
    }
    // One line buffer for every line.
    char line[GeoPoint::LINE_BUFFER_SIZE];
    for (GeoPoint* p : vPoints) {
        const int n = p->formatInBuffer(line);
        if (!writer.write(std::string_view(line, static_cast<std::size_t>(n)))) {
            // A failed write only ends the loop; the result of commit() below decides what the
            // caller is told.
            break;
        }
    }
    if (!writer.commit()) {
        if (error != nullptr) {
            *error = writer.errorText();
        }
        return false;
    }
    return true;
}

void TrackRecord::makeOneTrack()
{
    if (vPoints.empty()) {
        return;
    }
    // All points are checked before any is changed, so a mixed record stays as it was and the loop
    // below needs no null tests.
    for (GeoPoint* p : vPoints) {
        if (p->asTrackPoint() == nullptr) {
            return; // statistics need times: only a record of track points has them
        }
    }
    TrackPoint* prev = vPoints.front()->asTrackPoint();
    prev->durationHere = 0.0;
    prev->lengthHere = 0.0;
    prev->downwardsHere = 0.0;
    prev->upwardsHere = 0.0;
    prev->avgSpeed = 0.0;
    prev->avgHeading = 0.0;
    // Climb and descent count only once the altitude is more than 10 m from this reference, which
    // then moves, so small jitter does not add up. With altitudes 100, 106, 111 and 104, the
    // second adds nothing, the third adds 11 m of climb and sets the reference to 111, and the
    // fourth, 7 m lower, adds nothing.
    double referenceAlt = prev->altSeaLevel; // m
    for (std::size_t i = 1; i < vPoints.size(); ++i) {
        TrackPoint* c = vPoints[i]->asTrackPoint();
        const double dur = c->timeTo(*prev);
        c->durationHere = prev->durationHere + dur;
        const double dist = prev->distance(*c);
        c->lengthHere = prev->lengthHere + dist;
        const double diff = c->altSeaLevel - referenceAlt;
        if (std::fabs(diff) > 10.0 && diff < 0) {
            c->downwardsHere = prev->downwardsHere - diff;
            c->upwardsHere = prev->upwardsHere;
            referenceAlt = c->altSeaLevel;
        } else if (std::fabs(diff) > 10.0 && diff > 0) {
            c->upwardsHere = prev->upwardsHere + diff;
            c->downwardsHere = prev->downwardsHere;
            referenceAlt = c->altSeaLevel;
        } else {
            c->upwardsHere = prev->upwardsHere;
            c->downwardsHere = prev->downwardsHere;
        }
        // The factor 3.6 turns m/s into km/h: 10 m in 2 s gives 18. Two points with the same time
        // get 0 instead of a division by zero.
        c->avgSpeed = dur == 0.0 ? 0.0 : 3.6 * dist / dur;
        c->avgHeading = prev->headingTo(*c);
        prev = c;
    }
}

std::vector<TrackRecord> TrackRecord::makeSplitTracks() const
{
    std::vector<TrackRecord> tracks;
    if (vPoints.size() <= 1) {
        return tracks;
    }
    // Each part copies pointers, not points, and holds the shared store so that those pointers
    // stay valid after the source record is gone.
    auto makePart = [this](std::size_t from, std::size_t to) {
        TrackRecord part;
        part.myStore = myStore;
        part.vPoints.assign(vPoints.begin() + static_cast<std::ptrdiff_t>(from),
                            vPoints.begin() + static_cast<std::ptrdiff_t>(to));
        return part;
    };
    std::size_t start = 0;
    for (std::size_t i = 1; i < vPoints.size(); ++i) {
        const TrackPoint* t = vPoints[i]->asTrackPoint();
        // A zero duration marks the start of a new recording. Durations 0, 5, 9, 0, 4 give the
        // parts [0, 3) and [3, 5); the first point is not tested because it always opens a part.
        if (t != nullptr && t->durationHere == 0.0) {
            tracks.push_back(makePart(start, i));
            start = i;
        }
    }
    // The last part is added only if a split was found, so an empty result means the record is one
    // track.
    if (!tracks.empty()) {
        tracks.push_back(makePart(start, vPoints.size()));
    }
    return tracks;
}

void TrackRecord::reverse()
{
    std::reverse(vPoints.begin(), vPoints.end());
    if (vPoints.empty()) {
        return;
    }
    // Plain points have no duration: they count as 0.
    const TrackPoint* first = vPoints.front()->asTrackPoint();
    // Copied before the loop, which overwrites the first point's duration at once. Durations 0, 4,
    // 10 are reversed to 10, 4, 0 and become 0, 6, 10.
    const double total = first != nullptr ? first->durationHere : 0.0;
    for (GeoPoint* p : vPoints) {
        if (TrackPoint* t = p->asTrackPoint()) {
            t->durationHere = total - t->durationHere;
        }
    }
}

void TrackRecord::reCompute()
{
    for (GeoPoint* p : vPoints) {
        // Existing latitude and longitude are kept; only points lacking them are filled in, before
        // the second step that runs for every point.
        if (!p->hasLatLon()) {
            p->computeLatLonAlt();
        }
        p->computeLatLonToUTMRef();
    }
}

GeoPoint& TrackRecord::addPoint(const GeoPoint& p)
{
    // Measured points are stored as track points so their extra values have a place; others stay
    // plain.
    if (p.asMeasuredPoint() != nullptr) {
        TrackPoint& t = addTrackPoint();
        t.copyFrom(p);
        return t;
    }
    return addGeoPoint(p);
}

TrackPoint& TrackRecord::addTrackPoint()
{
    TrackPoint* t = store().newTrackPoint();
    vPoints.push_back(t);
    return *t;
}

GeoPoint& TrackRecord::addGeoPoint()
{
    GeoPoint* g = store().newGeoPoint();
    vPoints.push_back(g);
    return *g;
}

TrackPoint& TrackRecord::addTrackPoint(const TrackPoint& p)
{
    TrackPoint* t = store().newTrackPoint(p);
    vPoints.push_back(t);
    return *t;
}

GeoPoint& TrackRecord::addGeoPoint(const GeoPoint& p)
{
    GeoPoint* g = store().newGeoPoint(p);
    vPoints.push_back(g);
    return *g;
}

void TrackRecord::removeAt(std::size_t index)
{
    // The point's storage stays in the store until the record is emptied.
    if (index < vPoints.size()) {
        vPoints.erase(vPoints.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

void TrackRecord::removeAll()
{
    vPoints.clear();
    // The store is emptied in place only when no other record holds it. Otherwise this record
    // takes a new one, so split parts keep their points.
    if (myStore && myStore.use_count() == 1) {
        myStore->clear();
    } else {
        myStore = std::make_shared<PointStore>();
    }
}

} // namespace roamtrace::gpsutils
