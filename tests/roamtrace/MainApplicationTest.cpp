#include "AppTestSupport.h"

#include "runtime/SystemPorts.h"

#include "roamtrace/DistanceForm.h"
#include "roamtrace/NavigateForm.h"
#include "roamtrace/OptionsForm.h"
#include "roamtrace/gpsutils/io/Converters.h"
#include "roamtrace/gpsutils/settings/OptionsValues.h"
#include "roamtrace/gpsutils/recording/PositionTracer.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

using roamtrace::MainApplication;

namespace {

class MainApplicationTest : public AppTest { };

TEST_F(MainApplicationTest, FirstStartShowsOptionsAndExitWritesTheSettingsInOrder)
{
    MainApplication app;
    std::vector<QString> shown;
    ivu::Form::setShowHook([&](ivu::Form& form) {
        shown.push_back(form.windowTitle());
        auto* options = qobject_cast<roamtrace::OptionsForm*>(&form);
        ASSERT_NE(options, nullptr);
        chooseMenuItem(options->bGoto, Qt::Key_F1, QStringLiteral("X"));
    });
    runApp(app);

    EXPECT_EQ(shown, std::vector<QString>{ QStringLiteral("Options - RoamTrace") });
    const QString dir = home.path();
    const QByteArray expected = "Maps=" + dir.toUtf8() +
        "/maps\n"
        "Log=" +
        dir.toUtf8() +
        "/tmp.txt\n"
        "NavigationLastStatus=23\n"
        "MinDistance=50.0\n"
        "UnitsIndex=0\n"
        // The first start takes the system's first serial port.
        "GPS={name=" +
        ivu::SystemPorts::firstPort().toUtf8() +
        ",rate=auto,bits=8,parity=0,stop=1}\n"
        "Last=1\n"
        "TracerStatus=OFF\n";
    EXPECT_EQ(readSettings(), expected);
    // The Options panel wrote the file once on leaving, then the end of the program again: the
    // atomic replacement leaves no temporary files behind.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{ QStringLiteral("roamtrace.ini") });
}

TEST_F(MainApplicationTest, DefaultsAreThoseOfTheSettingsKeyTable)
{
    using Id = roamtrace::gpsutils::OptionsKey::Id;
    const roamtrace::gpsutils::OptionsValues table(home.path().toStdString());
    MainApplication app;
    app.initToDefaultOptions();
    EXPECT_EQ(MainApplication::getDefaultMapDirPath().toStdString(), table.path(Id::MAPS));
    EXPECT_EQ(MainApplication::getDefaulLogFilePath().toStdString(), table.path(Id::LOG));
    EXPECT_EQ(MainApplication::getDefaulMinDistance(), table.number(Id::MINDISTANCE));
    EXPECT_EQ(MainApplication::getDefaulUnits(), table.integer(Id::UNITSINDEX));
    // The port: the system's first serial port in place of the handheld's name, the rest as the table.
    roamtrace::gpsutils::SerialPortOptions port = table.portOptions();
    port.name = app.defaultPortOptions().name;
    EXPECT_EQ(*app.getMySPO(), port);
    EXPECT_EQ(app.lastActivePanel(), MainApplication::ACTIVEOPTIONS);
    EXPECT_EQ(app.lastActivePanel(), table.integer(Id::LAST));
}

TEST_F(MainApplicationTest, SettingsReaderRules)
{
    struct Case {
        const char* name;
        QByteArray file;
        bool result;
        std::function<void(MainApplication&)> check;
    };
    const std::vector<Case> cases = {
        { "values, trimming and exact keys",
            "Maps=  /m/maps  \n maps=/ignored\nmaps=/ignored\nLog=/l/log.txt\nLastNext=3\nLastSelected=-1\n"
            "MinDistance= 75 \nUnitsIndex=1\nLast=4\nLastWaypoints=\nTracerStatus= recording \n",
            true,
            [](MainApplication& a) {
                EXPECT_EQ(a.getMyMapDir(), QStringLiteral("/m/maps"));
                EXPECT_EQ(a.logFileName(), QStringLiteral("/l/log.txt"));
                EXPECT_EQ(a.lastNext(), 3);
                EXPECT_EQ(a.lastSelected(), -1);
                EXPECT_EQ(a.minDistance(), 75.0);
                EXPECT_EQ(a.choices().units, 1);
                EXPECT_EQ(a.lastActivePanel(), 4);
                EXPECT_FALSE(a.lastWaypoints().has_value());
                EXPECT_EQ(a.initialTracerStatus(), roamtrace::gpsutils::PositionTracer::STATUS_RECORDING);
            } },
        { "a bad number keeps that key's default; every other line is read",
            "Maps=/a\nLog=/b\nLastNext=2\nUnitsIndex=1\nMinDistance=abc\nLast=3\nTracerStatus=HOLD\n", false,
            [](MainApplication& a) {
                EXPECT_EQ(a.getMyMapDir(), QStringLiteral("/a"));
                EXPECT_EQ(a.lastNext(), 2);
                EXPECT_EQ(a.choices().units, 1);
                EXPECT_EQ(a.minDistance(), 50.0);
                EXPECT_EQ(a.lastActivePanel(), 3);
                EXPECT_EQ(a.initialTracerStatus(), roamtrace::gpsutils::PositionTracer::STATUS_HOLD);
            } },
        { "untrimmed integers are not numbers", "Last= 3\n", false,
            [](MainApplication& a) { EXPECT_EQ(a.lastActivePanel(), 1); } },
        { "bad port options keep the default port", "GPS={name=x,rate=fast}\nLast=3\n", false,
            [](MainApplication& a) {
                EXPECT_EQ(a.lastActivePanel(), 3);
                EXPECT_EQ(a.getMySPO()->name, ivu::SystemPorts::firstPort().toStdString());
            } },
        { "port options, other status words (an unknown one is named), last value wins",
            "GPS={name=/dev/ttyUSB0,rate=9600,bits=8,parity=0,stop=1}\nTracerStatus=paused\n"
            "TracerStatus=walking\nLast=2\nLast=0\nNavigationLastStatus=5\n",
            false,
            [](MainApplication& a) {
                EXPECT_EQ(a.getMySPO()->name, "/dev/ttyUSB0");
                EXPECT_EQ(a.getMySPO()->rate, 9600);
                EXPECT_EQ(a.initialTracerStatus(), roamtrace::gpsutils::PositionTracer::STATUS_PAUSED);
                EXPECT_EQ(a.lastActivePanel(), 0);
                ASSERT_TRUE(a.hasNavigateForm());
                EXPECT_EQ(a.getMyNavigateForm()->getMyTMState(), 5);
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeSettings(c.file);
        MainApplication app;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(app.readOptionsFile(), c.result);
        const std::string warned = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(warned.empty(), c.result) << warned; // a refused line is named on stderr
        c.check(app);
    }
    QFile::remove(settingsPath());
    MainApplication app;
    EXPECT_FALSE(app.readOptionsFile());
    EXPECT_EQ(app.nextActivePanel(), MainApplication::ACTIVEOPTIONS);
}

// "UnitsIndex=2" is miles, feet and mph; "Coordinates=" names how positions are shown. A value
// this version cannot read is said, shown as degrees, and written back as it was read.
TEST_F(MainApplicationTest, ImperialUnitsAndTheCoordinateFormatAreReadAndKept)
{
    writeSettings("UnitsIndex=2\nCoordinates=mgrs100m\n");
    {
        MainApplication app;
        EXPECT_TRUE(app.readOptionsFile());
        EXPECT_EQ(app.choices().units, 2);
        EXPECT_EQ(app.units().distanceUnit, "mi");
        EXPECT_EQ(app.coordinateFormat().name(), "mgrs100m");
        ASSERT_TRUE(app.writeOptionsFile());
        EXPECT_TRUE(readSettings().contains("\nUnitsIndex=2\n"));
        EXPECT_TRUE(readSettings().endsWith("\nTracerStatus=OFF\nCoordinates=mgrs100m\n"))
            << readSettings().toStdString();
    }
    writeSettings("Coordinates= grid of the moon \n");
    MainApplication app;
    ::testing::internal::CaptureStderr();
    static_cast<void>(app.readOptionsFile()); // the line is read; its value is no format
    const std::string warned = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(warned.find("Coordinates=grid of the moon is no coordinate format"), std::string::npos) << warned;
    EXPECT_EQ(app.coordinateFormat(), roamtrace::gpsutils::CoordinateFormat());
    ASSERT_TRUE(app.writeOptionsFile());
    EXPECT_TRUE(readSettings().endsWith("\nCoordinates=grid of the moon\n")) << readSettings().toStdString();
}

TEST_F(MainApplicationTest, ABadSettingsLineCostsOnlyItself)
{
    // Out-of-range panels start on Options with a warning instead of ending the program; a bad
    // number keeps the user's port; unknown keys and comments survive the rewrite.
    for (const char* last : { "Last=9", "Last=-1", "Last=2147483647" }) {
        SCOPED_TRACE(last);
        writeSettings(QByteArray("# mine\nGPS={name=/dev/ttyUSB0,rate=4800,bits=8,parity=0,stop=1}\nMinDistance=2O\n") +
            last + "\nFuture=1\nMaps=/m\n");
        MainApplication app;
        std::vector<QString> shown;
        ivu::Form::setShowHook([&](ivu::Form& form) {
            shown.push_back(form.windowTitle());
            auto* options = qobject_cast<roamtrace::OptionsForm*>(&form);
            ASSERT_NE(options, nullptr);
            chooseMenuItem(options->bGoto, Qt::Key_F1, QStringLiteral("X"));
        });
        ::testing::internal::CaptureStderr();
        runApp(app);
        const std::string warned = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(warned.find("line 3: \"MinDistance=2O\""), std::string::npos) << warned;
        EXPECT_NE(warned.find(std::string("line 4: \"") + last + "\""), std::string::npos) << warned;
        EXPECT_EQ(shown, std::vector<QString>{ QStringLiteral("Options - RoamTrace") });
        // The user is told too, over the first panel, once.
        ASSERT_EQ(responder.boxes.size(), 1u);
        EXPECT_EQ(responder.boxes[0].title, QStringLiteral("Settings"));
        EXPECT_TRUE(responder.boxes[0].text.contains(settingsPath())) << responder.boxes[0].text.toStdString();
        EXPECT_TRUE(responder.boxes[0].text.contains(QStringLiteral("line 3: \"MinDistance=2O\"")));
        EXPECT_TRUE(responder.boxes[0].text.contains(QStringLiteral("line 4: \"") + QLatin1String(last)));
        responder.boxes.clear();
        const QByteArray written = readSettings();
        EXPECT_TRUE(written.startsWith("Maps=/m\n")) << written.toStdString();
        EXPECT_TRUE(written.contains("\nMinDistance=50.0\n"));
        EXPECT_TRUE(written.contains("\nGPS={name=/dev/ttyUSB0,"));
        EXPECT_TRUE(written.contains("\nLast=1\n"));
        EXPECT_TRUE(written.endsWith("\n# mine\nFuture=1\n"));
    }
}

TEST_F(MainApplicationTest, ASettingsPathThatIsNoFileIsNeverReplaced)
{
    QFile::remove(settingsPath());
    ASSERT_TRUE(QDir().mkdir(settingsPath()));
    MainApplication app;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(app.readOptionsFile());
    EXPECT_FALSE(app.writeOptionsFile());
    const std::string warned = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(warned.find("not a regular file"), std::string::npos) << warned;
    EXPECT_TRUE(QFileInfo(settingsPath()).isDir());
    EXPECT_EQ(app.lastActivePanel(), MainApplication::ACTIVEOPTIONS);
    QDir().rmdir(settingsPath());
}

TEST_F(MainApplicationTest, SettingsThatCannotBeWrittenAtTheEndAreTold)
{
    writeSettings("Last=3\n");
    MainApplication app;
    ivu::Form::setShowHook([&](ivu::Form& form) {
        auto* panel = qobject_cast<roamtrace::RoamTraceAppForm*>(&form);
        ASSERT_NE(panel, nullptr);
        // The program directory goes while Distance shows: the settings written at the end fail.
        ASSERT_TRUE(QDir(home.path()).removeRecursively());
        chooseMenuItem(qobject_cast<roamtrace::PullDownForKey*>(panel->leftControl()), Qt::Key_F1, QStringLiteral("X"));
    });
    ::testing::internal::CaptureStderr();
    runApp(app);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("the settings were not saved"), std::string::npos) << said;
    ASSERT_EQ(responder.boxes.size(), 1u);
    EXPECT_EQ(responder.boxes[0].title, QStringLiteral("Settings not saved"));
    EXPECT_TRUE(responder.boxes[0].text.startsWith(QStringLiteral("The settings were not saved: ")))
        << responder.boxes[0].text.toStdString();
    EXPECT_TRUE(responder.boxes[0].text.contains(settingsPath())) << responder.boxes[0].text.toStdString();
}

TEST_F(MainApplicationTest, PanelsHandOverThroughTheirMenusAndTheWindowCloseEndsTheProgram)
{
    writeSettings("Last=3\n");
    MainApplication app;
    std::vector<QString> shown;
    ivu::Form::setShowHook([&](ivu::Form& form) {
        shown.push_back(form.windowTitle());
        auto* panel = qobject_cast<roamtrace::RoamTraceAppForm*>(&form);
        ASSERT_NE(panel, nullptr);
        auto* left = qobject_cast<roamtrace::PullDownForKey*>(panel->leftControl());
        switch (shown.size()) {
        case 1: // Distance: showing it must not end the program; it becomes active
            EXPECT_TRUE(app.getMyDistanceForm()->isActive());
            chooseMenuItem(left, Qt::Key_F1, QStringLiteral("N"));
            break;
        case 2:
            chooseMenuItem(left, Qt::Key_F1, QStringLiteral("C"));
            break;
        case 3:
            chooseMenuItem(left, Qt::Key_F1, QStringLiteral("V"));
            break;
        default:
            form.close(); // the window's own close control
        }
    });
    runApp(app);
    EXPECT_EQ(shown,
        (std::vector<QString>{ QStringLiteral("Distance - RoamTrace "), QStringLiteral("Navigation - Roamtrace"),
            QStringLiteral("Calibrate - RoamTrace"), QStringLiteral("RoamTrace - Convert log files ") }));
    EXPECT_FALSE(app.getMyDistanceForm()->isActive());
    EXPECT_TRUE(readSettings().contains("\nLast=2\n"));
}

TEST_F(MainApplicationTest, TerminationEndsAsExitDoes)
{
    writeSettings("Last=4\nMinDistance=20\n");
    MainApplication app;
    ivu::Form::setShowHook([&](ivu::Form&) {
        // A question open over the panel must not keep the program alive.
        QTimer::singleShot(0, &app, [&app] { app.terminate(); });
        ivu::Responder::install(nullptr);
        QMessageBox::information(nullptr, QStringLiteral("t"), QStringLiteral("open"));
    });
    runApp(app);
    EXPECT_TRUE(readSettings().contains("MinDistance=20.0\n"));
    EXPECT_TRUE(readSettings().contains("Last=4\n"));
}

// A failure escaping the panels ends the run: told on stderr with the settings file, the run
// reports failure (the program exits non-zero) and the user's settings stay as they were.
TEST_F(MainApplicationTest, AFailedRunIsToldOnStderrAndLeavesTheSettingsAlone)
{
    struct FailingApp : MainApplication {
        void runPanelLoop() override { throw std::runtime_error("no memory left for the panel"); }
    };
    writeSettings("Last=3\nMinDistance=20\n");
    FailingApp app;
    testing::internal::CaptureStderr();
    const bool ok = app.run();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ok);
    EXPECT_NE(err.find("no memory left for the panel"), std::string::npos) << err;
    EXPECT_NE(err.find(settingsPath().toStdString()), std::string::npos) << err;
    EXPECT_EQ(readSettings(), QByteArray("Last=3\nMinDistance=20\n"));
}

} // namespace
