#pragma once

#include "roamtrace/RoamTraceAppForm.h"
#include "roamtrace/gpsutils/XPositionDisplayer.h"

class QAction;

namespace roamtrace {

class PullDownForKey;

// The Distance panel: for now its frame, its menus and its place among the tracer's
// displayers; the live labels come with the track recording work.
class DistanceForm : public RoamTraceAppForm, public gpsutils::XPositionDisplayer {
    Q_OBJECT
public:
    explicit DistanceForm(MainApplication& app);

    void executeAction(const QString& code) override;
    void tryExitForm(int next) override;

    void updateTracerStatus(gpsutils::PositionTracer& p);
    void updateTrackData(gpsutils::PositionTracer& p);
    bool isActive() override { return myIsActive; }
    void listenerUpdated(int bits, gpsutils::PositionTracer& tracer) override;
    void setCurrentTrack(gpsutils::TrackRecord& track) override;

    PullDownForKey* bGoto;
    PullDownForKey* pdRecord;
    QAction* miRecStop;
    QAction* miHold;
    QAction* miPause;
    bool myIsActive = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace roamtrace
