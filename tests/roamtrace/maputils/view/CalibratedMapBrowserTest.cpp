#include "ViewTestSupport.h"

#include "roamtrace/maputils/CalibratedMap.h"
#include "roamtrace/maputils/view/CalibratedMapBrowser.h"
#include "roamtrace/maputils/view/ManualGestureClock.h"
#include "roamtrace/maputils/view/MapReferencePointDialog.h"
#include "tests/support/SyntheticMap.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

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
    void SetUp() override
    {
        viewTestApp();
        ASSERT_TRUE(dir.isValid());
    }

    // A plain 400 × 400 scan with a reference file of the given points, shown whole in a
    // 480 × 480 view (drawn 40 pixels in from each side).
    void open(const std::vector<QPoint>& points, QSize size = {400, 400})
    {
        SyntheticMap truth(48.85, 2.35, size.width(), size.height(), 0.5);
        QImage img(size, QImage::Format_RGB32);
        img.fill(PAPER);
        const QString file = dir.filePath(QStringLiteral("scan.png"));
        ASSERT_TRUE(img.save(file));
        if (!points.empty()) {
            ASSERT_TRUE(truth.writeReference(dir.filePath(QStringLiteral("scan.mpr")).toStdString(), "scan.png", points));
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
    QTemporaryDir dir;
    ManualGestureClock clock;
    CalibratedMapBrowser view{nullptr};
    ViewResponder responder;
};

TEST_F(CalibratedMapBrowserTest, OpenedMapShowsBlueSymbolsAndTheDoubleDisplayAddsRedOnes)
{
    open({{50, 60}, {350, 80}, {200, 330}});
    ASSERT_TRUE(view.cmMyMap);
    EXPECT_EQ(view.cmMyMap->vRefPoints.size(), 3u);
    EXPECT_FALSE(view.isMapModified);
    for (const QPoint p : {QPoint(50, 60), QPoint(350, 80), QPoint(200, 330)})
        EXPECT_GT(symbolPixels(p, CalibratedMapBrowser::NORMALCOLOR), 15) << p.x();
    EXPECT_EQ(allPixels(CalibratedMapBrowser::DUALCOLOR), 0);

    view.cmMyMap->findOptimalRefPoint();
    ASSERT_TRUE(view.cmMyMap->isCalibrated());
    view.stateReferenceDisplay = CalibratedMapBrowser::STATE_DISPLAYDOUBLE;
    view.updateDisplayedImage();
    EXPECT_GT(allPixels(CalibratedMapBrowser::DUALCOLOR), 45);
    for (double r : view.residuals())
        EXPECT_LE(r, 1.5);

    // After a drag the image browser's own rebuild shows no symbols, until the next action.
    QTest::mousePress(&view, Qt::LeftButton, {}, {240, 240});
    QTest::mouseMove(&view, {250, 240});
    QTest::mouseRelease(&view, Qt::LeftButton, {}, {250, 240});
    EXPECT_EQ(allPixels(CalibratedMapBrowser::NORMALCOLOR), 0);
    view.reCenter();
    EXPECT_GT(allPixels(CalibratedMapBrowser::NORMALCOLOR), 45);
}

TEST_F(CalibratedMapBrowserTest, ResidualsShowAMistypedPoint)
{
    // The fourth point's position is that of a pixel 40 to its right: a typo in the dialog.
    open({{50, 60}, {350, 80}, {200, 330}, {300, 300}});
    SyntheticMap truth(48.85, 2.35, 400, 400, 0.5);
    const auto wrong = truth.positionOf(340, 300);
    view.cmMyMap->vRefPoints[3] = roamtrace::maputils::MapReferencePoint(wrong.lat, wrong.lon, 300, 300);
    view.cmMyMap->findOptimalRefPoint();
    const std::vector<double> r = view.residuals();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_NEAR(r[3], 40.0, 1.5);
    EXPECT_LE(std::max({r[0], r[1], r[2]}), 1.5);
}

TEST_F(CalibratedMapBrowserTest, TapAddsAPointAtThePixelUnderThePenWithTheTypedPosition)
{
    open({{50, 60}});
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
    QTest::qWait(50);
    ASSERT_EQ(view.cmMyMap->vRefPoints.size(), 2u);
    const auto& p = view.cmMyMap->vRefPoints[1];
    EXPECT_EQ(QPoint(p.iX, p.iY), expected);
    EXPECT_NEAR(p.lat, 48 + 51 / 60.0 + 29.6 / 3600, 1e-12);
    EXPECT_DOUBLE_EQ(p.lon, -1.5);
    EXPECT_EQ(p.altSeaLevel, 0.0);
    EXPECT_TRUE(view.isMapModified);
    EXPECT_EQ(changes.size(), 1);

    // Cancel adds nothing; the simple display comes back.
    view.isMapModified = false;
    view.stateReferenceDisplay = CalibratedMapBrowser::STATE_DISPLAYDOUBLE;
    onModal<MapReferencePointDialog>([](MapReferencePointDialog& d) { QTest::mouseClick(d.bCancel, Qt::LeftButton); });
    tap(at);
    QTest::qWait(50);
    EXPECT_EQ(view.cmMyMap->vRefPoints.size(), 2u);
    EXPECT_FALSE(view.isMapModified);
    EXPECT_EQ(view.stateReferenceDisplay, CalibratedMapBrowser::STATE_DISPLAYSIMPLE);
}

// The margin around a small image is no place on the map: a tap there opens no dialog and
// adds no point; a tap on the image's last pixel does.
TEST_F(CalibratedMapBrowserTest, TapsOutsideTheImageAddNoPoint)
{
    open({{50, 60}}, {100, 80});
    for (const QPoint base : {QPoint(-1, 10), QPoint(10, -1), QPoint(100, 10), QPoint(10, 80)}) {
        const QPoint d = view.baseToDisplay(base.x(), base.y()) + view.drawingOffset();
        ASSERT_EQ(view.displayToBase(d.x(), d.y()), base);
        tap(d);
        QTest::qWait(30);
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
    QTest::qWait(50);
    EXPECT_EQ(view.cmMyMap->vRefPoints.size(), 2u);
}

TEST_F(CalibratedMapBrowserTest, DoubleEnterAddsAPointUnderTheReticule)
{
    open({{50, 60}}, {1000, 800});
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
    clock.advance(500);
    QTest::qWait(50);
    ASSERT_EQ(view.cmMyMap->vRefPoints.size(), 2u);
    EXPECT_EQ(QPoint(view.cmMyMap->vRefPoints[1].iX, view.cmMyMap->vRefPoints[1].iY), centre);
    EXPECT_EQ(view.scale(), 1.0) << "a double press does not zoom";
}

TEST_F(CalibratedMapBrowserTest, HoldingThePenNearAPointOffersToDeleteIt)
{
    open({{12, 340}, {300, 100}, {200, 200}});
    view.stateReferenceDisplay = CalibratedMapBrowser::STATE_DISPLAYDOUBLE;
    // (12, 340) is drawn at (52, 380); the hold is 4 pixels off, within (400 + 400) / 20.
    responder.boxAnswer = ivu::Responder::NO;
    QTest::mousePress(&view, Qt::LeftButton, {}, {55, 382});
    clock.advance(800);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, {55, 382});
    QTest::qWait(20);
    ASSERT_EQ(responder.boxes.size(), 1u);
    EXPECT_EQ(responder.boxes[0].title, QStringLiteral("Delete point"));
    EXPECT_EQ(responder.boxes[0].text, QStringLiteral("Delete this point?\n x=12,y=340"));
    EXPECT_EQ(view.cmMyMap->vRefPoints.size(), 3u);
    EXPECT_FALSE(view.isMapModified);

    responder.boxAnswer = ivu::Responder::YES;
    QTest::mouseClick(&view, Qt::RightButton, {}, {55, 382});
    QTest::qWait(20);
    ASSERT_EQ(view.cmMyMap->vRefPoints.size(), 2u);
    EXPECT_EQ(view.cmMyMap->vRefPoints[0].iX, 300);
    EXPECT_TRUE(view.isMapModified);
    EXPECT_EQ(view.stateReferenceDisplay, CalibratedMapBrowser::STATE_DISPLAYDOUBLE) << "two points remain";

    // Far from every point: nothing, not even a question.
    QTest::mouseClick(&view, Qt::RightButton, {}, {440, 440});
    QTest::qWait(20);
    EXPECT_EQ(responder.boxes.size(), 2u);

    QTest::mouseClick(&view, Qt::RightButton, {}, {340, 140});
    QTest::qWait(20);
    EXPECT_EQ(view.cmMyMap->vRefPoints.size(), 1u);
    EXPECT_EQ(view.stateReferenceDisplay, CalibratedMapBrowser::STATE_DISPLAYSIMPLE);
}

TEST_F(CalibratedMapBrowserTest, WithoutAMapGesturesDoNothing)
{
    view.setGestureClock(clock);
    view.resize(240, 320);
    view.show();
    tap({100, 100});
    QTest::mouseClick(&view, Qt::RightButton, {}, {100, 100});
    QTest::keyClick(&view, Qt::Key_Return);
    QTest::keyClick(&view, Qt::Key_Return);
    clock.advance(600);
    QTest::qWait(20);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(responder.boxes.empty());
    EXPECT_FALSE(view.cmMyMap);
}

TEST_F(CalibratedMapBrowserTest, SymbolsOnTheImageEdgeAreDrawnWhole)
{
    open({{0, 100}, {399, 200}, {200, 0}});
    EXPECT_GT(countColour(view.displayedImage(), QRect(0, 94, 1, 13), CalibratedMapBrowser::NORMALCOLOR), 0);
    EXPECT_GT(countColour(view.displayedImage(), QRect(399, 194, 1, 13), CalibratedMapBrowser::NORMALCOLOR), 0);
    EXPECT_GT(countColour(view.displayedImage(), QRect(194, 0, 13, 1), CalibratedMapBrowser::NORMALCOLOR), 0);
}

} // namespace
