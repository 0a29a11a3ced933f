// The renderer's pan: the last frame shifted in place and only the uncovered strips drawn must
// give the frame that drawing everything anew gives, wherever the move is cut at the map's edge.
#include "roamtrace/maputils/render/MapRenderer.h"
#include "roamtrace/gpsutils/mapfiles/TangentPlane.h"
#include "roamtrace/maputils/model/TiledMap.h"

#include "tests/roamtrace/maputils/MapTestSupport.h"
#include "tests/support/SyntheticMap.h"

#include <QImage>

#include <cmath>
#include <cstdio>
#include <vector>

namespace roamtrace::maputils::test {
namespace {

using testsupport::SyntheticMap;

class MapRendererTest : public ScratchDirTest { };

TEST_F(MapRendererTest, PannedFrameEqualsAFrameDrawnAnew)
{
    // Every pixel of the scan a colour of its own, so that a strip drawn one pixel off shows.
    SyntheticMap truth(46.0, 7.0, 800, 600, 1.0);
    ASSERT_TRUE(truth.codedImage().save(qpath("scan.png")));
    ASSERT_TRUE(truth.writeReference(path("scan.mpr").string(), "scan.png", { QPoint(0, 0), QPoint(799, 599) }));
    const QString dir = QString::fromStdString(myDir.string());
    TiledMap panned(dir);
    TiledMap fresh(dir);
    ASSERT_EQ(panned.mapCount(), 1);
    panned.dScPixelOnMeters = 1.0;
    fresh.dScPixelOnMeters = 1.0;
    MapRenderer shifting(&panned, QSize(120, 90));
    MapRenderer drawing(&fresh, QSize(120, 90));
    QImage frame;
    shifting.renderFrame(frame);

    // Small moves in every direction, one wider than the view, and moves cut short at the edge.
    const QPoint drags[] = { { 7, -5 }, { -30, 12 }, { 0, 40 }, { -45, 0 }, { 200, -150 }, { 3, 3 }, { -1000, 0 },
        { 0, -1000 }, { 25, 25 } };
    for (const QPoint drag : drags) {
        const QPoint moved = shifting.panFrame(frame, drag);
        EXPECT_EQ(drawing.pan(drag), moved) << drag.x() << "," << drag.y();
        QImage expected;
        drawing.renderFrame(expected);
        EXPECT_TRUE(frame == expected) << "after a drag of " << drag.x() << "," << drag.y();
    }
}

// A source pixel's position is its centre (the model's pixel), and the drawing puts the centre
// of the drawn pixel there: zoomed in, the centroid of one red pixel drawn on a white map lies
// on the view point of the model's position, for north-up and rotated maps, whatever the
// fraction of a view pixel at which the display centre falls.
TEST_F(MapRendererTest, APixelIsDrawnCentredOnItsModelPositionAtEveryZoom)
{
    struct Case {
        const char* name;
        double rotationDeg;
        std::vector<QPoint> refs;
    };
    const Case cases[] = {
        { "pair", 0.0, { QPoint(0, 0), QPoint(63, 47) } },
        { "rotated", 7.0, { QPoint(0, 0), QPoint(63, 0), QPoint(0, 47), QPoint(63, 47) } },
    };
    const QPoint red(21, 30);
    const double zooms[] = { 2.0, 4.0, 8.0, 16.0 };
    const QPointF phases[] = { { 0.0, 0.0 }, { 0.3, 0.2 }, { -0.45, 0.35 }, { 0.5, -0.5 } };
    for (const Case& c : cases) {
        const std::string sub = c.name;
        std::filesystem::create_directories(path(sub));
        SyntheticMap truth(46.0, 7.0, 64, 48, 0.5, c.rotationDeg);
        QImage img(64, 48, QImage::Format_RGB32);
        img.fill(Qt::white);
        img.setPixel(red, qRgb(255, 0, 0));
        ASSERT_TRUE(img.save(qpath(sub + "/scan.png")));
        ASSERT_TRUE(truth.writeReference(path(sub + "/scan.mpr").string(), "scan.png", c.refs));
        TiledMap set(qpath(sub));
        ASSERT_EQ(set.mapCount(), 1);
        CalibratedMap& m = set.mapAt(0);
        gpsutils::GeoPoint at;
        m.getPointFromMap(red.x(), red.y(), at);
        MapRenderer renderer(&set, QSize(161, 161));
        std::printf("%-8s zoom  worst error, smooth / whole pixels (source pixels)\n", c.name);
        for (const double zoom : zooms) {
            double worstOf[2] = { 0.0, 0.0 };
            for (const bool smooth : { true, false }) {
                renderer.setSmoothPixels(smooth);
                // Interpolated, within 0.1 pixel; shown whole, within half a view pixel on each axis.
                const double tolerance = smooth ? 0.1 : std::sqrt(0.5) / zoom + 0.01;
                double& worst = worstOf[smooth ? 0 : 1];
                for (const QPointF phase : phases) {
                    // The display centre a fraction of a view pixel away from the red pixel.
                    MapReferencePoint centre;
                    m.positionOf(red.x() + phase.x() / zoom, red.y() + phase.y() / zoom, centre);
                    centre.iX = 80;
                    centre.iY = 80;
                    set.setMapCenter(centre);
                    set.setScale(m.dScPixelOnMeters * zoom);
                    QImage frame;
                    renderer.renderFrame(frame);
                    double sum = 0.0;
                    double sx = 0.0;
                    double sy = 0.0;
                    for (int y = 0; y < frame.height(); ++y) {
                        for (int x = 0; x < frame.width(); ++x) {
                            const double w = 1.0 - qGreen(frame.pixel(x, y)) / 255.0;
                            sum += w;
                            sx += w * (x + 0.5); // a view pixel's centre in painter coordinates
                            sy += w * (y + 0.5);
                        }
                    }
                    ASSERT_GT(sum, 0.5) << c.name << " zoom " << zoom;
                    gpsutils::GeoDirection scratch;
                    const gpsutils::PlaneTransform::Point e =
                        gpsutils::TangentPlane::planeOf(set.gpCenter, set.vpNorth, set.vpEast, at, scratch);
                    // The model's view pixel, unrounded; its centre lies half a pixel further.
                    const double ex = set.gpCenter.iX + e.x * set.dScPixelOnMeters + 0.5;
                    const double ey = set.gpCenter.iY - e.y * set.dScPixelOnMeters + 0.5;
                    const double error = std::hypot(sx / sum - ex, sy / sum - ey) / zoom;
                    worst = std::max(worst, error);
                    EXPECT_LT(error, tolerance) << c.name << " zoom " << zoom << " smooth " << smooth << " phase "
                                                << phase.x() << "," << phase.y();
                }
            }
            std::printf("%-8s %4.0f  %.3f / %.3f\n", c.name, zoom, worstOf[0], worstOf[1]);
        }
    }
}

} // namespace
} // namespace roamtrace::maputils::test
