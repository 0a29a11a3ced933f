#pragma once

#include "roamtrace/gpsutils/nmea/SatelliteTable.h"

#include <QDialog>

class QLabel;
class QTimer;

namespace roamtrace {

class PanelHost;

// The satellites the receiver reports, live: a sky plot by elevation and azimuth and a signal
// bar per satellite, both coloured by constellation, with the fix quality and the number of
// satellites used. It copies the connection's table once a second (a value: the reading
// thread keeps its own).
class SatelliteView : public QDialog {
    Q_OBJECT
public:
    static constexpr int REFRESH_MS = 1000;

    SatelliteView(PanelHost& app, QWidget* parent = nullptr);

    // Takes the connection's table now and repaints.
    void refresh();
    // Shows a given table (tests, and refresh()).
    void showTable(const gpsutils::SatelliteTable& table);
    const gpsutils::SatelliteTable& table() const { return myTable; }
    // The connection's state in words, in full.
    QString stateText() const;
    // The summary line: "Fix: GPS, 9 satellites used of 12 in view".
    QString summary() const;

    static QColor colourOf(int talker);
    static QString qualityText(int quality);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PanelHost& myApp;
    gpsutils::SatelliteTable myTable;
    QLabel* myState;
    QLabel* mySummary;
    QTimer* myTimer;
};

} // namespace roamtrace
