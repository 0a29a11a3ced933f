// Files that are not what they are named: a GDAL VRT (XML) named .tif or .jpg whose sources
// are an http:// URL of a loopback server or a local file outside the map folder, and a FIFO
// named as a map image. Import and the overview build refuse them in words: no request reaches
// the server, no byte of the other file reaches an output, and nothing blocks.
#include "tests/roamtrace/maputils/MapTestSupport.h"

#include "tests/support/LoopbackHttpServer.h"

#include "roamtrace/maputils/import/MapImporter.h"
#include "roamtrace/maputils/model/MapImage.h"
#include "roamtrace/maputils/model/ScanPyramid.h"

#include <QDir>
#include <QDirIterator>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace roamtrace::maputils::test {
namespace {

using Status = MapImporter::Status;
using namespace std::chrono_literals;

// What the VRT's band reads.
enum class Source { Http, VsiCurl, LocalFile };

struct Disguise {
    const char* name;
    const char* file; // what the VRT is named
    Source source;
    bool throughOzi; // named by an OziExplorer .map instead of imported itself
};

// Bytes no real raster holds, so that finding them in an output means they were copied.
const std::string SECRET = [] {
    std::string s;
    while (s.size() < 64 * 64) {
        s += "roamtrace-secret-";
    }
    return s.substr(0, 64 * 64);
}();

class DisguisedMapFileTest : public ScratchDirTest, public ::testing::WithParamInterface<Disguise> {
protected:
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        std::filesystem::create_directories(path("maps"));
        std::filesystem::create_directories(path("out"));
        std::filesystem::create_directories(path("elsewhere"));
        qputenv("XDG_CACHE_HOME", path("cache").string().c_str());
        write("elsewhere/secret.raw", SECRET);
        ASSERT_NE(server.port(), 0);
    }
    void TearDown() override { qunsetenv("XDG_CACHE_HOME"); }

    // A 64 x 64 one-band VRT, georeferenced, reading source.
    std::string vrt(Source source) const
    {
        const std::string head = "<VRTDataset rasterXSize=\"64\" rasterYSize=\"64\">\n"
                                 "  <SRS>EPSG:4326</SRS>\n"
                                 "  <GeoTransform>8.0, 0.001, 0, 47.0, 0, -0.001</GeoTransform>\n";
        if (source == Source::LocalFile) {
            return head +
                "  <VRTRasterBand dataType=\"Byte\" band=\"1\" subClass=\"VRTRawRasterBand\">\n"
                "    <SourceFilename relativeToVRT=\"0\">" +
                path("elsewhere/secret.raw").string() +
                "</SourceFilename>\n"
                "    <ImageOffset>0</ImageOffset><PixelOffset>1</PixelOffset><LineOffset>64</LineOffset>\n"
                "  </VRTRasterBand>\n</VRTDataset>\n";
        }
        const std::string url =
            (source == Source::VsiCurl ? "/vsicurl/" : "") + server.url("/track?user=root&amp;host=vm");
        return head +
            "  <VRTRasterBand dataType=\"Byte\" band=\"1\">\n"
            "    <SimpleSource>\n"
            "      <SourceFilename relativeToVRT=\"0\">" +
            url +
            "</SourceFilename>\n"
            "      <SourceBand>1</SourceBand>\n"
            "    </SimpleSource>\n"
            "  </VRTRasterBand>\n</VRTDataset>\n";
    }
    // Every file under dir that holds part of the secret.
    std::vector<std::string> filesWithSecret(const std::string& dir) const
    {
        std::vector<std::string> found;
        QDirIterator it(qpath(dir), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const std::string file = it.next().toStdString();
            if (slurp(file).find(SECRET.substr(0, 34)) != std::string::npos) {
                found.push_back(file);
            }
        }
        return found;
    }

    roamtrace::testing::LoopbackHttpServer server;
};

TEST_P(DisguisedMapFileTest, IsRefusedByImportAndOverviewBuildWithoutReachingItsSources)
{
    const Disguise& d = GetParam();
    write(std::string("maps/") + d.file, vrt(d.source));
    std::string imported = std::string("maps/") + d.file;
    if (d.throughOzi) {
        write("maps/scan.map",
            std::string("OziExplorer Map Data File Version 2.2\r\nScan\r\nC:\\m\\") + d.file +
                "\r\n1 ,Map Code,\r\nWGS 84,WGS 84,0,0,WGS 84\r\nR\r\nR\r\n"
                "Magnetic Variation,,,E\r\nMap Projection,Latitude/Longitude,PolyCal,No\r\n"
                "Point01,xy,0,0,in, deg,47,0,N,8,0,E, grid,,,,N\r\n"
                "Point02,xy,63,63,in, deg,46,59,N,8,1,E, grid,,,,N\r\n");
        imported = "maps/scan.map";
    }

    MapImporter importer(qpath("out"));
    EXPECT_EQ(importer.importFile(qpath(imported)), Status::Failed);
    EXPECT_NE(QString::fromStdString(importer.problem().text()).indexOf(QString::fromLatin1(d.file)), -1)
        << importer.problem().text();
    EXPECT_TRUE(QDir(qpath("out")).isEmpty()) << "an import of a disguised VRT wrote something";

    const auto built = ScanPyramid::build(qpath(std::string("maps/") + d.file));
    ASSERT_FALSE(built);
    EXPECT_FALSE(built.problem().reason().empty());
    EXPECT_FALSE(QFileInfo::exists(ScanPyramid::cachePathFor(qpath(std::string("maps/") + d.file))));

    EXPECT_EQ(server.requests(1500ms), std::vector<std::string>{});
    EXPECT_EQ(filesWithSecret("out"), std::vector<std::string>{});
    EXPECT_EQ(filesWithSecret("cache"), std::vector<std::string>{});
    EXPECT_EQ(filesWithSecret("maps"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, DisguisedMapFileTest,
    ::testing::Values(Disguise{ "HttpAsTif", "map.tif", Source::Http, false },
        Disguise{ "HttpAsJpg", "map.jpg", Source::Http, false },
        Disguise{ "VsiCurlAsTif", "map.tif", Source::VsiCurl, false },
        Disguise{ "LocalFileAsTif", "map.tif", Source::LocalFile, false },
        Disguise{ "LocalFileAsJpg", "map.jpg", Source::LocalFile, false },
        Disguise{ "HttpAsOziImage", "scan.jpg", Source::Http, true },
        Disguise{ "LocalFileAsOziImage", "scan.tif", Source::LocalFile, true }),
    [](const ::testing::TestParamInfo<Disguise>& p) { return std::string(p.param.name); });

// Runs work on its own thread and waits for its outcome; should it block on the FIFO, a
// writer's end opened and closed again lets it go on (reading nothing), so that a fault fails
// the test instead of hanging it.
template <typename Work>
auto outcomeBesideFifo(const std::filesystem::path& fifo, Work work)
{
    auto outcome = std::async(std::launch::async, work);
    if (outcome.wait_for(60s) != std::future_status::ready) {
        ADD_FAILURE() << "blocked on the FIFO " << fifo;
        while (outcome.wait_for(100ms) != std::future_status::ready) {
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    return outcome.get();
}

class FifoMapImageTest : public ScratchDirTest { };

TEST_F(FifoMapImageTest, IsRefusedInWordsWithoutBlocking)
{
    std::filesystem::create_directories(path("out"));
    qputenv("XDG_CACHE_HOME", path("cache").string().c_str());
    ASSERT_EQ(::mkfifo(path("map.png").c_str(), 0600), 0);
    write("fifo.map",
        "OziExplorer Map Data File Version 2.2\r\nScan\r\nC:\\m\\map.png\r\n"
        "1 ,Map Code,\r\nWGS 84,WGS 84,0,0,WGS 84\r\nR\r\nR\r\n"
        "Magnetic Variation,,,E\r\nMap Projection,Latitude/Longitude,PolyCal,No\r\n"
        "Point01,xy,0,0,in, deg,47,0,N,8,0,E, grid,,,,N\r\n"
        "Point02,xy,63,63,in, deg,46,59,N,8,1,E, grid,,,,N\r\n");
    const QString fifo = qpath("map.png");
    // A .map looks for its image among the files beside it, which a FIFO is not.
    for (const auto& [name, said] : { std::pair{ "map.png", fifo + QStringLiteral(": not a regular file") },
             std::pair{ "fifo.map",
                 qpath("fifo.map") + QStringLiteral(": names the image map.png, which is not beside it") } }) {
        const char* file = name; // clang 14 cannot capture a structured binding
        const QString error = outcomeBesideFifo(path("map.png"), [&] {
            MapImporter importer(qpath("out"));
            static_cast<void>(importer.importFile(qpath(file)));
            return QString::fromStdString(importer.problem().text());
        });
        EXPECT_EQ(error.toStdString(), said.toStdString()) << file;
    }
    const std::string buildError = outcomeBesideFifo(path("map.png"), [&] {
        const auto built = ScanPyramid::build(fifo);
        return built ? std::string() : built.problem().text();
    });
    EXPECT_EQ(buildError, fifo.toStdString() + ": not a regular file");
    const std::string decodeError = outcomeBesideFifo(path("map.png"), [&] {
        MapImage image;
        image.setFileName(fifo);
        static_cast<void>(image.image());
        return image.problem() ? image.problem()->text() : std::string();
    });
    EXPECT_EQ(decodeError, "cannot decode " + fifo.toStdString() + ": not a regular file");
    EXPECT_TRUE(QDir(qpath("out")).isEmpty());
    qunsetenv("XDG_CACHE_HOME");
}

} // namespace
} // namespace roamtrace::maputils::test
