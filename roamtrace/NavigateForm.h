#pragma once

#include "roamtrace/RoamTraceAppForm.h"
#include "roamtrace/gpsutils/XPositionDisplayer.h"

namespace roamtrace {

class PullDownForKey;

// The Navigate panel: for now its frame, its menus and the navigation state that the settings
// file keeps. The map view takes the placeholder's place later and holds the state itself.
class NavigateForm : public RoamTraceAppForm, private gpsutils::XPositionDisplayer {
    Q_OBJECT
public:
    static constexpr int INITIAL_STATE = 23;

    explicit NavigateForm(MainApplication& app);

    void executeAction(const QString& code) override;

    // The view's state bits, as saved under "NavigationLastStatus=".
    void setMyTMState(int newState) { myState = newState; }
    int getMyTMState() const { return myState; }
    // Waypoint indexes of the view; -1 for none.
    int getNextWaypoint() const { return myNextWaypoint; }
    int getSelectedWaypoint() const { return mySelectedWaypoint; }
    void setNextWaypoint(int index) { myNextWaypoint = index; }
    void setSelectedWaypoint(int index) { mySelectedWaypoint = index; }
    // Loads a waypoint file into the view's waypoint list; false when it cannot be read.
    bool loadWaypoints(const QString& path);
    // Reads the maps directory again (the map view takes it when it comes).
    void reLoad() {}
    // The navigation map view as a displayer of the tracer (this frame stands in for it).
    gpsutils::XPositionDisplayer& mapView() { return *this; }

    PullDownForKey* bGoto;
    PullDownForKey* pdMapActions;
    QWidget* tmb; // placeholder of the navigation map view

private:
    bool isActive() override { return false; }
    void listenerUpdated(int, gpsutils::PositionTracer&) override {}
    void setCurrentTrack(gpsutils::TrackRecord& track) override { myTrack = &track; }

    int myState = INITIAL_STATE;
    int myNextWaypoint = -1;
    int mySelectedWaypoint = -1;
    gpsutils::TrackRecord* myTrack = nullptr;
};

} // namespace roamtrace
