#include "roamtrace/gpsutils/convert/TrackConverter.h"
#include "roamtrace/gpsutils/formats/TrackLogFile.h"

#include "roamtrace/gpsutils/formats/ExporterToGPX.h"
#include "roamtrace/gpsutils/formats/ExporterToKML.h"
#include "roamtrace/gpsutils/model/TrackProfile.h"
#include "roamtrace/gpsutils/model/TrackStatistics.h"

#include "tests/roamtrace/gpsutils/formats/ExportFileTest.h"
#include "tests/support/ExpectedFixes.h"
#include "tests/support/LogLines.h"
#include "tests/support/NmeaSentence.h"
#include "tests/support/ReceiverLogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <optional>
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
        TrackRecord log = makeTrack({ { 45.0, 6.0, 100, 140305, 120000, 10, 0 },
            { 45.001, 6.0, 105, 140305, 120005, 11, 5 }, { 45.002, 6.0, 120, 140305, 120009, 12, 9 },
            { 45.010, 6.0, 130, 140305, 130000, 20, 0 }, { 45.011, 6.0, 90, 140305, 130004, 21, 4 },
            { 45.020, 6.0, 80, 140305, 140000, 30, 0 }, { 45.021, 6.0, 85, 140305, 140003, 31, 3 } });
        log.reCompute();
        ASSERT_TRUE(writeLogFile(log, input()));
    }

    std::filesystem::path input() const { return myDir / "log.txt"; }

    TrackConverter converter(TrackConverter::Format format, const std::string& output) const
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
        TrackConverter::Format format;
        bool singleTrack;
        const char* trackMarker;
        std::size_t tracks;
    };
    const Case cases[] = {
        { TrackConverter::Format::GPX, false, "<trk>", 3 },
        { TrackConverter::Format::GPX, true, "<trk>", 1 },
        { TrackConverter::Format::KML, false, "<name>Track ", 3 },
        { TrackConverter::Format::KML, true, "<name>Track ", 1 },
    };
    for (const Case& c : cases) {
        TrackConverter conv = converter(c.format, "out");
        conv.singleTrack = c.singleTrack;
        conv.overwrite = true;
        ASSERT_EQ(conv.convert(), TrackConverter::Outcome::Done) << conv.message();
        EXPECT_EQ(conv.pointCount(), 7u);
        EXPECT_EQ(conv.trackCount(), c.tracks);
        EXPECT_EQ(count(readFile(myDir / "out"), c.trackMarker), c.tracks)
            << static_cast<int>(c.format) << c.singleTrack;
    }
}

TEST_F(TrackConverterTest, KmlColoursSpanAllRecordings)
{
    TrackConverter conv = converter(TrackConverter::Format::KML, "out.kml");
    conv.colourData = TrackConverter::ColourData::Time;
    ASSERT_EQ(conv.convert(), TrackConverter::Outcome::Done) << conv.message();
    const std::string doc = readFile(myDir / "out.kml");
    // Durations 0..9 over the three tracks: the 9 s point is the only dark red segment.
    EXPECT_NE(doc.find("<b> 00009</b>"), std::string::npos);
    EXPECT_EQ(count(doc, "<color>CC0000A0</color>"), 1u);
}

TEST_F(TrackConverterTest, CsvKeepsTheLogOrRunsItOnAsOneTrack)
{
    TrackConverter separate = converter(TrackConverter::Format::CSV, "same.txt");
    ASSERT_EQ(separate.convert(), TrackConverter::Outcome::Done) << separate.message();
    EXPECT_EQ(readFile(myDir / "same.txt"), readFile(input()));

    TrackConverter single = converter(TrackConverter::Format::CSV, "one.txt");
    single.singleTrack = true;
    ASSERT_EQ(single.convert(), TrackConverter::Outcome::Done) << single.message();
    TrackRecord back;
    ASSERT_TRUE(readLogFile(myDir / "one.txt", back, TrackRecord::OPTION_SEPARATETRACK));
    ASSERT_EQ(back.size(), 7u);
    // 12:00:00 to 14:00:03, gaps included.
    EXPECT_EQ(back.trackPointAt(6)->durationHere, 7203);
    EXPECT_GT(back.trackPointAt(6)->lengthHere, back.trackPointAt(2)->lengthHere);
}

TEST_F(TrackConverterTest, UnreadableLinesAreSkippedAndNamedOrRefusedWhenStrict)
{
    std::string log = readFile(input());
    const std::size_t third = log.find('\n', log.find('\n') + 1) + 1;
    log.replace(third, 10, " 95.000000"); // latitude out of range on line 3
    log.insert(log.find('\n', third) + 1, "garbage\n"); // line 4
    log += "-95.0,0\n"; // line 9
    writeFile(input(), log);

    for (const TrackConverter::Format format :
        { TrackConverter::Format::GPX, TrackConverter::Format::KML, TrackConverter::Format::CSV }) {
        TrackConverter conv = converter(format, "out");
        conv.overwrite = true;
        ASSERT_EQ(conv.convert(), TrackConverter::Outcome::Done) << conv.message();
        EXPECT_EQ(conv.pointCount(), 6u);
        EXPECT_EQ(conv.skippedCount(), 3u);
        EXPECT_EQ(conv.firstSkippedLines(), (std::vector<std::size_t>{ 3, 4, 9 }));
        EXPECT_EQ(conv.message(), "Skipped lines 3, 4 and 9 of " + input().string() + ", which could not be read");
    }

    TrackConverter strict = converter(TrackConverter::Format::GPX, "strict.gpx");
    strict.strict = true;
    EXPECT_EQ(strict.convert(), TrackConverter::Outcome::ReadFailed);
    EXPECT_EQ(strict.refusedLine(), 3u);
    EXPECT_EQ(strict.message(),
        "Error reading input file " + input().string() +
            ": line 3 cannot be read: a field is no number, or out of range");
    EXPECT_FALSE(std::filesystem::exists(myDir / "strict.gpx"));

    // Nothing in it is a line of a log (nor anything else): it is refused whole, with the reason.
    writeFile(input(), "bad\nworse\n");
    TrackConverter none = converter(TrackConverter::Format::GPX, "none.gpx");
    EXPECT_EQ(none.convert(), TrackConverter::Outcome::ReadFailed);
    EXPECT_NE(none.message().find(input().string() +
                  ": not a track log, GPX file or NMEA recording: it holds no NMEA "
                  "sentence with a valid checksum, no block of a capture file, no whole track "
                  "log line and no GPX root element"),
        std::string::npos)
        << none.message();
    EXPECT_FALSE(std::filesystem::exists(myDir / "none.gpx"));
}

TEST_F(TrackConverterTest, AFileOfBothKindsNamesTheLinesOfTheKindItLeavesOut)
{
    using roamtrace::testing::nmea;
    std::string log; // 100 track lines
    for (int i = 0; i < 100; ++i) {
        log += roamtrace::testing::trackLine(45.0 + i * 0.001, 6.0, i * 0.5);
    }
    // count fixes of a receiver walking north, 100 m a fix: two sentences each.
    const auto fixes = [](int first, int count) {
        std::string text;
        for (int i = first; i < first + count; ++i) {
            char t[16];
            char lat[16];
            std::snprintf(t, sizeof t, "12%02d%02d", i / 60 % 60, i % 60);
            std::snprintf(lat, sizeof lat, "%09.4f", 4800.0 + i * 0.054);
            text += nmea(std::string("GPGGA,") + t + "," + lat + ",N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,") +
                nmea(std::string("GPRMC,") + t + ",A," + lat + ",N,01131.000,E,022.4,000.0,140305,,");
        }
        return text;
    };
    const std::string name = input().string();
    struct Case {
        const char* name;
        std::string bytes;
        StreamKindDetector::Kind kind;
        std::size_t points;
        std::string said;
    };
    const Case cases[] = {
        { "a log with a few sentences appended", log + fixes(0, 10), StreamKindDetector::Kind::TrackLog, 100,
            "Left out lines 101 to 120 of " + name + ": NMEA sentences, which a track log does not hold" },
        { "a log with a longer recording appended", log + fixes(0, 150), StreamKindDetector::Kind::NMEA, 150,
            "Left out lines 1 to 100 of " + name + ": track log lines, which an NMEA recording does not hold" },
        { "a recording with log lines among", fixes(0, 60) + log.substr(0, 3 * 145) + fixes(60, 60),
            StreamKindDetector::Kind::NMEA, 120,
            "Left out lines 121 to 123 of " + name + ": track log lines, which an NMEA recording does not hold" },
        { "a log with a sentence and junk among",
            log.substr(0, 50 * 145) + fixes(0, 1) + "junk\n" + log.substr(50 * 145), StreamKindDetector::Kind::TrackLog,
            100,
            "Left out lines 51 and 52 of " + name +
                ": NMEA sentences, which a track log does not hold (the file is read "
                "as a track log, the kind of most of its first lines)\nSkipped line 53 of " +
                name + ", which could not be read" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(input(), c.bytes);
        TrackConverter conv = converter(TrackConverter::Format::CSV, "both.csv");
        conv.overwrite = true;
        ASSERT_EQ(conv.convert(), TrackConverter::Outcome::Done) << conv.message();
        EXPECT_EQ(conv.inputKind(), c.kind);
        EXPECT_EQ(conv.pointCount(), c.points);
        EXPECT_EQ(conv.message().find(c.said), 0U) << conv.message();
        // Read for statistics: the same words.
        TrackConverter reader;
        reader.inputFile = input();
        const auto read = reader.readTracks([](GeoPoint&, bool) {});
        ASSERT_TRUE(read) << read.problem().text();
        EXPECT_EQ(reader.message().find(c.said), 0U) << reader.message();
    }
}

TEST_F(TrackConverterTest, StreamingWritesWhatTheWholeRecordWrites)
{
    // The same bytes as the writers give for the record read whole, in every mode, also for a
    // log with a plain point (whose statistics are then kept as read).
    TrackRecord plain;
    GeoPoint& g = plain.addGeoPoint();
    g.lat = 45.03;
    g.lon = 6.0;
    g.altSeaLevel = 90.0;
    plain.reCompute();
    ASSERT_TRUE(writeLogFile(plain, myDir / "plain.txt"));
    const std::string mixed = readFile(input()) + readFile(myDir / "plain.txt");
    for (const std::string& text : { readFile(input()), mixed }) {
        writeFile(input(), text);
        for (const bool single : { false, true }) {
            TrackRecord record;
            ASSERT_TRUE(readLogFile(
                input(), record, single ? TrackRecord::OPTION_SINGLETRACK : TrackRecord::OPTION_SEPARATETRACK));
            std::vector<TrackRecord> tracks;
            if (!single)
                tracks = record.makeSplitTracks();
            const auto expected = [&](auto writer, int kind, const char* name) {
                EXPECT_TRUE(writer.exportToFile((myDir / name).string(), kind));
                return readFile(myDir / name);
            };
            const auto streamed = [&](TrackConverter::Format format, TrackConverter::ColourData colour) {
                TrackConverter conv = converter(format, "streamed");
                conv.singleTrack = single;
                conv.colourData = colour;
                conv.overwrite = true;
                EXPECT_EQ(conv.convert(), TrackConverter::Outcome::Done) << conv.message();
                return readFile(myDir / "streamed");
            };
            SCOPED_TRACE(
                std::string(text.size() == mixed.size() ? "mixed" : "track lines") + (single ? " single" : ""));
            EXPECT_EQ(streamed(TrackConverter::Format::GPX, TrackConverter::ColourData::Altitude),
                tracks.empty() ? expected(ExporterToGPX(record), 0, "a.gpx")
                               : expected(ExporterToGPX(tracks), 0, "a.gpx"));
            EXPECT_EQ(streamed(TrackConverter::Format::KML, TrackConverter::ColourData::Time),
                tracks.empty() ? expected(ExporterToKML(record), 2, "a.kml")
                               : expected(ExporterToKML(tracks), 2, "a.kml"));
            ASSERT_TRUE(writeLogFile(record, myDir / "a.txt"));
            EXPECT_EQ(
                streamed(TrackConverter::Format::CSV, TrackConverter::ColourData::Altitude), readFile(myDir / "a.txt"));
        }
    }
}

TEST_F(TrackConverterTest, RefusesBeforeReadingOrWriting)
{
    writeFile(myDir / "empty.txt", "");
    writeFile(myDir / "taken.gpx", "keep");
    struct Case {
        const char* input;
        const char* output;
        TrackConverter::Format format;
        int dataKind;
        TrackConverter::Outcome outcome;
        const char* messageStart;
    };
    const Case cases[] = {
        { "none.txt", "a.gpx", TrackConverter::Format::GPX, 1, TrackConverter::Outcome::NoInput, "File " },
        { "log.txt", "taken.gpx", TrackConverter::Format::GPX, 1, TrackConverter::Outcome::OutputExists,
            "Output file " },
        { "log.txt", "a.kml", TrackConverter::Format::KML, 7, TrackConverter::Outcome::BadOption,
            "Unknown colour data kind 7" },
        { "log.txt", "a.gpx", static_cast<TrackConverter::Format>(4), 1, TrackConverter::Outcome::BadOption,
            "Unknown output format 4" },
        { "empty.txt", "a.gpx", TrackConverter::Format::GPX, 1, TrackConverter::Outcome::ReadFailed,
            "Error reading input file " },
        { "log.txt", "no-dir/a.gpx", TrackConverter::Format::GPX, 1, TrackConverter::Outcome::WriteFailed,
            "Cannot create " },
    };
    for (const Case& c : cases) {
        TrackConverter conv;
        conv.inputFile = myDir / c.input;
        conv.outputFile = myDir / c.output;
        conv.format = c.format;
        conv.colourData = static_cast<TrackConverter::ColourData>(c.dataKind);
        EXPECT_EQ(conv.convert(), c.outcome) << c.input << " " << c.output;
        EXPECT_EQ(conv.message().rfind(c.messageStart, 0), 0u) << conv.message();
    }
    EXPECT_EQ(readFile(myDir / "taken.gpx"), "keep");
    EXPECT_FALSE(std::filesystem::exists(myDir / "a.gpx"));
}

TEST_F(TrackConverterTest, ReportsProgressOfBothStages)
{
    TrackConverter conv = converter(TrackConverter::Format::GPX, "out.gpx");
    std::vector<std::pair<TrackConverter::Stage, double>> seen;
    conv.progress = [&](TrackConverter::Stage s, double f) { seen.emplace_back(s, f); };
    ASSERT_EQ(conv.convert(), TrackConverter::Outcome::Done);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().first, TrackConverter::Stage::Reading);
    EXPECT_EQ(seen.back(), std::make_pair(TrackConverter::Stage::Writing, 1.0));
}

TEST_F(TrackConverterTest, ACanceledConversionWritesNothingAndKeepsTheOldOutput)
{
    writeFile(myDir / "old.gpx", "keep");
    for (TrackConverter::Format format : { TrackConverter::Format::GPX, TrackConverter::Format::KML }) {
        TrackConverter conv = converter(format, "old.gpx");
        conv.overwrite = true;
        int asked = 0;
        conv.canceled = [&asked] { return ++asked >= 1; };
        EXPECT_EQ(conv.convert(), TrackConverter::Outcome::Canceled);
        EXPECT_GT(asked, 0);
        EXPECT_NE(conv.message().find("canceled"), std::string::npos) << conv.message();
        EXPECT_NE(conv.message().find("old.gpx"), std::string::npos) << conv.message();
        EXPECT_EQ(readFile(myDir / "old.gpx"), "keep");
        // No temporary file left beside it.
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(myDir))
            ++files;
        EXPECT_EQ(files, 2u); // log.txt and old.gpx
    }
    // Reading for statistics stops the same way.
    TrackConverter reader = converter(TrackConverter::Format::GPX, "unused.gpx");
    reader.canceled = [] { return true; };
    const auto read = reader.readTracks([](roamtrace::gpsutils::GeoPoint&, bool) {});
    ASSERT_FALSE(read);
    EXPECT_NE(read.problem().text().find("canceled"), std::string::npos) << read.problem().text();
}

// A cancel stops the reading at the block where it is seen, not at the end of the file.
TEST_F(TrackConverterTest, ACancelStopsTheReadingOfEachInputKindAtOnce)
{
    std::string log;
    for (int i = 0; i < 40000; ++i) {
        log += testing::trackLine(45.0 + i * 1e-5, 6.0, i);
        if (log.back() != '\n')
            log += '\n';
    }
    writeFile(myDir / "big.txt", log);
    TrackConverter toGpx;
    toGpx.inputFile = myDir / "big.txt";
    toGpx.outputFile = myDir / "big.gpx";
    ASSERT_EQ(toGpx.convert(), TrackConverter::Outcome::Done) << toGpx.message();
    const std::string recording = readFile(testing::receiverLog("bu353s4"));
    std::string nmea;
    while (nmea.size() < (3u << 20))
        nmea += recording;
    writeFile(myDir / "big.nmea", nmea);

    for (const char* name : { "big.txt", "big.gpx", "big.nmea" }) {
        TrackConverter conv;
        conv.inputFile = myDir / name;
        conv.outputFile = myDir / "out.csv";
        conv.format = TrackConverter::Format::CSV;
        int reports = 0;
        bool cancel = false;
        conv.progress = [&](TrackConverter::Stage stage, double) {
            // One pass: its blocks are reported as the writing stage.
            if (stage == TrackConverter::Stage::Writing) {
                ++reports;
                cancel = true; // as a user presses Cancel when the bar first moves
            }
        };
        conv.canceled = [&cancel] { return cancel; };
        EXPECT_EQ(conv.convert(), TrackConverter::Outcome::Canceled) << name;
        EXPECT_EQ(reports, 1) << name << ": read on after the cancel";
        EXPECT_FALSE(std::filesystem::exists(conv.outputFile)) << name;
    }
}

TEST_F(TrackConverterTest, NmeaRecordingsAreRecordedAsTheTracerRecords)
{
    // With no minimum distance (the default) every fix a reference decoder found is
    // recorded, in order, the first one and those that repeat a position included; with one,
    // every recorded point is still one of those fixes.
    for (const char* log : roamtrace::testing::RECEIVER_LOGS) {
        const struct {
            const char* log;
        } c{ log };
        TrackConverter conv;
        conv.inputFile = testing::receiverLog(c.log);
        conv.outputFile = myDir / (std::string(c.log) + ".txt");
        conv.format = TrackConverter::Format::CSV;
        ASSERT_EQ(conv.convert(), TrackConverter::Outcome::Done) << conv.message();
        const std::vector<testing::Fix> expected = testing::expectedFixes(c.log);
        // The log keeps date, time, position and altitude of a fix (-1 m: unknown).
        const auto fixOf = [](const TrackPoint& p) {
            testing::Fix f;
            f.time = p.time;
            f.lat = p.lat;
            f.lon = p.lon;
            f.alt = p.altSeaLevel == -1.0 ? testing::Fix::NONE : p.altSeaLevel;
            f.date = testing::dateText(p.date);
            return f;
        };
        TrackRecord back;
        ASSERT_TRUE(readLogFile(conv.outputFile, back, TrackRecord::OPTION_SEPARATETRACK));
        ASSERT_EQ(back.size(), expected.size()) << c.log;
        EXPECT_EQ(conv.pointCount(), expected.size()) << c.log;
        for (std::size_t i = 0; i < back.size(); ++i) {
            const TrackPoint& p = *back.trackPointAt(i);
            EXPECT_TRUE(testing::agrees(fixOf(p), expected[i])) << c.log << " point " << i;
            // An altitude the receiver did not send is written as unknown, never as 0 m.
            EXPECT_EQ(std::isnan(expected[i].alt), p.altSeaLevel == -1.0) << c.log << " point " << i;
        }

        conv.minDistance = 5.0;
        conv.overwrite = true;
        ASSERT_EQ(conv.convert(), TrackConverter::Outcome::Done) << conv.message();
        ASSERT_TRUE(readLogFile(conv.outputFile, back, TrackRecord::OPTION_SEPARATETRACK));
        EXPECT_LT(back.size(), expected.size()) << c.log;
        for (std::size_t i = 0; i < back.size(); ++i) {
            const TrackPoint& p = *back.trackPointAt(i);
            const bool known = std::any_of(expected.begin(), expected.end(), [&](const testing::Fix& f) {
                testing::Fix where = fixOf(p);
                where.alt = testing::Fix::NONE;
                return static_cast<bool>(testing::agrees(where, f));
            });
            EXPECT_TRUE(known) << c.log << " point " << i << " at " << p.time;
        }
    }
}

// A receiver's recording of a steady walk at kmh, north-east on a bearing of 30 degrees, at
// rate fixes a second for seconds s: GGA and RMC, positions rounded to 0.0001' as receivers
// send them (0.19 m of latitude, more than a 10 Hz walker moves between two fixes).
std::string steadyWalk(int rate, double kmh, int seconds)
{
    std::string text;
    const double metresPerDegree = 111194.9;
    const auto field = [](double degrees, int width) {
        const int d = static_cast<int>(degrees);
        char b[32];
        std::snprintf(b, sizeof b, "%0*d%07.4f", width, d, (degrees - d) * 60.0);
        return std::string(b);
    };
    for (int i = 0; i <= rate * seconds; ++i) {
        const double t = static_cast<double>(i) / rate; // s
        const double metres = kmh / 3.6 * t;
        const double lat = 48.858 + metres * std::cos(std::numbers::pi / 6) / metresPerDegree;
        const double lon = 2.2945 +
            metres * std::sin(std::numbers::pi / 6) / (metresPerDegree * std::cos(48.858 * std::numbers::pi / 180));
        const int ms = i * 1000 / rate;
        const int second = 45300 + ms / 1000; // from 12:35:00
        char when[16];
        std::snprintf(when, sizeof when, "%02d%02d%02d.%03d", second / 3600, second / 60 % 60, second % 60, ms % 1000);
        char knots[16];
        std::snprintf(knots, sizeof knots, "%.2f", kmh / 1.852);
        text += roamtrace::testing::nmea(
            "GPGGA," + std::string(when) + "," + field(lat, 2) + ",N," + field(lon, 3) + ",E,1,08,0.9,35.0,M,47.0,M,,");
        text += roamtrace::testing::nmea("GPRMC," + std::string(when) + ",A," + field(lat, 2) + ",N," + field(lon, 3) +
            ",E," + knots + ",30.0,140305,,,A");
    }
    return text;
}

TEST_F(TrackConverterTest, AnyFixRateGivesOneTrackAndTheStatisticsOfOneFixASecond)
{
    // A 10 Hz recording's first second once read back from its log as ten one-point tracks
    // (the log's durations are whole seconds), and its statistics took the positions' rounding
    // for the motion: half of a steady walk standing, a moving average above the maximum.
    struct Case {
        int rate; // fixes a second
        double kmh; // walking, or standing at 0
    };
    const Case cases[] = { { 1, 4.3 }, { 5, 4.3 }, { 10, 4.3 }, { 1, 0 }, { 5, 0 }, { 10, 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz at " + std::to_string(c.kmh) + " km/h");
        const std::filesystem::path nmeaFile = myDir / "walk.nmea";
        {
            std::ofstream(nmeaFile, std::ios::binary) << steadyWalk(c.rate, c.kmh, 30);
        }
        TrackConverter record;
        record.inputFile = nmeaFile;
        record.outputFile = myDir / "walk.txt";
        record.format = TrackConverter::Format::CSV;
        record.overwrite = true;
        ASSERT_EQ(record.convert(), TrackConverter::Outcome::Done) << record.message();
        ASSERT_EQ(record.pointCount(), static_cast<std::size_t>(30 * c.rate + 1));

        // The recording itself and its log read back: one track, the same figures.
        for (const std::filesystem::path& file : { nmeaFile, record.outputFile }) {
            SCOPED_TRACE(file.filename().string());
            TrackConverter read;
            read.inputFile = file;
            TrackStatistics stats;
            TrackProfile profile;
            std::size_t starts = 0;
            const auto done = read.readTracks([&](GeoPoint& p, bool startsTrack) {
                if (startsTrack) {
                    ++starts;
                    stats.beginTrack();
                }
                stats.addPoint(p);
                profile.add(p, startsTrack);
            });
            ASSERT_TRUE(done) << done.problem().text();
            stats.finish();
            EXPECT_EQ(starts, 1u);
            const TrackStatistics::Summary& s = stats.all();
            EXPECT_NEAR(profile.axisLength(TrackProfile::Axis::Distance), s.distance, 1e-6);
            EXPECT_EQ(s.tracks, 1u);
            EXPECT_DOUBLE_EQ(s.totalTime, 30.0);
            EXPECT_NEAR(s.distance, c.kmh / 3.6 * 30, 0.3);
            EXPECT_NEAR(s.maxSpeed, c.kmh, 0.05);
            if (c.kmh > 0) {
                EXPECT_NEAR(s.movingTime, 30.0, 1e-9); // the walk never stops
                // The receiver's speed, 4.297 km/h (2.32 knots), while the positions go at
                // 4.3: the averages are the receiver's, never above its maximum.
                EXPECT_NEAR(s.movingAverageSpeed(), c.kmh, 0.005);
                EXPECT_LE(s.movingAverageSpeed(), s.maxSpeed);
                EXPECT_DOUBLE_EQ(s.averageSpeed(), s.movingAverageSpeed());
            } else {
                EXPECT_DOUBLE_EQ(s.movingTime, 0.0);
                EXPECT_DOUBLE_EQ(s.movingAverageSpeed(), 0.0);
            }
        }
        // A duration of whole seconds is written exactly: the fix at 1 s reads 1, not 0.
        TrackRecord log;
        ASSERT_TRUE(readLogFile(record.outputFile, log, TrackRecord::OPTION_SEPARATETRACK));
        const TrackPoint& oneSecond = *log.trackPointAt(static_cast<std::size_t>(c.rate));
        EXPECT_EQ(oneSecond.durationHere, 1.0);
        EXPECT_TRUE(log.makeSplitTracks().empty());
    }
}

TEST_F(TrackConverterTest, NmeaSentenceOutOfRangeIsDroppedAndTheOutputReadsBack)
{
    // Two bits flipped in one GGA, its checksum still valid: latitude -117.784797, which the
    // log reader refuses, so one such sentence cost the whole log.
    std::string text;
    for (int i = 0; i < 5; ++i) {
        char t[8];
        char lat[16];
        std::snprintf(t, sizeof t, "1200%02d", i);
        std::snprintf(lat, sizeof lat, "%09.4f", 4807.0 + i * 0.1);
        const std::string latField = i == 2 ? "11747.088,S" : std::string(lat) + ",N";
        text += roamtrace::testing::nmea(
            "GPGGA," + std::string(t) + "," + latField + ",01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
        text +=
            roamtrace::testing::nmea("GPRMC," + std::string(t) + ",A," + lat + ",N,01131.000,E,022.4,000.0,140305,,");
    }
    const std::filesystem::path nmeaFile = myDir / "flipped.nmea";
    {
        std::ofstream(nmeaFile, std::ios::binary) << text;
    }
    for (const TrackConverter::Format format : { TrackConverter::Format::GPX, TrackConverter::Format::CSV }) {
        TrackConverter conv;
        conv.inputFile = nmeaFile;
        conv.outputFile = myDir / (format == TrackConverter::Format::GPX ? "out.gpx" : "out.txt");
        conv.format = format;
        ASSERT_EQ(conv.convert(), TrackConverter::Outcome::Done) << conv.message();
        const std::string out = readFile(conv.outputFile);
        EXPECT_EQ(out.find("117."), std::string::npos) << out;
        if (format == TrackConverter::Format::CSV) {
            // What the converter writes, its own reader takes: good fixes only.
            TrackRecord back;
            ASSERT_TRUE(readLogFile(conv.outputFile, back, TrackRecord::OPTION_SEPARATETRACK));
            EXPECT_GE(back.size(), 2u);
            for (std::size_t i = 0; i < back.size(); ++i) {
                EXPECT_NEAR(back.pointAt(i).lat, 48.12, 0.01) << i;
            }
        } else {
            EXPECT_GE(count(out, "<trkpt"), 2u);
        }
    }
}

TEST_F(TrackConverterTest, OutputKinds)
{
    struct Ext {
        const char* name;
        std::optional<TrackConverter::Format> format;
    };
    for (const Ext e : { Ext{ "a.gpx", TrackConverter::Format::GPX }, { "b.KML", TrackConverter::Format::KML },
             { "c.csv", TrackConverter::Format::CSV }, { "d.txt", TrackConverter::Format::CSV },
             { "e.xml", std::nullopt }, { "gpx", std::nullopt } })
        EXPECT_EQ(TrackConverter::formatOfExtension(e.name), e.format) << e.name;
}

} // namespace
} // namespace roamtrace::gpsutils
