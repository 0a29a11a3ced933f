#include "roamtrace/gpsutils/model/TrackProfile.h"

#include "roamtrace/gpsutils/io/Converters.h"
#include "roamtrace/gpsutils/geo/GeoPoint.h"
#include "roamtrace/gpsutils/geo/MeasuredPoint.h"
#include "roamtrace/gpsutils/model/TrackStatistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace roamtrace::gpsutils {

namespace {
constexpr float NONE = std::numeric_limits<float>::quiet_NaN();
} // namespace

void TrackProfile::clear()
{
    *this = TrackProfile();
}

void TrackProfile::reserve(std::size_t points)
{
    myDistance.reserve(points);
    myTime.reserve(points);
    myAltitude.reserve(points);
    mySpeed.reserve(points);
}

void TrackProfile::add(const GeoPoint& p, bool startsTrack)
{
    GeoPoint here;
    here.lat = p.lat;
    here.lon = p.lon;
    here.altSeaLevel = p.altSeaLevel;
    here.computeCartesian();
    const MeasuredPoint* m = p.asMeasuredPoint();
    const std::int64_t ms = m != nullptr ? m->measureTime.time_since_epoch().count() : 0;
    // Distances and step speeds over the steps of TrackStatistics, at least MIN_STEP_TIME
    // long, so that both tell the same distance; a point within a step lies at the chord from
    // the step's start, and has no step speed of its own.
    const bool withinStep = hasPrevious && !startsTrack && m != nullptr && anchorHasTime && ms >= myAnchorMs &&
        ms - myAnchorMs < TrackStatistics::MIN_STEP_TIME;
    double step = 0.0;
    if (hasPrevious) {
        const double dx = here.myX - myPrevX, dy = here.myY - myPrevY, dz = here.myZ - myPrevZ;
        step = std::sqrt(dx * dx + dy * dy + dz * dz);
        myTotalDistance = myAnchorDistance + step;
    }
    float time = NONE;
    float speed = NONE;
    if (m != nullptr) {
        if (!myHasTime) {
            myHasTime = true;
            myStartMs = ms;
        }
        const double t = static_cast<double>(ms - myStartMs) / 1000.0;
        time = static_cast<float>(t);
        myLastTime = std::max(myLastTime, t);
        if (m->speed >= 0.0) {
            speed = static_cast<float>(m->speed);
        } else if (hasPrevious && !startsTrack && !withinStep && anchorHasTime && ms > myAnchorMs) {
            speed =
                static_cast<float>(Converters::KMH_PER_MPS * step / (static_cast<double>(ms - myAnchorMs) / 1000.0));
        }
    }
    myDistance.push_back(static_cast<float>(myTotalDistance));
    myTime.push_back(time);
    myAltitude.push_back(p.hasAltitude() ? static_cast<float>(p.altSeaLevel) : NONE);
    mySpeed.push_back(speed);
    hasPrevious = true;
    if (!withinStep) {
        myPrevX = here.myX;
        myPrevY = here.myY;
        myPrevZ = here.myZ;
        anchorHasTime = m != nullptr;
        myAnchorMs = ms;
        myAnchorDistance = myTotalDistance;
    }
}

bool TrackProfile::range(Quantity q, double& min, double& max) const
{
    const std::vector<float>& v = q == Quantity::Altitude ? myAltitude : mySpeed;
    bool any = false;
    float lo = 0.0F, hi = 0.0F;
    for (const float x : v) {
        if (std::isnan(x)) {
            continue;
        }
        if (!any) {
            lo = hi = x;
            any = true;
        } else {
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
    }
    min = lo;
    max = hi;
    return any;
}

void TrackProfile::columns(Axis axis, Quantity q, int width, std::vector<Column>& out) const
{
    out.assign(static_cast<std::size_t>(std::max(width, 0)), Column());
    if (width <= 0) {
        return;
    }
    const std::vector<float>& xs = axis == Axis::Distance ? myDistance : myTime;
    const std::vector<float>& ys = q == Quantity::Altitude ? myAltitude : mySpeed;
    const double length = axisLength(axis);
    const double scale = length > 0.0 ? width / length : 0.0;
    const std::size_t n = xs.size();
    Column* const c = out.data();
    for (std::size_t i = 0; i < n; ++i) {
        const float x = xs[i];
        const float y = ys[i];
        if (std::isnan(x) || std::isnan(y)) {
            continue;
        }
        int k = static_cast<int>(x * scale);
        k = k < 0 ? 0 : (k >= width ? width - 1 : k);
        Column& col = c[k];
        if (!col.has) {
            col.has = true;
            col.min = col.max = y;
        } else {
            col.min = y < col.min ? y : col.min;
            col.max = y > col.max ? y : col.max;
        }
    }
}

} // namespace roamtrace::gpsutils
