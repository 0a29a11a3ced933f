#pragma once

#include "roamtrace/ui/RoamTraceAppForm.h"
#include "runtime/Job.h"

class QAction;
class QLabel;

namespace roamtrace {

class PullDownForKey;

namespace maputils {
class CalibratedMapBrowser;
}

// The Calibrate panel: open a scanned map, place reference points on it (in the calibration
// view), let the map choose the best pair and show how far each point lies from where that
// pair puts it, import positions from a KML path, save the map reference file, and split the
// image into calibrated tiles.
class CalibrateForm : public RoamTraceAppForm {
    Q_OBJECT
public:
    explicit CalibrateForm(PanelHost& host);
    ~CalibrateForm() override;

    void executeAction(const QString& code) override;
    // Asks first when the map has unsaved changes.
    void tryExitForm(int next) override;

    void tryOpenFile();
    void tryOpenKMLFile();
    void trySaveFile();
    void rescaleOne();
    void wholeImage();
    void findBestReference();
    void tileMap();
    // Imports a GeoTIFF, world-file image, OziExplorer .map or MBTiles into the maps folder
    // on a worker, then says what was written and what was left out.
    void tryImportMap();
    // Menu items enabled by the map's state; the status line follows the map.
    void updateFormState();

    PullDownForKey* pdMapActions;
    PullDownForKey* pdFileActions;
    maputils::CalibratedMapBrowser* cmb;
    QLabel* mlStatus; // the fit in use and its largest residual, or what was just saved or written
    QString stCurDir;
    QAction* miScaleOne;
    QAction* miWholeImage;
    QAction* miFindReference;
    QAction* miSplitTiles;
    QAction* miSave;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString myNotice; // "Saved town.mpr", until the map changes
    // With unsaved changes, asks whether to lose them; true to go on.
    [[nodiscard]] bool mayLoseChanges();
    // The map has at least two points but no calibration yet: find the pair first.
    [[nodiscard]] bool ensureCalibrated();
    void focusView();
    void error(const QString& title, const QString& text);
    // Runs work on a worker behind a modal progress box with a Cancel button, and returns once
    // it has ended (a canceled work has undone what it wrote): whether it was canceled.
    bool runWithProgress(const QString& title, const QString& label, int maximum, ivu::Job::Work work);
};

} // namespace roamtrace
