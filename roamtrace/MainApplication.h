#pragma once

#include "roamtrace/GpsStateWords.h"

#include "roamtrace/gpsutils/io/ProjectInfo.h"
#include "roamtrace/gpsutils/receiver/ReceiverEventForwarder.h"
#include "roamtrace/gpsutils/receiver/SerialGPSConnection.h"
#include "roamtrace/gpsutils/receiver/SerialPortOptions.h"
#include "roamtrace/gpsutils/recording/TracerState.h"
#include "roamtrace/gpsutils/settings/OffRouteAlarmKeys.h"
#include "roamtrace/ui/PanelHost.h"
#include "runtime/SleepInhibitor.h"

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ivu {
class Form;
}

namespace roamtrace {

namespace gpsutils {
class PositionTracer;
class SerialGPSConnection;
} // namespace gpsutils

class CalibrateForm;
class ConvertForm;
class DistanceForm;
class NavigateForm;
namespace maputils {
class GuidanceFeed;
}
class OptionsForm;

// The hub of the application: settings, the GPS connection and its port options, the tracer,
// and the five panels, which it shows one at a time until a panel names no next one.
class MainApplication : public QObject, public PanelHost {
    Q_OBJECT
public:
    static inline const std::string VERSIONMESSAGE = std::string("RoamTrace Version ") +
        gpsutils::ProjectInfo::VERSION + "\n(17 July 2008)\n" + gpsutils::ProjectInfo::HOST;
    static constexpr const char* OPTIONSFILENAME = "roamtrace.ini";
    static constexpr const char* DEFAULTLOGFILE = "tmp.txt";
    static constexpr const char* DEFAULTMAPDIR = "maps";

    MainApplication();
    ~MainApplication() override;

    // Start-up after the environment is ready (program directory, screen): reads the
    // settings, makes the connection and the tracer, runs the panel loop, writes the settings.
    // False when a failure ended the run (reported on stderr; the settings are not written).
    [[nodiscard]] bool run();
    // Ends the program as Exit does, from a termination signal: closes the open windows.
    void terminate();

    QString getMyMapDir() const { return myMapDir; }
    gpsutils::SerialGPSConnection* getMySGC();
    std::shared_ptr<gpsutils::SerialPortOptions> getMySPO();
    CalibrateForm* getMyCalibForm();
    OptionsForm* getMyOptionsForm();
    ConvertForm* getMyConvertForm();
    DistanceForm* getMyDistanceForm();
    NavigateForm* getMyNavigateForm();
    bool hasNavigateForm() const { return myNavigateForm != nullptr; }

    // The port options of a first start: the first serial port the system has.
    gpsutils::SerialPortOptions defaultPortOptions() const override;
    // The connection's state in words, for the Distance panel ("No fix, 4 satellites").
    QString gpsStatusText(gpsutils::GpsStatus status) const override;
    QString gpsStatusLine(gpsutils::GpsStatus status) const override;
    // A problem the connection reported (on its reading thread; passed here by value on the
    // UI thread): the panel shows it while there is no connection.
    void gpsProblemReported(const QString& message, const QString& error);
    const QString& gpsProblem() const { return myGpsProblem; }

    static QString getDefaultMapDirPath();
    static QString getDefaulLogFilePath();
    static double getDefaulMinDistance() { return 50.0; }
    static int getDefaulUnits() { return 0; }
    static QString optionsFilePath();

    void initToDefaultOptions();
    [[nodiscard]] bool readOptionsFile();
    [[nodiscard]] bool writeOptionsFile();
    void updateOptions();
    // The display units (a UnitSystem index, kept as given), told to the panels that keep them.
    void setUnits(int units);
    // The off-route alarm's settings, given to the guidance of the followed route.
    void setAlarm(const gpsutils::OffRouteAlarm::Settings& alarm);
    const gpsutils::OffRouteAlarm::Settings& alarm() const { return myAlarm; }
    virtual void runPanelLoop();
    // Tells the settings file's unread lines over panel once it shows.
    void showSettingsNotice(ivu::Form& panel);
    // Tells the user a settings write that failed at the end of the run.
    void tellSettingsWriteProblems();

    // PanelHost
    QIcon appIcon() const override { return myAppGlobalIcon; }
    QString versionText() const override { return QString::fromStdString(VERSIONMESSAGE); }
    void setNextPanel(int panel) override { myNextActivePanel = panel; }
    Choices choices() const override;
    const gpsutils::UnitSystem& units() const override { return gpsutils::UnitSystem::of(myUnits); }
    const gpsutils::CoordinateFormat& coordinateFormat() const override { return myCoordinateFormat; }
    // How positions are shown, told to the panels that keep it.
    void setCoordinateFormat(const gpsutils::CoordinateFormat& format);
    Choices defaultChoices() const override;
    std::shared_ptr<gpsutils::SerialPortOptions> portOptions() override { return getMySPO(); }
    gpsutils::PositionTracer* tracer() override { return myTr.get(); }
    gpsutils::SerialGPSConnection* connection() override { return mySGC.get(); }
    RouteStatus routeStatus() const override;
    std::optional<QString> lastWaypoints() const override { return myLastWaypoints; }
    void setLastWaypoints(const std::optional<QString>& file) override
    {
        myLastWaypoints = file;
        myLastWaypointsItem = -1;
    }
    int lastWaypointsItem() const override { return myLastWaypointsItem; }
    void setLastWaypointsItem(int item) override { myLastWaypointsItem = item; }
    std::optional<QString> onlineMap() const override { return myOnlineMap; }
    void setOnlineMap(const QString& name) override { myOnlineMap = name; }
    [[nodiscard]] bool writeSettings() override { return writeOptionsFile(); }
    QString settingsFileName() const override { return QString::fromLatin1(OPTIONSFILENAME); }

    // A replay file read in place of the serial port (--replay); empty for the port.
    void setReplayFile(const QString& file) { myReplayFile = file; }
    // Milliseconds between the replay's chunks of eight lines (one second of a recording).
    void setReplayPace(int chunkMs) { myReplayChunkMs = chunkMs; }
    // The demo: recording replayed once at its pace, the run starting on Distance. With
    // the folder of the demo maps, a home whose settings name no maps directory or waypoint file
    // gets the demo's maps and a copy of its waypoints.
    void startDemo(const QString& recording, const QString& mapsFolder = {});
    // Makes the tracer on the current connection and registers the displayers.
    void makeTracer(gpsutils::TracerState status);
    // Closes the connection and the tracer's log (port released, thread ended).
    void closeConnectionAndTracer();

    // The settings the application holds, as read or as the panels changed them.
    const QString& logFileName() const { return myLogFileName; }
    double minDistance() const { return myMinDistance; }
    // The panel shown last, as "Last=" keeps it, and the one shown next.
    int lastActivePanel() const { return myLastActivePanel; }
    int nextActivePanel() const { return myNextActivePanel; }
    // The waypoint indexes "LastNext=" and "LastSelected=" keep; -1 for none.
    int lastNext() const { return myLastNext; }
    int lastSelected() const { return myLastSelected; }
    // The tracer's state the next tracer starts in ("TracerStatus=").
    gpsutils::TracerState initialTracerStatus() const { return myInitialStatus; }

private:
    friend class ProgramStart; // wires the GPS runtime from the command line
    // The current source, its setting and its problem with the data, for GpsStateWords.
    GpsStateWords::Source gpsSource() const;
    QIcon myAppGlobalIcon;
    std::unique_ptr<gpsutils::SerialGPSConnection> mySGC;
    std::shared_ptr<gpsutils::SerialPortOptions> mySPO;
    QString myLogFileName;
    gpsutils::TracerState myInitialStatus = gpsutils::TracerState::Off;
    double myMinDistance = 50;
    int myUnits = 0; // "UnitsIndex=", kept as read (an index of a newer program stays)
    gpsutils::CoordinateFormat myCoordinateFormat;
    bool isCoordinateFormatFromSettings = false;
    std::string myUnreadCoordinates; // a "Coordinates=" value this version cannot read, written back as read
    gpsutils::OffRouteAlarm::Settings myAlarm;
    gpsutils::OffRouteAlarmKeys myAlarmKeys; // its lines as read
    QString myMapDir;
    std::optional<QString> myLastWaypoints;
    std::optional<QString> myOnlineMap; // "OnlineMap=": read, or chosen since
    int myLastWaypointsItem = -1;
    int myLastNext = -1;
    int myLastSelected = -1;
    std::unique_ptr<gpsutils::PositionTracer> myTr;
    // Held while a recording is on (recording, hold or paused), so that the device stays awake.
    ivu::SleepInhibitor mySleepInhibitor;
    // Feeds the navigation guidance every fix, whichever panel is shown.
    std::unique_ptr<maputils::GuidanceFeed> myGuidanceFeed;
    void keepAwakeFor(gpsutils::TracerState status);
    int myNextActivePanel = 0;
    int myLastActivePanel = 0;

    // Makes the connection's listener hand each event over to the UI thread.
    void postToTracer(const gpsutils::ReceiverEvent& event);

    gpsutils::ReceiverEventForwarder myForwarder;
    // After the settings are read: the demo's maps and waypoints where the settings name none.
    void applyDemoMaps();

    QString myReplayFile;
    QString myGpsProblem; // the last port problem reported, until data flows again
    int myReplayChunkMs = 1000;
    QString myDemoMapsFolder;
    bool isDemo = false;
    bool isMapDirFromSettings = false;
    // Lines of the settings file that are no key of this version, written back after the keys.
    std::vector<std::string> myKeptOptionLines;
    QStringList mySettingsNotice; // read warnings, told over the next panel shown
    QStringList mySettingsWriteProblems; // of the last settings write
    QStringList myToldWriteProblems; // of the failed write before it, told by its panel
    bool myLastWriteFailed = false;
    bool myOptionsFileMayBeReplaced = true; // false when the settings path is no settings file
    gpsutils::SerialGPSConnection::Environment myGpsEnvironment; // every connection's
    int myStartPanel = -1; // a panel shown first in place of the last one; -1 none
    bool isTerminating = false;
    std::unique_ptr<CalibrateForm> myCalibForm;
    std::unique_ptr<OptionsForm> myOptionsForm;
    std::unique_ptr<ConvertForm> myConvertForm;
    std::unique_ptr<DistanceForm> myDistanceForm;
    std::unique_ptr<NavigateForm> myNavigateForm;
};

} // namespace roamtrace
