#include "roamtrace/gpsutils/model/TrackRecord.h"

#include "roamtrace/gpsutils/model/ClimbRule.h"
#include "roamtrace/gpsutils/io/Converters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace roamtrace::gpsutils {

TrackRecord::TrackRecord() : myStore(std::make_shared<PointStore>())
{ }

PointStore& TrackRecord::store()
{
    if (!myStore) { // a moved-from record
        myStore = std::make_shared<PointStore>();
    }
    return *myStore;
}

bool TrackRecord::isValidTrackLog(std::string_view line)
{
    // Runs for every line read: commas are counted eight bytes at a time (exactly, with no
    // carry between bytes).
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    std::size_t commas = 0;
    std::size_t i = 0;
    for (; i + 8 <= line.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, line.data() + i, 8);
        const std::uint64_t x = w ^ (kOnes * static_cast<unsigned char>(','));
        // High bit of each byte set where the byte of x is zero.
        const std::uint64_t zero = ~(((x & kLow7) + kLow7) | x | kLow7);
        commas += static_cast<std::size_t>(((zero >> 7) * kOnes) >> 56);
    }
    for (; i < line.size(); ++i) {
        commas += line[i] == ',' ? 1u : 0u;
    }
    return commas >= 15;
}

void TrackRecord::makeOneTrack()
{
    if (vPoints.empty()) {
        return;
    }
    // Statistics need times: only a record of track points has them. Every point lives in
    // the store, so a store without plain points spares a pass over the whole record.
    if (!myStore || myStore->geoPointCount() != 0) {
        for (GeoPoint* p : vPoints) {
            if (p->asTrackPoint() == nullptr) {
                return;
            }
        }
    }
    auto* prev = static_cast<TrackPoint*>(vPoints.front());
    ClimbRule climb(ClimbRule::Comparison::MoreThan);
    startOneTrack(*prev, climb);
    for (std::size_t i = 1; i < vPoints.size(); ++i) {
        auto* c = static_cast<TrackPoint*>(vPoints[i]);
        continueOneTrack(*prev, *c, climb);
        prev = c;
    }
}

void TrackRecord::startOneTrack(TrackPoint& first, ClimbRule& climb)
{
    first.durationHere = 0.0;
    first.lengthHere = 0.0;
    first.downwardsHere = 0.0;
    first.upwardsHere = 0.0;
    first.avgSpeed = 0.0;
    first.avgHeading = 0.0;
    climb.reset();
    if (first.altSeaLevel != -1.0) {
        climb.add(first.altSeaLevel);
    }
}

void TrackRecord::continueOneTrack(TrackPoint& prev, TrackPoint& c, ClimbRule& climb)
{
    const double dur = c.timeTo(prev);
    c.durationHere = durationAfter(prev.durationHere, dur);
    const double dist = prev.distance(c);
    c.lengthHere = prev.lengthHere + dist;
    // An unknown altitude (-1) counts neither way; the first known one becomes the reference.
    if (c.altSeaLevel != -1.0) {
        climb.add(c.altSeaLevel);
    }
    c.upwardsHere = climb.climb();
    c.downwardsHere = climb.descent();
    c.avgSpeed = dur == 0.0 ? 0.0 : Converters::KMH_PER_MPS * dist / dur;
    c.avgHeading = prev.headingTo(c);
}

double TrackRecord::durationAfter(double duration, double step)
{
    return std::round((duration + step) * 1000.0) / 1000.0;
}

std::vector<TrackRecord> TrackRecord::makeSplitTracks() const
{
    std::vector<TrackRecord> tracks;
    if (vPoints.size() <= 1) {
        return tracks;
    }
    auto makePart = [this](std::size_t from, std::size_t to) {
        TrackRecord part;
        part.myStore = myStore;
        part.vPoints.assign(
            vPoints.begin() + static_cast<std::ptrdiff_t>(from), vPoints.begin() + static_cast<std::ptrdiff_t>(to));
        return part;
    };
    std::size_t start = 0;
    for (std::size_t i = 1; i < vPoints.size(); ++i) {
        const TrackPoint* t = vPoints[i]->asTrackPoint();
        if (t != nullptr && t->durationHere == 0.0) {
            tracks.push_back(makePart(start, i));
            start = i;
        }
    }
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
        if (!p->hasLatLon()) {
            p->computeLatLonAlt();
        }
        p->computeLatLonToUTMRef();
    }
}

GeoPoint& TrackRecord::addPoint(const GeoPoint& p)
{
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
    if (myStore && myStore.use_count() == 1) {
        myStore->clear();
    } else {
        myStore = std::make_shared<PointStore>();
    }
}

} // namespace roamtrace::gpsutils
