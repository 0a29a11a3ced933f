#include "roamtrace/gpsutils/model/PointStore.h"

#include <new>
#include <utility>

namespace roamtrace::gpsutils {

template <typename T>
template <typename... Args>
T* PointStore::Pool<T>::add(Args&&... args)
{
    const std::size_t chunk = count / CHUNK_POINTS;
    if (chunk == chunks.size()) {
        // Default-initialised: the slots are raw storage until a point is built in them.
        chunks.emplace_back(new Slot[CHUNK_POINTS]);
    }
    Slot& slot = chunks[chunk][count % CHUNK_POINTS];
    T* point = ::new (static_cast<void*>(slot.bytes)) T(std::forward<Args>(args)...);
    ++count;
    return point;
}

template <typename T>
void PointStore::Pool<T>::clear()
{
    // The points hold only numbers: their destructors have nothing to release, so the slots
    // are simply reused (the lifetime of each point ends when a new one is built in its slot).
    // This saves a pass over every point, each time a long log is read again.
    count = 0;
}

PointStore::~PointStore()
{
    myGeoPoints.clear();
    myTrackPoints.clear();
}

GeoPoint* PointStore::newGeoPoint()
{
    return myGeoPoints.add();
}

TrackPoint* PointStore::newTrackPoint()
{
    return myTrackPoints.add();
}

GeoPoint* PointStore::newGeoPoint(const GeoPoint& from)
{
    GeoPoint* point = myGeoPoints.add();
    point->copyFrom(from);
    return point;
}

TrackPoint* PointStore::newTrackPoint(const TrackPoint& from)
{
    return myTrackPoints.add(from);
}

void PointStore::clear()
{
    myGeoPoints.clear();
    myTrackPoints.clear();
}

} // namespace roamtrace::gpsutils
