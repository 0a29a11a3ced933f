#pragma once

#include "roamtrace/gpsutils/model/TrackProfile.h"
#include "roamtrace/gpsutils/model/TrackStatistics.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

namespace ivu {
class Job;
}

namespace roamtrace {

namespace gpsutils {
class TrackRecord;
}
class TrackProfileView;

// A track's statistics above its altitude and speed profile, full screen over the panel that
// opened it; the panel stays where it was and takes over again when this closes.
class TrackStatisticsDialog : public QDialog {
    Q_OBJECT
public:
    // Figures and profile in the units given.
    TrackStatisticsDialog(const QString& title, const gpsutils::TrackStatistics& stats, gpsutils::TrackProfile profile,
        const gpsutils::UnitSystem& units, QWidget* parent);

    // Opens the dialog on a track in memory (the current recording); tracks start where a
    // track point's duration is 0.
    static TrackStatisticsDialog* openForTrack(
        const gpsutils::TrackRecord& track, const QString& title, const gpsutils::UnitSystem& units, QWidget* parent);
    // Reads a track log, NMEA recording or GPX file on a worker thread, then opens the dialog
    // on it; a file that cannot be read is told through the responder. busy is called with
    // true at the start and false at the end, on the UI thread. Returns the reading, owned by
    // parent until it ends, for its progress and its cancel (a canceled reading opens nothing).
    static ivu::Job* openForFile(
        const QString& file, const gpsutils::UnitSystem& units, QWidget* parent, const std::function<void(bool)>& busy);

    QLabel* statisticsLabel() const { return lStats; }
    TrackProfileView* profileView() const { return myView; }
    QPushButton* axisButton() const { return bAxis; }
    // The statistics text as a table of labels and values.
    static QString asTable(const QString& text);

private:
    void toggleAxis();

    QLabel* lStats;
    TrackProfileView* myView;
    QPushButton* bAxis;
};

} // namespace roamtrace
