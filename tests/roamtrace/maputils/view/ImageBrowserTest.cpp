#include "ViewTestSupport.h"

#include "roamtrace/maputils/view/ImageBrowser.h"
#include "roamtrace/maputils/view/ManualGestureClock.h"
#include "roamtrace/ui/ActionKeysDispatcher.h"
#include "roamtrace/ui/PullDownForKey.h"

#include <QMenu>
#include <QPointingDevice>

#include <gtest/gtest.h>

#include <memory>

namespace {

using roamtrace::maputils::ImageBrowser;
using roamtrace::maputils::ManualGestureClock;

// An image browser that tells what its gestures did.
class TestBrowser : public ImageBrowser {
public:
    TestBrowser()
    {
        setGestureClock(clock);
        resize(240, 200);
        show();
    }
    void updateDisplayedImage(const QRect* r, int opt) override
    {
        ++rebuilds;
        ImageBrowser::updateDisplayedImage(r, opt);
    }
    void actionOnPenClick(QPoint p) override { clicks.push_back(p); }
    void actionOnPenHeld(QPoint p) override
    {
        holds.push_back(p);
        ImageBrowser::actionOnPenHeld(p);
    }
    void show100()
    {
        setBaseImage(patternImage(100, 100));
        updateDisplayedImage(nullptr, 0);
    }
    void pressEnter(Qt::Key key = Qt::Key_Return)
    {
        QTest::keyPress(this, key);
        QTest::keyRelease(this, key);
        clock.advance(600);
    }

    ManualGestureClock clock;
    int rebuilds = 0;
    std::vector<QPoint> clicks;
    std::vector<QPoint> holds;
};

class ImageBrowserTest : public ::testing::Test {
protected:
    void SetUp() override { viewTestApp(); }
};

TEST_F(ImageBrowserTest, SmallImageIsShownWholeAndCentredAndComesBackAfterADrag)
{
    TestBrowser b;
    b.show100();
    EXPECT_EQ(b.drawingOffset(), QPoint(70, 50));
    EXPECT_EQ(b.displayedImage().size(), QSize(100, 100));

    QTest::mousePress(&b, Qt::LeftButton, {}, { 120, 100 });
    QTest::mouseMove(&b, { 150, 110 });
    EXPECT_EQ(b.drawingOffset(), QPoint(100, 60)) << "moves while the pen is down";
    QTest::mouseRelease(&b, Qt::LeftButton, {}, { 150, 110 });
    EXPECT_EQ(b.drawingOffset(), QPoint(70, 50));
    EXPECT_EQ(b.center(), QPoint(50, 50));
    EXPECT_TRUE(b.clicks.empty());
    // A symbol at base pixel x lands on display pixel x: the centre is exact, not one off.
    EXPECT_EQ(b.baseToDisplay(10, 90), QPoint(10, 90));
}

TEST_F(ImageBrowserTest, ZoomStaysWithinItsLimits)
{
    TestBrowser b;
    // Before the first displayed image there is nothing to measure: no zoom.
    b.setBaseImage(patternImage(100, 100));
    b.rescaleImage(2);
    EXPECT_EQ(b.scale(), 1.0);
    b.updateDisplayedImage(nullptr, 0);

    b.pressEnter(Qt::Key_Space); // zoom out: 100 rows are not above 128
    EXPECT_EQ(b.scale(), 1.0);
    for (double expected : { 2.0, 4.0, 8.0, 8.0 }) { // at 8 only 25 rows show: refused
        b.pressEnter();
        EXPECT_EQ(b.scale(), expected);
    }
    b.pressEnter(Qt::Key_Space);
    EXPECT_EQ(b.scale(), 4.0);
    // A long Enter press zooms out as well.
    QTest::keyPress(&b, Qt::Key_Return);
    b.clock.advance(700);
    QTest::keyRelease(&b, Qt::Key_Return);
    EXPECT_EQ(b.scale(), 2.0);
}

TEST_F(ImageBrowserTest, LargeImageDraggedPastItsLeftEdgeStopsAtTheEdge)
{
    TestBrowser b;
    b.setBaseImage(patternImage(1000, 800));
    b.updateDisplayedImage(nullptr, 0);
    EXPECT_EQ(b.drawingOffset(), QPoint(0, 0));
    EXPECT_EQ(b.displayedImage().size(), QSize(240, 200));
    for (int drag = 0; drag < 2; ++drag) { // 440 pixels to the right, 380 would do
        QTest::mousePress(&b, Qt::LeftButton, {}, { 10, 100 });
        QTest::mouseMove(&b, { 200, 100 });
        QTest::mouseMove(&b, { 230, 100 });
        QTest::mouseRelease(&b, Qt::LeftButton, {}, { 230, 100 });
        b.clock.advance(1000);
    }
    EXPECT_TRUE(b.holds.empty());
    // The base image's left edge is at the control's left edge.
    EXPECT_EQ(b.drawingOffset(), QPoint(0, 0));
    EXPECT_EQ(b.center(), QPoint(120, 400));
    EXPECT_EQ(b.displayToBase(0, 100).x(), 0);
    EXPECT_EQ(qRed(b.displayedImage().pixel(0, 0)), 0);
}

TEST_F(ImageBrowserTest, ConversionsAgreeWithThePixelsShown)
{
    TestBrowser b;
    b.setBaseImage(patternImage(1000, 800));
    b.updateDisplayedImage(nullptr, 0);
    const QPoint c = b.center();
    EXPECT_EQ(b.baseToDisplay(c.x(), c.y()), QPoint(120, 100));
    EXPECT_EQ(b.displayToBase(120, 100), c);

    // Zoomed in, a base pixel is a square of display pixels: baseToDisplay gives the one
    // nearest its centre (halves up), and a tap anywhere on the square gives the pixel back.
    for (const double zoom : { 2.0, 4.0, 8.0 }) {
        b.pressEnter();
        ASSERT_EQ(b.scale(), zoom);
        const QImage& shown = b.displayedImage();
        const int n = static_cast<int>(zoom);
        for (const QPoint base : { c, c + QPoint(-5, -4), c + QPoint(5, 4), c + QPoint(3, -2) }) {
            const QPoint d = b.baseToDisplay(base.x(), base.y());
            ASSERT_TRUE(shown.rect().contains(d)) << d.x() << "," << d.y();
            // The square: the display pixels showing base's colour around d.
            const QPoint from = d - QPoint(n / 2, n / 2);
            for (int dy = 0; dy < n; ++dy) {
                for (int dx = 0; dx < n; ++dx) {
                    const QRgb px = shown.pixel(from + QPoint(dx, dy));
                    EXPECT_EQ(qRed(px), base.x() % 256) << "zoom " << zoom << " at " << dx << "," << dy;
                    EXPECT_EQ(qGreen(px), base.y() % 256) << "zoom " << zoom << " at " << dx << "," << dy;
                    EXPECT_EQ(
                        b.displayToBase(from.x() + dx + b.drawingOffset().x(), from.y() + dy + b.drawingOffset().y()),
                        base)
                        << "zoom " << zoom << " tap at " << dx << "," << dy;
                }
            }
            // Nothing of it beyond the square.
            EXPECT_NE(qRed(shown.pixel(from - QPoint(1, 0))), base.x() % 256);
            EXPECT_NE(qRed(shown.pixel(from + QPoint(n, 0))), base.x() % 256);
        }
    }
}

TEST_F(ImageBrowserTest, DirectionKeysMoveEightPixelsPerEventAndRebuildOnceAtTheRelease)
{
    TestBrowser b;
    b.setBaseImage(patternImage(1000, 800));
    b.updateDisplayedImage(nullptr, 0);
    const QPoint c = b.center();
    b.rebuilds = 0;
    QTest::keyPress(&b, Qt::Key_Right);
    keyRepeat(&b, Qt::Key_Right);
    keyRepeat(&b, Qt::Key_Right);
    EXPECT_EQ(b.drawingOffset(), QPoint(-24, 0));
    EXPECT_EQ(b.rebuilds, 0);
    QTest::keyRelease(&b, Qt::Key_Right);
    EXPECT_EQ(b.rebuilds, 1);
    EXPECT_EQ(b.center(), c + QPoint(24, 0));
    EXPECT_EQ(b.drawingOffset(), QPoint(0, 0));

    QTest::keyClick(&b, Qt::Key_Up); // more of what lies above
    EXPECT_EQ(b.center(), c + QPoint(24, -8));
}

TEST_F(ImageBrowserTest, ReticuleInvertsTheImageAroundAnOpenCentre)
{
    TestBrowser b;
    b.setBaseImage(patternImage(1000, 800));
    b.updateDisplayedImage(nullptr, 0);
    const QImage plain = b.grab().toImage().convertToFormat(QImage::Format_RGB32);
    b.isReticuleOn = true;
    const QImage crossed = b.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int cx = 120;
    const int cy = 100;
    const auto inverted = [&](int x, int y) { return crossed.pixel(x, y) == (~plain.pixel(x, y) | 0xff000000u); };
    for (int d : { 2, 5, 8 }) {
        EXPECT_TRUE(inverted(cx - d, cy)) << d;
        EXPECT_TRUE(inverted(cx + d, cy)) << d;
        EXPECT_TRUE(inverted(cx, cy - d)) << d;
        EXPECT_TRUE(inverted(cx, cy + d)) << d;
    }
    for (const QPoint p : { QPoint(cx, cy), QPoint(cx - 1, cy), QPoint(cx + 9, cy), QPoint(cx + 3, cy + 3) })
        EXPECT_EQ(crossed.pixel(p), plain.pixel(p)) << p.x() << "," << p.y();
}

TEST_F(ImageBrowserTest, NewBaseImageIsShownFromTheNextRebuild)
{
    TestBrowser b;
    b.show100();
    const QImage before = b.displayedImage();
    b.setBaseImage(patternImage(300, 300));
    EXPECT_EQ(b.displayedImage(), before);
    b.update();
    QCoreApplication::processEvents();
    EXPECT_EQ(b.displayedImage(), before);
    // The old image's centring offset is no drag: the new one opens on its middle.
    b.updateDisplayedImage(nullptr, 0);
    EXPECT_EQ(b.displayedImage().size(), QSize(240, 200));
    EXPECT_EQ(b.center(), QPoint(150, 150));
}

TEST_F(ImageBrowserTest, PenAndFingerClickHoldAndDrag)
{
    TestBrowser b;
    b.show100();
    QTest::mousePress(&b, Qt::LeftButton, {}, { 30, 40 });
    b.clock.advance(100);
    QTest::mouseRelease(&b, Qt::LeftButton, {}, { 30, 40 });
    ASSERT_EQ(b.clicks.size(), 1u);
    EXPECT_EQ(b.clicks[0], QPoint(30, 40));

    QTest::mousePress(&b, Qt::LeftButton, {}, { 60, 70 });
    b.clock.advance(800);
    QTest::mouseRelease(&b, Qt::LeftButton, {}, { 60, 70 });
    ASSERT_EQ(b.holds.size(), 1u);
    EXPECT_EQ(b.holds[0], QPoint(60, 70));
    EXPECT_EQ(b.clicks.size(), 1u);

    QTest::mouseClick(&b, Qt::RightButton, {}, { 90, 80 });
    ASSERT_EQ(b.holds.size(), 2u);
    EXPECT_EQ(b.holds[1], QPoint(90, 80));

    // The test owns the device it makes.
    const std::unique_ptr<QPointingDevice> device(QTest::createTouchDevice());
    QPointingDevice* finger = device.get();
    QTest::touchEvent(&b, finger).press(0, { 100, 100 });
    b.clock.advance(50);
    QTest::touchEvent(&b, finger).release(0, { 100, 100 });
    ASSERT_EQ(b.clicks.size(), 2u);
    EXPECT_EQ(b.clicks[1], QPoint(100, 100));

    QTest::touchEvent(&b, finger).press(0, { 100, 100 });
    QTest::touchEvent(&b, finger).move(0, { 110, 95 });
    EXPECT_EQ(b.drawingOffset(), QPoint(80, 45));
    b.rebuilds = 0;
    QTest::touchEvent(&b, finger).release(0, { 110, 95 });
    EXPECT_EQ(b.rebuilds, 1);
    EXPECT_EQ(b.drawingOffset(), QPoint(70, 50));
    EXPECT_EQ(b.clicks.size(), 2u);
}

TEST_F(ImageBrowserTest, ActionKeyReleasesOpenThePanelsPullDowns)
{
    QWidget panel;
    panel.resize(240, 320);
    auto* left = new roamtrace::PullDownForKey(QStringLiteral("GOTO"), new QMenu, &panel);
    left->menu()->addAction(QStringLiteral("Exit"));
    auto* right = new roamtrace::PullDownForKey(QStringLiteral("Actions"), new QMenu, &panel);
    right->menu()->addAction(QStringLiteral("Open"));
    roamtrace::ActionKeysDispatcher dispatcher;
    dispatcher.setLeftAndRight(left, right);
    auto* b = new TestBrowser;
    b->setParent(&panel);
    b->setActionKeyDispatcher(&dispatcher);
    panel.show();
    b->setFocus();

    QTest::keyPress(b, Qt::Key_F2);
    EXPECT_FALSE(right->isMenuOpen()) << "the press does nothing";
    QTest::keyRelease(b, Qt::Key_F2);
    EXPECT_TRUE(right->isMenuOpen());
    right->closeMenu();

    b->setFocus();
    QTest::keyRelease(b, Qt::Key_F1);
    EXPECT_TRUE(left->isMenuOpen());
    left->closeMenu();
}

} // namespace

namespace {

// The whole image zoomed out is averaged over every pixel it covers: a scan's fine lines of
// one pixel (its lettering, its grid) become an even grey, not a pattern of whole black and
// white pixels picked here and there.
TEST_F(ImageBrowserTest, WholeImageZoomedOutIsAveragedOverEveryPixel)
{
    QImage stripes(1600, 1600, QImage::Format_RGB32);
    for (int y = 0; y < stripes.height(); ++y)
        for (int x = 0; x < stripes.width(); ++x)
            stripes.setPixel(x, y, x % 3 == 0 ? qRgb(0, 0, 0) : qRgb(255, 255, 255)); // a line every 3 px
    TestBrowser b;
    b.setBaseImage(stripes);
    b.updateDisplayedImage(nullptr, 0);
    for (int k = 0; k < 4; ++k) // to an eighth: the whole image in the view
        b.pressEnter(Qt::Key_Space);
    ASSERT_LE(b.scale(), 0.125);
    const QImage& shown = b.displayedImage();
    ASSERT_LE(shown.width(), 240);
    // Each shown pixel covers 2 or 3 of the lines: between 159 and 191 grey, never black or white.
    int darkest = 255, lightest = 0;
    for (int y = 2; y < shown.height() - 2; ++y)
        for (int x = 2; x < shown.width() - 2; ++x) {
            darkest = std::min(darkest, qGray(shown.pixel(x, y)));
            lightest = std::max(lightest, qGray(shown.pixel(x, y)));
        }
    EXPECT_GE(darkest, 140) << "an aliased picture of the lines";
    EXPECT_LE(lightest, 210) << "an aliased picture of the lines";
}

} // namespace
