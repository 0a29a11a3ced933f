#include "tests/roamtrace/maputils/MapTestSupport.h"

#include "tests/support/CommandRun.h"

#include "roamtrace/maputils/model/MapImage.h"
#include "roamtrace/maputils/model/ScanPyramid.h"

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QPainter>

namespace roamtrace::maputils::test {
namespace {

class ScanPyramidTest : public ScratchDirTest {
protected:
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        qputenv("XDG_CACHE_HOME", path("cache").string().c_str());
    }
    void TearDown() override
    {
        qunsetenv("XDG_CACHE_HOME");
        ScratchDirTest::TearDown();
    }
    void sh(const std::string& command)
    {
        const auto r = roamtrace::testing::runCommand("(cd '" + myDir.string() + "' && " + command + ")", myDir);
        ASSERT_EQ(r.status, 0) << command << "\n" << r.err;
    }
};

TEST_F(ScanPyramidTest, BuiltOnceIntoTheCacheAndReadByRegionAtAReduction)
{
    // A striped (not tiled) TIFF of 17 Mpx: more than a scan decoded whole.
    sh("gdal_create -q -of GTiff -outsize 4200 4100 -bands 3 -burn 200 -burn 100 -burn 50 scan.tif");
    const QString scan = qpath("scan.tif");
    EXPECT_FALSE(ScanPyramid::isTiledTiff(scan));
    ScanPyramid pyramid;
    EXPECT_FALSE(pyramid.open(scan)); // none yet
    const QString cached = ScanPyramid::cachePathFor(scan);
    EXPECT_TRUE(cached.startsWith(qpath("cache/roamtrace/pyramids/")));
    std::vector<int> progress;
    const auto built = ScanPyramid::build(scan, [&](int p) {
        progress.push_back(p);
        return true;
    });
    ASSERT_TRUE(built) << built.problem().text();
    EXPECT_TRUE(QFileInfo::exists(cached));
    EXPECT_FALSE(QFileInfo::exists(cached + QStringLiteral(".part")));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);

    ASSERT_TRUE(pyramid.open(scan));
    EXPECT_EQ(pyramid.size(), QSize(4200, 4100));
    const auto read = pyramid.read(QRect(1000, 1000, 2000, 1600), QSize(500, 400));
    ASSERT_TRUE(read) << read.problem().text();
    const QImage& quarter = *read;
    ASSERT_EQ(quarter.size(), QSize(500, 400));
    const QColor c = quarter.pixelColor(250, 200);
    EXPECT_NEAR(c.red(), 200, 3); // JPEG inside the pyramid
    EXPECT_NEAR(c.green(), 100, 3);
    EXPECT_NEAR(c.blue(), 50, 3);
    // Blocks of 256 pixels at every reduction held (by 2 to 16 here: 4200 / 32 is under a
    // block); a coarser read comes from the coarsest held.
    EXPECT_EQ(pyramid.alignToBlocks(QRect(1000, 1000, 10, 10), 0), QRect(768, 768, 256, 256));
    EXPECT_EQ(pyramid.alignToBlocks(QRect(1000, 1000, 10, 10), 2), QRect(0, 0, 1024, 1024));
    EXPECT_EQ(pyramid.alignToBlocks(QRect(1000, 1000, 10, 10), 6), QRect(0, 0, 4096, 4096));
    EXPECT_EQ(pyramid.alignToBlocks(QRect(4100, 100, 50, 50), 4), QRect(4096, 0, 104, 4096));
}

// What MapImage decodes of a big scan through its pyramid: the view with a small margin, at
// the reduction the drawing scale allows even when whole pixels round it a hair finer, and
// around the whole view when only a strip of it is drawn (after a pan).
TEST_F(ScanPyramidTest, AViewDecodesItsOwnSurroundingsAtTheReductionItsScaleAllows)
{
    sh("gdal_create -q -of GTiff -outsize 4200 4100 -bands 3 -burn 200 -burn 100 -burn 50 scan.tif");
    const QString scan = qpath("scan.tif");
    const auto built = ScanPyramid::build(scan);
    ASSERT_TRUE(built) << built.problem().text();
    QImage view(480, 640, QImage::Format_RGB32);
    struct Case {
        const char* what;
        QRectF target;
        QRect source;
        qint64 minBytes;
        qint64 maxBytes;
    };
    // A quarter of 1927 x 2567 scan pixels, grown by an eighth and to the blocks of 1024 scan
    // pixels at that reduction: at most 4096 x 4096 / 16 pixels. A reduction by 2 would take
    // four times that.
    const Case cases[] = {
        { "whole view, 482 over 1927 pixels", QRectF(0, 0, 482, 642), QRect(1000, 1000, 1927, 2567), 480LL * 640 * 4,
            1024LL * 1024 * 4 },
        { "a strip of 7 x 25 view pixels", QRectF(0, 0, 7, 25), QRect(1000, 1000, 28, 100), 480LL * 640 * 4,
            1024LL * 1024 * 4 },
    };
    for (const Case& c : cases) {
        MapImage image;
        image.setFileName(scan);
        view.fill(Qt::white);
        {
            QPainter painter(&view);
            image.draw(painter, c.target, c.source, QSize(4200, 4100));
        }
        EXPECT_FALSE(image.hasFailed()) << c.what;
        EXPECT_GE(image.decodedBytes(), c.minBytes) << c.what;
        EXPECT_LE(image.decodedBytes(), c.maxBytes) << c.what;
        const QColor px = view.pixelColor(3, 10);
        EXPECT_NEAR(px.red(), 200, 3) << c.what;
        EXPECT_NEAR(px.blue(), 50, 3) << c.what;
    }
}

TEST_F(ScanPyramidTest, APartialPyramidIsNeverUsed)
{
    sh("gdal_create -q -of GTiff -outsize 300 300 -bands 3 scan.tif");
    const QString scan = qpath("scan.tif");
    const QString cached = ScanPyramid::cachePathFor(scan);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(cached).path()));
    // What an interrupted build leaves: only the temporary name.
    QFile part(cached + QStringLiteral(".part"));
    ASSERT_TRUE(part.open(QIODevice::WriteOnly));
    part.write("II*\0", 4);
    part.close();
    ScanPyramid pyramid;
    EXPECT_FALSE(pyramid.open(scan));
}

// A scan replaced by another of the same name, size and modification time (cp -p, rsync -a)
// gets a pyramid of its own: the old one is never drawn for it.
TEST_F(ScanPyramidTest, AScanReplacedWithTheSameSizeAndTimeGetsANewPyramid)
{
    sh("gdal_create -q -of GTiff -outsize 600 500 -bands 3 -burn 200 -burn 20 -burn 20 scan.tif && "
       "gdal_create -q -of GTiff -outsize 600 500 -bands 3 -burn 20 -burn 20 -burn 200 other.tif && "
       "touch -r scan.tif other.tif");
    const QString scan = qpath("scan.tif");
    const auto built = ScanPyramid::build(scan);
    ASSERT_TRUE(built) << built.problem().text();
    const QString before = ScanPyramid::cachePathFor(scan);
    sh("cp -p other.tif scan.tif");
    EXPECT_NE(ScanPyramid::cachePathFor(scan), before);
    const auto rebuilt = ScanPyramid::build(scan);
    ASSERT_TRUE(rebuilt) << rebuilt.problem().text();
    ScanPyramid pyramid;
    ASSERT_TRUE(pyramid.open(scan));
    const auto read = pyramid.read(QRect(0, 0, 600, 500), QSize(150, 125));
    ASSERT_TRUE(read) << read.problem().text();
    const QImage& img = *read;
    EXPECT_GT(img.pixelColor(70, 60).blue(), 150);
}

// A paletted scan (a PNG of 8-bit indexes) gets a pyramid of its colours, not of its indexes.
TEST_F(ScanPyramidTest, APalettedScanKeepsItsColoursInThePyramid)
{
    QImage indexed(700, 600, QImage::Format_Indexed8);
    indexed.setColorTable({ qRgb(250, 240, 10), qRgb(10, 120, 220) });
    for (int y = 0; y < indexed.height(); ++y) {
        for (int x = 0; x < indexed.width(); ++x)
            indexed.setPixel(x, y, x < 350 ? 0 : 1);
    }
    ASSERT_TRUE(indexed.save(qpath("paletted.png")));
    const QString scan = qpath("paletted.png");
    const auto built = ScanPyramid::build(scan);
    ASSERT_TRUE(built) << built.problem().text();
    ScanPyramid pyramid;
    ASSERT_TRUE(pyramid.open(scan));
    for (const int reduction : { 1, 2 }) {
        const auto read = pyramid.read(QRect(0, 0, 700, 600), QSize(700 / reduction, 600 / reduction));
        ASSERT_TRUE(read) << read.problem().text();
        const QImage& img = *read;
        EXPECT_EQ(img.pixelColor(100 / reduction, 300 / reduction), QColor(250, 240, 10)) << reduction;
        EXPECT_EQ(img.pixelColor(600 / reduction, 300 / reduction), QColor(10, 120, 220)) << reduction;
    }
}

TEST_F(ScanPyramidTest, TiledTiffIsReadByRegionWithoutAPyramid)
{
    sh("gdal_create -q -of GTiff -co TILED=YES -outsize 5000 4000 -bands 3 -burn 10 -burn 20 -burn 30 tiled.tif");
    const QString scan = qpath("tiled.tif");
    EXPECT_TRUE(ScanPyramid::isTiledTiff(scan));
    MapImage image;
    image.setFileName(scan);
    QImage view(200, 100, QImage::Format_RGB32);
    view.fill(Qt::white);
    {
        QPainter painter(&view);
        image.draw(painter, QRectF(0, 0, 200, 100), QRect(2000, 2000, 800, 400), QSize(5000, 4000));
    }
    EXPECT_EQ(view.pixelColor(100, 50), QColor(10, 20, 30));
    EXPECT_FALSE(image.hasFailed());
    // Only the region, reduced, is in memory; no pyramid was asked for.
    EXPECT_LT(image.decodedBytes(), 4 * 1024 * 1024);
    EXPECT_FALSE(QFileInfo::exists(ScanPyramid::cachePathFor(scan)));
}

} // namespace
} // namespace roamtrace::maputils::test
