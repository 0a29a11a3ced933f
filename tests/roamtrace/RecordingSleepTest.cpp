#include "AppTestSupport.h"
#include "roamtrace/DistanceForm.h"
#include "roamtrace/NavigateForm.h"
#include "roamtrace/maputils/view/TiledMapBrowser.h"
#include "roamtrace/gpsutils/nmea/ReceiverEvent.h"
#include "roamtrace/gpsutils/receiver/SerialGPSConnection.h"
#include "roamtrace/gpsutils/recording/PositionTracer.h"
#include "tests/support/PrivateLogind.h"

#include <QCoreApplication>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using roamtrace::DistanceForm;
using roamtrace::MainApplication;
using roamtrace::gpsutils::PositionTracer;
using roamtrace::gpsutils::ReceiverEvent;
using roamtrace::gpsutils::SerialGPSConnection;

namespace {

const std::vector<std::string> HELD = { "sleep RoamTrace Recording a GPS track block" };

class RecordingSleepTest : public AppTest { };

// The mock logind drops an inhibitor when it sees its descriptor closed: waited for.
bool becomes(const roamtrace::testing::PrivateLogind& logind, const std::vector<std::string>& expected)
{
    for (int k = 0; k < 200; ++k) {
        if (logind.inhibitors() == expected)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

void fix(MainApplication& app, int step)
{
    ReceiverEvent ev(app.connection(), ReceiverEvent::NEWPOINT);
    ev.status = SerialGPSConnection::STATUS_OK;
    ev.point.lat = 46.5 + step * 0.001;
    ev.point.lon = 8.0;
    ev.point.altSeaLevel = 500;
    ev.point.time = 120000.0 + step * 10;
    ev.point.date = 140626;
    ev.point.speed = 4.0;
    ev.point.heading = 0.0;
    app.tracer()->onEvent(ev);
}

// Record on the Distance panel takes logind's "sleep" inhibitor; Stop closes it; Record again
// takes it again, and leaving the application closes it.
TEST_F(RecordingSleepTest, RecordHoldsTheSleepInhibitorAndStopReleasesIt)
{
    roamtrace::test::ScratchDir bus("logind");
    roamtrace::testing::PrivateLogind logind(bus.path());
    ASSERT_TRUE(logind.answers());
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", QByteArray::fromStdString(logind.address()));
    writeSettings("Last=3\nMinDistance=20\n");
    {
        MainApplication app;
        bool ran = false;
        ivu::Form::setShowHook([&](ivu::Form& form) {
            auto* d = qobject_cast<DistanceForm*>(&form);
            ASSERT_NE(d, nullptr);
            if (!ran) {
                ran = true;
                const auto choose = [d](const char* code) {
                    chooseMenuItem(d->pdRecord, Qt::Key_F2, QString::fromLatin1(code));
                    QCoreApplication::processEvents(); // the deferred menu action
                };
                fix(app, 0);
                EXPECT_TRUE(logind.inhibitors().empty());
                choose("R");
                ASSERT_EQ(app.tracer()->getStatus(), PositionTracer::STATUS_RECORDING);
                EXPECT_TRUE(becomes(logind, HELD));
                choose("H"); // hold: still a recording
                fix(app, 1);
                EXPECT_TRUE(becomes(logind, HELD));
                choose("R"); // back to recording
                choose("R"); // Stop
                ASSERT_EQ(app.tracer()->getStatus(), PositionTracer::STATUS_OFF);
                EXPECT_TRUE(becomes(logind, {}));
                choose("R");
                EXPECT_TRUE(becomes(logind, HELD));
            }
            chooseMenuItem(d->bGoto, Qt::Key_F1, QStringLiteral("X"));
        });
        runApp(app);
        EXPECT_TRUE(ran);
    }
    EXPECT_TRUE(becomes(logind, {}));
}

// Where no logind answers, Record says once that the device may sleep, in the Distance
// panel's line where the walker looks (no box that waits for a key) and in the Navigate
// guidance line; a tap on it puts it away, and it is not said again for the next recording.
TEST_F(RecordingSleepTest, WithoutLogindTheSleepNoticeShowsInThePanel)
{
    roamtrace::test::ScratchDir bus("nobus");
    const QByteArray saved = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + QByteArray::fromStdString((bus.path() / "none").string()));
    ivu::Screen::setSize({ 240, 320 });
    writeSettings("Last=3\nMinDistance=20\n");
    MainApplication app;
    bool ran = false;
    ivu::Form::setShowHook([&](ivu::Form& form) {
        auto* d = qobject_cast<DistanceForm*>(&form);
        ASSERT_NE(d, nullptr);
        if (!ran) {
            ran = true;
            const auto choose = [d](const char* code) {
                chooseMenuItem(d->pdRecord, Qt::Key_F2, QString::fromLatin1(code));
                QCoreApplication::processEvents(); // the deferred menu action
            };
            fix(app, 0);
            EXPECT_FALSE(d->lRoute->isVisibleTo(d));
            ::testing::internal::CaptureStderr();
            choose("R");
            const std::string said = ::testing::internal::GetCapturedStderr();
            EXPECT_NE(said.find("The device may sleep during a recording"), std::string::npos) << said;
            ASSERT_TRUE(d->lRoute->isVisibleTo(d));
            EXPECT_EQ(d->lRoute->tone(), roamtrace::StatusLine::Tone::Notice);
            EXPECT_EQ(d->lRoute->text(), QStringLiteral("Device may sleep while recording"));
            EXPECT_TRUE(d->lRoute->toolTip().startsWith(QStringLiteral("The device may sleep during a recording: it "
                                                                       "could not be kept awake (")))
                << d->lRoute->toolTip().toStdString();
            EXPECT_EQ(app.getMyNavigateForm()->tmb->notice(), d->lRoute->toolTip());
            EXPECT_TRUE(responder.boxes.empty());
            QTest::mouseClick(d->lRoute, Qt::LeftButton);
            EXPECT_FALSE(d->lRoute->isVisibleTo(d));
            choose("R"); // Stop
            choose("R");
            EXPECT_FALSE(d->lRoute->isVisibleTo(d)) << "said once";
        }
        chooseMenuItem(d->bGoto, Qt::Key_F1, QStringLiteral("X"));
    });
    runApp(app);
    EXPECT_TRUE(ran);
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", saved);
}

} // namespace
