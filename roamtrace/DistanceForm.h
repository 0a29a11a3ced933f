#pragma once

#include <QElapsedTimer>
#include <QString>

#include "roamtrace/ui/ElidingLabel.h"
#include "roamtrace/ui/RoamTraceAppForm.h"
#include "roamtrace/ui/StatusLine.h"
#include "roamtrace/gpsutils/recording/PositionTracer.h"
#include "roamtrace/gpsutils/model/TrackStatistics.h"
#include "roamtrace/gpsutils/recording/XPositionDisplayer.h"
#include "roamtrace/maputils/model/PositionFormatter.h"

#include <QIcon>

#include <array>
#include <optional>

class QAction;
class QFrame;
class QLabel;
class QTimer;

namespace roamtrace {

class ActionKeySensitiveButton;
class PullDownForKey;

// The live panel: receiver time and position, the current track's totals, the connection
// status as the colour of the GPS button, and the Record menu that drives the tracer.
class DistanceForm : public RoamTraceAppForm, public gpsutils::XPositionDisplayer {
    Q_OBJECT
public:
    // A picture for a tracer state: its text and its image.
    struct IconWithText {
        QString text;
        QIcon icon;
    };

    // "Avg" before the recording has a moving stretch.
    static constexpr QChar NO_AVERAGE{ 0x2013 };

    explicit DistanceForm(PanelHost& host);

    void executeAction(const QString& code) override;
    void tryExitForm(int next) override;

    void updateTracerStatus(gpsutils::PositionTracer& p);
    void updateTrackData(gpsutils::PositionTracer& p);
    void updateButtons();
    // Shows the connection's state in words (and the button's colour) as last seen.
    void showGpsState();
    // The satellite view of the connection, live until closed.
    void openSatelliteView();
    void tryRecordOrStop();
    void tryHold();
    void tryPause();

    bool isActive() override { return myIsActive; }
    void listenerUpdated(int bits, gpsutils::PositionTracer& tracer) override;
    // Called by the application whenever it makes a tracer; the Record menu follows it.
    void setCurrentTrack(gpsutils::TrackRecord& track) override;

    // What the tracer says of its log: a failed write shows an "Error" message once per
    // episode and "Not saved" as the recording state until a line is written again.
    void showLogReport(const gpsutils::PositionTracer::LogReport& report);
    // The raw capture stopped (the file and the reason); the recording goes on.
    void showCaptureProblem(const QString& text);
    bool isLogFailing() const { return myLogFailing; }

    // The tracer that the Record menu acts on; null while no usable connection was seen.
    gpsutils::PositionTracer* lastTracer() const { return myLastTracer; }

    IconWithText iconRec;
    IconWithText iconStop;
    IconWithText iconHold;
    IconWithText iconPause;
    ActionKeySensitiveButton* bGps;
    PullDownForKey* bGoto;
    PullDownForKey* pdRecord;
    QAction* miRecStop;
    QAction* miHold;
    QAction* miPause;
    QLabel* lUTCc;
    QLabel* lLatc;
    QLabel* lLonc;
    QLabel* lAltc;
    QLabel* lSpeedc;
    QLabel* lHeadingc;
    QLabel* lTimec;
    ActionKeySensitiveButton* bStatusc;
    QLabel* lLenc;
    QLabel* lUpc;
    QLabel* lDwc;
    QLabel* lAvSpeedc;
    QLabel* lAvHeadingc;
    ElidingLabel* lGpsState; // the GPS state in words: the colour of bGps says it a second time
    // Distance and climb to go along the followed route, or the off-route alarm; hidden
    // while no route is followed.
    StatusLine* lRoute;
    // The UTC readout: a time unchanged this long is shown as STALE_UTC, not as the time.
    static constexpr int UTC_STALE_MS = 5000;
    static inline const QString STALE_UTC = QStringLiteral("--:--:--");
    bool myIsActive = false;
    gpsutils::GpsStatus myLastGPSStatus = gpsutils::GpsStatus::NOK;
    gpsutils::TracerState myLastTracerState = gpsutils::TracerState::Off;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shows the receiver's time; one that stands still for UTC_STALE_MS is not.
    void showUtc(double hhmmss);
    void checkUtcAge();
    double myShownUtc = -1.0;
    QElapsedTimer myUtcChanged; // since the time shown last changed
    QTimer* myUtcCheck = nullptr; // looks at its age while no event comes
    // The panel's frames, top to bottom, built once by the constructor.
    void setTitleAndIcon();
    void buildReadouts();
    QFrame* buildPositionFrame();
    QFrame* buildAltitudeFrame();
    QFrame* buildSpeedFrame();
    QFrame* buildTimeDistanceFrame();
    void fitFontsToScreen(const std::array<QFrame*, 4>& frames);
    void buildMenus();
    QLabel* label(const char* s);

    QLabel* latTag = nullptr;
    QLabel* lonTag = nullptr;
    // The position's two lines in the format of the settings, remade when it changes.
    std::optional<maputils::PositionFormatter> myPositionFormatter;
    void showPosition(double lat, double lon);
    QLabel* timeTag = nullptr;
    QLabel* distTag = nullptr;
    QLabel* statusTag = nullptr;

    void setGpsColor(const QColor& color);
    void showAverages(const gpsutils::PositionTracer& p);
    void showRouteStatus();

    // Shows a message box from the event loop, not from inside the tracer that reports.
    void showMessageLater(const QString& title, const QString& text);

    gpsutils::PositionTracer* myLastTracer = nullptr;
    // The statistics of the recording, fed with its new points only, so that "Avg" reads as
    // the statistics dialog's moving average without a pass over the whole track per fix.
    gpsutils::TrackStatistics myStats;
    const gpsutils::TrackRecord* myStatsTrack = nullptr;
    std::size_t myStatsFed = 0;
    bool myLogFailing = false;
    bool myRecordAsked = false; // a Record choice is being carried out: its failure is always shown
    // Why nothing is recorded yet, or empty when the Record menu works.
    QString whyNotRecording() const;
};

} // namespace roamtrace
