#include "roamtrace/gpsutils/geo/MeasuredPoint.h"

#include "roamtrace/gpsutils/io/Converters.h"

#include <cmath>

namespace roamtrace::gpsutils {

namespace {

constexpr std::int64_t kMsPerDay = 86400000;

std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Days since 1970-01-01 of a proleptic Gregorian date with month 1..12.
std::int64_t daysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d)
{
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = floorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

} // namespace

MeasuredPoint::MeasuredPoint()
{
    resetMeasured();
}

void MeasuredPoint::resetMeasured()
{
    measureTime = now();
    const auto dayStart = std::chrono::floor<std::chrono::days>(measureTime);
    // The calendar date of the last day seen, per thread: every new fix and point comes here.
    thread_local bool isCached = false;
    thread_local std::chrono::sys_days cachedDay;
    thread_local std::int32_t cachedDate = 0;
    if (!isCached || dayStart != cachedDay) {
        isCached = true;
        const std::chrono::year_month_day ymd{ dayStart };
        cachedDate = static_cast<std::int32_t>(
                         static_cast<unsigned>(ymd.day()) * 10000 + static_cast<unsigned>(ymd.month()) * 100) +
            (static_cast<int>(ymd.year()) - 2000);
        cachedDay = dayStart;
    }
    date = cachedDate;
    const std::chrono::hh_mm_ss hms{ measureTime - dayStart };
    time = static_cast<double>(hms.hours().count() * 10000 + hms.minutes().count() * 100 + hms.seconds().count());
    altGeoid = -1.0;
    heading = -1.0;
    speed = -1.0;
}

void MeasuredPoint::initialise()
{
    GeoPoint::initialise();
    resetMeasured();
}

std::unique_ptr<GeoPoint> MeasuredPoint::getCopy() const
{
    auto copy = std::make_unique<MeasuredPoint>();
    copy->copyFrom(*this);
    return copy;
}

void MeasuredPoint::copyFrom(const GeoPoint& o)
{
    if (const MeasuredPoint* m = o.asMeasuredPoint()) {
        copyGeoFields(o);
        copyMeasuredFields(*m);
    }
}

void MeasuredPoint::copyMeasuredFields(const MeasuredPoint& o)
{
    time = o.time;
    altGeoid = o.altGeoid;
    date = o.date;
    measureTime = o.measureTime;
    heading = o.heading;
    speed = o.speed;
    satsInSolution = o.satsInSolution;
    hDOP = o.hDOP;
    vDOP = o.vDOP;
    isDifferential = o.isDifferential;
}

double MeasuredPoint::timeTo(const MeasuredPoint& p) const
{
    return static_cast<double>((measureTime - p.measureTime).count()) / 1000.0;
}

void MeasuredPoint::computeTime()
{
    const std::int64_t d = date;
    const std::int64_t day = d / 10000;
    const std::int64_t month = (d - day * 10000) / 100;
    const std::int64_t year = d - day * 10000 - month * 100 + 2000;
    const std::int64_t t = Converters::toInt(time);
    const std::int64_t hour = t / 10000;
    const std::int64_t minute = (t - hour * 10000) / 100;
    const std::int64_t second = t - hour * 10000 - minute * 100;
    // The time field holds whole milliseconds; truncating its binary fraction would make
    // 123519.3 into 19.299 s.
    const std::int64_t millis = Converters::toInt(std::round((time - static_cast<double>(t)) * 1000.0));
    measureTime = makeTime(year, month, day, hour, minute, second, millis);
}

MeasuredPoint::Time MeasuredPoint::now()
{
    return std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

MeasuredPoint::Time MeasuredPoint::makeTime(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour,
    std::int64_t minute, std::int64_t second, std::int64_t millis)
{
    // Lenient like a calendar: month 13 is January of the next year, day 0 the last day of
    // the month before. Years are limited so that nothing overflows on nonsense input.
    constexpr std::int64_t kYearLimit = 100000000;
    year = year > kYearLimit ? kYearLimit : (year < -kYearLimit ? -kYearLimit : year);
    const std::int64_t monthIndex = month - 1;
    year += floorDiv(monthIndex, 12);
    const std::int64_t m = monthIndex - floorDiv(monthIndex, 12) * 12 + 1;
    // Consecutive fixes and log lines nearly always fall in the same month: its first day is
    // kept from the previous call (per thread, as the reading thread and the UI thread both
    // come here).
    thread_local std::int64_t cachedYear = 1970;
    thread_local std::int64_t cachedMonth = 1;
    thread_local std::int64_t cachedDays = 0;
    if (year != cachedYear || m != cachedMonth) {
        cachedDays = daysFromCivil(year, m, 1);
        cachedYear = year;
        cachedMonth = m;
    }
    const std::int64_t days = cachedDays + day - 1;
    const std::int64_t ms = days * kMsPerDay + hour * 3600000 + minute * 60000 + second * 1000 + millis;
    return Time{ std::chrono::milliseconds{ ms } };
}

std::string MeasuredPoint::formatHeading() const
{
    return Converters::formatHeading(heading);
}

std::string MeasuredPoint::formatSpeed(const UnitSystem& units) const
{
    return Converters::formatSpeed(speed, units);
}

} // namespace roamtrace::gpsutils
