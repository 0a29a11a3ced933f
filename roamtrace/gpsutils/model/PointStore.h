#pragma once

#include "roamtrace/gpsutils/geo/GeoPoint.h"
#include "roamtrace/gpsutils/geo/TrackPoint.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace roamtrace::gpsutils {

// Owns the points of one or more TrackRecords: plain GeoPoints and TrackPoints in chunks of
// CHUNK_POINTS, so that a point's address never changes and reading a long log costs one
// allocation per chunk rather than one per point. Records made by splitting share the store
// (shared_ptr) and hold pointers into it.
class PointStore {
public:
    static constexpr std::size_t CHUNK_POINTS = 4096;

    PointStore() = default;
    PointStore(const PointStore&) = delete;
    PointStore& operator=(const PointStore&) = delete;
    ~PointStore();

    GeoPoint* newGeoPoint(); // a fresh GeoPoint, as its constructor leaves it
    TrackPoint* newTrackPoint(); // a fresh TrackPoint, as its constructor leaves it
    GeoPoint* newGeoPoint(const GeoPoint& from); // a copy of from's GeoPoint fields
    TrackPoint* newTrackPoint(const TrackPoint& from); // a copy of from

    // Destroys every point; the chunks are kept for reuse.
    void clear();

    std::size_t geoPointCount() const { return myGeoPoints.count; }
    std::size_t trackPointCount() const { return myTrackPoints.count; }

private:
    template <typename T>
    struct Pool {
        struct alignas(T) Slot {
            std::byte bytes[sizeof(T)];
        };
        std::vector<std::unique_ptr<Slot[]>> chunks;
        std::size_t count = 0; // constructed points, in chunk order

        template <typename... Args>
        T* add(Args&&... args);
        void clear();
    };

    Pool<GeoPoint> myGeoPoints;
    Pool<TrackPoint> myTrackPoints;
};

} // namespace roamtrace::gpsutils
