#include "ViewTestSupport.h"

#include "roamtrace/gpsutils/recording/PositionTracer.h"
#include "roamtrace/gpsutils/nmea/ReceiverEvent.h"
#include "roamtrace/gpsutils/receiver/SerialGPSConnection.h"
#include "roamtrace/maputils/view/MapReferencePointDialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using roamtrace::gpsutils::GeoPoint;
using roamtrace::maputils::MapReferencePointDialog;

class MapReferencePointDialogTest : public ::testing::Test {
protected:
    void SetUp() override { viewTestApp(); }
};

TEST_F(MapReferencePointDialogTest, ParsesDegreesMinutesSeconds)
{
    const struct {
        const char* text;
        bool ok;
        double value;
    } rows[] = {
        {"48", true, 48.0},
        {"48 30", true, 48.5},
        {"-1 30 0", true, -1.5},
        {"-0 30 0", true, -0.5},
        {"-1 0 0", true, -1.0},
        {"48 51 29.6", true, 48 + 51 / 60.0 + 29.6 / 3600},
        {"+48 51 29.6", true, 48 + 51 / 60.0 + 29.6 / 3600},
        {"  2 0 36  ", true, 2.01},
        {"10 75 90", true, 10 + 75 / 60.0 + 90 / 3600.0}, // no range check: it adds up
        {"48  51", false, 0},
        {"48 51 29 N", false, 0},
        {"48 51 ", true, 48 + 51 / 60.0}, // trailing blanks go first
        {"48.5", false, 0},
        {"N48", false, 0},
        {"48 -5", false, 0},
        {"48 5 -3", false, 0},
        {"48 5 1e3", false, 0},
        {"-", false, 0},
        {"+-1", false, 0},
    };
    for (const auto& row : rows) {
        double v = 0.0;
        EXPECT_EQ(MapReferencePointDialog::parseAngle(QString::fromLatin1(row.text), v), row.ok) << row.text;
        if (row.ok) {
            EXPECT_NEAR(v, row.value, 1e-12) << row.text;
        }
    }
}

TEST_F(MapReferencePointDialogTest, PositionTextKeepsTheSignOfZeroDegreesAndReadsBack)
{
    EXPECT_TRUE(MapReferencePointDialog::angleText(-0.25).startsWith(QStringLiteral("-0 15 ")));
    for (double v : {-0.25, 48.858222, -1.5, 0.0, 179.999999, -89.5, 2.35 + 1e-15, 1.0 / 3}) {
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
        typeInto(d.miLat, QStringLiteral("48  51"));
        typeInto(d.miLon, QStringLiteral("-1 30 0"));
        QTest::mouseClick(d.bOK, Qt::LeftButton);
        EXPECT_TRUE(d.isVisible()) << "stays open";
        EXPECT_EQ(d.mtInfo->toPlainText(), QStringLiteral("Invalid value input"));
        EXPECT_EQ(d.getLatitudeValue(), GeoPoint::dummyAng);
        EXPECT_EQ(d.getLongitudeValue(), GeoPoint::dummyAng);
        QTest::keyClick(d.miLat, Qt::Key_Backspace); // typing brings the help back
        EXPECT_EQ(d.mtInfo->toPlainText(), QString::fromLatin1(MapReferencePointDialog::tstInfo[1]));
        typeInto(d.miLat, QStringLiteral("48 51 29.6"));
        QTest::mouseClick(d.bOK, Qt::LeftButton);
    });
    result = dlg.exec();
    EXPECT_EQ(result, 1);
    EXPECT_NEAR(dlg.getLatitudeValue(), 48 + 51 / 60.0 + 29.6 / 3600, 1e-12);
    EXPECT_DOUBLE_EQ(dlg.getLongitudeValue(), -1.5);
}

TEST_F(MapReferencePointDialogTest, GpsChoiceTakesTheFixAndLocksTheInputs)
{
    QTemporaryDir dir;
    roamtrace::gpsutils::PositionTracer tracer(nullptr, roamtrace::gpsutils::PositionTracer::STATUS_OFF,
                                               std::filesystem::path(dir.filePath("log.txt").toStdString()));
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

} // namespace
