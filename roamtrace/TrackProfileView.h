#pragma once

#include "roamtrace/chart/TrackProfileRenderer.h"
#include "roamtrace/gpsutils/model/TrackProfile.h"

#include <QWidget>

namespace roamtrace {

// Shows a track's altitude and speed profile, against distance or time.
class TrackProfileView : public QWidget {
    Q_OBJECT
public:
    TrackProfileView(gpsutils::TrackProfile profile, QWidget* parent);

    const gpsutils::TrackProfile& profile() const { return myProfile; }
    gpsutils::TrackProfile::Axis axis() const { return myRenderer.axis; }
    void setAxis(gpsutils::TrackProfile::Axis axis);
    void setUnits(const gpsutils::UnitSystem& units)
    {
        myRenderer.units = units;
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    gpsutils::TrackProfile myProfile;
    TrackProfileRenderer myRenderer{ myProfile };
};

} // namespace roamtrace
