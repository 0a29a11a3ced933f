#pragma once

#include "roamtrace/gpsutils/model/TrackRecord.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>

namespace roamtrace::gpsutils {

// Fixture of the writer and converter tests: a scratch directory of its own, tracks built
// from rows, files read back whole.
class ExportFileTest : public ::testing::Test {
public:
    // One point of a test track; a row with plain set is a point line's GeoPoint.
    struct Row {
        double lat = 0.0;
        double lon = 0.0;
        double alt = 0.0;
        int date = 30308; // ddmmyy: 3 March 2008
        double time = 70509; // hhmmss.sss UTC
        double speed = 0.0; // km/h
        double duration = 0.0;
        bool plain = false;
    };

    static TrackRecord makeTrack(std::initializer_list<Row> rows)
    {
        TrackRecord tr;
        for (const Row& r : rows) {
            if (r.plain) {
                GeoPoint& g = tr.addGeoPoint();
                g.lat = r.lat;
                g.lon = r.lon;
                g.altSeaLevel = r.alt;
                continue;
            }
            TrackPoint& p = tr.addTrackPoint();
            p.lat = r.lat;
            p.lon = r.lon;
            p.altSeaLevel = r.alt;
            p.date = r.date;
            p.time = r.time;
            p.speed = r.speed;
            p.durationHere = r.duration;
            p.computeTime();
        }
        return tr;
    }

    static std::string readFile(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    }

    static void writeFile(const std::filesystem::path& path, const std::string& bytes)
    {
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }

protected:
    roamtrace::test::ScratchDir myScratch;
    const std::filesystem::path& myDir = myScratch.path();
};

} // namespace roamtrace::gpsutils
