// The .aux.xml georeferencing reader on texts as GDAL writes them and as a careless or hostile
// hand leaves them: what it takes is what the text says, and what it refuses names the reason.
#include "roamtrace/maputils/import/AuxXmlGeoreference.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace roamtrace::maputils::test {
namespace {

std::string pam(const std::string& inside)
{
    return "<PAMDataset>\n" + inside + "</PAMDataset>\n";
}

TEST(AuxXmlGeoreferenceTest, ReadsTheDatasetsOwnGeoTransformAndSrs)
{
    const auto g = AuxXmlGeoreference::parse(
        pam("  <SRS dataAxisToSRSAxisMapping=\"1,2\">EPSG:32633</SRS>\n"
            "  <GeoTransform>  4.0000000000000000e+05,  1.0000000000000000e+01,  0.0e+00,  5.0e+06,  0, -10 "
            "</GeoTransform>\n"
            "  <PAMRasterBand band=\"1\"><GeoTransform>1,2,3,4,5,6</GeoTransform></PAMRasterBand>\n"));
    ASSERT_TRUE(g) << g.problem().text();
    EXPECT_EQ(g->geoTransform, (std::array<double, 6>{ 400000.0, 10.0, 0.0, 5e6, 0.0, -10.0 }));
    EXPECT_EQ(g->srs, QByteArray("EPSG:32633"));
}

// A GCP list as GDAL writes it: the points, the list's coordinate system and axis order.
TEST(AuxXmlGeoreferenceTest, ReadsAGcpListWhenThereIsNoGeoTransform)
{
    const auto g = AuxXmlGeoreference::parse(
        pam("  <GCPList Projection=\"GEOGCS[&quot;WGS 84&quot;]\" dataAxisToSRSAxisMapping=\"2,1\">\n"
            "    <GCP Id=\"\" Pixel=\"0.0000\" Line=\"0.0000\" X=\"7.000000000000E+00\" Y=\"4.620000000000E+01\" />\n"
            "    <GCP Id=\"2\" Info=\"\" Pixel=\"1000.5000\" Line=\"0.0000\" X=\"7.13\" Y=\"46.2\" Z=\"12\"/>\n"
            "  </GCPList>\n"));
    ASSERT_TRUE(g) << g.problem().text();
    EXPECT_FALSE(g->hasGeoTransform);
    ASSERT_EQ(g->gcps.size(), 2u);
    EXPECT_EQ(g->gcps[0].x, 7.0);
    EXPECT_EQ(g->gcps[0].y, 46.2);
    EXPECT_EQ(g->gcps[1].pixel, 1000.5);
    EXPECT_EQ(g->gcps[1].x, 7.13);
    EXPECT_EQ(g->gcpSrs, QByteArray("GEOGCS[\"WGS 84\"]"));
    EXPECT_EQ(g->gcpAxisMapping, (std::vector<int>{ 2, 1 }));

    // With a geotransform too, the geotransform is the georeferencing.
    const auto both =
        AuxXmlGeoreference::parse(pam("<GCPList Projection=\"EPSG:4326\"/><GeoTransform>0,1,0,0,0,-1</GeoTransform>"));
    ASSERT_TRUE(both) << both.problem().text();
    EXPECT_TRUE(both->hasGeoTransform);
}

// Each a text that is no georeferencing, and the words that say why.
TEST(AuxXmlGeoreferenceTest, RefusesWhatIsNotWholeWithTheReason)
{
    const std::string six = "<GeoTransform>400000,10,0,5000000,0,-10</GeoTransform>";
    const struct {
        std::string text;
        const char* reason;
    } cases[] = {
        { pam("<SRS>EPSG:32633</SRS>"), "holds no GeoTransform and no GCPList" },
        { pam("<GCPList><GCP Pixel=\"0\" Line=\"0\" Y=\"46\"/></GCPList>"), "line 2: GCP 1: no X" },
        { pam("<GCPList><GCP Pixel=\"0\" Line=\"0\" X=\"7\" Y=\"46\"/><GCP Pixel=\"1O\" Line=\"0\" X=\"7\" "
              "Y=\"46\"/></GCPList>"),
            "GCP 2: Pixel \"1O\" is not a number" },
        { pam("<GCPList dataAxisToSRSAxisMapping=\"1,1\"/>"), "names an axis twice" },
        { pam("<GCPList dataAxisToSRSAxisMapping=\"1,3\"/>"), "not an order of its axes" },
        { pam("<GCPList dataAxisToSRSAxisMapping=\"-2,1\"/>"), "not a list of axes" },
        { pam("<GCPList/><GCPList/>"), "more than one GCPList" },
        { pam("<GeoTransform>400000,10,0,5000000,0</GeoTransform>"), "GeoTransform has 5 numbers; it needs six" },
        { pam("<GeoTransform>400000,10,0,5000000,0,-10,1</GeoTransform>"), "more than six numbers" },
        { pam("<GeoTransform>4000O0,10,0,5000000,0,-10</GeoTransform>"), "\"4000O0\" is not a number" },
        // A second element would run its text on into the first's: "-10" and "7" as "-107".
        { pam(six + "<GeoTransform>7</GeoTransform>"), "line 2: more than one GeoTransform" },
        { pam("<SRS>EPSG:4326</SRS><SRS>EPSG:32633</SRS>" + six), "more than one SRS" },
        // A text cut at a length would be other numbers.
        { pam("<GeoTransform>" + std::string(1100, ' ') + "400000,10,0,5000000,0,-10</GeoTransform>"),
            "GeoTransform longer than 1024 characters" },
        { pam("<SRS>" + std::string(70000, 'A') + "</SRS>" + six), "SRS longer than 65536 characters" },
        { "<!DOCTYPE d [<!ENTITY e \"400000\">]>" + pam("<GeoTransform>&e;,10,0,5000000,0,-10</GeoTransform>"),
            "unknown entity &e;" },
        { "<PAMDataset><GeoTransform>400000,10,0,5000000,0,-10</GeoTransform>", "line 1: " },
    };
    for (const auto& c : cases) {
        const auto g = AuxXmlGeoreference::parse(c.text);
        ASSERT_FALSE(g) << c.text.substr(0, 120);
        EXPECT_NE(g.problem().text().find(c.reason), std::string::npos) << g.problem().text() << " / " << c.reason;
    }
}

} // namespace
} // namespace roamtrace::maputils::test
