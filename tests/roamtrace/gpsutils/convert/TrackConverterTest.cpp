#include "roamtrace/gpsutils/convert/TrackConverter.h"

#include "roamtrace/gpsutils/formats/ExporterToGPX.h"
#include "roamtrace/gpsutils/formats/ExporterToKML.h"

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
        {TrackConverter::Format::GPX, false, "<trk>", 3},
        {TrackConverter::Format::GPX, true, "<trk>", 1},
        {TrackConverter::Format::KML, false, "<name>Track ", 3},
        {TrackConverter::Format::KML, true, "<name>Track ", 1},
    };
    for (const Case& c : cases) {
        TrackConverter conv = converter(c.format, "out");
        conv.singleTrack = c.singleTrack;
        conv.overwrite = true;
        ASSERT_EQ(conv.convert(), TrackConverter::Outcome::Done) << conv.message();
        EXPECT_EQ(conv.pointCount(), 7u);
        EXPECT_EQ(conv.trackCount(), c.tracks);
        EXPECT_EQ(count(readFile(myDir / "out"), c.trackMarker), c.tracks) << static_cast<int>(c.format) << c.singleTrack;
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
    ASSERT_TRUE(TrackRecord::readLogFile(myDir / "one.txt", back, TrackRecord::OPTION_SEPARATETRACK));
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
    log.insert(log.find('\n', third) + 1, "garbage\n");  // line 4
    log += "-95.0,0\n";                                   // line 9
    writeFile(input(), log);

    for (const TrackConverter::Format format :
         {TrackConverter::Format::GPX, TrackConverter::Format::KML, TrackConverter::Format::CSV}) {
        TrackConverter conv = converter(format, "out");
        conv.overwrite = true;
        ASSERT_EQ(conv.convert(), TrackConverter::Outcome::Done) << conv.message();
        EXPECT_EQ(conv.pointCount(), 6u);
        EXPECT_EQ(conv.skippedCount(), 3u);
        EXPECT_EQ(conv.firstSkippedLines(), (std::vector<std::size_t>{3, 4, 9}));
        EXPECT_EQ(conv.message(), "Skipped lines 3, 4 and 9 of " + input().string() + ", which could not be read");
    }

    TrackConverter strict = converter(TrackConverter::Format::GPX, "strict.gpx");
    strict.strict = true;
    EXPECT_EQ(strict.convert(), TrackConverter::Outcome::ReadFailed);
    EXPECT_EQ(strict.refusedLine(), 3u);
    EXPECT_EQ(strict.message(), "Error reading input file " + input().string() +
                                    ": line 3 cannot be read: a field is no number, or out of range");
    EXPECT_FALSE(std::filesystem::exists(myDir / "strict.gpx"));

    // Nothing in it is a line of a log (nor anything else): it is refused whole, with the reason.
    writeFile(input(), "bad\nworse\n");
    TrackConverter none = converter(TrackConverter::Format::GPX, "none.gpx");
    EXPECT_EQ(none.convert(), TrackConverter::Outcome::ReadFailed);
    EXPECT_NE(none.message().find(input().string() + ": not a track log, GPX file or NMEA recording: it holds no NMEA "
                                                     "sentence with a valid checksum, no capture chunk, no whole track "
                                                     "log line and no GPX root element"),
              std::string::npos)
        << none.message();
    EXPECT_FALSE(std::filesystem::exists(myDir / "none.gpx"));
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
    ASSERT_TRUE(plain.writeLogFile(myDir / "plain.txt"));
    const std::string mixed = readFile(input()) + readFile(myDir / "plain.txt");
    for (const std::string& text : {readFile(input()), mixed}) {
        writeFile(input(), text);
        for (const bool single : {false, true}) {
            TrackRecord record;
            ASSERT_TRUE(TrackRecord::readLogFile(input(), record, single ? TrackRecord::OPTION_SINGLETRACK
                                                                          : TrackRecord::OPTION_SEPARATETRACK));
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
            SCOPED_TRACE(std::string(text.size() == mixed.size() ? "mixed" : "track lines") + (single ? " single" : ""));
            EXPECT_EQ(streamed(TrackConverter::Format::GPX, TrackConverter::ColourData::Altitude),
                      tracks.empty() ? expected(ExporterToGPX(record), 0, "a.gpx") : expected(ExporterToGPX(tracks), 0, "a.gpx"));
            EXPECT_EQ(streamed(TrackConverter::Format::KML, TrackConverter::ColourData::Time),
                      tracks.empty() ? expected(ExporterToKML(record), 2, "a.kml") : expected(ExporterToKML(tracks), 2, "a.kml"));
            ASSERT_TRUE(record.writeLogFile(myDir / "a.txt"));
            EXPECT_EQ(streamed(TrackConverter::Format::CSV, TrackConverter::ColourData::Altitude), readFile(myDir / "a.txt"));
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
        {"none.txt", "a.gpx", TrackConverter::Format::GPX, 1, TrackConverter::Outcome::NoInput, "File "},
        {"log.txt", "taken.gpx", TrackConverter::Format::GPX, 1, TrackConverter::Outcome::OutputExists,
         "Output file "},
        {"log.txt", "a.kml", TrackConverter::Format::KML, 5, TrackConverter::Outcome::BadOption,
         "Unknown colour data kind 5"},
        {"log.txt", "a.gpx", static_cast<TrackConverter::Format>(3), 1, TrackConverter::Outcome::BadOption, "Unknown output format 3"},
        {"empty.txt", "a.gpx", TrackConverter::Format::GPX, 1, TrackConverter::Outcome::ReadFailed,
         "Error reading input file "},
        {"log.txt", "no-dir/a.gpx", TrackConverter::Format::GPX, 1, TrackConverter::Outcome::WriteFailed,
         "Cannot create "},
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
    for (TrackConverter::Format format : {TrackConverter::Format::GPX, TrackConverter::Format::KML}) {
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
    EXPECT_FALSE(reader.readTracks([](roamtrace::gpsutils::GeoPoint&, bool) {}));
    EXPECT_NE(reader.message().find("canceled"), std::string::npos) << reader.message();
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

    for (const char* name : {"big.txt", "big.gpx", "big.nmea"}) {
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
        } c{log};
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
        ASSERT_TRUE(TrackRecord::readLogFile(conv.outputFile, back, TrackRecord::OPTION_SEPARATETRACK));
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
        ASSERT_TRUE(TrackRecord::readLogFile(conv.outputFile, back, TrackRecord::OPTION_SEPARATETRACK));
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
        text += roamtrace::testing::nmea("GPGGA," + std::string(t) + "," + latField
                                         + ",01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
        text += roamtrace::testing::nmea("GPRMC," + std::string(t) + ",A," + lat
                                         + ",N,01131.000,E,022.4,000.0,140305,,");
    }
    const std::filesystem::path nmeaFile = myDir / "flipped.nmea";
    { std::ofstream(nmeaFile, std::ios::binary) << text; }
    for (const TrackConverter::Format format : {TrackConverter::Format::GPX, TrackConverter::Format::CSV}) {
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
            ASSERT_TRUE(TrackRecord::readLogFile(conv.outputFile, back, TrackRecord::OPTION_SEPARATETRACK));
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
    for (const Ext e : {Ext{"a.gpx", TrackConverter::Format::GPX}, {"b.KML", TrackConverter::Format::KML},
                        {"c.csv", TrackConverter::Format::CSV}, {"d.txt", TrackConverter::Format::CSV},
                        {"e.xml", std::nullopt}, {"gpx", std::nullopt}})
        EXPECT_EQ(TrackConverter::formatOfExtension(e.name), e.format) << e.name;
}

} // namespace
} // namespace roamtrace::gpsutils
