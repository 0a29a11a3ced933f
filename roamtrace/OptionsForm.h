#pragma once

#include "roamtrace/ui/RoamTraceAppForm.h"
#include "roamtrace/gpsutils/model/OffRouteAlarm.h"
#include "roamtrace/gpsutils/receiver/SerialPortOptions.h"

#include <array>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;

class QComboBox;

namespace roamtrace {

class ActionKeySensitiveButton;
class PullDownForKey;

// The settings panel: GPS port, minimum distance, units, track log file, maps directory and the
// off-route alarm.
// It edits copies that the application takes after it has closed, except the port options,
// which it edits in place on the application's own object until Reset gives it a new one.
class OptionsForm : public RoamTraceAppForm {
    Q_OBJECT
public:
    static constexpr std::array<double, 6> VDIST{ 5, 10, 20, 50, 100, 2000 }; // metres
    static constexpr std::array<int, 3> VUNITS{ 0, 1, 2 }; // UnitSystem indexes

    explicit OptionsForm(PanelHost& host);

    void executeAction(const QString& code) override;
    void tryExitForm(int next) override;
    void updateValues();
    // Writes the settings once the application has taken the panel's choices; a failure is
    // said in a box.
    void saveSettings();
    // When the maps folder does not exist: says so and offers to create it.
    void offerToCreateMapDir();
    // A typed coordinate format that names none, or a grid PROJ does not know, is said and the
    // format shown before stays.
    void refuseUnknownCoordinates();
    // Takes the typed alarm values; one that is no number or out of its range is said, and
    // the value before stays.
    void takeAlarmValues();
    void initFromApp();
    void resetFromApp();
    void setCheckFromDistance(double d);
    double getDistanceFromCheck() const;
    void setCheckFromUnits(int u);
    void setCoordinateChoice(const gpsutils::CoordinateFormat& format);
    int getUnitFromCheck() const;
    void updateSerialOptions();
    void openComPortOptions();
    void selectTrackFile();
    void selectMapsDir();

    ActionKeySensitiveButton* bGPSPort;
    QLabel* lGPSPortc;
    QCheckBox* cD500;
    QCheckBox* cD100;
    QCheckBox* cD050;
    QCheckBox* cD020;
    QCheckBox* cD010;
    QCheckBox* cD005;
    QButtonGroup* cbgDist;
    QCheckBox* cKMHM;
    QCheckBox* cKTNM;
    QCheckBox* cMPHFT;
    // How positions are shown: one entry per format; an EPSG code may be typed ("EPSG:3035").
    QComboBox* cbCoordinates;
    QButtonGroup* cbgUnit;
    QLineEdit* inpTrackFile;
    ActionKeySensitiveButton* bLog;
    QLineEdit* inpMapDir;
    ActionKeySensitiveButton* bMap;
    // The off-route alarm: beyond how many metres, repeated every how many seconds (0 once),
    // and the HDOP above which a fix is not counted.
    QLineEdit* inpAlarmDistance;
    QLineEdit* inpAlarmInterval;
    QLineEdit* inpAlarmHdop;
    PullDownForKey* bGoto;
    PullDownForKey* bReset;

    // What the user chose, which the application takes once the panel has closed.
    double chosenMinDistance() const { return minDistance; }
    int chosenUnits() const { return mySelectedUnits; }
    // The format chosen, or typed as its name; the one shown before for a text that names none.
    gpsutils::CoordinateFormat chosenCoordinateFormat() const;
    const gpsutils::OffRouteAlarm::Settings& chosenAlarm() const { return myAlarm; }
    const QString& chosenLogFile() const { return myLogFileName; }
    const QString& chosenMapDir() const { return myMapDir; }
    // The port options being edited: the application's own object until Reset makes a new one.
    const std::shared_ptr<gpsutils::SerialPortOptions>& chosenPortOptions() const { return dialogSPO; }

private:
    // The panel's frames, top to bottom, built once by the constructor.
    void buildMenusAndButtons();
    QWidget* buildVersionFrame();
    QWidget* buildGpsFrame();
    QWidget* buildDistanceFrame();
    QWidget* buildUnitsFrame();
    QWidget* buildAlarmFrame();
    void showAlarm(const gpsutils::OffRouteAlarm::Settings& alarm);
    QHBoxLayout* buildFileRow(const QString& label, QLineEdit* input, QWidget* button);

    QString myLogFileName;
    QString myMapDir;
    QString myDeclinedMapDir; // the missing folder the user chose not to create
    double minDistance = 50;
    int mySelectedUnits = 0;
    gpsutils::CoordinateFormat myShownFormat;
    gpsutils::OffRouteAlarm::Settings myAlarm;
    std::shared_ptr<gpsutils::SerialPortOptions> dialogSPO;
};

} // namespace roamtrace
