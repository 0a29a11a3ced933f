#pragma once

#include "roamtrace/ui/GpsStatusColours.h"
#include "roamtrace/gpsutils/geo/CoordinateFormat.h"
#include "roamtrace/gpsutils/io/UnitSystem.h"
#include "roamtrace/gpsutils/model/OffRouteAlarm.h"
#include "roamtrace/gpsutils/nmea/GpsStatus.h"

#include <QIcon>
#include <QString>
#include <memory>
#include <optional>

namespace roamtrace {

namespace gpsutils {
class PositionTracer;
class SerialGPSConnection;
class SerialPortOptions;
} // namespace gpsutils

// What a panel may ask of the application that shows it. The panels know the application only
// through this, so that they (and the map views) build without it.
class PanelHost {
public:
    // The panels, as "Last=" keeps them; NOPANEL ends the program.
    static constexpr int NOPANEL = -1;
    static constexpr int ACTIVECALIBRATION = 0;
    static constexpr int ACTIVEOPTIONS = 1;
    static constexpr int ACTIVECONVERT = 2;
    static constexpr int ACTIVEDISTANCE = 3;
    static constexpr int ACTIVENAVIGATE = 4;

    // The GPS button's colours: connected, fix lost, no connection (defined once, beside the
    // map's circle around the position that takes the same colours).
    static inline const QColor& NORMALCOLOR = GpsStatusColours::NORMALCOLOR;
    static inline const QColor& LOSTCOLOR = GpsStatusColours::LOSTCOLOR;
    static inline const QColor& BADCOLOR = GpsStatusColours::BADCOLOR;

    // The user's choices that the Options panel edits.
    struct Choices {
        double minDistance = 50; // metres between logged points
        int units = 0; // gpsutils::UnitSystem's index, as "UnitsIndex=" stores it
        QString logFile;
        QString mapDir;
        gpsutils::OffRouteAlarm::Settings alarm; // the off-route alarm of a followed route
    };

    // The application's icon; null when the image is missing.
    virtual QIcon appIcon() const = 0;
    // The version text shown on the Options panel.
    virtual QString versionText() const = 0;
    // The panel shown once the current one closes (NOPANEL to end).
    virtual void setNextPanel(int panel) = 0;

    virtual Choices choices() const = 0;
    // The display units of the settings, a row of UnitSystem's table (no allocation: read at
    // every fix).
    virtual const gpsutils::UnitSystem& units() const = 0;
    // How positions are shown and what bare grid numbers typed mean ("Coordinates=").
    virtual const gpsutils::CoordinateFormat& coordinateFormat() const = 0;
    virtual Choices defaultChoices() const = 0;
    // The application's own port options object (edited in place by the Options panel).
    virtual std::shared_ptr<gpsutils::SerialPortOptions> portOptions() = 0;
    // The current tracer and connection; null while none is made.
    virtual gpsutils::PositionTracer* tracer() = 0;
    virtual gpsutils::SerialGPSConnection* connection() = 0;
    // The port options of a first start (the system's first serial port).
    virtual gpsutils::SerialPortOptions defaultPortOptions() const = 0;
    // The connection's state in words for a connection status ("No fix, 4 satellites",
    // "No port: /dev/ttyUSB0: no such device").
    virtual QString gpsStatusText(gpsutils::GpsStatus status) const = 0;
    // The same in a brief form that fits one line at 240 pixels.
    virtual QString gpsStatusLine(gpsutils::GpsStatus status) const { return gpsStatusText(status); }

    // The way along the followed route at the last fix, in one line, and whether it is the
    // off-route alarm; an empty text while no route is followed (or no fix placed on it).
    struct RouteStatus {
        QString text;
        bool alarm = false;
    };
    virtual RouteStatus routeStatus() const { return {}; }

    // The waypoint file named in the settings ("LastWaypoints="); none for no file.
    virtual std::optional<QString> lastWaypoints() const = 0;
    virtual void setLastWaypoints(const std::optional<QString>& file) = 0;
    // The online tile source Navigate shows ("OnlineMap="); none until one was chosen, and
    // an empty name once "No online map" was.
    virtual std::optional<QString> onlineMap() const = 0;
    virtual void setOnlineMap(const QString& name) = 0;
    // Which item of a GPX waypoint file was chosen ("LastWaypointsItem="); -1 for none, as a
    // new file given to setLastWaypoints has.
    virtual int lastWaypointsItem() const { return -1; }
    virtual void setLastWaypointsItem(int) { }

    // Writes the settings file; false when it could not be written.
    [[nodiscard]] virtual bool writeSettings() = 0;
    // The settings file's name, for messages.
    virtual QString settingsFileName() const = 0;

protected:
    ~PanelHost() = default;
};

} // namespace roamtrace
