#include "ViewTestSupport.h"

#include "roamtrace/gpsutils/recording/PositionTracer.h"
#include "roamtrace/gpsutils/nmea/ReceiverEvent.h"
#include "roamtrace/gpsutils/receiver/SerialGPSConnection.h"
#include "roamtrace/maputils/view/MapReferencePointDialog.h"

#include "runtime/Screen.h"
#include "tests/support/ScratchDir.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QRegularExpression>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using roamtrace::gpsutils::GeoPoint;
using roamtrace::maputils::MapReferencePointDialog;

class MapReferencePointDialogTest : public ::testing::Test {
protected:
    void SetUp() override { viewTestApp(); }
};

TEST_F(MapReferencePointDialogTest, ParsesDecimalDegreesMinutesSecondsAndHemispheres)
{
    using Axis = MapReferencePointDialog::Axis;
    const double dms = 48 + 51 / 60.0 + 29.6 / 3600;
    const struct {
        const char* text;
        Axis axis;
        bool ok;
        double value;
    } rows[] = {
        // decimal degrees
        { "46.505", Axis::LATITUDE, true, 46.505 },
        { "-7.9", Axis::LONGITUDE, true, -7.9 },
        { "+7.9", Axis::LONGITUDE, true, 7.9 },
        { ".5", Axis::ANY, true, 0.5 },
        { "48", Axis::ANY, true, 48.0 },
        // degrees and minutes
        { "46 30.3", Axis::LATITUDE, true, 46 + 30.3 / 60 },
        { "48 30", Axis::ANY, true, 48.5 },
        { "-0 30", Axis::ANY, true, -0.5 },
        // degrees, minutes and seconds
        { "48 51 29.6", Axis::LATITUDE, true, dms },
        { "+48 51 29.6", Axis::LATITUDE, true, dms },
        { "-1 30 0", Axis::LONGITUDE, true, -1.5 },
        { "  2 0 36  ", Axis::ANY, true, 2.01 },
        { "48  51", Axis::ANY, true, 48 + 51 / 60.0 }, // blanks of any number
        { "48\u00b0 51' 29.6\"", Axis::LATITUDE, true, dms }, // marks from a printed grid
        // hemisphere letters, before or after, any case, with or without a blank
        { "48 51 29.6 N", Axis::LATITUDE, true, dms },
        { "N48 51 29.6", Axis::LATITUDE, true, dms },
        { "46.505s", Axis::LATITUDE, true, -46.505 },
        { "7 54.0 W", Axis::LONGITUDE, true, -7.9 },
        { "W7.9", Axis::LONGITUDE, true, -7.9 },
        { "7.9E", Axis::LONGITUDE, true, 7.9 },
        { "7.9 W", Axis::ANY, true, -7.9 },
        { "46.5 E", Axis::LATITUDE, false, 0 }, // E is no latitude
        { "46.5 N", Axis::LONGITUDE, false, 0 }, // N is no longitude
        { "-46.5 S", Axis::LATITUDE, false, 0 }, // a sign and a letter
        { "N 46.5 N", Axis::LATITUDE, false, 0 },
        // malformed
        { "", Axis::ANY, false, 0 },
        { "N", Axis::LATITUDE, false, 0 },
        { "-", Axis::ANY, false, 0 },
        { "+-1", Axis::ANY, false, 0 },
        { "46,505", Axis::LATITUDE, false, 0 },
        { "46.5 30", Axis::LATITUDE, false, 0 }, // decimals only on the last number
        { "46 30.5 10", Axis::LATITUDE, false, 0 },
        { "48 -5", Axis::ANY, false, 0 },
        { "48 5 -3", Axis::ANY, false, 0 },
        { "48 5 1e3", Axis::ANY, false, 0 },
        { "1 2 3 4", Axis::ANY, false, 0 },
        { "10 75 0", Axis::ANY, false, 0 }, // minutes and seconds below 60
        { "10 5 60", Axis::ANY, false, 0 },
        { "90.000001", Axis::LATITUDE, false, 0 },
        { "90", Axis::LATITUDE, true, 90.0 },
        { "180.5", Axis::LONGITUDE, false, 0 },
        { "-180", Axis::LONGITUDE, true, -180.0 },
    };
    for (const auto& row : rows) {
        double v = 0.0;
        EXPECT_EQ(MapReferencePointDialog::parseAngle(QString::fromUtf8(row.text), v, row.axis), row.ok) << row.text;
        if (row.ok) {
            EXPECT_NEAR(v, row.value, 1e-12) << row.text;
        }
    }
}

TEST_F(MapReferencePointDialogTest, PositionTextKeepsTheSignOfZeroDegreesAndReadsBack)
{
    EXPECT_TRUE(MapReferencePointDialog::angleText(-0.25).startsWith(QStringLiteral("-0 15 ")));
    for (double v : { -0.25, 48.858222, -1.5, 0.0, 179.999999, -89.5, 2.35 + 1e-15, 1.0 / 3 }) {
        double back = 0.0;
        const QString text = MapReferencePointDialog::angleText(v);
        ASSERT_TRUE(MapReferencePointDialog::parseAngle(text, back)) << v << " " << text.toStdString();
        EXPECT_NEAR(back, v, 1e-9) << v;
    }
}

TEST_F(MapReferencePointDialogTest, WithoutTracerOnlyTypedValuesAndInvalidTextKeepsItOpen)
{
    MapReferencePointDialog dlg;
    EXPECT_FALSE(dlg.mchkPosition->isEnabled());
    EXPECT_TRUE(dlg.mchkValues->isChecked());
    EXPECT_EQ(dlg.mtInfo->toPlainText(), QString::fromLatin1(MapReferencePointDialog::tstInfo[1]));
    EXPECT_EQ(dlg.getLatitudeValue(), GeoPoint::dummyAng);

    int result = -100;
    onModal<MapReferencePointDialog>([&](MapReferencePointDialog& d) {
        typeInto(d.miLat, QStringLiteral("48,51"));
        typeInto(d.miLon, QStringLiteral("-1 30 0"));
        QTest::mouseClick(d.bOK, Qt::LeftButton);
        EXPECT_TRUE(d.isVisible()) << "stays open";
        // The field, what was typed, and an example of every form.
        EXPECT_EQ(d.mtInfo->toPlainText(),
            QStringLiteral("Latitude: cannot read \"48,51\".\nWrite it as 46.505 (degrees), 46 30.3 N "
                           "(degrees minutes) or 46 30 18.0 (degrees minutes seconds)."));
        EXPECT_EQ(d.focusWidget(), d.miLat) << "the field that does not read takes the focus";
        EXPECT_EQ(d.getLatitudeValue(), GeoPoint::dummyAng);
        EXPECT_EQ(d.getLongitudeValue(), GeoPoint::dummyAng);
        QTest::keyClick(d.miLat, Qt::Key_Backspace); // typing brings the help back
        EXPECT_EQ(d.mtInfo->toPlainText(), QString::fromLatin1(MapReferencePointDialog::tstInfo[1]));
        typeInto(d.miLat, QStringLiteral("48 51 29.6"));
        typeInto(d.miLon, QStringLiteral("1 30 0 X"));
        QTest::keyClick(d.miLon, Qt::Key_Return); // Enter is OK
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(d.mtInfo->toPlainText().startsWith(
            QStringLiteral("Longitude: cannot read \"1 30 0 X\".\nWrite it as -7.9")));
        typeInto(d.miLon, QStringLiteral("1 30 W"));
        QTest::keyClick(d.miLon, Qt::Key_Return);
    });
    result = dlg.exec();
    EXPECT_EQ(result, 1);
    EXPECT_NEAR(dlg.getLatitudeValue(), 48 + 51 / 60.0 + 29.6 / 3600, 1e-12);
    EXPECT_DOUBLE_EQ(dlg.getLongitudeValue(), -1.5);
}

TEST_F(MapReferencePointDialogTest, GpsChoiceTakesTheFixAndLocksTheInputs)
{
    const roamtrace::test::ScratchDir dir;
    roamtrace::gpsutils::PositionTracer tracer(nullptr, roamtrace::gpsutils::PositionTracer::STATUS_OFF,
        std::filesystem::path(roamtrace::test::qPath(dir, "log.txt").toStdString()));
    MapReferencePointDialog dlg;
    dlg.setMyPositionTracer(&tracer);
    EXPECT_TRUE(dlg.mchkPosition->isEnabled());

    // Before any fix the GPS choice leaves the texts as they were.
    dlg.miLat->setText(QStringLiteral("1 2 3"));
    dlg.mchkPosition->click();
    EXPECT_EQ(dlg.miLat->text(), QStringLiteral("1 2 3"));
    EXPECT_FALSE(dlg.miLat->isEnabled());
    EXPECT_EQ(dlg.mtInfo->toPlainText(), QString::fromLatin1(MapReferencePointDialog::tstInfo[0]));

    roamtrace::gpsutils::ReceiverEvent fix(nullptr, roamtrace::gpsutils::ReceiverEvent::NEWPOINT);
    fix.status = roamtrace::gpsutils::SerialGPSConnection::STATUS_OK;
    fix.point.lat = -0.25;
    fix.point.lon = 2.5;
    tracer.onEvent(fix);
    dlg.updateTracer();
    EXPECT_TRUE(dlg.miLat->text().startsWith(QStringLiteral("-0 15 ")));
    ASSERT_TRUE(dlg.convertValOK());
    EXPECT_DOUBLE_EQ(dlg.getLatitudeValue(), -0.25);
    EXPECT_DOUBLE_EQ(dlg.getLongitudeValue(), 2.5);

    dlg.setMyPositionTracer(nullptr);
    EXPECT_FALSE(dlg.mchkPosition->isEnabled());
    EXPECT_TRUE(dlg.mchkValues->isChecked());
}

// A grid reference typed as people write it is said back in words as it is typed and taken
// on OK; a typo keeps the dialog open with the reason. At 240 x 320, into the screenshots.
TEST_F(MapReferencePointDialogTest, TakesAGridReferenceAndSaysWhatItUnderstood)
{
    const QString outDir = QStringLiteral(ROAMTRACE_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(outDir));
    const QSize before = ivu::Screen::size();
    ivu::Screen::setSize(QSize(240, 320));
    MapReferencePointDialog dlg;
    onModal<MapReferencePointDialog>([&](MapReferencePointDialog& d) {
        QTest::mouseClick(d.mchkGrid, Qt::LeftButton, {}, QPoint(4, d.mchkGrid->height() / 2));
        EXPECT_TRUE(d.miGrid->isEnabled());
        EXPECT_FALSE(d.miLat->isEnabled());
        typeInto(d.miGrid, QStringLiteral("32TMN123"));
        EXPECT_NE(d.mtInfo->toPlainText().indexOf(QStringLiteral("even number of digits")), -1)
            << d.mtInfo->toPlainText().toStdString();
        QTest::keyClick(d.miGrid, Qt::Key_Return);
        EXPECT_TRUE(d.isVisible()) << "a typo is refused";
        EXPECT_TRUE(d.mtInfo->toPlainText().startsWith(QStringLiteral("Grid reference: 32TMN123: ")))
            << d.mtInfo->toPlainText().toStdString();
        typeInto(d.miGrid, QStringLiteral("32TMN1234523456"));
        EXPECT_TRUE(d.mtInfo->toPlainText().startsWith(
            QStringLiteral("Understood: 32TMN 12345 23456, MGRS 1 m square in UTM zone 32 north")))
            << d.mtInfo->toPlainText().toStdString();
        QCoreApplication::processEvents();
        EXPECT_LE(d.height(), 320);
        const QString file = outDir + QStringLiteral("/reference-point-dialog-mgrs-240x320.png");
        EXPECT_TRUE(d.grab().save(file)) << file.toStdString();
        QTest::keyClick(d.miGrid, Qt::Key_Return);
    });
    EXPECT_EQ(dlg.exec(), 1);
    EXPECT_NEAR(dlg.getLatitudeValue(), 42.6585825620, 1e-9); // GeoConvert
    EXPECT_NEAR(dlg.getLongitudeValue(), 7.9305025053, 1e-9);
    ASSERT_TRUE(dlg.gridPosition().has_value());
    EXPECT_EQ(dlg.gridPosition()->zone, 32);
    EXPECT_NEAR(dlg.gridPosition()->easting, 412345.5, 1e-6); // the square's centre
    ivu::Screen::setSize(before);
}

// Pictures for people to look at, and what a user would find cut off: at every screen size
// (and, run again by CTest, at pixel ratio 2) the dialog stays on the screen with its fields
// stacked and both buttons whole and a fingertip tall, also while it shows an error.
TEST_F(MapReferencePointDialogTest, FitsEveryScreenWithItsButtonsInSight)
{
    const QString outDir = QStringLiteral(ROAMTRACE_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(outDir));
    const QSize before = ivu::Screen::size();
    const int ratio = static_cast<int>(qApp->devicePixelRatio() + 0.5);
    for (const QSize size : { QSize(240, 320), QSize(480, 640), QSize(800, 480) }) {
        ivu::Screen::setSize(size);
        MapReferencePointDialog dlg;
        for (const bool error : { false, true }) {
            const std::string what = std::to_string(size.width()) + "x" + std::to_string(size.height()) +
                (error ? " with an error" : "") + " at ratio " + std::to_string(ratio);
            onModal<MapReferencePointDialog>([&](MapReferencePointDialog& d) {
                if (error) {
                    typeInto(d.miLat, QStringLiteral("46,505"));
                    QTest::keyClick(d.miLat, Qt::Key_Return);
                    EXPECT_TRUE(d.mtInfo->toPlainText().startsWith(QStringLiteral("Latitude: "))) << what;
                }
                QCoreApplication::processEvents();
                EXPECT_LE(d.width(), size.width()) << what;
                EXPECT_LE(d.height(), size.height()) << what;
                const QRect g = d.frameGeometry();
                EXPECT_TRUE(QRect(QPoint(0, 0), size).contains(g))
                    << what << ": " << g.x() << "," << g.y() << " " << g.width() << "x" << g.height();
                EXPECT_GT(d.miLon->y(), d.miLat->y() + d.miLat->height() / 2) << what << ": stacked";
                for (QWidget* w : { static_cast<QWidget*>(d.bOK), static_cast<QWidget*>(d.bCancel),
                         static_cast<QWidget*>(d.miLat), static_cast<QWidget*>(d.miLon),
                         static_cast<QWidget*>(d.miGrid), static_cast<QWidget*>(d.mchkGrid) }) {
                    EXPECT_TRUE(w->isVisible()) << what;
                    EXPECT_TRUE(d.rect().contains(QRect(w->mapTo(&d, QPoint(0, 0)), w->size()))) << what;
                    EXPECT_GE(w->height(), ivu::Screen::touchTargetPixels()) << what;
                }
                EXPECT_GE(d.bCancel->width(), d.bCancel->minimumSizeHint().width() * 3 / 4) << what;
                const QString file = QStringLiteral("%1/reference-point-dialog-%2x%3%4%5.png")
                                         .arg(outDir)
                                         .arg(size.width())
                                         .arg(size.height())
                                         .arg(error ? QStringLiteral("-error") : QString())
                                         .arg(ratio > 1 ? QStringLiteral("-ratio%1").arg(ratio) : QString());
                EXPECT_TRUE(d.grab().save(file)) << file.toStdString();
                QTest::mouseClick(d.bCancel, Qt::LeftButton);
            });
            EXPECT_EQ(dlg.exec(), 0) << what;
        }
    }
    ivu::Screen::setSize(before);
}

} // namespace

namespace {

// A position offered (a point edited, the receiver's fix) shows its seconds to a hundredth, and
// accepted untouched it keeps the exact value: an unchanged field never moves the point by the
// rounding of its text. A field typed over reads as typed.
TEST_F(MapReferencePointDialogTest, OfferedPositionShowsTwoDecimalsAndKeepsItsExactValue)
{
    MapReferencePointDialog dlg;
    const GeoPoint exact(46.5051234567891, -7.91234567891234);
    dlg.setPosition(exact);
    const QRegularExpression twoDecimals(QStringLiteral("^-?[0-9]+ [0-9]+ [0-9]+\\.[0-9]{2}$"));
    EXPECT_TRUE(twoDecimals.match(dlg.miLat->text()).hasMatch()) << dlg.miLat->text().toStdString();
    EXPECT_TRUE(twoDecimals.match(dlg.miLon->text()).hasMatch()) << dlg.miLon->text().toStdString();
    EXPECT_EQ(dlg.miLat->text(), QStringLiteral("46 30 18.44"));
    EXPECT_EQ(dlg.miLon->text(), QStringLiteral("-7 54 44.44"));
    ASSERT_TRUE(dlg.convertValOK());
    EXPECT_EQ(dlg.getLatitudeValue(), exact.lat);
    EXPECT_EQ(dlg.getLongitudeValue(), exact.lon);

    dlg.miLat->setText(QStringLiteral("46 30 18.5"));
    ASSERT_TRUE(dlg.convertValOK());
    EXPECT_NEAR(dlg.getLatitudeValue(), 46 + 30 / 60.0 + 18.5 / 3600, 1e-12);
    EXPECT_EQ(dlg.getLongitudeValue(), exact.lon) << "the other field untouched";

    // After a new point with no position, the old offer is gone.
    dlg.clearPosition();
    dlg.miLat->setText(QStringLiteral("46 30 18.44"));
    dlg.miLon->setText(QStringLiteral("-7 54 44.44"));
    ASSERT_TRUE(dlg.convertValOK());
    EXPECT_NEAR(dlg.getLatitudeValue(), 46 + 30 / 60.0 + 18.44 / 3600, 1e-12);
    EXPECT_NE(dlg.getLatitudeValue(), exact.lat);
}

} // namespace
