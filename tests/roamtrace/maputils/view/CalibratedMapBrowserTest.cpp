#include "ViewTestSupport.h"

#include "roamtrace/maputils/model/CalibratedMap.h"
#include "roamtrace/maputils/model/ScanPyramid.h"
#include "roamtrace/maputils/view/CalibratedMapBrowser.h"
#include "roamtrace/maputils/view/ManualGestureClock.h"
#include "roamtrace/maputils/view/MapReferencePointDialog.h"
#include "tests/support/SyntheticMap.h"

#include "runtime/Screen.h"
#include "tests/support/ScratchDir.h"

#include <GeographicLib/UTMUPS.hpp>

#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using roamtrace::maputils::CalibratedMap;
using roamtrace::maputils::CalibratedMapBrowser;
using roamtrace::maputils::ManualGestureClock;
using roamtrace::maputils::MapReferencePointDialog;
using roamtrace::testsupport::SyntheticMap;

constexpr QRgb PAPER = 0xffd8d8d8;

class CalibratedMapBrowserTest : public ::testing::Test {
protected:
    void SetUp() override { viewTestApp(); }

    // A plain 400 × 400 scan with a reference file of the given points, shown whole in a
    // 480 × 480 view (drawn 40 pixels in from each side).
    void open(const std::vector<QPoint>& points, QSize size = { 400, 400 })
    {
        SyntheticMap truth(48.85, 2.35, size.width(), size.height(), 0.5);
        QImage img(size, QImage::Format_RGB32);
        img.fill(PAPER);
        const QString file = roamtrace::test::qPath(dir, QStringLiteral("scan.png"));
        ASSERT_TRUE(img.save(file));
        if (!points.empty()) {
            ASSERT_TRUE(truth.writeReference(
                roamtrace::test::qPath(dir, QStringLiteral("scan.mpr")).toStdString(), "scan.png", points));
        }
        view.setGestureClock(clock);
        view.resize(480, 480);
        view.show();
        view.setCalibratedMapFrom(file, img);
    }
    int symbolPixels(QPoint base, QColor c) const
    {
        const QPoint d = view.baseToDisplay(base.x(), base.y());
        return countColour(view.displayedImage(), QRect(d - QPoint(6, 6), QSize(13, 13)), c);
    }
    int allPixels(QColor c) const { return countColour(view.displayedImage(), view.displayedImage().rect(), c); }
    void tap(QPoint p)
    {
        QTest::mousePress(&view, Qt::LeftButton, {}, p);
        clock.advance(100);
        QTest::mouseRelease(&view, Qt::LeftButton, {}, p);
    }

    QApplication& app = viewTestApp(); // before any widget
    const roamtrace::test::ScratchDir dir;
    ManualGestureClock clock;
    CalibratedMapBrowser view{ nullptr };
    ViewResponder responder;
};

TEST_F(CalibratedMapBrowserTest, OpenedMapShowsBlueSymbolsAndTheDoubleDisplayAddsRedOnes)
{
    open({ { 50, 60 }, { 350, 80 }, { 200, 330 } });
    ASSERT_TRUE(view.cmMyMap);
    EXPECT_EQ(view.cmMyMap->vRefPoints.size(), 3u);
    EXPECT_FALSE(view.isMapModified());
    for (const QPoint p : { QPoint(50, 60), QPoint(350, 80), QPoint(200, 330) })
        EXPECT_GT(symbolPixels(p, CalibratedMapBrowser::NORMALCOLOR), 15) << p.x();
    EXPECT_EQ(allPixels(CalibratedMapBrowser::DUALCOLOR), 0);

    view.cmMyMap->findOptimalRefPoint();
    ASSERT_TRUE(view.cmMyMap->isCalibrated());
    view.stateReferenceDisplay = CalibratedMapBrowser::STATE_DISPLAYDOUBLE;
    view.updateDisplayedImage();
    EXPECT_GT(allPixels(CalibratedMapBrowser::DUALCOLOR), 45);
    for (double r : view.residuals())
        EXPECT_LE(r, 1.5);

    // After a drag the rebuilt image shows the symbols again.
    QTest::mousePress(&view, Qt::LeftButton, {}, { 240, 240 });
    QTest::mouseMove(&view, { 250, 240 });
    QTest::mouseRelease(&view, Qt::LeftButton, {}, { 250, 240 });
    EXPECT_GT(allPixels(CalibratedMapBrowser::NORMALCOLOR), 45);
    view.reCenter();
    EXPECT_GT(allPixels(CalibratedMapBrowser::NORMALCOLOR), 45);
}

TEST_F(CalibratedMapBrowserTest, ResidualsShowAMistypedPoint)
{
    // The fourth point's position is that of a pixel 40 to its right: a typo in the dialog.
    // All points are fitted together, so the typo shows on every residual, most on its own.
    open({ { 50, 60 }, { 350, 80 }, { 200, 330 }, { 300, 300 }, { 60, 340 }, { 200, 180 } });
    SyntheticMap truth(48.85, 2.35, 400, 400, 0.5);
    const auto wrong = truth.positionOf(340, 300);
    ASSERT_TRUE(view.cmMyMap->setReferencePosition(3, wrong.lat, wrong.lon));
    const std::vector<double> r = view.residuals();
    ASSERT_EQ(r.size(), 6u);
    for (std::size_t k : { 0u, 1u, 2u, 4u, 5u })
        EXPECT_GT(r[3], 1.5 * r[k]) << k << ": " << r[k] << " against " << r[3];
    EXPECT_GT(r[3], 20.0);
    // Without it the others agree within a pixel.
    ASSERT_TRUE(view.cmMyMap->removeReferencePoint(3));
    for (double left : view.residuals())
        EXPECT_LE(left, 1.0);
}

// Points given in one grid are fitted in it, and each residual is written in pixels and in
// the grid's metres: a crossing typed a line too far shows by its kilometre.
TEST_F(CalibratedMapBrowserTest, ResidualsOfAGridFitAreWrittenInTheGridsMetresToo)
{
    open({});
    ASSERT_TRUE(view.cmMyMap);
    // Zone 32 north, 0.2 pixels per metre, north up on the grid.
    const auto add = [&](double e, double n, int x, int y, int code) {
        double lat = 0, lon = 0;
        GeographicLib::UTMUPS::Reverse(32, true, e, n, lat, lon);
        roamtrace::maputils::MapReferencePoint p(lat, lon, x, y);
        p.gridCode = code;
        view.cmMyMap->addReferencePoint(p);
    };
    add(413000, 5124000, 100, 100, 32632);
    add(414000, 5124000, 300, 100, 32632);
    add(414000, 5123000, 300, 300, 32632);
    add(413000, 5123000, 100, 300, 32632);
    ASSERT_EQ(view.cmMyMap->fit(), CalibratedMap::Fit::GRID);
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_EQ(view.residualText(k), QStringLiteral("0.0 px 0.0 m")) << k;

    add(412000, 5123000, 300, 300, 32632); // where 414000 5123000 is drawn
    ASSERT_EQ(view.cmMyMap->fit(), CalibratedMap::Fit::GRID);
    const QString typo = view.residualText(4);
    EXPECT_TRUE(typo.endsWith(QStringLiteral(" m"))) << typo.toStdString();
    EXPECT_GT(*view.cmMyMap->residualMetres(4), 1000.0) << typo.toStdString();

    // In degrees there are no grid metres to speak of.
    ASSERT_TRUE(view.cmMyMap->removeReferencePoint(4));
    const auto& last = view.cmMyMap->vRefPoints[3];
    ASSERT_TRUE(view.cmMyMap->setReferencePosition(3, last.lat, last.lon));
    ASSERT_EQ(view.cmMyMap->fit(), CalibratedMap::Fit::AFFINE);
    EXPECT_TRUE(view.residualText(0).endsWith(QStringLiteral(" px"))) << view.residualText(0).toStdString();
}

// The grid field never holds another point's reference: an edited point shows its own, a
// pick on a map whose points are no crossings starts empty.
TEST_F(CalibratedMapBrowserTest, TheGridFieldShowsThePointsOwnReferenceOrNone)
{
    open({});
    const auto addGrid = [&](double e, double n, int x, int y) {
        double lat = 0, lon = 0;
        GeographicLib::UTMUPS::Reverse(32, true, e, n, lat, lon);
        roamtrace::maputils::MapReferencePoint p(lat, lon, x, y);
        p.gridCode = 32632;
        view.cmMyMap->addReferencePoint(p);
    };
    addGrid(413000, 5124000, 100, 100);
    addGrid(414000, 5124000, 300, 100);
    // A crossing picked: the next one counted.
    QString offered;
    onModal<MapReferencePointDialog>([&](MapReferencePointDialog& d) {
        offered = d.miGrid->text();
        EXPECT_EQ(d.choice(), MapReferencePointDialog::CHOICE_GRID);
        QTest::mouseClick(d.bCancel, Qt::LeftButton);
    });
    tap(view.baseToDisplay(300, 300) + view.drawingOffset());
    ASSERT_TRUE(viewActionsDone(view));
    EXPECT_EQ(offered, QStringLiteral("32 north 414000 5123000"));

    // Edit of the second point: its own reference, whatever the field held.
    responder.choices = { 1 };
    onModal<MapReferencePointDialog>([&](MapReferencePointDialog& d) {
        offered = d.miGrid->text();
        EXPECT_EQ(d.choice(), MapReferencePointDialog::CHOICE_GRID);
        QTest::mouseClick(d.bCancel, Qt::LeftButton);
    });
    tap(view.baseToDisplay(300, 100) + view.drawingOffset());
    ASSERT_TRUE(viewActionsDone(view));
    EXPECT_EQ(offered, QStringLiteral("32 north 414000 5124000"));

    // A point off the lines: no crossing to count, and the field starts empty.
    addGrid(413420, 5123710, 184, 158);
    onModal<MapReferencePointDialog>([&](MapReferencePointDialog& d) {
        offered = d.miGrid->text();
        QTest::mouseClick(d.bCancel, Qt::LeftButton);
    });
    tap(view.baseToDisplay(300, 300) + view.drawingOffset());
    ASSERT_TRUE(viewActionsDone(view));
    EXPECT_EQ(offered, QString());
}

TEST_F(CalibratedMapBrowserTest, TapAddsAPointAtThePixelUnderThePenWithTheTypedPosition)
{
    open({ { 50, 60 } });
    QSignalSpy changes(&view, &CalibratedMapBrowser::mapChanged);
    // Zoomed in, the pen's pixel is the base pixel under it at that scale.
    QTest::keyClick(&view, Qt::Key_Return);
    clock.advance(600);
    ASSERT_EQ(view.scale(), 2.0);
    const QPoint at(300, 150);
    const QPoint expected = view.displayToBase(at.x(), at.y());
    onModal<MapReferencePointDialog>([](MapReferencePointDialog& d) {
        typeInto(d.miLat, QStringLiteral("48 51 29.6"));
        typeInto(d.miLon, QStringLiteral("-1 30 0"));
        QTest::mouseClick(d.bOK, Qt::LeftButton);
    });
    tap(at);
    ASSERT_TRUE(viewActionsDone(view));
    ASSERT_EQ(view.cmMyMap->vRefPoints.size(), 2u);
    const auto& p = view.cmMyMap->vRefPoints[1];
    EXPECT_EQ(QPoint(p.iX, p.iY), expected);
    EXPECT_NEAR(p.lat, 48 + 51 / 60.0 + 29.6 / 3600, 1e-12);
    EXPECT_DOUBLE_EQ(p.lon, -1.5);
    EXPECT_EQ(p.altSeaLevel, 0.0);
    EXPECT_TRUE(view.isMapModified());
    EXPECT_EQ(changes.size(), 1);

    // Two points calibrate at once: the residuals are on show.
    EXPECT_EQ(view.stateReferenceDisplay, CalibratedMapBrowser::STATE_DISPLAYDOUBLE);

    // Cancel adds nothing. The dialog starts where the calibration puts the tap, never at the
    // previous point's position.
    ASSERT_TRUE(view.cmMyMap->saveReferenceFile(view.cmMyMap->getReferenceFileName()));
    EXPECT_FALSE(view.isMapModified());
    const QPoint elsewhere(100, 400);
    onModal<MapReferencePointDialog>([&](MapReferencePointDialog& d) {
        double lat = 0.0;
        EXPECT_TRUE(MapReferencePointDialog::parseAngle(d.miLat->text(), lat));
        roamtrace::gpsutils::GeoPoint expectedPos;
        const QPoint px = view.displayToBase(elsewhere.x(), elsewhere.y());
        view.cmMyMap->getPointFromMap(px.x(), px.y(), expectedPos);
        EXPECT_NEAR(lat, expectedPos.lat, 0.005 / 3600); // shown to a hundredth of a second
        QTest::mouseClick(d.bCancel, Qt::LeftButton);
    });
    tap(elsewhere);
    ASSERT_TRUE(viewActionsDone(view));
    EXPECT_EQ(view.cmMyMap->vRefPoints.size(), 2u);
    EXPECT_FALSE(view.isMapModified());
}

// The margin around a small image is no place on the map: a tap there opens no dialog and
// adds no point; a tap on the image's last pixel does.
TEST_F(CalibratedMapBrowserTest, TapsOutsideTheImageAddNoPoint)
{
    open({ { 50, 60 } }, { 100, 80 });
    for (const QPoint base : { QPoint(-1, 10), QPoint(10, -1), QPoint(100, 10), QPoint(10, 80) }) {
        const QPoint d = view.baseToDisplay(base.x(), base.y()) + view.drawingOffset();
        ASSERT_EQ(view.displayToBase(d.x(), d.y()), base);
        tap(d);
        // Handled whole at the release: no action was queued to ask anything later. (A queued
        // one is dropped with the view when the test ends.)
        ASSERT_FALSE(view.isActionPending()) << "a tap at " << base.x() << "," << base.y() << " queued an action";
        if (QWidget* modal = QApplication::activeModalWidget()) {
            ADD_FAILURE() << "a dialog came up for " << base.x() << "," << base.y();
            modal->close();
        }
        EXPECT_EQ(view.cmMyMap->vRefPoints.size(), 1u);
    }
    onModal<MapReferencePointDialog>([](MapReferencePointDialog& d) {
        typeInto(d.miLat, QStringLiteral("48 51 0"));
        typeInto(d.miLon, QStringLiteral("2 21 0"));
        QTest::mouseClick(d.bOK, Qt::LeftButton);
    });
    const QPoint last = view.baseToDisplay(99, 79) + view.drawingOffset();
    tap(last);
    ASSERT_TRUE(viewActionsDone(view));
    EXPECT_EQ(view.cmMyMap->vRefPoints.size(), 2u);
}

TEST_F(CalibratedMapBrowserTest, DoubleEnterAddsAPointUnderTheReticule)
{
    open({ { 50, 60 } }, { 1000, 800 });
    QTest::keyClick(&view, Qt::Key_Left); // move the map a little first
    const QPoint centre = view.center();
    onModal<MapReferencePointDialog>([](MapReferencePointDialog& d) {
        typeInto(d.miLat, QStringLiteral("48 0 0"));
        typeInto(d.miLon, QStringLiteral("2 0 0"));
        QTest::mouseClick(d.bOK, Qt::LeftButton);
    });
    QTest::keyClick(&view, Qt::Key_Return);
    clock.advance(100);
    QTest::keyClick(&view, Qt::Key_Return);
    clock.advance(500); // the Enter window closes: a double press
    ASSERT_TRUE(viewActionsDone(view));
    ASSERT_EQ(view.cmMyMap->vRefPoints.size(), 2u);
    EXPECT_EQ(QPoint(view.cmMyMap->vRefPoints[1].iX, view.cmMyMap->vRefPoints[1].iY), centre);
    EXPECT_EQ(view.scale(), 0.48) << "a double press does not zoom (the scan opened whole)";
}

TEST_F(CalibratedMapBrowserTest, HoldingThePenNearAPointOffersToDeleteIt)
{
    open({ { 12, 340 }, { 300, 100 }, { 200, 200 } });
    view.stateReferenceDisplay = CalibratedMapBrowser::STATE_DISPLAYDOUBLE;
    // (12, 340) is drawn at (52, 380); the hold is 4 pixels off, within (400 + 400) / 20.
    responder.boxAnswer = ivu::Responder::NO;
    QTest::mousePress(&view, Qt::LeftButton, {}, { 55, 382 });
    clock.advance(800);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, { 55, 382 });
    ASSERT_TRUE(viewActionsDone(view));
    ASSERT_EQ(responder.boxes.size(), 1u);
    EXPECT_EQ(responder.boxes[0].title, QStringLiteral("Delete point"));
    EXPECT_EQ(responder.boxes[0].text, QStringLiteral("Delete point 1?\n x=12,y=340"));
    EXPECT_EQ(view.cmMyMap->vRefPoints.size(), 3u);
    EXPECT_FALSE(view.isMapModified());

    responder.boxAnswer = ivu::Responder::YES;
    QTest::mouseClick(&view, Qt::RightButton, {}, { 55, 382 });
    ASSERT_TRUE(viewActionsDone(view));
    ASSERT_EQ(view.cmMyMap->vRefPoints.size(), 2u);
    EXPECT_EQ(view.cmMyMap->vRefPoints[0].iX, 300);
    EXPECT_TRUE(view.isMapModified());
    EXPECT_EQ(view.stateReferenceDisplay, CalibratedMapBrowser::STATE_DISPLAYDOUBLE) << "two points remain";

    // Far from every point: nothing, not even a question.
    QTest::mouseClick(&view, Qt::RightButton, {}, { 440, 440 });
    ASSERT_TRUE(viewActionsDone(view)); // the hold's action has run and found no point
    EXPECT_EQ(responder.boxes.size(), 2u);

    QTest::mouseClick(&view, Qt::RightButton, {}, { 340, 140 });
    ASSERT_TRUE(viewActionsDone(view));
    EXPECT_EQ(view.cmMyMap->vRefPoints.size(), 1u);
    EXPECT_EQ(view.stateReferenceDisplay, CalibratedMapBrowser::STATE_DISPLAYSIMPLE);
}

TEST_F(CalibratedMapBrowserTest, WithoutAMapGesturesDoNothing)
{
    view.setGestureClock(clock);
    view.resize(240, 320);
    view.show();
    tap({ 100, 100 });
    QTest::mouseClick(&view, Qt::RightButton, {}, { 100, 100 });
    QTest::keyClick(&view, Qt::Key_Return);
    QTest::keyClick(&view, Qt::Key_Return);
    clock.advance(600);
    // Every gesture is decided and none queued an action.
    EXPECT_EQ(clock.pendingTimers(), 0);
    EXPECT_FALSE(view.isActionPending());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(responder.boxes.empty());
    EXPECT_FALSE(view.cmMyMap);
}

TEST_F(CalibratedMapBrowserTest, SymbolsOnTheImageEdgeAreDrawnWhole)
{
    open({ { 0, 100 }, { 399, 200 }, { 200, 0 } });
    EXPECT_GT(countColour(view.displayedImage(), QRect(0, 94, 1, 13), CalibratedMapBrowser::NORMALCOLOR), 0);
    EXPECT_GT(countColour(view.displayedImage(), QRect(399, 194, 1, 13), CalibratedMapBrowser::NORMALCOLOR), 0);
    EXPECT_GT(countColour(view.displayedImage(), QRect(194, 0, 13, 1), CalibratedMapBrowser::NORMALCOLOR), 0);
}

TEST_F(CalibratedMapBrowserTest, PointsStayOnShowAtEveryZoomAndPanAndWShowsTheWholeImage)
{
    open({ { 100, 100 }, { 300, 120 }, { 200, 300 } }, { 1000, 800 });
    ASSERT_EQ(view.scale(), 0.48) << "a scan larger than the view opens whole";
    const auto shownAt = [this](QPoint base) { return symbolPixels(base, CalibratedMapBrowser::NORMALCOLOR); };
    EXPECT_GT(shownAt({ 100, 100 }), 10);
    QTest::keyClick(&view, Qt::Key_Return); // zoom in
    clock.advance(600);
    ASSERT_EQ(view.scale(), 0.96);
    EXPECT_GT(shownAt({ 300, 120 }), 10) << "after a zoom";
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(&view, Qt::Key_Left); // pan with the keypad
    clock.advance(600);
    EXPECT_GT(shownAt({ 200, 300 }), 10) << "after a pan";
    QTest::mousePress(&view, Qt::LeftButton, {}, { 200, 200 });
    QTest::mouseMove(&view, { 260, 230 });
    QTest::mouseRelease(&view, Qt::LeftButton, {}, { 260, 230 });
    EXPECT_GT(shownAt({ 200, 300 }), 10) << "after a drag";

    QTest::keyClick(&view, Qt::Key_W);
    EXPECT_DOUBLE_EQ(view.scale(), 0.48);
    EXPECT_EQ(view.displayedImage().size(), QSize(480, 384));
    EXPECT_GT(shownAt({ 100, 100 }), 10);
}

TEST_F(CalibratedMapBrowserTest, TapOnAPlacedPointOffersMoveEditAndDelete)
{
    open({ { 50, 60 }, { 350, 80 }, { 200, 330 } });
    const QPoint onSecond = view.baseToDisplay(350, 80) + view.drawingOffset() + QPoint(3, -2);

    // Cancel: nothing changes, and no add dialog comes up.
    tap(onSecond);
    ASSERT_TRUE(viewActionsDone(view));
    ASSERT_EQ(responder.chooseOffers.size(), 1u);
    EXPECT_EQ(responder.chooseOffers[0],
        (QStringList{ QStringLiteral("Move"), QStringLiteral("Edit"), QStringLiteral("Delete") }));
    EXPECT_EQ(responder.chooseBoxes[0].title, QStringLiteral("Point 2"));
    EXPECT_EQ(view.cmMyMap->vRefPoints.size(), 3u);
    EXPECT_FALSE(view.isMapModified());

    // Move: the next tap is its new place.
    responder.choices = { 0 };
    tap(onSecond);
    ASSERT_TRUE(viewActionsDone(view));
    EXPECT_EQ(view.movingPoint(), 1);
    const QPoint newPlace = view.baseToDisplay(340, 100) + view.drawingOffset();
    tap(newPlace);
    ASSERT_TRUE(viewActionsDone(view));
    EXPECT_EQ(view.movingPoint(), -1);
    EXPECT_EQ(QPoint(view.cmMyMap->vRefPoints[1].iX, view.cmMyMap->vRefPoints[1].iY),
        view.displayToBase(newPlace.x(), newPlace.y()));
    EXPECT_TRUE(view.isMapModified());
    EXPECT_EQ(view.cmMyMap->vRefPoints.size(), 3u);

    // Edit: the dialog shows the point's own position; OK takes the new one, the pixel stays.
    responder.choices = { 1 };
    onModal<MapReferencePointDialog>([&](MapReferencePointDialog& d) {
        double lat = 0.0;
        EXPECT_TRUE(MapReferencePointDialog::parseAngle(d.miLat->text(), lat));
        EXPECT_NEAR(lat, view.cmMyMap->vRefPoints[1].lat, 0.005 / 3600); // to a hundredth of a second
        typeInto(d.miLat, QStringLiteral("48.86"));
        typeInto(d.miLon, QStringLiteral("2.36 E"));
        QTest::keyClick(d.miLon, Qt::Key_Return);
    });
    tap(newPlace);
    ASSERT_TRUE(viewActionsDone(view));
    EXPECT_DOUBLE_EQ(view.cmMyMap->vRefPoints[1].lat, 48.86);
    EXPECT_DOUBLE_EQ(view.cmMyMap->vRefPoints[1].lon, 2.36);
    EXPECT_EQ(QPoint(view.cmMyMap->vRefPoints[1].iX, view.cmMyMap->vRefPoints[1].iY),
        view.displayToBase(newPlace.x(), newPlace.y()));

    // Delete: gone at once, the others keep their order.
    responder.choices = { 2 };
    tap(newPlace);
    ASSERT_TRUE(viewActionsDone(view));
    ASSERT_EQ(view.cmMyMap->vRefPoints.size(), 2u);
    EXPECT_EQ(view.cmMyMap->vRefPoints[1].iX, 200);

    // Beyond a fingertip from every point, a tap adds one.
    onModal<MapReferencePointDialog>([](MapReferencePointDialog& d) { QTest::mouseClick(d.bCancel, Qt::LeftButton); });
    tap(view.baseToDisplay(350, 80) + view.drawingOffset() + QPoint(ivu::Screen::touchTargetPixels(), 0));
    ASSERT_TRUE(viewActionsDone(view));
    EXPECT_EQ(responder.chooseOffers.size(), 4u);
}

// A scan over 16 Mpx opened for calibration gets its overview pyramid at once (for Navigate);
// the view says so over the map until the build is complete.
TEST_F(CalibratedMapBrowserTest, ABigScanShowsItsOverviewBuildOverTheMapUntilComplete)
{
    qputenv("XDG_CACHE_HOME", roamtrace::test::qPath(dir, QStringLiteral("cache")).toLocal8Bit());
    const QString scan = roamtrace::test::qPath(dir, QStringLiteral("scan.jpg"));
    ASSERT_TRUE(makeBigScan(scan));
    const QColor map(200, 100, 50);
    QImage img(4200, 4100, QImage::Format_RGB32);
    img.fill(map);
    view.resize(480, 480);
    view.show();
    view.setCalibratedMapFrom(scan, img);
    const QColor note(247, 233, 226); // the line's white box over the map
    const QRect top(0, 8, 480, 16); // the scan shown whole starts 6 rows down
    QImage seen = view.grab().toImage();
    EXPECT_TRUE(view.overviewBuildText().startsWith(QStringLiteral("Building the overview of scan.jpg: ")))
        << view.overviewBuildText().toStdString();
    EXPECT_GT(pixelsNear(seen, top, note), 200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.overviewBuildText().isEmpty(); }, 60000));
    EXPECT_TRUE(QFileInfo::exists(roamtrace::maputils::ScanPyramid::cachePathFor(scan)));
    seen = view.grab().toImage();
    EXPECT_EQ(pixelsNear(seen, top, note), 0);
    EXPECT_GT(pixelsNear(seen, top, map), 400 * 16);
    qunsetenv("XDG_CACHE_HOME");
}

} // namespace
