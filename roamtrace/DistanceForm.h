#pragma once

#include "roamtrace/ui/RoamTraceAppForm.h"
#include "roamtrace/gpsutils/XPositionDisplayer.h"

#include <QIcon>

class QAction;
class QLabel;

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

    explicit DistanceForm(PanelHost& host);

    void executeAction(const QString& code) override;
    void tryExitForm(int next) override;

    void updateTracerStatus(gpsutils::PositionTracer& p);
    void updateTrackData(gpsutils::PositionTracer& p);
    void updateButtons();
    void tryRecordOrStop();
    void tryHold();
    void tryPause();

    bool isActive() override { return myIsActive; }
    void listenerUpdated(int bits, gpsutils::PositionTracer& tracer) override;
    // Called by the application whenever it makes a tracer; the Record menu follows it.
    void setCurrentTrack(gpsutils::TrackRecord& track) override;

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
    bool myIsActive = false;
    int myLastGPSStatus = -1;
    int myLastTracerState = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setGpsColor(const QColor& color);
    void showAverages(const gpsutils::PositionTracer& p);

    gpsutils::PositionTracer* myLastTracer = nullptr;
};

} // namespace roamtrace
