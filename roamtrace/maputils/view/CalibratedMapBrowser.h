#pragma once

#include "roamtrace/gpsutils/geo/GeoDirection.h"
#include "roamtrace/maputils/view/ImageBrowser.h"
#include "roamtrace/maputils/view/OverviewBuildStatus.h"

#include <QColor>

#include <memory>
#include <vector>

namespace roamtrace::gpsutils {
class PositionTracer;
}

namespace roamtrace::maputils {

class CalibratedMap;
class MapReferencePointDialog;

// The view of the Calibrate panel: one calibrated map with a numbered symbol on each reference
// point, drawn at every zoom and pan. A tap adds a point there, a double Enter adds one under
// the reticule; either on a placed point (within a fingertip) offers to move, edit or delete
// it instead. Holding the pen on a point offers to delete it. Every change recalibrates: with
// the double display, a red symbol shows where the calibration places each point's position,
// and its residual (pixels between the two) is written beside.
class CalibratedMapBrowser : public ImageBrowser {
    Q_OBJECT
public:
    static constexpr int STATE_NODISPLAY = 0;
    static constexpr int STATE_DISPLAYSIMPLE = 1;
    static constexpr int STATE_DISPLAYDOUBLE = 2;
    // Symbol outlines, closed polygons around the point: upright and diagonal.
    static constexpr int tXPt[15] = { 0, 5, 3, 5, -5, -3, -5, 0, 2, 0, -2, 2, 0, -2, 0 };
    static constexpr int tYPt[15] = { 0, 2, 0, -2, 2, 0, -2, 0, 5, 3, 5, -5, -3, -5, 0 };
    static constexpr int tXPt2[15] = { 0, 5, 3, 3, -3, -3, -5, 0, 5, 3, 3, -3, -3, -5, 0 };
    static constexpr int tYPt2[15] = { 0, 3, 3, 5, -5, -3, -3, 0, -3, -3, -5, 5, 3, 3, 0 };
    static inline const QColor NORMALCOLOR{ 0, 0, 205 }; // medium blue
    static inline const QColor DUALCOLOR{ 240, 50, 50 };
    static constexpr const char* NOMAPTEXT = "No map open.\nActions > Open image";

    explicit CalibratedMapBrowser(gpsutils::PositionTracer* tracer, QWidget* parent = nullptr);
    ~CalibratedMapBrowser() override;

    MapReferencePointDialog* getMyDlg();

    // Shows a newly opened map: its reference file is read, no changes pending, centred with
    // its symbols, at scale 1 or smaller so that it shows whole.
    void setCalibratedMapFrom(const QString& imageFileName, const QImage& img);
    // As setCalibratedMapFrom for a scan too big to hold whole: of the size its header gives,
    // drawn by region or through its overview pyramid, as the navigation view draws it.
    void setCalibratedScanFrom(const QString& imageFileName, QSize size);
    // The image centred at scale 1, with symbols.
    void reCenter();
    // The whole image in the view.
    void showWholeImage();
    // Redraws the image and the symbols.
    void updateDisplayedImage();
    void updateDisplayedImage(const QRect* r, int opt) override;
    void drawRefPointSymbolAt(QImage& dest, int x, int y, bool rotByPI_4 = false);

    // Asks the dialog for a position and adds a reference point at pt (image pixels). The
    // dialog starts empty, or at the position of pt when the map is calibrated.
    void registerNewRefPoint(QPoint pt);
    // Offers to delete the reference point nearest to p (image pixels).
    void tryDeleteReferencepoint(QPoint p);
    // Offers Move, Edit and Delete for the point at index.
    void offerPointActions(int index);
    // The point a tap or double Enter at pt (image pixels) would hit, within a fingertip of
    // the screen; -1 for none.
    int pointAt(QPoint pt) const;
    // The index of the point waiting for its new place, or -1.
    int movingPoint() const { return myMovingIndex; }
    // True while the action of a tap, a hold or a double Enter waits to run or runs (it may be
    // asking the user): tests wait for it to end rather than for a time.
    bool isActionPending() const { return myPendingActions > 0; }
    // Shows the map's calibration after it changed: the residuals when it is calibrated,
    // the points alone otherwise, redrawn.
    void showCalibration();
    // The map's reference points differ from its saved reference file.
    bool isMapModified() const;

    // Pixels between each reference point and where the current calibration places its
    // position; empty for a map without calibration.
    std::vector<double> residuals();
    // What is written beside point k under the double display: its residual in pixels, and
    // in the grid's metres when the map is fitted in a grid ("0.4 px 0.8 m"); empty without
    // a calibration.
    QString residualText(std::size_t k);
    // The status line over the map while a big scan's overview is built; empty otherwise.
    QString overviewBuildText() const { return myOverviewStatus.text(); }

    std::unique_ptr<CalibratedMap> cmMyMap;
    int stateReferenceDisplay = STATE_DISPLAYSIMPLE;
    QColor currentPen = NORMALCOLOR;

signals:
    // The map, its points or its pending changes changed.
    void mapChanged();

protected:
    void actionOnPenClick(QPoint p) override;
    void actionOnPenHeld(QPoint p) override;
    void doublePressEnter() override;
    void keyPressEvent(QKeyEvent* event) override;
    void doPaint(QPainter& g) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The map just installed: symbols, overview build, scale to show it whole.
    void showNewMap(const QString& imageFileName);
    // Runs an action once the gesture's event has been handled, so that it may ask the user.
    void later(std::function<void()> action);
    bool isOnDisplay(QPoint d) const;
    void drawSymbols();
    // A tap or double Enter at pt: places the moving point, acts on a placed one, or adds one.
    void tapAt(QPoint pt);
    // After an edit of the points: the calibration shown, and the panel told.
    void changed();

    int myMovingIndex = -1;
    int myPendingActions = 0; // of later(): queued or running
    OverviewBuildStatus myOverviewStatus;

    gpsutils::GeoDirection tmpGD;
    std::unique_ptr<MapReferencePointDialog> myDlg;
    gpsutils::PositionTracer* myTracer;
};

} // namespace roamtrace::maputils
