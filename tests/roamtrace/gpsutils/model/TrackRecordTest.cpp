#include "roamtrace/gpsutils/model/TrackRecord.h"
#include "roamtrace/gpsutils/formats/TrackLogFile.h"
#include "roamtrace/gpsutils/formats/TrackLogReader.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace roamtrace::gpsutils {
namespace {

namespace fs = std::filesystem;

// Scratch files for one test, removed afterwards.
class TrackRecordTest : public ::testing::Test {
protected:
    fs::path file(const std::string& name, const std::string& content) const
    {
        const fs::path path = myDir / name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    static std::string slurp(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    roamtrace::test::ScratchDir myScratch;
    const fs::path& myDir = myScratch.path();
};

struct Fix {
    double lat;
    double alt; // m
    double time; // hhmmss
    double duration; // s
};

std::string trackLine(const Fix& f, int date = 140305)
{
    TrackPoint p;
    p.lat = f.lat;
    p.lon = 7.0;
    p.altSeaLevel = f.alt;
    p.computeLatLonToUTMRef();
    p.date = date;
    p.time = f.time;
    p.durationHere = f.duration;
    char buf[GeoPoint::LINE_BUFFER_SIZE];
    return std::string(buf, static_cast<std::size_t>(p.formatInBuffer(buf)));
}

std::string pointLine(double lat)
{
    GeoPoint p(lat, 7.0, 10);
    char buf[GeoPoint::LINE_BUFFER_SIZE];
    return std::string(buf, static_cast<std::size_t>(p.formatInBuffer(buf)));
}

// Two recordings: durations 0, 5, 9, then 0, 4, with a 60 s gap between them.
std::string twoRecordings()
{
    return trackLine({ 45.000, 100, 120000, 0 }) + trackLine({ 45.001, 100, 120005, 5 }) +
        trackLine({ 45.002, 100, 120009, 9 }) + trackLine({ 45.003, 100, 120109, 0 }) +
        trackLine({ 45.004, 100, 120113, 4 });
}

std::vector<double> durations(const TrackRecord& tr)
{
    std::vector<double> out;
    for (std::size_t i = 0; i < tr.size(); ++i) {
        out.push_back(tr.trackPointAt(i)->durationHere);
    }
    return out;
}

TEST_F(TrackRecordTest, ReadOptionsOnTwoRecordings)
{
    const fs::path log = file("two.txt", twoRecordings());

    TrackRecord end;
    ASSERT_TRUE(readLogFile(log, end, TrackRecord::OPTION_ENDTRACK));
    EXPECT_EQ(durations(end), (std::vector<double>{ 0, 4 }));
    EXPECT_NEAR(end.pointAt(0).lat, 45.003, 1e-9);

    TrackRecord separate;
    ASSERT_TRUE(readLogFile(log, separate, TrackRecord::OPTION_SEPARATETRACK));
    EXPECT_EQ(durations(separate), (std::vector<double>{ 0, 5, 9, 0, 4 }));
    std::vector<TrackRecord> parts = separate.makeSplitTracks();
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(durations(parts[0]), (std::vector<double>{ 0, 5, 9 }));
    EXPECT_EQ(durations(parts[1]), (std::vector<double>{ 0, 4 }));
    // The parts share the points of the record they came from.
    EXPECT_EQ(&parts[1].pointAt(1), &separate.pointAt(4));

    auto read = readLogFile(log, TrackRecord::OPTION_SINGLETRACK);
    ASSERT_TRUE(read);
    const std::unique_ptr<TrackRecord>& single = *read;
    EXPECT_EQ(durations(*single), (std::vector<double>{ 0, 5, 9, 69, 73 }));
    EXPECT_TRUE(single->makeSplitTracks().empty()); // one track now
    const TrackPoint* last = single->trackPointAt(4);
    EXPECT_NEAR(last->lengthHere, 4 * 111.118, 0.01);
    EXPECT_NEAR(last->avgSpeed, 3.6 * 111.118 / 4, 0.01);
    EXPECT_NEAR(last->avgHeading, 0.0, 0.01);
}

TEST_F(TrackRecordTest, AbsentResults)
{
    TrackRecord tr;
    tr.addTrackPoint();
    const Result<void> missing = readLogFile(myDir / "missing.txt", tr, 0);
    ASSERT_FALSE(missing);
    EXPECT_NE(
        missing.problem().text().find("Cannot open " + (myDir / "missing.txt").string() + ": "), std::string::npos)
        << missing.problem().text();
    EXPECT_TRUE(tr.empty());

    const fs::path empty = file("empty.txt", "");
    const Result<std::unique_ptr<TrackRecord>> none = readLogFile(empty, 0);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.problem().text(), empty.string() + ": no point in it");
    EXPECT_FALSE(readLogText("", tr, 0));

    // A line out of range is skipped, and counted; a strict reader refuses the whole file and
    // leaves a record passed in empty.
    const std::string two = twoRecordings();
    const fs::path bad = file("bad.txt", two + trackLine({ 95, 0, 120200, 95 }));
    for (int option : { 0, 1, 2 }) {
        TrackRecord whole;
        ASSERT_TRUE(readLogText(two, whole, option));
        TrackRecord r;
        TrackLogReader::FileReport report;
        EXPECT_TRUE(TrackLogReader::readFile(bad, r, option, report)) << option;
        EXPECT_EQ(r.size(), whole.size());
        EXPECT_EQ(report.skippedCount, 1u);
        const std::size_t badLine = std::size_t(std::count(two.begin(), two.end(), '\n')) + 1;
        EXPECT_EQ(report.firstSkippedLines, std::vector<std::size_t>{ badLine });

        TrackRecord refused;
        TrackLogReader strict(refused, option, true);
        TrackLogReader::FileReport strictReport;
        const Result<void> refusal = TrackLogReader::readFile(bad, strict, strictReport);
        ASSERT_FALSE(refusal);
        EXPECT_TRUE(refused.empty());
        EXPECT_EQ(strictReport.refusedLine, badLine);
        EXPECT_EQ(refusal.problem().file(), bad.string());
        EXPECT_EQ(refusal.problem().line(), static_cast<int>(badLine));
    }
    const fs::path badPoint = file("badpoint.txt", pointLine(95));
    const Result<std::unique_ptr<TrackRecord>> unreadable = readLogFile(badPoint, 0);
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.problem().text(), badPoint.string() + ": no point in it");

    // No line feed in a whole block: not a log line, skipped without holding it.
    const fs::path longLine = file("long.txt", std::string(3 << 20, 'x') + "\n" + two + std::string(2 << 20, 'y'));
    TrackRecord r;
    TrackLogReader::FileReport report;
    EXPECT_TRUE(TrackLogReader::readFile(longLine, r, 1, report));
    EXPECT_EQ(report.skippedCount, 2u);
    EXPECT_EQ(report.firstSkippedLines.front(), 1u);

    TrackRecord single;
    ASSERT_TRUE(readLogText(
        trackLine({ 45, 0, 1, 0 }) + trackLine({ 45, 0, 2, 1 }), single, TrackRecord::OPTION_SEPARATETRACK));
    EXPECT_TRUE(single.makeSplitTracks().empty());
}

TEST_F(TrackRecordTest, LineKindsByCommaCount)
{
    EXPECT_TRUE(TrackRecord::isValidTrackLog(std::string(15, ',')));
    EXPECT_FALSE(TrackRecord::isValidTrackLog(std::string(14, ',')));

    // 15 commas: a track line; fewer: a point line. Each is read only when it is whole in its
    // kind's layout: a track line without its last field is not read as a point line.
    const std::string track = trackLine({ 45, 0, 1, 0 });
    const std::string fifteen = track.substr(0, track.rfind(',')) + ",\n";
    const std::string fourteen = track.substr(0, track.rfind(',')) + "\n";
    TrackRecord tr;
    TrackLogReader reader(tr, TrackRecord::OPTION_SEPARATETRACK);
    for (const std::string& line : { track, fifteen, fourteen, pointLine(45.5) }) {
        ASSERT_TRUE(reader.addLine(std::string_view(line).substr(0, line.size() - 1), true));
    }
    ASSERT_TRUE(reader.finish());
    ASSERT_EQ(tr.size(), 2u);
    EXPECT_NE(tr.trackPointAt(0), nullptr);
    EXPECT_EQ(tr.trackPointAt(1), nullptr);
    EXPECT_EQ(reader.firstSkippedLines(), (std::vector<std::size_t>{ 2, 3 }));
}

TEST_F(TrackRecordTest, WritesAndReadsMixedKinds)
{
    TrackRecord tr;
    TrackPoint& t = tr.addTrackPoint();
    t.lat = 48.858;
    t.lon = 2.2945;
    t.altSeaLevel = 35;
    t.computeLatLonToUTMRef();
    tr.addPoint(GeoPoint(-33.8568, 151.2153, 12));
    tr.addPoint(t);
    const fs::path out = myDir / "mixed.txt";
    ASSERT_TRUE(writeLogFile(tr, out));

    const std::string bytes = slurp(out);
    std::istringstream lines(bytes);
    std::string line;
    std::vector<std::size_t> lengths;
    while (std::getline(lines, line)) {
        lengths.push_back(line.size() + 1);
    }
    EXPECT_EQ(lengths, (std::vector<std::size_t>{ 145, 60, 145 }));

    TrackRecord back;
    ASSERT_TRUE(readLogFile(out, back, TrackRecord::OPTION_SINGLETRACK));
    ASSERT_EQ(back.size(), 3u);
    EXPECT_NE(back.trackPointAt(0), nullptr);
    EXPECT_EQ(back.trackPointAt(1), nullptr);
    EXPECT_NEAR(back.pointAt(1).lat, -33.8568, 1e-9);
    // Written again, the file is the same bytes (no temporary file left beside it).
    ASSERT_TRUE(writeLogFile(back, out));
    EXPECT_EQ(slurp(out), bytes);
    EXPECT_EQ(std::distance(fs::directory_iterator(myDir), fs::directory_iterator()), 1);
}

// A receiver of 10 fixes a second writes a track's first second with durations of 0, as the
// log's durations are whole seconds: those fixes still belong to the track, told by their
// times, while a 0 a second or more after the start begins a recording.
TEST_F(TrackRecordTest, FixesOfATracksFirstSecondDoNotStartTracks)
{
    const auto line = [](double time, double duration, double length) {
        TrackPoint p;
        p.lat = 45.0 + std::round(length * 10) * 1e-6; // 6 decimals, as written
        p.lon = 7.0;
        p.altSeaLevel = 100;
        p.computeLatLonToUTMRef();
        p.date = 140305;
        p.time = time;
        p.durationHere = duration;
        p.lengthHere = length;
        char buf[GeoPoint::LINE_BUFFER_SIZE];
        return std::string(buf, static_cast<std::size_t>(p.formatInBuffer(buf)));
    };
    std::string log;
    for (int i = 0; i < 10; ++i) // 12:00:00.0 to 12:00:00.9
        log += line(120000 + i / 10.0, i / 10.0, 0.12 * i);
    log += line(120001, 1.0, 1.2) + line(120001.1, 1.1, 1.3);
    // Older versions summed tenths to 0.9999999 s and wrote 0 at the full second.
    const std::string older = line(120011, 0.9999999, 1.2);
    log += line(120010, 0, 0) + line(120010.5, 0.5, 0.6) + older;
    // A recording started again a second later, from where the last one stopped.
    log += line(120020, 0, 0) + line(120021, 0, 0);
    const fs::path path = file("tenths.txt", log);

    TrackRecord all;
    ASSERT_TRUE(readLogFile(path, all, TrackRecord::OPTION_SEPARATETRACK));
    ASSERT_EQ(all.size(), 17u);
    EXPECT_EQ(
        durations(all), (std::vector<double>{ 0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1, 1, 0, 0.5, 1, 0, 0 }));
    std::vector<std::size_t> sizes;
    for (const TrackRecord& t : all.makeSplitTracks())
        sizes.push_back(t.size());
    EXPECT_EQ(sizes, (std::vector<std::size_t>{ 12, 3, 1, 1 }));
    // Written again, the durations are the same whole seconds; the older version's 0 at the
    // full second becomes the 1 it stood for.
    const fs::path again = myDir / "again.txt";
    ASSERT_TRUE(writeLogFile(all, again));
    std::string corrected = log;
    corrected.replace(corrected.find(older), older.size(), line(120011, 1.0, 1.2));
    EXPECT_EQ(slurp(again), corrected);
    // The last recording is told as before, by a duration smaller than the one before it.
    TrackRecord end;
    ASSERT_TRUE(readLogFile(path, end, TrackRecord::OPTION_ENDTRACK));
    EXPECT_EQ(end.size(), 5u);
}

// -1 marks an altitude, speed or heading the receiver did not send: the log writes it as its
// marker, reads it back as -1, and writes the same bytes again.
TEST(TrackRecordUnknownTest, UnknownValuesStayUnknownThroughTheLog)
{
    const roamtrace::test::ScratchDir dir;
    TrackRecord tr;
    TrackPoint& unknown = tr.addTrackPoint(); // as a fresh point: nothing received but the position
    unknown.lat = 48.858;
    unknown.lon = 2.2945;
    unknown.altSeaLevel = -1.0;
    unknown.date = 140305;
    unknown.time = 123519.5;
    unknown.computeTime();
    unknown.computeLatLonToUTMRef();
    TrackPoint& known = tr.addTrackPoint(unknown);
    known.altSeaLevel = -1.5;
    known.speed = 0.0;
    known.heading = 0.0;
    known.durationHere = 1.0;
    tr.addPoint(GeoPoint(-33.8568, 151.2153, -1.0));
    const fs::path out = dir / "unknown.txt";
    ASSERT_TRUE(writeLogFile(tr, out));
    std::ifstream in(out, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(bytes.find(" 48.858000, 002.294500,-00001.0, 31U,"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find(", 123519.500,-001.0,-001.0,"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find(",-00001.5, 31U,"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("-33.856800, 151.215300,-00001.0,"), std::string::npos) << bytes;

    TrackRecord back;
    ASSERT_TRUE(readLogFile(out, back, TrackRecord::OPTION_SEPARATETRACK));
    ASSERT_EQ(back.size(), 3u);
    const TrackPoint* u = back.trackPointAt(0);
    ASSERT_NE(u, nullptr);
    EXPECT_FALSE(u->hasAltitude());
    EXPECT_EQ(u->speed, -1.0);
    EXPECT_EQ(u->heading, -1.0);
    const TrackPoint* k = back.trackPointAt(1);
    ASSERT_NE(k, nullptr);
    EXPECT_TRUE(k->hasAltitude());
    EXPECT_EQ(k->altSeaLevel, -1.5);
    EXPECT_EQ(k->speed, 0.0);
    EXPECT_FALSE(back.pointAt(2).hasAltitude());
    const fs::path again = dir / "again.txt";
    ASSERT_TRUE(writeLogFile(back, again));
    std::ifstream in2(again, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in2), {}), bytes);
}

TEST_F(TrackRecordTest, TornLastLineIsDroppedAndTheRestRead)
{
    const std::string good = twoRecordings();
    const std::string next = trackLine({ 45.005, 100, 120114, 5 });
    // Cut inside the next line at several places: inside the point fields, after a comma,
    // inside the last field. Each leaves the five whole lines.
    for (std::size_t cut : { 1u, 30u, 37u, 60u, 100u, 138u, 140u, 143u }) {
        TrackRecord tr;
        ASSERT_TRUE(readLogFile(file("torn.txt", good + next.substr(0, cut)), tr, TrackRecord::OPTION_SEPARATETRACK))
            << cut;
        EXPECT_EQ(durations(tr), (std::vector<double>{ 0, 5, 9, 0, 4 })) << cut;
    }
    // The same line whole but without its line feed is kept.
    TrackRecord whole;
    ASSERT_TRUE(readLogText(good + next.substr(0, 144), whole, 1));
    EXPECT_EQ(whole.size(), 6u);

    // Point lines: a torn one is dropped, a whole one without line feed kept.
    const std::string p = pointLine(10);
    TrackRecord points;
    ASSERT_TRUE(readLogText(p + p.substr(0, 40), points, 1));
    EXPECT_EQ(points.size(), 1u);
    ASSERT_TRUE(readLogText(p + p.substr(0, 59), points, 1));
    EXPECT_EQ(points.size(), 2u);
    // A torn line alone leaves nothing.
    EXPECT_FALSE(readLogText(next.substr(0, 50), points, 1));
}

TEST_F(TrackRecordTest, CarriageReturnsBlankLinesAndMidnight)
{
    std::string crlf;
    std::istringstream lines(twoRecordings());
    std::string line;
    while (std::getline(lines, line)) {
        crlf += line + "\r\n";
    }
    crlf += "\r\n"; // a blank line at the end is no point
    TrackRecord tr;
    ASSERT_TRUE(readLogFile(file("crlf.txt", crlf), tr, 1));
    EXPECT_EQ(durations(tr), (std::vector<double>{ 0, 5, 9, 0, 4 }));
    EXPECT_EQ(tr.trackPointAt(4)->durationHere, 4.0);

    // A fix at 00:00:00.000 is read like any other; the day changes across midnight.
    TrackRecord night;
    ASSERT_TRUE(readLogText(trackLine({ 45, 0, 235959, 0 }, 311205) + trackLine({ 45, 0, 0, 1 }, 10106), night,
        TrackRecord::OPTION_SINGLETRACK));
    ASSERT_EQ(night.size(), 2u);
    EXPECT_EQ(night.trackPointAt(1)->time, 0.0);
    EXPECT_EQ(night.trackPointAt(1)->durationHere, 1.0);
}

TEST_F(TrackRecordTest, ControlBytesInsideALineRefuseIt)
{
    // A NUL in place of a digit was read as -48 in that place: 6.000000 became 5.999520.
    std::string nul = trackLine({ 6.0, 100, 120000, 0 });
    const std::size_t digit = nul.find("6.000000") + 7;
    ASSERT_EQ(nul[digit], '0');
    nul[digit] = '\0';
    // Lines ended by carriage returns alone: one line, read as one point of duration -99999.
    std::string crOnly = twoRecordings();
    std::replace(crOnly.begin(), crOnly.end(), '\n', '\r');
    std::string crInside = trackLine({ 45, 100, 120000, 0 });
    crInside[20] = '\r';
    for (const auto& [name, text] : { std::pair<const char*, std::string>{ "NUL in a field", nul },
             { "carriage returns only", crOnly }, { "carriage return inside", crInside } }) {
        TrackRecord tr;
        EXPECT_FALSE(readLogFile(file("bad.txt", text), tr, TrackRecord::OPTION_SEPARATETRACK)) << name;
        EXPECT_TRUE(tr.empty()) << name;
    }
    // The NULs a crash leaves after the last whole line are a torn tail: the lines stay.
    TrackRecord tail;
    ASSERT_TRUE(readLogFile(
        file("tail.txt", twoRecordings() + std::string(200, '\0')), tail, TrackRecord::OPTION_SEPARATETRACK));
    EXPECT_EQ(durations(tail), (std::vector<double>{ 0, 5, 9, 0, 4 }));
}

TEST_F(TrackRecordTest, MakeOneTrackClimbDescentAndSpeed)
{
    TrackRecord tr;
    const double alts[] = { 100, 105, 112, 111, 99 };
    const double times[] = { 0, 10, 20, 20, 30 };
    for (int i = 0; i < 5; ++i) {
        TrackPoint& p = tr.addTrackPoint();
        p.lat = 45 + i * 0.001;
        p.lon = 7;
        p.altSeaLevel = alts[i];
        p.date = 140305;
        p.time = times[i];
        p.computeTime();
        p.durationHere = 99; // replaced
    }
    tr.makeOneTrack();
    const double climb[] = { 0, 0, 12, 12, 12 };
    const double descent[] = { 0, 0, 0, 0, 13 };
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(tr.trackPointAt(i)->upwardsHere, climb[i]) << i;
        EXPECT_EQ(tr.trackPointAt(i)->downwardsHere, descent[i]) << i;
    }
    EXPECT_EQ(durations(tr), (std::vector<double>{ 0, 10, 20, 20, 30 }));
    EXPECT_EQ(tr.trackPointAt(3)->avgSpeed, 0.0); // same second as the point before
    EXPECT_GT(tr.trackPointAt(4)->avgSpeed, 0.0);

    TrackRecord empty;
    empty.makeOneTrack();
    EXPECT_TRUE(empty.empty());
}

TEST_F(TrackRecordTest, ReverseReexpressesDurations)
{
    TrackRecord tr;
    for (double d : { 0.0, 10.0, 25.0 }) {
        tr.addTrackPoint().durationHere = d;
    }
    TrackPoint* first = tr.trackPointAt(0);
    tr.reverse();
    EXPECT_EQ(durations(tr), (std::vector<double>{ 0, 15, 25 }));
    EXPECT_EQ(tr.trackPointAt(2), first);
    TrackRecord empty;
    empty.reverse();
    EXPECT_TRUE(empty.empty());
}

TEST_F(TrackRecordTest, PointOperations)
{
    TrackRecord tr;
    tr.addPoint(MeasuredPoint()); // a fix is kept as a track point
    tr.addPoint(GeoPoint(1, 2, 3));
    tr.addTrackPoint().durationHere = 0;
    ASSERT_EQ(tr.size(), 3u);
    EXPECT_NE(tr.trackPointAt(0), nullptr);
    EXPECT_EQ(tr.trackPointAt(1), nullptr);

    GeoPoint* kept = &tr.pointAt(2);
    tr.removeAt(1);
    tr.removeAt(7); // no such point
    ASSERT_EQ(tr.size(), 2u);
    EXPECT_EQ(&tr.pointAt(1), kept);

    // Emptying a record leaves the records it shares points with intact.
    TrackRecord copy = tr;
    tr.removeAll();
    EXPECT_TRUE(tr.empty());
    ASSERT_EQ(copy.size(), 2u);
    EXPECT_EQ(&copy.pointAt(1), kept);
    tr.addTrackPoint().lat = 5;
    EXPECT_EQ(copy.pointAt(1).lat, kept->lat);

    // reCompute refreshes stale UTM fields.
    copy.pointAt(1).lat = 48.858;
    copy.pointAt(1).lon = 2.2945;
    copy.reCompute();
    EXPECT_EQ(copy.pointAt(1).uTMLonZone, 31);
}

TEST_F(TrackRecordTest, FailedWriteLeavesTheOldFile)
{
    const fs::path out = file("keep.txt", "old contents\n");
    TrackRecord tr;
    for (int i = 0; i < 2000; ++i) {
        GeoPoint& p = tr.addTrackPoint();
        p.lat = 45;
        p.lon = 7;
    }
    // Files may not grow past 4 KiB: the write fails part way.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const Result<void> written = writeLogFile(tr, out);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    ASSERT_FALSE(written);
    EXPECT_NE(written.problem().text().find("keep.txt"), std::string::npos);
    EXPECT_EQ(slurp(out), "old contents\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(myDir), fs::directory_iterator()), 1);

    const Result<void> noDir = writeLogFile(tr, myDir / "no-such-dir" / "x.txt");
    ASSERT_FALSE(noDir);
    EXPECT_NE(noDir.problem().text().find("x.txt"), std::string::npos);
}

} // namespace
} // namespace roamtrace::gpsutils
