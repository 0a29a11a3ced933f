#pragma once

#include "roamtrace/maputils/model/TileSourceList.h"
#include "roamtrace/maputils/render/OnlineTileLayer.h"

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class QAction;
class QActionGroup;
class QMenu;

namespace roamtrace::maputils {

class TiledMapBrowser;

// The navigation view's choice of online tiles, as a sub-menu "Online map" of a menu: none,
// or one of the sources on offer (built in, and the user's "tilesources.ini" in the program
// directory), under the calibrated maps or alone. Each source's tiles are cached in
// "tiles/NAME.mbtiles" of the program directory. Problems (a faulty source list, a cache that
// cannot be opened) go to the report function, in words, with the file.
class OnlineTilesMenu : public QObject {
    Q_OBJECT
public:
    using Report = std::function<void(const QString&)>;

    OnlineTilesMenu(QMenu& parentMenu, TiledMapBrowser& view, QString programDirectory, Report report);

    const TileSourceList& sources() const { return mySources; }
    // The cache file of a source.
    QString cacheFile(const TileSource& source) const;
    // Shows the source's tiles (empty name: none); false, reported, when it cannot be.
    bool choose(const QString& name, OnlineTileLayer::Mode mode);
    // Shows a source that is not on the list (tests, a template given by hand).
    bool show(const TileSource& source, OnlineTileLayer::Mode mode);

private:
    TiledMapBrowser& myView;
    QString myDirectory;
    Report myReport;
    TileSourceList mySources;
    QMenu* myMenu = nullptr;
    QActionGroup* myGroup = nullptr;
    QAction* myAlone = nullptr;
};

} // namespace roamtrace::maputils
