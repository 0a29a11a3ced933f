#include "AppTestSupport.h"

#include <QLabel>

#include "roamtrace/ui/ActionKeySensitiveButton.h"
#include "roamtrace/CommandLine.h"
#include "roamtrace/ConvertForm.h"
#include "roamtrace/DemoRecording.h"
#include "roamtrace/DistanceForm.h"
#include "roamtrace/gpsutils/io/Converters.h"
#include "roamtrace/gpsutils/recording/PositionTracer.h"
#include "roamtrace/gpsutils/model/TrackStatistics.h"
#include "roamtrace/gpsutils/receiver/SerialGPSConnection.h"

#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>

using roamtrace::CommandLine;
using roamtrace::DemoRecording;
using roamtrace::MainApplication;

namespace {

const QString kRecording = QStringLiteral(ROAMTRACE_SOURCE_DIR "/samples/demo-outing.nmea");

class DemoTest : public AppTest {
protected:
    void TearDown() override
    {
        roamtrace::gpsutils::SerialGPSConnection::isEmulating = false;
        qunsetenv(DemoRecording::ENVIRONMENT);
        AppTest::TearDown();
    }
};

TEST_F(DemoTest, OptionAndRecordingLookup)
{
    CommandLine demo;
    ASSERT_EQ(demo.parse({ QStringLiteral("--demo"), QStringLiteral("--home"), QStringLiteral("/h") }),
        CommandLine::Outcome::Run);
    EXPECT_TRUE(demo.demo);
    EXPECT_EQ(demo.home, QStringLiteral("/h"));
    CommandLine bad;
    EXPECT_EQ(bad.parse({ QStringLiteral("--demo=1") }), CommandLine::Outcome::Error);

    // A build tree three levels below the folder holding samples/, then the environment.
    const QString tree = home.filePath(QStringLiteral("src"));
    ASSERT_TRUE(QDir().mkpath(tree + QStringLiteral("/samples")));
    ASSERT_TRUE(QDir().mkpath(tree + QStringLiteral("/build/x/launcher")));
    ASSERT_TRUE(QFile::copy(kRecording, tree + QStringLiteral("/samples/demo-outing.nmea")));
    EXPECT_EQ(DemoRecording::find(tree + QStringLiteral("/build/x/launcher")),
        tree + QStringLiteral("/samples/demo-outing.nmea"));
    EXPECT_EQ(DemoRecording::find(QStringLiteral("/nonexistent/a/b")), QString());
    qputenv(DemoRecording::ENVIRONMENT, QFile::encodeName(QStringLiteral(ROAMTRACE_SOURCE_DIR "/samples")));
    EXPECT_EQ(DemoRecording::find(QStringLiteral("/nonexistent/a/b")), kRecording);
}

// The demo as a newcomer meets it: the Distance panel comes alive from the replay, a track is
// recorded and converted. Pictures of both panels go to the build tree (not compared).
TEST_F(DemoTest, ReplayRecordsAndConvertsAtBothScreenSizes)
{
    const QString outDir = QStringLiteral(ROAMTRACE_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(outDir));
    for (const QSize size : { QSize(480, 640), QSize(240, 320) }) {
        SCOPED_TRACE(size.width());
        ivu::Screen::setSize(size);
        responder.boxes.clear();
        writeSettings("MinDistance=5\n"); // a first start otherwise: the demo begins on Distance
        MainApplication app;
        app.startDemo(kRecording);
        const auto shoot = [&](QWidget* panel, const char* name) {
            QCoreApplication::processEvents();
            const QString file = QStringLiteral("%1/demo-%2-%3x%4.png")
                                     .arg(outDir, QLatin1String(name))
                                     .arg(size.width())
                                     .arg(size.height());
            EXPECT_TRUE(panel->grab().toImage().save(file));
        };
        const QString gpx = home.filePath(QStringLiteral("demo-%1.gpx").arg(size.width()));
        int shown = 0;
        ivu::Form::setShowHook([&](ivu::Form& form) {
            ++shown;
            if (auto* d = qobject_cast<roamtrace::DistanceForm*>(&form)) {
                EXPECT_TRUE(d->windowTitle().endsWith(QStringLiteral(" Replaying")));
                QTRY_VERIFY_WITH_TIMEOUT(d->lGpsState->text().startsWith(QStringLiteral("Fix ")), 15000);
                chooseMenuItem(d->pdRecord, Qt::Key_F2, QStringLiteral("R"));
                QTRY_VERIFY_WITH_TIMEOUT(app.tracer()->track().size() >= 3, 20000);
                shoot(d, "distance");
                chooseMenuItem(d->pdRecord, Qt::Key_F2, QStringLiteral("R")); // Stop
                QCoreApplication::processEvents();
                EXPECT_EQ(app.tracer()->getStatus(), roamtrace::gpsutils::PositionTracer::STATUS_OFF);
                chooseMenuItem(d->bGoto, Qt::Key_F1, QStringLiteral("V"));
            } else if (auto* c = qobject_cast<roamtrace::ConvertForm*>(&form)) {
                c->mInputFile->setText(app.logFileName());
                c->mOutputFile->setText(gpx);
                QSignalSpy finished(c, &roamtrace::ConvertForm::conversionFinished);
                QTest::mouseClick(c->bConvert, Qt::LeftButton);
                EXPECT_TRUE(finished.wait(15000));
                shoot(c, "convert");
                chooseMenuItem(c->bGoto, Qt::Key_F1, QStringLiteral("X"));
            } else {
                ADD_FAILURE() << "unexpected panel " << form.windowTitle().toStdString();
                form.close();
            }
        });
        runApp(app);
        EXPECT_EQ(shown, 2);
        // The conversion says what it wrote, and nothing else was asked or reported.
        ASSERT_EQ(responder.boxes.size(), 1u);
        EXPECT_EQ(responder.boxes[0].title, QStringLiteral("Converted"));
        EXPECT_TRUE(responder.boxes[0].text.endsWith(QStringLiteral(" to ") + gpx))
            << responder.boxes[0].text.toStdString();
        QFile log(app.logFileName());
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        QFile out(gpx);
        ASSERT_TRUE(out.open(QIODevice::ReadOnly));
        // Every point of the log is in the GPX.
        const QByteArray written = out.readAll();
        EXPECT_GE(written.count("<trkpt"), 2);
        EXPECT_EQ(written.count("<trkpt"), log.readAll().count('\n'));
    }
}

} // namespace

namespace {

// At the end of the outing the replay stops and says so; it never starts over, which would run
// the outing's start into the recording of its end.
TEST_F(DemoTest, TheReplayStopsAtTheEndOfTheOutingAndSaysSo)
{
    // The outing's first 40 seconds.
    QFile full(kRecording);
    ASSERT_TRUE(full.open(QIODevice::ReadOnly));
    const QString shortOuting = home.filePath(QStringLiteral("short-outing.nmea"));
    QFile part(shortOuting);
    ASSERT_TRUE(part.open(QIODevice::WriteOnly));
    for (int line = 0; line < 1 + 8 * 40; ++line)
        part.write(full.readLine());
    part.close();

    writeSettings("MinDistance=5\n");
    MainApplication app;
    app.startDemo(shortOuting);
    app.setReplayPace(20);
    const QString ended = QStringLiteral("Demo ended: the outing is over, the replay stopped");
    ivu::Form::setShowHook([&](ivu::Form& form) {
        auto* d = qobject_cast<roamtrace::DistanceForm*>(&form);
        ASSERT_NE(d, nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(d->lGpsState->text().startsWith(QStringLiteral("Fix ")), 15000);
        chooseMenuItem(d->pdRecord, Qt::Key_F2, QStringLiteral("R"));
        QTRY_COMPARE_WITH_TIMEOUT(d->lGpsState->toolTip(), ended, 15000); // the line may cut it
        const std::size_t points = app.tracer()->track().size();
        EXPECT_GE(points, 3u);
        QTest::qWait(500); // twenty-five chunks' time: a looping replay would have sent more
        EXPECT_EQ(app.tracer()->track().size(), points);
        EXPECT_EQ(d->lGpsState->toolTip(), ended);
        // "Avg" is the recording's moving average, as its statistics give it.
        roamtrace::gpsutils::TrackStatistics stats;
        for (std::size_t i = 0; i < points; ++i)
            stats.addPoint(app.tracer()->track().pointAt(i));
        stats.finish();
        EXPECT_GT(stats.all().movingAverageSpeed(), 3.0);
        EXPECT_EQ(d->lAvSpeedc->text(),
            QString::fromStdString(roamtrace::gpsutils::Converters::formatSpeed(
                stats.all().movingAverageSpeed(), roamtrace::gpsutils::UnitSystem::metric())));
        chooseMenuItem(d->bGoto, Qt::Key_F1, QStringLiteral("X"));
    });
    runApp(app);
}

} // namespace
