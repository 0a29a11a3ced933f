// The renderer's pan: the last frame shifted in place and only the uncovered strips drawn must
// give the frame that drawing everything anew gives, wherever the move is cut at the map's edge.
#include "roamtrace/maputils/render/MapRenderer.h"
#include "roamtrace/maputils/model/TiledMap.h"

#include "tests/roamtrace/maputils/MapTestSupport.h"
#include "tests/support/SyntheticMap.h"

#include <QImage>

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

} // namespace
} // namespace roamtrace::maputils::test
