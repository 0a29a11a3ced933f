#include "roamtrace/gpsutils/TrackConverter.h"

#include "ExportFileTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace roamtrace::gpsutils {
namespace {

std::size_t count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
        ++n;
    return n;
}

class TrackConverterTest : public ExportFileTest {
protected:
    void SetUp() override
    {
        ExportFileTest::SetUp();
        // Three recordings: the duration restarts at 0 twice.
        TrackRecord log = makeTrack({{45.0, 6.0, 100, 140305, 120000, 10, 0},
                                     {45.001, 6.0, 105, 140305, 120005, 11, 5},
                                     {45.002, 6.0, 120, 140305, 120009, 12, 9},
                                     {45.010, 6.0, 130, 140305, 130000, 20, 0},
                                     {45.011, 6.0, 90, 140305, 130004, 21, 4},
                                     {45.020, 6.0, 80, 140305, 140000, 30, 0},
                                     {45.021, 6.0, 85, 140305, 140003, 31, 3}});
        log.reCompute();
        ASSERT_TRUE(log.writeLogFile(input()));
    }

    std::filesystem::path input() const { return myDir / "log.txt"; }

    TrackConverter converter(int format, const std::string& output) const
    {
        TrackConverter c;
        c.inputFile = input();
        c.outputFile = myDir / output;
        c.format = format;
        return c;
    }
};

TEST_F(TrackConverterTest, SplitsRecordingsUnlessOneTrackIsAsked)
{
    struct Case {
        int format;
        bool singleTrack;
        const char* trackMarker;
        std::size_t tracks;
    };
    const Case cases[] = {
        {TrackConverter::FORMAT_GPX, false, "<trk>", 3},
        {TrackConverter::FORMAT_GPX, true, "<trk>", 1},
        {TrackConverter::FORMAT_KML, false, "<name>Track ", 3},
        {TrackConverter::FORMAT_KML, true, "<name>Track ", 1},
    };
    for (const Case& c : cases) {
        TrackConverter conv = converter(c.format, "out");
        conv.singleTrack = c.singleTrack;
        conv.overwrite = true;
        ASSERT_EQ(conv.convert(), TrackConverter::Outcome::Done) << conv.message();
        EXPECT_EQ(conv.pointCount(), 7u);
        EXPECT_EQ(conv.trackCount(), c.tracks);
        EXPECT_EQ(count(readFile(myDir / "out"), c.trackMarker), c.tracks) << c.format << c.singleTrack;
    }
}

TEST_F(TrackConverterTest, KmlColoursSpanAllRecordings)
{
    TrackConverter conv = converter(TrackConverter::FORMAT_KML, "out.kml");
    conv.dataKind = 2; // time
    ASSERT_EQ(conv.convert(), TrackConverter::Outcome::Done) << conv.message();
    const std::string doc = readFile(myDir / "out.kml");
    // Durations 0..9 over the three tracks: the 9 s point is the only dark red segment.
    EXPECT_NE(doc.find("<b> 00009</b>"), std::string::npos);
    EXPECT_EQ(count(doc, "<color>CC0000A0</color>"), 1u);
}

TEST_F(TrackConverterTest, CsvKeepsTheLogOrRunsItOnAsOneTrack)
{
    TrackConverter separate = converter(TrackConverter::FORMAT_CSV, "same.txt");
    ASSERT_EQ(separate.convert(), TrackConverter::Outcome::Done) << separate.message();
    EXPECT_EQ(readFile(myDir / "same.txt"), readFile(input()));

    TrackConverter single = converter(TrackConverter::FORMAT_CSV, "one.txt");
    single.singleTrack = true;
    ASSERT_EQ(single.convert(), TrackConverter::Outcome::Done) << single.message();
    TrackRecord back;
    ASSERT_TRUE(TrackRecord::readLogFile(myDir / "one.txt", back, TrackRecord::OPTION_SEPARATETRACK));
    ASSERT_EQ(back.size(), 7u);
    // 12:00:00 to 14:00:03, gaps included.
    EXPECT_EQ(back.trackPointAt(6)->durationHere, 7203);
    EXPECT_GT(back.trackPointAt(6)->lengthHere, back.trackPointAt(2)->lengthHere);
}

TEST_F(TrackConverterTest, RefusedLineIsNamedAndNothingIsWritten)
{
    std::string log = readFile(input());
    const std::size_t third = log.find('\n', log.find('\n') + 1) + 1;
    log.replace(third, 10, " 95.000000"); // latitude out of range on line 3
    writeFile(input(), log);

    TrackConverter conv = converter(TrackConverter::FORMAT_GPX, "out.gpx");
    EXPECT_EQ(conv.convert(), TrackConverter::Outcome::ReadFailed);
    EXPECT_EQ(conv.refusedLine(), 3u);
    EXPECT_EQ(conv.message(), "Error reading input file " + input().string() +
                                  ": line 3 has a position out of range");
    EXPECT_FALSE(std::filesystem::exists(myDir / "out.gpx"));
}

TEST_F(TrackConverterTest, RefusesBeforeReadingOrWriting)
{
    writeFile(myDir / "empty.txt", "");
    writeFile(myDir / "taken.gpx", "keep");
    struct Case {
        const char* input;
        const char* output;
        int format;
        int dataKind;
        TrackConverter::Outcome outcome;
        const char* messageStart;
    };
    const Case cases[] = {
        {"none.txt", "a.gpx", TrackConverter::FORMAT_GPX, 1, TrackConverter::Outcome::NoInput, "File "},
        {"log.txt", "taken.gpx", TrackConverter::FORMAT_GPX, 1, TrackConverter::Outcome::OutputExists,
         "Output file "},
        {"log.txt", "a.kml", TrackConverter::FORMAT_KML, 4, TrackConverter::Outcome::BadOption,
         "Unknown colour data kind 4"},
        {"log.txt", "a.gpx", 3, 1, TrackConverter::Outcome::BadOption, "Unknown output format 3"},
        {"empty.txt", "a.gpx", TrackConverter::FORMAT_GPX, 1, TrackConverter::Outcome::ReadFailed,
         "Error reading input file "},
        {"log.txt", "no-dir/a.gpx", TrackConverter::FORMAT_GPX, 1, TrackConverter::Outcome::WriteFailed,
         "Cannot create "},
    };
    for (const Case& c : cases) {
        TrackConverter conv;
        conv.inputFile = myDir / c.input;
        conv.outputFile = myDir / c.output;
        conv.format = c.format;
        conv.dataKind = c.dataKind;
        EXPECT_EQ(conv.convert(), c.outcome) << c.input << " " << c.output;
        EXPECT_EQ(conv.message().rfind(c.messageStart, 0), 0u) << conv.message();
    }
    EXPECT_EQ(readFile(myDir / "taken.gpx"), "keep");
    EXPECT_FALSE(std::filesystem::exists(myDir / "a.gpx"));
}

TEST_F(TrackConverterTest, ReportsProgressOfBothStages)
{
    TrackConverter conv = converter(TrackConverter::FORMAT_GPX, "out.gpx");
    std::vector<std::pair<TrackConverter::Stage, double>> seen;
    conv.progress = [&](TrackConverter::Stage s, double f) { seen.emplace_back(s, f); };
    ASSERT_EQ(conv.convert(), TrackConverter::Outcome::Done);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().first, TrackConverter::Stage::Reading);
    EXPECT_EQ(seen.back(), std::make_pair(TrackConverter::Stage::Writing, 1.0));
}

TEST_F(TrackConverterTest, NmeaRecordingsAreRecordedAsTheTracerRecords)
{
    // Every recorded point is one of the fixes a reference decoder found; a stationary
    // receiver gives fewer points, since a point is kept only beyond the minimum distance.
    struct Case {
        const char* log;
        bool hasFixes;
    };
    const Case cases[] = {{"bu353s4", true},       {"mt3339", true},        {"garmin-10x", true},
                          {"ublox-neo-m9n-nmea", true}, {"magellan-ec10", false}, {"firefly-II", false}};
    const std::filesystem::path dir = std::filesystem::path(ROAMTRACE_SOURCE_DIR) / "tests" / "fixtures" / "nmea";
    for (const Case& c : cases) {
        TrackConverter conv;
        conv.inputFile = dir / (std::string(c.log) + ".log");
        conv.outputFile = myDir / (std::string(c.log) + ".txt");
        conv.format = TrackConverter::FORMAT_CSV;
        if (!c.hasFixes) {
            EXPECT_EQ(conv.convert(), TrackConverter::Outcome::ReadFailed) << c.log;
            EXPECT_NE(conv.message().find("holds no valid fix"), std::string::npos) << conv.message();
            continue;
        }
        ASSERT_EQ(conv.convert(), TrackConverter::Outcome::Done) << conv.message();
        std::vector<std::array<double, 3>> expected; // time, lat, lon
        std::istringstream in(readFile(dir / (std::string(c.log) + ".expected.csv")));
        for (std::string line; std::getline(in, line);) {
            std::array<double, 3> f{};
            ASSERT_EQ(std::sscanf(line.c_str(), "%lf,%lf,%lf", &f[0], &f[1], &f[2]), 3) << line;
            expected.push_back(f);
        }
        TrackRecord back;
        ASSERT_TRUE(TrackRecord::readLogFile(conv.outputFile, back, TrackRecord::OPTION_SEPARATETRACK));
        ASSERT_GE(back.size(), 2u) << c.log;
        for (std::size_t i = 0; i < back.size(); ++i) {
            const TrackPoint& p = *back.trackPointAt(i);
            const bool known = std::any_of(expected.begin(), expected.end(), [&](const auto& f) {
                return std::abs(f[0] - p.time) < 0.006 && std::abs(f[1] - p.lat) < 2e-6 &&
                       std::abs(f[2] - p.lon) < 2e-6;
            });
            EXPECT_TRUE(known) << c.log << " point " << i << " at " << p.time;
        }
    }
}

TEST(TrackConverterKinds, InputAndOutputKinds)
{
    struct Head {
        const char* bytes;
        bool nmea;
    };
    for (const Head h : {Head{"$GPGGA,1", true}, {"# receiver\n# more\n$GPRMC", true}, {"0200$GPGGA", true},
                         {" 48.858000, 002.294500", false}, {"-33.856800,", false}, {"", false},
                         {"# only a comment", false}, {"12", false}})
        EXPECT_EQ(TrackConverter::isNMEARecording(h.bytes), h.nmea) << h.bytes;

    struct Ext {
        const char* name;
        int format;
    };
    for (const Ext e : {Ext{"a.gpx", TrackConverter::FORMAT_GPX}, {"b.KML", TrackConverter::FORMAT_KML},
                        {"c.csv", TrackConverter::FORMAT_CSV}, {"d.txt", TrackConverter::FORMAT_CSV},
                        {"e.xml", -1}, {"gpx", -1}})
        EXPECT_EQ(TrackConverter::formatOfExtension(e.name), e.format) << e.name;
}

} // namespace
} // namespace roamtrace::gpsutils
