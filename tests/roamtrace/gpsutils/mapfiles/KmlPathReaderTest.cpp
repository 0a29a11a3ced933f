#include "roamtrace/gpsutils/mapfiles/KmlPathReader.h"

#include "roamtrace/gpsutils/formats/ExporterToKML.h"
#include "roamtrace/gpsutils/model/TrackRecord.h"
#include "tests/roamtrace/gpsutils/mapfiles/MapFileTest.h"

#include <random>
#include <vector>

namespace roamtrace::gpsutils {
namespace {

std::vector<MapReferencePoint> threePoints()
{
    std::vector<MapReferencePoint> points;
    points.emplace_back(1.0, 1.0, 10, 11).altSeaLevel = 100.0;
    points.emplace_back(2.0, 2.0, 20, 21);
    points.emplace_back(3.0, 3.0, 30, 31);
    return points;
}

// Reading a path from a file needs a scratch folder.
class KmlPathReaderTest : public MapFileTest { };

TEST_F(KmlPathReaderTest, TuplesGoToThePointsInOrder)
{
    struct Row {
        const char* name;
        const char* text;
        int given;
        double lat0, lat1, lat2; // 0 for "unchanged"
    };
    const Row rows[] = {
        { "fewer tuples than points", "<coordinates>\n5.5,45.5,0 6.5,46.5,0\n</coordinates>\n", 2, 45.5, 46.5, 0 },
        { "last tuple without blank nor altitude", "<coordinates>\n5,45,1 6,46</coordinates>", 2, 45, 46, 0 },
        { "extra tuples ignored", "<coordinates>\n5,45,0 6,46,0 7,47,0 8,48,0\n</coordinates>", 3, 45, 46, 47 },
        { "blank after the marker marks nothing", "<coordinates> \n5,45,0\n</coordinates>", 0, 0, 0, 0 },
        { "only the next line", "<coordinates>\n\n5,45,0\n</coordinates>", 0, 0, 0, 0 },
        { "indented with tabs, CR LF, trailing blank", "<coordinates>\r\n\t\t5,45,0 6,46,0 \r\n</coordinates>\r\n", 2,
            45, 46, 0 },
        { "on the marker line", "<LineString><coordinates>5,45,0 6,46,0</coordinates></LineString>\n", 2, 45, 46, 0 },
        { "the last coordinate line wins",
            "<kml><coordinates>\n5,45 6,46 7,47\n</coordinates>"
            "<Placemark><coordinates>\n8,48\n</coordinates></Placemark></kml>",
            1, 48, 46, 47 },
        { "no coordinates element", "<kml>5,45,0 6,46,0\n</kml>", 0, 0, 0, 0 },
        { "any namespace, entities decoded",
            "<k:kml xmlns:k='http://www.opengis.net/kml/2.2'><k:coordinates>5&#44;45</k:coordinates></k:kml>", 1, 45, 0,
            0 },
    };
    for (const Row& r : rows) {
        auto points = threePoints();
        const auto given = KmlPathReader::applyText(r.text, points);
        ASSERT_TRUE(given) << r.name << ": " << given.problem().text();
        EXPECT_EQ(*given, r.given) << r.name;
        const double expected[] = { r.lat0 != 0 ? r.lat0 : 1.0, r.lat1 != 0 ? r.lat1 : 2.0,
            r.lat2 != 0 ? r.lat2 : 3.0 };
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_DOUBLE_EQ(points[k].lat, expected[k]) << r.name << " point " << k;
            EXPECT_EQ(points[k].iX, static_cast<int>(10 * (k + 1))) << r.name;
        }
        EXPECT_EQ(points[0].altSeaLevel, 100.0) << r.name;
    }
}

TEST_F(KmlPathReaderTest, ADocumentThatIsNotWellFormedChangesNothing)
{
    const struct {
        const char* text;
        const char* says;
    } rows[] = {
        { "<coordinates>\n5,45,0\n", "line 3: unexpected end of the file: <coordinates> is not closed" },
        { "x<coordinates>\n5,45,0\n</coordinates>", "line 1: " },
        { "<kml><coordinates>\n5,45,0\n</coordinates></Placemark></kml>", "line 3: the end tag </Placemark> where" },
        { "<!DOCTYPE kml [<!ENTITY p \"5,45\">]><kml>\n<coordinates>&p;</coordinates></kml>",
            "line 2: unknown entity &p;" },
        { "5,45,0 6,46,0\n", "line 1: " },
    };
    for (const auto& r : rows) {
        auto points = threePoints();
        const auto given = KmlPathReader::applyText(r.text, points);
        ASSERT_FALSE(given) << r.text;
        const std::string error = given.problem().text();
        EXPECT_EQ(error.rfind(r.says, 0), 0u) << r.text << "\n" << error;
        EXPECT_DOUBLE_EQ(points[0].lat, 1.0) << r.text;
    }
}

TEST_F(KmlPathReaderTest, CartesianFormFollowsTheNewPosition)
{
    auto points = threePoints();
    points[0].computeCartesian();
    EXPECT_EQ(KmlPathReader::applyText("<coordinates>\n2.0,48.0,0\n</coordinates>", points).value(), 1);
    GeoPoint fresh(48.0, 2.0, 100.0);
    fresh.computeCartesian();
    EXPECT_NEAR(points[0].myX, fresh.myX, 1e-6);
    EXPECT_NEAR(points[0].myZ, fresh.myZ, 1e-6);
}

TEST_F(KmlPathReaderTest, OurOwnConverterOutputImports)
{
    TrackRecord track;
    for (int k = 0; k < 3; ++k) {
        TrackPoint& p = track.addTrackPoint();
        p.lat = 45.0 + k;
        p.lon = 5.0 + k;
        p.altSeaLevel = 10.0;
        p.durationHere = k;
    }
    ExporterToKML exporter(track);
    const Result<void> w = exporter.exportToFile(path("track.kml").string(), ExporterToKML::DF_ALTITUDE);
    ASSERT_TRUE(w) << (w ? std::string() : w.problem().text());
    auto points = threePoints();
    // The converter writes the path as two-point segments, each on its marker line; the last
    // segment is the one that stays.
    EXPECT_EQ(KmlPathReader::applyFile(path("track.kml"), points).value(), 2);
    EXPECT_NEAR(points[0].lat, 46.0, 1e-6);
    EXPECT_NEAR(points[0].lon, 6.0, 1e-6);
    EXPECT_NEAR(points[1].lat, 47.0, 1e-6);
    EXPECT_DOUBLE_EQ(points[2].lat, 3.0);
    EXPECT_EQ(points[1].iX, 20);

    const auto absent = KmlPathReader::applyFile(path("absent.kml"), points);
    ASSERT_FALSE(absent);
    EXPECT_NE(absent.problem().text().find("absent.kml"), std::string::npos);
}

// A file that is no KML path, or a path with a vertex that is no position, is refused with
// the line and the reason, and no point changes.
TEST_F(KmlPathReaderTest, NoPathOrABadVertexChangesNothing)
{
    std::mt19937 random(5000);
    std::string noise(5000, '\0');
    for (char& c : noise)
        c = static_cast<char>(random() & 0xff);
    write("noise.kml", noise);
    write("bad.kml",
        "<kml><LineString><coordinates>\n8.1,46.1,0 zz,q9,0 1e999,-1e999,0\n</coordinates>\n</LineString></kml>\n");
    write("range.kml", "<coordinates>\n8.1,46.1,0 8.2,99,0\n</coordinates>\n");
    struct Row {
        const char* file;
        const char* reason;
    };
    for (const Row& r : { Row{ "noise.kml", "line 1: not well-formed" },
             Row{ "bad.kml", "line 2: vertex 2 \"zz,q9,0\"" }, Row{ "range.kml", "line 2: vertex 2 \"8.2,99,0\"" } }) {
        auto points = threePoints();
        const auto given = KmlPathReader::applyFile(path(r.file), points);
        ASSERT_FALSE(given) << r.file;
        const std::string error = given.problem().text();
        EXPECT_NE(error.find(r.file), std::string::npos) << error;
        EXPECT_NE(error.find(r.reason), std::string::npos) << error;
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_DOUBLE_EQ(points[k].lat, static_cast<double>(k + 1)) << r.file;
    }
}

} // namespace
} // namespace roamtrace::gpsutils
