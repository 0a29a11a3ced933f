#pragma once

#include "roamtrace/maputils/model/TileSourceList.h"
#include "roamtrace/maputils/render/OnlineTileLayer.h"

#include "roamtrace/maputils/online/TileDownload.h"
#include "runtime/Job.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QActionGroup;
class QMenu;
class QProgressDialog;

namespace roamtrace::maputils {

class TiledMapBrowser;

// The navigation view's choice of online tiles, as items of a menu (Show): none,
// or one of the sources on offer (built in, and the user's "tilesources.ini" in the program
// directory), under the calibrated maps or alone. Each source's tiles are cached in
// "tiles/NAME.mbtiles" of the program directory. Problems (a faulty source list, a cache that
// cannot be opened) go to the report function, in words, with the file.
//
// "Download for offline" fetches, into the shown source's cache, the tiles along the route
// or a GPX file the user chooses (CORRIDORMETRES each side), of the view, or of a rectangle
// typed (the view's bounds offered to edit), from two levels coarser than the view to one
// finer: the count and size are asked about first; a source whose rules refuse it says why
// and names the sources that would allow it. The view asks for nothing while it runs, so
// that the source never gets more than its connections. Its progress shows in a box of its own
// over the panel, not modal, so that the user navigates on while it runs; the box's Cancel and
// the item (then "Cancel download") both cancel it.
class OnlineTilesMenu : public QObject {
    Q_OBJECT
public:
    using Report = std::function<void(const QString&)>;

    OnlineTilesMenu(QMenu& parentMenu, TiledMapBrowser& view, QString programDirectory, Report report);

    const TileSourceList& sources() const { return mySources; }
    // The cache file of a source.
    QString cacheFile(const TileSource& source) const;
    // Runs the item of that code as the panel's menus hand it on; false for a code that is
    // none of this menu's.
    bool execute(const QString& code);
    // Shows the source's tiles (empty name: none), its item checked; false, reported, when it
    // cannot be.
    bool choose(const QString& name, OnlineTileLayer::Mode mode);
    // Shows a source that is not on the list (tests, a template given by hand).
    bool show(const TileSource& source, OnlineTileLayer::Mode mode);

    static constexpr double CORRIDORMETRES = 500;
    // Asks, then starts the download; false when nothing was started.
    bool downloadForOffline();
    bool isDownloading() const { return myJob.isRunning(); }
    ivu::Job& downloadJob() { return myJob; }
    // The download's progress box while it runs; null otherwise.
    QProgressDialog* progressDialog() const { return myProgress; }

signals:
    void downloadFinished();
    // The user chose a source from the menu (empty: none).
    void sourceChosen(const QString& name);

private:
    TiledMapBrowser& myView;
    QString myDirectory;
    Report myReport;
    TileSourceList mySources;
    QMenu* myMenu = nullptr;
    std::vector<QAction*> mySourceItems; // checked: the one shown
    QAction* myChooser = nullptr; // with many sources, the row that offers them in a box
    QAction* myAlone = nullptr;
    QAction* myDownload = nullptr;
    ivu::Job myJob;
    std::unique_ptr<TileDownload> myRun;
    QProgressDialog* myProgress = nullptr; // the view's window's child, while a download runs
    bool myCanceledBeforeStart = false; // canceled while the view's last requests came

    void downloadEnded();
    // The view's bounds as a rectangle.
    DownloadArea viewArea() const;
    // A download of the shown source over area, planned: nothing, with why in refusal
    // ("WHAT: refused: ...", naming the sources that would allow it), or the download with
    // "WHAT: N tiles, about X MB" in offer.
    std::unique_ptr<TileDownload> planned(
        const DownloadArea& area, const QString& what, QString& offer, QString& refusal) const;
    bool startDownload(std::unique_ptr<TileDownload> download);
    void cancelDownload();
    void showProgress(std::int64_t tiles);
};

} // namespace roamtrace::maputils
