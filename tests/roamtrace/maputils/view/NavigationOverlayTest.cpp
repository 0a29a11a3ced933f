#include "ViewTestSupport.h"

#include "roamtrace/maputils/view/NavigationOverlay.h"

#include <QImage>
#include <QPainter>

#include <functional>

#include <gtest/gtest.h>

namespace {

using roamtrace::gpsutils::GpsStatus;
using roamtrace::maputils::NavigationOverlay;

// The overlay drawn offscreen on white, without antialiasing, so that a pen's colour is
// found exactly where its line runs.
class NavigationOverlayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { viewTestApp(); }
    QImage draw(const std::function<void(QPainter&)>& what)
    {
        QImage img(240, 180, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter g(&img);
        what(g);
        return img;
    }
    NavigationOverlay overlay;
};

// The symbol's tip is 6 pixels ahead of the position: up for heading 0, right for 90; while
// the fix is lost or the receiver is silent it stays on the last position; with no position
// ever there is none, in the middle or anywhere.
TEST_F(NavigationOverlayTest, PositionSymbolTurnsWithTheHeadingAndStaysOnTheLastPosition)
{
    const QRgb position = roamtrace::maputils::MapPens::PENPOSITION.color().rgb();
    const struct {
        const char* name;
        GpsStatus status;
        bool known;
        double heading;
        QPoint tip;
    } rows[] = {
        { "north", GpsStatus::OK, true, 0, { 50, 34 } },
        { "east", GpsStatus::OK, true, 90, { 56, 40 } },
        { "lost", GpsStatus::GPSLOST, true, 90, { 56, 40 } },
        { "silent", GpsStatus::NOK, true, 0, { 50, 34 } },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QPoint at(50, 40);
        const QImage img = draw([&](QPainter& g) {
            overlay.drawMyPosition(g, QSize(240, 180), row.status, row.known ? &at : nullptr, row.heading, 0);
        });
        EXPECT_EQ(img.pixel(row.tip), position);
    }
    for (const GpsStatus status : { GpsStatus::OK, GpsStatus::GPSLOST, GpsStatus::NOK }) {
        const QImage img =
            draw([&](QPainter& g) { overlay.drawMyPosition(g, QSize(240, 180), status, nullptr, 0, 0); });
        int drawn = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                drawn += img.pixel(x, y) == position ? 1 : 0;
        EXPECT_EQ(drawn, 0) << "a symbol without a position";
    }
}

// The follow circle, of the radius asked, takes the colour of the receiver's state; without
// a radius there is none.
TEST_F(NavigationOverlayTest, FollowCircleInTheColourOfTheReceiversState)
{
    const QPoint at(120, 90);
    const struct {
        const char* name;
        GpsStatus status;
        const QPoint* position;
        QColor colour;
    } rows[] = {
        { "fix", GpsStatus::OK, &at, NavigationOverlay::NORMALPEN.color() },
        { "lost", GpsStatus::GPSLOST, nullptr, NavigationOverlay::LOSTPEN.color() },
        { "silent", GpsStatus::NOK, nullptr, NavigationOverlay::DISCONNECTPEN.color() },
        { "no position yet", GpsStatus::OK, nullptr, roamtrace::maputils::MapPens::PENPOSITION.color() },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QImage img =
            draw([&](QPainter& g) { overlay.drawMyPosition(g, QSize(240, 180), row.status, row.position, 0, 60); });
        int onCircle = 0;
        for (int y = 0; y < 180; ++y)
            onCircle += img.pixel(59, y) == row.colour.rgb() || img.pixel(60, y) == row.colour.rgb() ? 1 : 0;
        EXPECT_GT(onCircle, 0); // the circle's leftmost points, at 120 - 60
        const QImage none =
            draw([&](QPainter& g) { overlay.drawMyPosition(g, QSize(240, 180), row.status, row.position, 0, 0); });
        EXPECT_EQ(none.pixel(60, 90), qRgb(255, 255, 255));
    }
}

} // namespace
