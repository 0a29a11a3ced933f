/*
 * Offers online tile sources in a menu, shows the chosen one as a layer of the map view, and
 * downloads tiles of that source for use with no network. Each item carries a code that execute()
 * matches: a source goes through choose() to show(), which opens a new layer and hands it to the
 * view. A download goes from downloadForOffline(), which has areas planned and the user pick one,
 * to startDownload(). From then until downloadEnded(), myRun holds the download, its layer is
 * offline, and the same menu item cancels. A source must be shown before a download can be
 * planned.
 */
#include "roamtrace/maputils/view/OnlineTilesMenu.h"

#include "roamtrace/maputils/online/TileFetcher.h"
#include "roamtrace/maputils/view/TiledMapBrowser.h"
#include "roamtrace/ui/RoamTraceAppForm.h"
#include "runtime/DesktopResponder.h"
#include "runtime/Responder.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QProgressDialog>
#include <QRegularExpression>

#include <climits>
#include <cstring>
#include <optional>

namespace roamtrace::maputils {

namespace {

// A prefix: the source's name follows it, and nothing after it means no online map. The colon
// keeps the codes below from matching it.
constexpr const char* SOURCECODE = "OnlineMap:";
constexpr const char* ALONECODE = "OnlineMapAlone";
constexpr const char* DOWNLOADCODE = "OnlineMapDownload";
constexpr const char* CHOOSECODE = "OnlineMapChoose";
// Sources beyond this many are offered in a box from one row, so that the Show submenu's
// fingertip-tall rows still fit a 240 x 320 screen (a pen cannot scroll a menu).
constexpr std::size_t MENUSOURCES = 3;

} // namespace

// The menu is the QObject parent and so deletes this object with itself. The source list is read
// before the items are made, because its length decides between a row for each source and one
// chooser row.
OnlineTilesMenu::OnlineTilesMenu(QMenu& parentMenu, TiledMapBrowser& view, QString programDirectory, Report report)
    : QObject(&parentMenu), myView(view), myDirectory(std::move(programDirectory)), myReport(std::move(report))
{
    const QString listFile = QDir(myDirectory).filePath(QString::fromLatin1(TileSourceList::FILENAME));
    static_cast<void>(mySources.readFile(listFile)); // its problems are reported below
    for (const QString& p : mySources.problems()) {
        myReport(p);
    }
    // In the menu itself, after a separator: the keypad walks one level of sub-menus only.
    myMenu = &parentMenu;
    myMenu->addSeparator();
    // The panel runs each item by its code (execute()), as every item of its menus.
    auto add = [&](const QString& label, const QString& code) {
        QAction* a = RoamTraceAppForm::addMenuItem(*myMenu, label, QString(), code);
        a->setCheckable(true);
        // choose() sets the check marks of just these items, by comparing the code in their data.
        mySourceItems.push_back(a);
        return a;
    };
    add(QStringLiteral("No online map$N"), QString::fromLatin1(SOURCECODE))->setChecked(true);
    // Three sources give three rows; a fourth replaces them all by the chooser. myChooser is set
    // in that case alone, so the code below tests it before use.
    if (mySources.sources().size() <= MENUSOURCES) {
        for (const TileSource& s : mySources.sources()) {
            add(s.name, QString::fromLatin1(SOURCECODE) + s.name);
        }
    } else {
        myChooser = RoamTraceAppForm::addMenuItem(
            *myMenu, QStringLiteral("Online map\u2026$O"), QString(), QString::fromLatin1(CHOOSECODE));
        myChooser->setCheckable(true);
    }
    myMenu->addSeparator();
    myAlone = RoamTraceAppForm::addMenuItem(
        *myMenu, QStringLiteral("Online map alone$A"), QString(), QString::fromLatin1(ALONECODE));
    myAlone->setCheckable(true);
    myDownload = RoamTraceAppForm::addMenuItem(
        *myMenu, QStringLiteral("Download for offline$D"), QString(), QString::fromLatin1(DOWNLOADCODE));
    // Whole percent: 30 of 120 tiles shows 25, 1 of 3 shows 33. A total of 0 shows 0 instead of
    // dividing by it.
    connect(&myJob, &ivu::Job::progress, this, [this](qint64 done, qint64 total) {
        myDownload->setText(RoamTraceAppForm::mnemonicText(
            QStringLiteral("Cancel download (%1%)$D").arg(total > 0 ? 100 * done / total : 0)));
        if (myProgress) {
            // The job counts in 64 bits, the box in int, so both numbers stop at INT_MAX. The
            // maximum goes first, so that the value is set within the new range.
            myProgress->setMaximum(static_cast<int>(std::min<qint64>(total, INT_MAX)));
            myProgress->setValue(static_cast<int>(std::min<qint64>(done, INT_MAX)));
        }
    });
    connect(&myJob, &ivu::Job::finished, this, &OnlineTilesMenu::downloadEnded);
}

// True means that the code is one of this menu's, not that the action worked: a canceled choice or
// a refused download returns true as well.
bool OnlineTilesMenu::execute(const QString& code)
{
    // Read from the check mark at each use, so a mode ticked while no layer is shown applies to
    // the next source chosen.
    const auto mode = [this] {
        return myAlone->isChecked() ? OnlineTileLayer::Mode::Alone : OnlineTileLayer::Mode::UnderMaps;
    };
    if (code.startsWith(QLatin1String(SOURCECODE))) {
        // Cuts the ten characters of the prefix: "OnlineMap:Hills" leaves "Hills", the bare prefix
        // an empty name.
        const QString name = code.mid(static_cast<qsizetype>(std::strlen(SOURCECODE)));
        static_cast<void>(choose(name, mode())); // a failure is reported
        // Sent whatever choose() returned: it tells which name was asked for, not that its layer
        // is up.
        emit sourceChosen(name);
        return true;
    }
    if (code == QLatin1String(CHOOSECODE)) {
        QStringList names;
        for (const TileSource& s : mySources.sources()) {
            names << s.name;
        }
        const int chosen = ivu::Responder::current().choose(
            myView.window(), QStringLiteral("Online map"), QStringLiteral("The tile source to show:"), names);
        if (chosen >= 0 && chosen < names.size()) {
            static_cast<void>(choose(names[chosen], mode())); // a failure is reported
            emit sourceChosen(names[chosen]);
        } else if (myChooser) {
            myChooser->setChecked(myView.onlineTiles() != nullptr); // a menu click toggled it
        }
        return true;
    }
    if (code == QLatin1String(ALONECODE)) {
        if (OnlineTileLayer* layer = myView.onlineTiles()) {
            layer->setMode(mode());
            emit layer->tilesArrived(); // drawn anew in the new mode
        }
        return true;
    }
    if (code == QLatin1String(DOWNLOADCODE)) {
        // myRun is set before the job starts, so the item also cancels while the download still
        // waits for the view's requests.
        if (myRun) {
            cancelDownload();
        } else {
            static_cast<void>(downloadForOffline()); // a refusal or failure is said
        }
        return true;
    }
    return false;
}

// The smallest rectangle around the view's four corners; all four count, as a map need not lie
// exactly north-up. The limits start inside out (south 90, north -90), so the first corner
// replaces them. The view must have a map: downloadForOffline() checks that first.
DownloadArea OnlineTilesMenu::viewArea() const
{
    double south = 90, north = -90, west = 180, east = -180;
    gpsutils::GeoPoint corner;
    TiledMap* map = myView.getMap();
    for (const QPoint c : { QPoint(0, 0), QPoint(myView.width(), 0), QPoint(0, myView.height()),
             QPoint(myView.width(), myView.height()) }) {
        map->getPointFromMap(c.x(), c.y(), corner);
        south = std::min(south, corner.getLat());
        north = std::max(north, corner.getLat());
        west = std::min(west, corner.getLon());
        east = std::max(east, corner.getLon());
    }
    return DownloadArea::rectangle(south, west, north, east);
}

// Gives either a download, with offer set to its button text, or null, with refusal set to the
// reason. The view must have an online layer and a map, since the source and the zoom come from
// them.
std::unique_ptr<TileDownload> OnlineTilesMenu::planned(
    const DownloadArea& area, const QString& what, QString& offer, QString& refusal) const
{
    const TileSource& source = myView.onlineTiles()->source();
    // A corridor is judged at its first point, a rectangle at its middle: south 47 and north 48
    // give 47.5. An empty path gives 0, as it has no front to read.
    const double lat =
        area.isCorridor ? (area.path.empty() ? 0.0 : area.path.front().lat) : (area.south + area.north) / 2;
    const int zoom = myView.onlineTiles()->zoomFor(myView.getMap()->dScPixelOnMeters, lat);
    auto d = std::make_unique<TileDownload>(source, cacheFile(source));
    d->setArea(area);
    // From two levels below the view's zoom to one above, within what the source has: zoom 15 of a
    // source that ends at 15 gives 13 to 15.
    d->setZooms(std::max(zoom - 2, source.minZoom), std::min(zoom + 1, source.maxZoom));
    const gpsutils::Result<TileDownload::Plan> planResult = d->plan();
    if (!planResult) {
        refusal = QStringLiteral("%1: %2").arg(what, QString::fromStdString(planResult.problem().text()));
        return nullptr;
    }
    const TileDownload::Plan& plan = *planResult;
    // The plan worked out, but the source does not permit it. The other sources are asked about
    // the same tiles, and those without a refusal are named as alternatives.
    if (!plan.refusal.isEmpty()) {
        QStringList allowing;
        for (const TileSource& other : mySources.sources()) {
            if (other.name != source.name && other.downloadRefusal(plan.tiles).isEmpty()) {
                allowing << other.name;
            }
        }
        refusal = QStringLiteral("%1: refused: %2.%3")
                      .arg(what, plan.refusal,
                          allowing.isEmpty()
                              ? QString()
                              : QStringLiteral(" Sources that allow it: %1.").arg(allowing.join(QStringLiteral(", "))));
        return nullptr;
    }
    offer = QStringLiteral("%1: %2").arg(what, TileDownload::describe(plan.missing, plan.estimatedBytes));
    return d;
}

// True once a download is handed to startDownload(); a cancel, a refusal or a problem gives false
// and leaves the view's layer as it was.
bool OnlineTilesMenu::downloadForOffline()
{
    OnlineTileLayer* layer = myView.onlineTiles();
    if (!layer) {
        myReport(QStringLiteral("Download for offline: choose an online map first"));
        return false;
    }
    if (!myView.getMap() || myRun) {
        return false;
    }
    const QString title = QStringLiteral("Download for offline");
    ivu::Responder& ask = ivu::Responder::current();
    std::vector<TileMath::Position> route;
    for (int i = 0; i < myView.waypoints().getSize(); ++i) {
        gpsutils::TrackPoint* p = myView.waypoints().getPointAt(i);
        route.push_back({ p->getLat(), p->getLon() });
    }
    // The route and the view are planned at once, their counts on the buttons; a rectangle
    // and a GPX file are planned once given, and asked about then.
    std::vector<std::unique_ptr<TileDownload>> offers;
    QStringList labels;
    QStringList refusals;
    // A download and its label are added together and a refusal goes elsewhere, so a button's
    // index is also the index of its download in offers.
    const auto offer = [&](const DownloadArea& area, const QString& what) {
        QString label;
        QString refusal;
        if (auto d = planned(area, what, label, refusal)) {
            offers.push_back(std::move(d));
            labels << label;
        } else {
            refusals << refusal;
        }
    };
    if (route.size() >= 2) {
        offer(DownloadArea::corridor(route, CORRIDORMETRES), QStringLiteral("Along the route"));
    }
    offer(viewArea(), QStringLiteral("The view"));
    // Buttons below fixed start a planned download; fixed itself is the rectangle and the one
    // after it the GPX file. With the route refused and the view offered, fixed is 1: 0 is the
    // view, 1 the rectangle, 2 the file.
    const int fixed = static_cast<int>(offers.size());
    labels << QStringLiteral("A rectangle...") << QStringLiteral("Along a GPX file...");
    // Refusals take the place of the prompt, to tell why an area has no button.
    const QString text = refusals.isEmpty()
        ? QStringLiteral("Tiles of %1 to keep for use with no network:").arg(layer->source().name)
        : refusals.join(QLatin1Char('\n'));
    const int chosen = ask.choose(myView.window(), title, text, labels);
    if (chosen < 0 || chosen >= labels.size()) {
        return false;
    }
    if (chosen < fixed) {
        return startDownload(std::move(offers[static_cast<std::size_t>(chosen)]));
    }
    std::optional<DownloadArea> area;
    QString what;
    if (chosen == fixed) {
        what = QStringLiteral("The rectangle");
        const std::optional<QString> typed = ask.askText(myView.window(), title,
            QStringLiteral("South,west,north,east in degrees:"), viewArea().rectangleText(), {});
        if (!typed) {
            return false;
        }
        auto parsed = DownloadArea::parseRectangle(*typed);
        if (!parsed) {
            ask.messageBox(
                myView.window(), title, QString::fromStdString(parsed.problem().text()), ivu::Responder::Buttons::Ok);
            return false;
        }
        area = std::move(*parsed);
    } else {
        const std::optional<QString> file = ask.chooseFileOfKind(
            myView.window(), ivu::Responder::FileMode::Open, myDirectory, { QStringLiteral("GPX files (*.gpx)") });
        if (!file) {
            return false;
        }
        what = QStringLiteral("Along %1").arg(QFileInfo(*file).fileName());
        auto along = DownloadArea::corridorAlongGpx(*file, CORRIDORMETRES);
        if (!along) {
            ask.messageBox(
                myView.window(), title, QString::fromStdString(along.problem().text()), ivu::Responder::Buttons::Ok);
            return false;
        }
        area = std::move(*along);
    }
    QString label;
    QString refusal;
    // area is set here: each branch above has filled it or returned.
    std::unique_ptr<TileDownload> d = planned(*area, what, label, refusal);
    if (!d) {
        ask.messageBox(myView.window(), title, refusal, ivu::Responder::Buttons::Ok);
        return false;
    }
    if (ask.messageBox(myView.window(), title, label + QStringLiteral(". Download them?"),
            ivu::Responder::Buttons::OkCancel) != ivu::Responder::OK) {
        return false;
    }
    return startDownload(std::move(d));
}

// Takes over the download and returns at once; the tiles come later. The caller makes sure that a
// layer is shown and that myRun is empty. myRun is set first because showProgress() reads the
// source from it.
bool OnlineTilesMenu::startDownload(std::unique_ptr<TileDownload> download)
{
    OnlineTileLayer* layer = myView.onlineTiles();
    myRun = std::move(download);
    // The download has the source's connections to itself: the view asks for nothing more,
    // and the job starts once the view's requests on the way have come and its connections
    // are closed.
    layer->setOffline(true);
    myDownload->setText(RoamTraceAppForm::mnemonicText(QStringLiteral("Cancel download (0%)$D")));
    // Planned a moment ago: a problem now shows when the download runs.
    const gpsutils::Result<TileDownload::Plan> plan = myRun->plan();
    showProgress(plan ? static_cast<std::int64_t>(plan->tiles.size()) : 0);
    // Cleared before start can run, or a cancel of an earlier download would stop this one.
    myCanceledBeforeStart = false;
    // The job gets a plain pointer, so myRun must keep the download alive until the job has
    // finished.
    TileDownload* run = myRun.get();
    auto start = [this, layer, run] {
        layer->fetcher()->closeIdleConnections();
        // With myRun already empty, downloadEnded() only restores the menu and the layer and
        // returns before it reads an outcome. The report and the signal therefore come from here.
        if (myCanceledBeforeStart) {
            myRun.reset();
            downloadEnded();
            myReport(QStringLiteral("Download for offline: canceled before any tile was asked for"));
            emit downloadFinished();
            return;
        }
        if (!myJob.start([run](ivu::Job::Control& c) { run->run(c); })) {
            myReport(QStringLiteral("Download for offline: a download is already running"));
        }
    };
    // With nothing pending there is no request to wait for, so start runs directly. The connection
    // is single-shot because the fetcher can fall idle again later, which must not start the job a
    // second time.
    if (layer->fetcher()->pending() == 0) {
        start();
    } else {
        connect(layer->fetcher(), &TileFetcher::idle, this, start, Qt::SingleShotConnection);
    }
    return true;
}

void OnlineTilesMenu::showProgress(std::int64_t tiles)
{
    // The range is at least 1, because Qt shows 0 to 0 as a busy bar without progress, and at most
    // INT_MAX.
    myProgress = new QProgressDialog(
        QStringLiteral("%1 tiles of %2 for use with no network").arg(tiles).arg(myRun->source().name),
        QStringLiteral("Cancel"), 0,
        static_cast<int>(std::min<std::int64_t>(std::max<std::int64_t>(tiles, 1), INT_MAX)), myView.window());
    myProgress->setWindowTitle(QStringLiteral("Download for offline"));
    // The map and its menu stay usable during the download, so the menu item can cancel it too.
    myProgress->setWindowModality(Qt::NonModal);
    // Qt would otherwise hold the box back for a few seconds, and close and reset it on reaching
    // the maximum. Here downloadEnded() alone takes it away at the end.
    myProgress->setMinimumDuration(0);
    myProgress->setAutoClose(false);
    myProgress->setAutoReset(false);
    myProgress->setValue(0);
    connect(myProgress, &QProgressDialog::canceled, this, &OnlineTilesMenu::cancelDownload);
    ivu::DesktopResponder::fitToScreen(*myProgress);
    myProgress->show();
}

// Only asks for the end: the clearing up follows in downloadEnded(), once the job finishes or the
// waiting start finds the flag.
void OnlineTilesMenu::cancelDownload()
{
    // The box's own Cancel hides it; the menu item's leaves it saying so until the end.
    if (myProgress && myProgress->isVisible()) {
        myProgress->setLabelText(QStringLiteral("Canceling: the tiles on their way are kept"));
    }
    if (myJob.isRunning()) {
        myJob.cancel();
    } else {
        myCanceledBeforeStart = true; // the job would start once the view's requests came
    }
}

void OnlineTilesMenu::downloadEnded()
{
    if (myProgress) {
        myProgress->hide();
        // Deleted from the event loop, so a signal of the box still being handled can return
        // first. The null pointer makes a late progress signal skip the box.
        myProgress->deleteLater();
        myProgress = nullptr;
    }
    myDownload->setText(RoamTraceAppForm::mnemonicText(QStringLiteral("Download for offline$D")));
    // Asked of the view again, as another source or none may have been chosen since the download
    // began.
    if (OnlineTileLayer* layer = myView.onlineTiles()) {
        layer->setOffline(false);
    }
    if (!myRun) {
        return;
    }
    // A reference into myRun, so the report must be complete before the reset below.
    const TileDownload::Outcome& o = myRun->outcome();
    if (!o.error.isEmpty()) {
        myReport(QStringLiteral("Download for offline: %1").arg(o.error));
    } else {
        QString text = QStringLiteral("%1 tiles of %2 downloaded for offline use, %3 already there")
                           .arg(o.fetched)
                           .arg(myRun->source().name)
                           .arg(o.alreadyThere);
        if (o.canceled) {
            text += QStringLiteral("; canceled: choose Download for offline again to go on");
        }
        if (o.failed > 0) {
            text += QStringLiteral("; %1 failed: %2").arg(o.failed).arg(o.failures.join(QStringLiteral("; ")));
        }
        myReport(text);
    }
    // Emptied before the signals go out, so that a receiver which starts another download finds
    // none running.
    myRun.reset();
    if (OnlineTileLayer* layer = myView.onlineTiles()) {
        emit layer->tilesArrived(); // the view draws the new tiles from the cache
    }
    emit downloadFinished();
}

// The layer and the download both take their file from here, which is how downloaded tiles reach
// the view. Each run of other characters becomes one underscore: "Hills & Lakes" gives
// tiles/Hills_Lakes.mbtiles. The name is cut at 80 characters.
QString OnlineTilesMenu::cacheFile(const TileSource& source) const
{
    QString safe = source.name;
    safe.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]+")), QStringLiteral("_"));
    return QDir(myDirectory).filePath(QStringLiteral("tiles/%1.mbtiles").arg(safe.left(80)));
}

bool OnlineTilesMenu::choose(const QString& name, OnlineTileLayer::Mode mode)
{
    // With a chooser, the list holds only the item for no online map, so any source name clears
    // its mark.
    for (QAction* a : mySourceItems) {
        a->setChecked(a->data().toString() == QString::fromLatin1(SOURCECODE) + name);
    }
    if (name.isEmpty()) {
        if (myChooser)
            myChooser->setChecked(false);
        myView.setOnlineTiles(nullptr);
        return true;
    }
    const TileSource* s = mySources.find(name);
    if (!s) {
        myReport(QStringLiteral("no tile source is named \"%1\"").arg(name));
        return false;
    }
    const bool shown = show(*s, mode);
    if (myChooser) {
        // The row's text names no source, so the mark tells that one is shown and the tool tip
        // which.
        myChooser->setChecked(shown);
        myChooser->setToolTip(shown ? s->name : QString());
    }
    return shown;
}

// The layer reaches the view only once its file is open. A folder that cannot be made leaves the
// present layer in place; a file that cannot be opened removes it.
bool OnlineTilesMenu::show(const TileSource& source, OnlineTileLayer::Mode mode)
{
    const QString file = cacheFile(source);
    if (!QDir().mkpath(QFileInfo(file).path())) {
        myReport(QStringLiteral("%1: the folder cannot be made").arg(QFileInfo(file).path()));
        return false;
    }
    auto layer = std::make_unique<OnlineTileLayer>(source, file);
    if (const gpsutils::Result<void> opened = layer->open(); !opened) {
        myReport(QString::fromStdString(opened.problem().text()));
        myView.setOnlineTiles(nullptr);
        return false;
    }
    // All of this comes before the move below, which leaves layer empty. The connection stays
    // good, as the object itself does not change.
    layer->setMode(mode);
    connect(layer.get(), &OnlineTileLayer::problem, this, [this](const QString& p) { myReport(p); });
    layer->trimCache(); // what earlier sessions left beyond the limit
    myView.setOnlineTiles(std::move(layer));
    return true;
}

} // namespace roamtrace::maputils
