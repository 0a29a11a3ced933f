#pragma once

// The fixes a reference decoder found in the real receivers' logs (tests/fixtures/nmea), and
// the agreement their README states: same date, time within 6 ms, latitude and longitude within
// 2e-6 degrees, altitude within 0.05 m, speed within 0.02 km/h, course within 0.05 degrees.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace roamtrace::testing {

struct FixTolerance {
    static constexpr double SECONDS = 0.006;
    static constexpr double DEGREES = 2e-6;
    static constexpr double ALTITUDE = 0.05; // m
    static constexpr double SPEED = 0.02; // km/h
    static constexpr double COURSE = 0.05; // degrees
};

// One fix as the expected files write it: hhmmss.ss,lat,lon,altMSL,speed_kmh,course,ddmmyy.
// A quantity that is not known (an empty field), or that the side being checked does not
// carry, is NaN and is not compared. The date is always compared: empty is no date.
struct Fix {
    static constexpr double NONE = std::numeric_limits<double>::quiet_NaN();
    double time = NONE; // hhmmss.ss, UTC
    double lat = NONE; // degrees
    double lon = NONE; // degrees
    double alt = NONE; // m
    double speed = NONE; // km/h
    double course = NONE; // degrees
    std::string date; // ddmmyy
};

inline Fix fixFromCsv(const std::string& line)
{
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string f; std::getline(in, f, ',');) {
        fields.push_back(f);
    }
    fields.resize(7);
    const auto number = [](const std::string& f) { return f.empty() ? Fix::NONE : std::stod(f); };
    return { number(fields[0]), number(fields[1]), number(fields[2]), number(fields[3]), number(fields[4]),
        number(fields[5]), fields[6] };
}

inline std::filesystem::path nmeaFixture(const std::string& name)
{
    return std::filesystem::path(ROAMTRACE_SOURCE_DIR) / "tests" / "fixtures" / "nmea" / name;
}

// The expected fixes of a log, by its name without extension ("bu353s4").
inline std::vector<Fix> expectedFixes(const std::string& log)
{
    std::vector<Fix> fixes;
    std::ifstream in(nmeaFixture(log + ".expected.csv"));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            fixes.push_back(fixFromCsv(line));
        }
    }
    return fixes;
}

// The ddmmyy text of a point's date, empty for 0 (no date).
inline std::string dateText(long ddmmyy)
{
    if (ddmmyy == 0) {
        return {};
    }
    char text[16];
    std::snprintf(text, sizeof text, "%06ld", ddmmyy);
    return text;
}

inline double secondsOfDay(double hhmmss)
{
    const double whole = std::floor(hhmmss);
    const long t = static_cast<long>(whole);
    return static_cast<double>((t / 10000) * 3600 + (t / 100 % 100) * 60 + t % 100) + (hhmmss - whole);
}

// Whether got agrees with want in every quantity both know, within the tolerances.
inline ::testing::AssertionResult agrees(const Fix& got, const Fix& want)
{
    std::ostringstream faults;
    const auto near = [&](const char* what, double a, double b, double tolerance) {
        if (!std::isnan(a) && !std::isnan(b) && !(std::fabs(a - b) <= tolerance)) {
            faults << " " << what << " " << a << " (expected " << b << ", within " << tolerance << ")";
        }
    };
    if (!std::isnan(got.time) && !std::isnan(want.time) &&
        !(std::fabs(secondsOfDay(got.time) - secondsOfDay(want.time)) <= FixTolerance::SECONDS)) {
        faults << " time " << got.time << " (expected " << want.time << ")";
    }
    near("lat", got.lat, want.lat, FixTolerance::DEGREES);
    near("lon", got.lon, want.lon, FixTolerance::DEGREES);
    near("alt", got.alt, want.alt, FixTolerance::ALTITUDE);
    near("speed", got.speed, want.speed, FixTolerance::SPEED);
    near("course", got.course, want.course, FixTolerance::COURSE);
    if (got.date != want.date) {
        faults << " date " << got.date << " (expected " << want.date << ")";
    }
    if (faults.str().empty()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "fix at " << want.time << " differs:" << faults.str();
}

// Whether got leaves unknown the same altitude, speed and course as want: a decoder that
// reports a quantity the receiver never sent made it up.
inline ::testing::AssertionResult knowsTheSame(const Fix& got, const Fix& want)
{
    std::ostringstream faults;
    const auto same = [&](const char* what, double a, double b) {
        if (std::isnan(a) != std::isnan(b)) {
            faults << " " << what << (std::isnan(a) ? " unknown" : " known") << " (expected "
                   << (std::isnan(b) ? "unknown" : "known") << ")";
        }
    };
    same("alt", got.alt, want.alt);
    same("speed", got.speed, want.speed);
    same("course", got.course, want.course);
    if (faults.str().empty()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "fix at " << want.time << ":" << faults.str();
}

} // namespace roamtrace::testing
