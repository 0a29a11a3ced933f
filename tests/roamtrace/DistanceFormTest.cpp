#include "AppTestSupport.h"

#include "roamtrace/ui/ActionKeySensitiveButton.h"
#include "roamtrace/DistanceForm.h"
#include "roamtrace/GpsStateWords.h"
#include "roamtrace/SatelliteView.h"
#include "roamtrace/gpsutils/nmea/NMEADecoder.h"
#include "tests/support/NmeaSentence.h"
#include "tests/support/RouteNmea.h"
#include "roamtrace/gpsutils/io/Converters.h"
#include "roamtrace/gpsutils/recording/PositionTracer.h"
#include "roamtrace/gpsutils/nmea/ReceiverEvent.h"
#include "roamtrace/gpsutils/receiver/SerialGPSConnection.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <sys/resource.h>

using roamtrace::DistanceForm;
using roamtrace::MainApplication;
using roamtrace::gpsutils::GpsStatus;
using roamtrace::gpsutils::PositionTracer;
using roamtrace::gpsutils::ReceiverEvent;
using roamtrace::gpsutils::SerialGPSConnection;

namespace {

// Files may not grow past bytes while it lives ("ulimit -f"); SIGXFSZ ignored as the program does.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved);
        previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
    }

private:
    rlimit saved{};
    void (*previous)(int) = nullptr;
};

class DistanceFormTest : public AppTest {
protected:
    // An event as the connection posts it, handed to the tracer on the UI thread as the
    // application does. Positions step north by about 111 m per step.
    static void feed(
        MainApplication& app, ReceiverEvent::Type type, GpsStatus status, int step = 0, double altitude = 500)
    {
        ReceiverEvent ev(app.connection(), type);
        ev.status = status;
        ev.point.lat = 46.5 + step * 0.001;
        ev.point.lon = 8.0;
        ev.point.altSeaLevel = altitude;
        ev.point.time = 120000.0 + step * 10;
        ev.point.date = 140626;
        ev.point.speed = 40.0;
        ev.point.heading = 0.0;
        app.tracer()->onEvent(ev);
    }
    static void fix(MainApplication& app, int step, double altitude = 500)
    {
        feed(app, ReceiverEvent::NEWPOINT, SerialGPSConnection::STATUS_OK, step, altitude);
    }
    static void status(MainApplication& app, GpsStatus s) { feed(app, ReceiverEvent::STATUSCHANGED, s); }

    static void choose(DistanceForm* d, const char* code)
    {
        chooseMenuItem(d->pdRecord, Qt::Key_F2, QString::fromLatin1(code));
        QCoreApplication::processEvents(); // the deferred menu action
    }
    // The colour the GPS button shows: a flat fill, read off the screen beside its border.
    static QColor gpsColor(DistanceForm* d) { return d->bGps->grab().toImage().pixelColor(3, 3); }
    // Sentences as the receiver sends them, decoded by the connection's own decoder (its port
    // never opens in these tests, so its reading thread does not touch the decoder).
    static void receive(MainApplication& app, const std::string& sentences)
    {
        auto& decoder = const_cast<roamtrace::gpsutils::NMEADecoder&>(app.connection()->decoder());
        decoder.parseNMEAContent(sentences.data(), sentences.size());
    }

    int logLines(MainApplication& app) const
    {
        QFile f(app.logFileName());
        return f.open(QIODevice::ReadOnly) ? static_cast<int>(f.readAll().count('\n')) : 0;
    }

    // Runs the application on the Distance panel; scenario drives it, then the panel exits.
    void runOnDistance(MainApplication& app, const std::function<void(DistanceForm*)>& scenario)
    {
        bool ran = false;
        ivu::Form::setShowHook([&](ivu::Form& form) {
            auto* d = qobject_cast<DistanceForm*>(&form);
            ASSERT_NE(d, nullptr);
            if (!ran) {
                ran = true;
                scenario(d);
            }
            chooseMenuItem(d->bGoto, Qt::Key_F1, QStringLiteral("X"));
        });
        runApp(app);
        EXPECT_TRUE(ran);
    }
};

TEST_F(DistanceFormTest, GpsButtonAndRecordMenuFollowTheConnection)
{
    writeSettings("Last=3\nMinDistance=20\n");
    MainApplication app;
    runOnDistance(app, [&](DistanceForm* d) {
        ASSERT_TRUE(d->isActive());
        // Before the first fix: placeholders, dark red, Record does nothing.
        EXPECT_EQ(d->lLatc->text(), QString::fromUtf8("00°00'00.000N"));
        EXPECT_EQ(d->lLenc->text(), QStringLiteral(" 00000.000 km"));
        EXPECT_EQ(gpsColor(d), MainApplication::BADCOLOR);
        EXPECT_EQ(d->miRecStop->text(), QStringLiteral("&Record"));
        EXPECT_FALSE(d->miHold->isEnabled());
        choose(d, "R");
        EXPECT_EQ(app.tracer()->getStatus(), PositionTracer::STATUS_OFF);
        // ... and says why.
        ASSERT_EQ(responder.boxes.size(), 1u);
        EXPECT_EQ(responder.boxes[0].title, QStringLiteral("Not recording"));
        EXPECT_TRUE(responder.boxes[0].text.startsWith(
            QStringLiteral("Nothing is recorded before the receiver has a fix.\nGPS: ")))
            << responder.boxes[0].text.toStdString();

        // A fix: green, live labels, and Record logs one line per retained point.
        status(app, SerialGPSConnection::STATUS_OK);
        fix(app, 0);
        EXPECT_EQ(gpsColor(d), MainApplication::NORMALCOLOR);
        EXPECT_EQ(d->lLatc->text(), QString::fromUtf8("46°30'00.00\"N"));
        EXPECT_EQ(d->lUTCc->text(), QStringLiteral("12:00:00"));
        EXPECT_EQ(d->lAltc->text(), QStringLiteral(" 0500.0 m"));
        choose(d, "R");
        EXPECT_EQ(app.tracer()->getStatus(), PositionTracer::STATUS_RECORDING);
        EXPECT_EQ(d->miRecStop->text(), QStringLiteral("S&top"));
        EXPECT_TRUE(d->miHold->isEnabled() && d->miPause->isEnabled());
        EXPECT_EQ(d->bStatusc->text(), QStringLiteral("Record"));
        int lines = logLines(app);
        for (int step = 1; step <= 3; ++step) {
            fix(app, step, 500 + step * 20);
            EXPECT_EQ(logLines(app), ++lines) << "step " << step;
        }
        feed(app, ReceiverEvent::NEWPOINT, SerialGPSConnection::STATUS_OK, 3); // same place again
        EXPECT_EQ(logLines(app), lines);
        EXPECT_EQ(d->lUpc->text(), QStringLiteral(" 0040.0 m")); // from the first point recorded
        EXPECT_NE(d->lTimec->text(), QStringLiteral("000h00'00\""));

        // Fix lost: orange, and the menu still acts on the same tracer.
        status(app, SerialGPSConnection::STATUS_GPSLOST);
        EXPECT_EQ(gpsColor(d), MainApplication::LOSTCOLOR);
        // Without a fix the receiver still tells the time, and the UTC label follows it.
        ReceiverEvent timeOnly(app.connection(), ReceiverEvent::NEWPOINT);
        timeOnly.status = SerialGPSConnection::STATUS_GPSLOST;
        timeOnly.point.time = 120500.0;
        app.tracer()->onEvent(timeOnly);
        EXPECT_EQ(d->lUTCc->text().trimmed(), QStringLiteral("12:05:00"));
        choose(d, "H");
        EXPECT_EQ(app.tracer()->getStatus(), PositionTracer::STATUS_HOLD);
        EXPECT_EQ(d->bStatusc->text(), QStringLiteral("Hold"));
        EXPECT_EQ(d->miRecStop->text(), QStringLiteral("&Record"));
        choose(d, "R");
        choose(d, "A");
        EXPECT_EQ(app.tracer()->getStatus(), PositionTracer::STATUS_PAUSED);
        EXPECT_EQ(d->bStatusc->text(), QStringLiteral("Pause"));

        // Receiver gone: dark red, Record does nothing until the next fix.
        status(app, SerialGPSConnection::STATUS_NOK);
        EXPECT_EQ(gpsColor(d), MainApplication::BADCOLOR);
        choose(d, "R");
        EXPECT_EQ(app.tracer()->getStatus(), PositionTracer::STATUS_PAUSED);
        status(app, SerialGPSConnection::STATUS_OK);
        choose(d, "R");
        EXPECT_EQ(app.tracer()->getStatus(), PositionTracer::STATUS_RECORDING);
        choose(d, "R");
        EXPECT_EQ(app.tracer()->getStatus(), PositionTracer::STATUS_OFF);
        EXPECT_EQ(d->bStatusc->text(), QStringLiteral("Stop"));
    });
}

TEST_F(DistanceFormTest, LogThatCannotBeWrittenIsShownNotPretended)
{
    // Log=/nonexistent/dir/track.txt: Record said nothing, showed "Record" and counted metres.
    const QString missing = home.filePath(QStringLiteral("nonexistent/dir/track.txt"));
    writeSettings("Last=3\nMinDistance=5\nLog=" + missing.toUtf8() + "\n");
    MainApplication app;
    runOnDistance(app, [&](DistanceForm* d) {
        status(app, SerialGPSConnection::STATUS_OK);
        fix(app, 0);
        choose(d, "R");
        QCoreApplication::processEvents(); // the message
        EXPECT_EQ(app.tracer()->getStatus(), PositionTracer::STATUS_OFF);
        EXPECT_EQ(d->miRecStop->text(), QStringLiteral("&Record"));
        ASSERT_EQ(responder.boxes.size(), 1U);
        EXPECT_EQ(responder.boxes[0].title, QStringLiteral("Error"));
        EXPECT_TRUE(responder.boxes[0].text.contains(missing));
        EXPECT_TRUE(responder.boxes[0].text.contains(QStringLiteral("No such file or directory")));
        fix(app, 1);
        EXPECT_TRUE(app.tracer()->track().empty());
        choose(d, "R"); // asked again, said again
        QCoreApplication::processEvents();
        EXPECT_EQ(responder.boxes.size(), 2U);

        // The directory appears, Record works; then the log disappears under the recording:
        // one message for the episode, "Not saved" until a line is written again.
        QDir().mkpath(QFileInfo(missing).path());
        choose(d, "R");
        EXPECT_EQ(app.tracer()->getStatus(), PositionTracer::STATUS_RECORDING);
        fix(app, 2);
        EXPECT_EQ(logLines(app), 1);
        const std::size_t boxes = responder.boxes.size();
        {
            FileSizeLimit limit(145); // this log holds one line now
            for (int step = 3; step < 6; ++step)
                fix(app, step);
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(responder.boxes.size(), boxes + 1);
        EXPECT_TRUE(responder.boxes.back().text.contains(QStringLiteral("File too large")));
        EXPECT_TRUE(d->isLogFailing());
        EXPECT_EQ(d->bStatusc->text(), QStringLiteral("Not saved"));
        EXPECT_EQ(app.tracer()->track().size(), 4U);
        fix(app, 6);
        EXPECT_FALSE(d->isLogFailing());
        EXPECT_EQ(d->bStatusc->text(), QStringLiteral("Record"));
        EXPECT_EQ(logLines(app), 2);
        EXPECT_EQ(responder.boxes.size(), boxes + 1);
    });
}

TEST_F(DistanceFormTest, AReceiverTimeThatStandsStillIsNotShownAsTheTime)
{
    writeSettings("Last=3\n");
    MainApplication app;
    runOnDistance(app, [&](DistanceForm* d) {
        // Fixes whose time does not change, as junk or a repeating receiver gives them.
        status(app, SerialGPSConnection::STATUS_OK);
        fix(app, 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(d->lUTCc->text(), QStringLiteral("12:00:00"));
        QTRY_COMPARE_WITH_TIMEOUT(d->lUTCc->text(), DistanceForm::STALE_UTC, 20000);
        fix(app, 0); // still the same time
        QCoreApplication::processEvents();
        EXPECT_EQ(d->lUTCc->text(), DistanceForm::STALE_UTC);
        fix(app, 1); // the clock runs again
        QCoreApplication::processEvents();
        EXPECT_EQ(d->lUTCc->text(), QStringLiteral("12:00:10"));
    });
}

TEST_F(DistanceFormTest, ALogAnotherRoamTraceWritesAndAFailedCaptureAreShown)
{
    writeSettings("Last=3\nMinDistance=5\n");
    MainApplication app;
    runOnDistance(app, [&](DistanceForm* d) {
        // Another recording holds the log (its lock, held here as another program would).
        const QByteArray log = QFile::encodeName(app.logFileName());
        const int holder = ::open(log.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
        status(app, SerialGPSConnection::STATUS_OK);
        fix(app, 0);
        choose(d, "R");
        QCoreApplication::processEvents(); // the message
        EXPECT_EQ(app.tracer()->getStatus(), PositionTracer::STATUS_OFF);
        ASSERT_EQ(responder.boxes.size(), 1U);
        EXPECT_EQ(responder.boxes[0].title, QStringLiteral("Not recording"));
        EXPECT_EQ(responder.boxes[0].text,
            app.logFileName() + QStringLiteral(" is being written by another RoamTrace (pid ") +
                QString::number(::getpid()) + QStringLiteral(")"));
        ::close(holder);
        choose(d, "R");
        EXPECT_EQ(app.tracer()->getStatus(), PositionTracer::STATUS_RECORDING);

        // The connection says its capture failed: said on the panel, the recording goes on.
        app.gpsProblemReported(QStringLiteral("GPS capture"),
            QStringLiteral("/x/tmpGPSLog.txt: No space left on device; capturing stopped, recording goes on"));
        QCoreApplication::processEvents();
        ASSERT_EQ(responder.boxes.size(), 2U);
        EXPECT_EQ(responder.boxes[1].title, QStringLiteral("Capture"));
        EXPECT_TRUE(responder.boxes[1].text.contains(QStringLiteral("/x/tmpGPSLog.txt: No space left on device")));
        EXPECT_EQ(app.tracer()->getStatus(), PositionTracer::STATUS_RECORDING);
    });
}

TEST_F(DistanceFormTest, RecordMenuFollowsAReplacedTracerAtOnce)
{
    writeSettings("Last=3\n");
    MainApplication app;
    runOnDistance(app, [&](DistanceForm* d) {
        status(app, SerialGPSConnection::STATUS_OK);
        ASSERT_EQ(d->lastTracer(), app.tracer());
        // As leaving Options after Reset does: a new connection and tracer, same state.
        app.closeConnectionAndTracer();
        app.makeTracer(app.tracer()->getStatus());
        choose(d, "R");
        EXPECT_EQ(d->lastTracer(), app.tracer());
        EXPECT_EQ(app.tracer()->getStatus(), PositionTracer::STATUS_RECORDING);
        EXPECT_EQ(d->miRecStop->text(), QStringLiteral("S&top"));
    });
}

TEST_F(DistanceFormTest, RecordingStateFromTheSettingsShowsBeforeAnyFix)
{
    writeSettings("Last=3\nTracerStatus=RECORDING\n");
    MainApplication app;
    runOnDistance(app, [&](DistanceForm* d) {
        EXPECT_EQ(d->miRecStop->text(), QStringLiteral("S&top"));
        EXPECT_TRUE(d->miHold->isEnabled() && d->miPause->isEnabled());
        EXPECT_EQ(d->bStatusc->text(), QStringLiteral("Record"));
        EXPECT_EQ(gpsColor(d), MainApplication::BADCOLOR);
    });
}

// A receiver that sends RMC alone gives no altitude: the panel says so, it shows no -1 m.
TEST_F(DistanceFormTest, AnAltitudeTheReceiverDoesNotSendIsShownUnknown)
{
    writeSettings("Last=3\n");
    MainApplication app;
    runOnDistance(app, [&](DistanceForm* d) {
        status(app, SerialGPSConnection::STATUS_OK);
        fix(app, 0, -1.0);
        EXPECT_EQ(d->lAltc->text(), QStringLiteral(" ----.- m"));
        fix(app, 1, -0.5); // below the sea is an altitude
        EXPECT_EQ(d->lAltc->text(), QStringLiteral("-0000.5 m"));
    });
}

TEST_F(DistanceFormTest, KnotsAndNauticalMilesFitOnBothScreens)
{
    for (const QSize size : { QSize(480, 640), QSize(240, 320) }) {
        SCOPED_TRACE(size.width());
        ivu::Screen::setSize(size);
        writeSettings("Last=3\nUnitsIndex=1\nMinDistance=5\n");
        MainApplication app;
        runOnDistance(app, [&](DistanceForm* d) {
            status(app, SerialGPSConnection::STATUS_OK);
            fix(app, 0);
            choose(d, "R");
            fix(app, 1);
            fix(app, 2, 480);
            EXPECT_TRUE(d->lSpeedc->text().endsWith(QStringLiteral(" Kt"))) << d->lSpeedc->text().toStdString();
            EXPECT_EQ(d->lSpeedc->text(), QStringLiteral("21.5 Kt")); // 40 km/h
            EXPECT_TRUE(d->lAvSpeedc->text().endsWith(QStringLiteral(" Kt")));
            EXPECT_EQ(d->lLenc->text(), QStringLiteral(" 00000.060 Nm")); // 111 m since recording began
            for (QLabel* l : { d->lAltc, d->lUpc, d->lDwc })
                EXPECT_TRUE(l->text().endsWith(QStringLiteral(" m"))) << l->text().toStdString();
            QCoreApplication::processEvents();
            // Every label shows its whole text inside the window.
            const QRect window(QPoint(0, 0), d->size());
            for (QLabel* l : d->findChildren<QLabel*>()) {
                if (l->text().isEmpty())
                    continue;
                const QRect r(l->mapTo(d, QPoint(0, 0)), l->size());
                EXPECT_TRUE(window.contains(r)) << l->text().toStdString();
                EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text())) << l->text().toStdString();
            }
        });
    }
}

// Miles, feet and mph from "UnitsIndex=2", the position in MGRS from "Coordinates=mgrs": all
// on the screen at both sizes, and both settings written back as read. Pictures into the
// build tree.
TEST_F(DistanceFormTest, MilesFeetAndAnMgrsPositionFitOnBothScreens)
{
    const QString outDir = QStringLiteral(ROAMTRACE_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(outDir));
    for (const QSize size : { QSize(480, 640), QSize(240, 320) }) {
        SCOPED_TRACE(size.width());
        ivu::Screen::setSize(size);
        writeSettings("Last=3\nUnitsIndex=2\nMinDistance=5\nCoordinates=mgrs\n");
        MainApplication app;
        runOnDistance(app, [&](DistanceForm* d) {
            status(app, SerialGPSConnection::STATUS_OK);
            fix(app, 0);
            choose(d, "R");
            fix(app, 1);
            fix(app, 2, 480);
            EXPECT_EQ(d->lSpeedc->text(), QStringLiteral("24.8 mph")); // 40 km/h
            EXPECT_EQ(d->lLenc->text(), QStringLiteral(" 00000.069 mi")); // 111 m since recording began
            EXPECT_EQ(d->lAltc->text(), QStringLiteral(" 01574.8 ft")); // 480 m
            EXPECT_EQ(d->lLatc->text(), QStringLiteral("32TMS")); // GeoConvert: 32TMS2327150311
            EXPECT_EQ(d->lLonc->text(), QStringLiteral("23271 50311"));
            QCoreApplication::processEvents();
            const QRect window(QPoint(0, 0), d->size());
            for (QLabel* l : d->findChildren<QLabel*>()) {
                if (l->text().isEmpty())
                    continue;
                const QRect r(l->mapTo(d, QPoint(0, 0)), l->size());
                EXPECT_TRUE(window.contains(r)) << l->text().toStdString();
                EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text())) << l->text().toStdString();
            }
            const QString file =
                QStringLiteral("%1/distance-panel-mgrs-%2x%3.png").arg(outDir).arg(size.width()).arg(size.height());
            EXPECT_TRUE(d->grab().save(file)) << file.toStdString();
        });
        const QByteArray written = readSettings();
        EXPECT_TRUE(written.contains("\nUnitsIndex=2\n")) << written.toStdString();
        EXPECT_TRUE(written.endsWith("\nCoordinates=mgrs\n")) << written.toStdString();
    }
}

TEST_F(DistanceFormTest, GpsStateInWordsBesideTheColourAndTheSatelliteView)
{
    writeSettings("Last=3\n");
    MainApplication app;
    runOnDistance(app, [&](DistanceForm* d) {
        // The connection's reports reach the panel, in words a user acts on.
        const std::pair<QString, QString> problems[] = {
            { QStringLiteral("/dev/ttyUSB0: no such device"), QStringLiteral("No port: /dev/ttyUSB0: no such device") },
            { QStringLiteral("/dev/ttyS0: permission denied (join the group dialout to use it)"),
                QStringLiteral("Permission denied: join the dialout group") },
        };
        for (const auto& [error, words] : problems) {
            app.gpsProblemReported(QStringLiteral("GPS port"), error);
            EXPECT_EQ(d->lGpsState->text(), words);
            EXPECT_EQ(gpsColor(d), MainApplication::BADCOLOR);
        }

        // Data without a fix: four satellites in view.
        receive(app,
            roamtrace::testing::nmea("GPGSV,1,1,04,05,60,090,30,12,30,180,25,18,10,270,0,25,80,000,40") +
                roamtrace::testing::nmea("GPGGA,120000,,,,,0,00,,,M,,M,,"));
        status(app, SerialGPSConnection::STATUS_GPSLOST);
        // One line at 240 pixels: satellites used of those in view, the source, its sentences;
        // the whole sentence as its tooltip.
        const QString port = QString::fromStdString(app.portOptions()->name);
        const QString brief = roamtrace::GpsStateWords::briefPort(port);
        EXPECT_EQ(d->lGpsState->text(), QStringLiteral("No fix 0/4 sat · ") + brief + QStringLiteral(" · GGA GSV"));
        EXPECT_EQ(d->lGpsState->toolTip(),
            QStringLiteral("No fix, 0 satellites used, 4 in view; ") + port +
                QStringLiteral("; sends GGA, GSV (no RMC: no date, no speed)"));
        EXPECT_LE(d->lGpsState->fontMetrics().horizontalAdvance(d->lGpsState->text()), d->lGpsState->width());
        EXPECT_EQ(gpsColor(d), MainApplication::LOSTCOLOR);

        // A receiver without a date: its fixes take this device's date, which is said.
        for (const char* t : { "120001", "120002", "120003" })
            receive(app,
                roamtrace::testing::nmea(
                    "GPGGA," + std::string(t) + ",4630.000,N,00800.000,E,1,09,0.9,500.0,M,47.0,M,,"));
        status(app, SerialGPSConnection::STATUS_OK);
        EXPECT_EQ(d->lGpsState->text(), QStringLiteral("Fix 9/4 sat · ") + brief + QStringLiteral(" · GGA GSV"));
        EXPECT_EQ(d->lGpsState->toolTip(),
            QStringLiteral("Fix, 9 satellites used, 4 in view; ") + port +
                QStringLiteral("; sends GGA, GSV (no RMC: no date, no speed); date from this device"));
        EXPECT_EQ(gpsColor(d), MainApplication::NORMALCOLOR);
        for (const char* t : { "120004", "120005" })
            receive(app,
                roamtrace::testing::nmea(
                    "GPGGA," + std::string(t) + ",4630.000,N,00800.000,E,1,09,0.9,500.0,M,47.0,M,,") +
                    roamtrace::testing::nmea("GPRMC," + std::string(t) + ",A,4630.000,N,00800.000,E,0.0,,140305,,"));
        status(app, SerialGPSConnection::STATUS_OK);
        EXPECT_EQ(d->lGpsState->text(), QStringLiteral("Fix 9/4 sat · ") + brief + QStringLiteral(" · GGA RMC GSV"));

        // A tap on the GPS button: the satellites, with the fix and the number used.
        bool viewed = false;
        QTimer::singleShot(0, [&] {
            auto* view = qobject_cast<roamtrace::SatelliteView*>(QApplication::activeModalWidget());
            ASSERT_NE(view, nullptr);
            viewed = true;
            EXPECT_EQ(view->summary(), QStringLiteral("GPS fix, 9 used of 4 in view"));
            EXPECT_EQ(view->table().talkers[0][3].snr, 40);
            const QImage shot = view->grab().toImage();
            // Somewhere a bar in the GPS colour.
            bool blue = false;
            for (int y = 0; y < shot.height() && !blue; ++y)
                for (int x = 0; x < shot.width() && !blue; ++x)
                    blue = shot.pixelColor(x, y) == roamtrace::SatelliteView::colourOf(0);
            EXPECT_TRUE(blue);
            view->reject();
        });
        QTest::mouseClick(d->bGps, Qt::LeftButton);
        EXPECT_TRUE(viewed);

        // A tap on the big status button opens the Record menu, as F2 does.
        QTest::mouseClick(d->bStatusc, Qt::LeftButton);
        EXPECT_TRUE(d->pdRecord->menu()->isVisible());
        d->pdRecord->closeMenu();
    });
}

} // namespace

namespace {

// What the panel shows is the recording's: Time and Dist stand still while Status says Stop
// (the tracer itself measures on from its last point), and "Avg" is "–" until a moving stretch
// is logged, never a 0.0 km/h that was not measured.
TEST_F(DistanceFormTest, TimeAndDistStandStillWhileStoppedAndAvgWaitsForAStretch)
{
    writeSettings("Last=3\nMinDistance=5\n");
    MainApplication app;
    runOnDistance(app, [&](DistanceForm* d) {
        const QString none(DistanceForm::NO_AVERAGE);
        EXPECT_EQ(d->lAvSpeedc->text(), none);
        status(app, SerialGPSConnection::STATUS_OK);
        fix(app, 0);
        EXPECT_EQ(d->lAvSpeedc->text(), none) << "a fix, nothing logged";
        const QString zeroTime = d->lTimec->text();
        const QString zeroDist = d->lLenc->text();
        fix(app, 1); // the tracer measures 111 m, but nothing is recorded
        EXPECT_EQ(d->lTimec->text(), zeroTime);
        EXPECT_EQ(d->lLenc->text(), zeroDist);
        EXPECT_EQ(d->bStatusc->text(), QStringLiteral("Stop"));

        choose(d, "R");
        fix(app, 2);
        EXPECT_EQ(d->lAvSpeedc->text(), none) << "the first point of the recording: no stretch yet";
        fix(app, 3);
        fix(app, 4);
        EXPECT_NE(d->lAvSpeedc->text(), none);
        EXPECT_TRUE(d->lAvSpeedc->text().endsWith(QStringLiteral(" km/h")));
        EXPECT_NE(d->lLenc->text(), zeroDist);
        EXPECT_NE(d->lTimec->text(), zeroTime);

        choose(d, "R"); // Stop
        EXPECT_EQ(d->bStatusc->text(), QStringLiteral("Stop"));
        const QString stoppedTime = d->lTimec->text();
        const QString stoppedDist = d->lLenc->text();
        const QString stoppedUp = d->lUpc->text();
        for (int step = 5; step < 9; ++step) {
            fix(app, step, 500 + 20 * step); // walking and climbing on, not recorded
            EXPECT_EQ(d->lTimec->text(), stoppedTime) << step;
            EXPECT_EQ(d->lLenc->text(), stoppedDist) << step;
            EXPECT_EQ(d->lUpc->text(), stoppedUp) << step;
        }
        // Recording again, the figures move again.
        choose(d, "R");
        fix(app, 9);
        fix(app, 10);
        fix(app, 11);
        EXPECT_NE(d->lTimec->text(), stoppedTime);
    });
}

} // namespace

namespace {

// Following a planned track, the Distance panel says the distance and climb to go along it;
// off the track, the alarm in its colours and the way back, never a box that waits for a key;
// every row still fits 240 x 320 with nothing to scroll.
TEST_F(DistanceFormTest, DistanceAndClimbToGoAlongTheFollowedRouteAndItsAlarm)
{
    ivu::Screen::setSize({ 240, 320 });
    // North from the first fix for 2.2 km, climbing 300 m.
    std::vector<roamtrace::testing::RoutePoint> track;
    for (int i = 0; i <= 20; ++i)
        track.push_back({ 46.5 + i * 0.001, 8.0, 500.0 + 15.0 * i });
    const QString gpx = home.filePath(QStringLiteral("planned.gpx"));
    roamtrace::testing::writeText(gpx.toStdString(), roamtrace::testing::gpxTrack(track));
    writeSettings(QStringLiteral("Last=3\nLastWaypoints=%1\n").arg(gpx).toUtf8());
    MainApplication app;
    const auto offTrack = [&app](int step, double east) {
        ReceiverEvent ev(app.connection(), ReceiverEvent::NEWPOINT);
        ev.status = SerialGPSConnection::STATUS_OK;
        ev.point.lat = 46.5 + step * 0.001;
        ev.point.lon = 8.0 + east / 76754.0; // metres per degree of longitude at 46.506° (WGS84)
        ev.point.altSeaLevel = 500;
        ev.point.time = 120000.0 + step * 10;
        ev.point.date = 140626;
        ev.point.speed = 40.0;
        app.tracer()->onEvent(ev);
    };
    runOnDistance(app, [&](DistanceForm* d) {
        d->resize(240, 320);
        EXPECT_FALSE(d->lRoute->isVisibleTo(d)) << "nothing to say before a fix";
        status(app, SerialGPSConnection::STATUS_OK);
        for (int step = 0; step < 5; ++step)
            fix(app, step);
        QCoreApplication::processEvents();
        ASSERT_TRUE(d->lRoute->isVisibleTo(d));
        EXPECT_EQ(d->lRoute->tone(), roamtrace::StatusLine::Tone::Plain);
        // 16 steps of 111 m and 240 m of climb are left.
        EXPECT_TRUE(d->lRoute->text().startsWith(QStringLiteral("To go 1.8 km ▲240 m")))
            << d->lRoute->text().toStdString();
        const auto fits = [d] {
            const QRect window(QPoint(0, 0), d->size());
            EXPECT_TRUE(window.contains(QRect(d->lRoute->mapTo(d, QPoint(0, 0)), d->lRoute->size())));
            for (QScrollArea* scroll : d->findChildren<QScrollArea*>()) {
                EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << "the Distance panel scrolls";
                EXPECT_LE(scroll->widget()->minimumSizeHint().height(), scroll->viewport()->height());
            }
            for (QWidget* b : { d->leftControl(), d->rightControl() })
                EXPECT_TRUE(window.contains(QRect(b->mapTo(d, QPoint(0, 0)), b->size())));
        };
        fits();

        // 150 m to the east for three fixes: the alarm shows, in words and colours.
        for (int step = 5; step < 8; ++step)
            offTrack(step, 150);
        QCoreApplication::processEvents();
        EXPECT_EQ(d->lRoute->tone(), roamtrace::StatusLine::Tone::Alarm);
        EXPECT_TRUE(d->lRoute->text().startsWith(QStringLiteral("Off route 150 m · back 270°")))
            << d->lRoute->text().toStdString();
        const QImage line = d->lRoute->grab().toImage();
        EXPECT_EQ(line.pixelColor(line.width() - 2, line.height() / 2), roamtrace::StatusLine::ALARMBACKGROUND);
        fits();
        ASSERT_TRUE(QDir().mkpath(QStringLiteral(ROAMTRACE_BINARY_DIR "/screenshots")));
        EXPECT_TRUE(d->grab().toImage().save(
            QStringLiteral(ROAMTRACE_BINARY_DIR "/screenshots/distance-off-route-240x320.png")));
        EXPECT_TRUE(responder.boxes.empty());
        // Back on the track, the way ahead again.
        fix(app, 8);
        QCoreApplication::processEvents();
        EXPECT_EQ(d->lRoute->tone(), roamtrace::StatusLine::Tone::Plain);
        EXPECT_TRUE(d->lRoute->text().startsWith(QStringLiteral("To go 1.3 km"))) << d->lRoute->text().toStdString();
    });
}

} // namespace
