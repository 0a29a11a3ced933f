#include "ViewTestSupport.h"

#include "roamtrace/maputils/view/NavigationOverlay.h"

#include <QFontMetrics>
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

// The status sentence's lines on a 240 pixel screen (216 pixels inside the view's margins): a
// folder path with no space breaks where the line is full, no line is wider than the room, and
// nothing is lost; with fewer lines than it needs, the last one ends in an ellipsis.
TEST_F(NavigationOverlayTest, TheStatusSentenceWrapsAnywhereAndIsCutWithAnEllipsisOnly)
{
    // A card's folder named with underscores: not a place to break a line at anywhere.
    const QString path = QStringLiteral("/media/walker/SDCARD/Karten_Berner_Oberland_Blatt_1229_Grindelwald_"
                                        "Scan_600dpi_2026_07_14_ohne_Leerzeichen/maps");
    const QString noMaps =
        QStringLiteral("No maps in %1: put calibrated maps there, or calibrate one on the Calibrate panel").arg(path);
    QImage img(240, 180, QImage::Format_RGB32);
    const QFont font;
    const QFontMetrics metrics(font, &img);
    ASSERT_GT(metrics.horizontalAdvance(path), 2 * 216) << "a path longer than two lines";
    ASSERT_GT(metrics.horizontalAdvance(path.section(QLatin1Char('/'), 4, 4)), 216) << "a name longer than a line";
    const struct {
        const char* name;
        QString sentence;
        int maxLines;
        bool whole;
    } rows[] = {
        { "a short sentence", QStringLiteral("No GPS position"), 9, true },
        { "a long folder path", noMaps, 20, true },
        { "a long folder path in 2 lines", noMaps, 2, false },
        { "a long folder path in 1 line", noMaps, 1, false },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const QStringList lines = NavigationOverlay::sentenceLines(r.sentence, font, &img, 216, r.maxLines);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_LE(lines.size(), r.maxLines);
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line.trimmed()), 216) << line.toStdString();
        EXPECT_EQ(lines.join(QString()) == r.sentence, r.whole);
        if (!r.whole) {
            EXPECT_EQ(lines.size(), r.maxLines);
            EXPECT_TRUE(lines.back().endsWith(QChar(0x2026))) << lines.back().toStdString();
        }
    }
    // Drawn: within the view's sides, and said to be cut when it is.
    img.fill(Qt::white);
    QPainter g(&img);
    EXPECT_TRUE(overlay.drawStatusSentence(g, img.rect(), noMaps));
    EXPECT_FALSE(overlay.drawStatusSentence(g, QRect(0, 0, 240, 50), noMaps));
}

} // namespace
