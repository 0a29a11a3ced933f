#include "roamtrace/CalibrateForm.h"
#include "roamtrace/gpsutils/io/Problem.h"

#include "roamtrace/maputils/model/CalibratedMap.h"
#include "roamtrace/maputils/model/MapFileGuard.h"
#include "roamtrace/maputils/model/MapImage.h"
#include "roamtrace/maputils/import/MapImporter.h"
#include "roamtrace/maputils/model/MapTileSplitter.h"
#include "roamtrace/maputils/view/CalibratedMapBrowser.h"
#include "roamtrace/maputils/view/MapReferencePointDialog.h"
#include "roamtrace/maputils/view/TileMapDialog.h"
#include "roamtrace/ui/PullDownForKey.h"
#include "runtime/DesktopResponder.h"
#include "runtime/Images.h"
#include "runtime/Responder.h"

#include <QAction>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressDialog>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <optional>
#include <vector>

namespace roamtrace {

using ivu::Responder;
using maputils::CalibratedMapBrowser;

CalibrateForm::CalibrateForm(PanelHost& host) : RoamTraceAppForm(host)
{
    auto* mapActions = new QMenu(QStringLiteral("Map actions"), this);
    miScaleOne = addMenuItem(
        *mapActions, QStringLiteral("Rescale 1$R"), QStringLiteral("res/scaleone.png"), QStringLiteral("R"));
    miWholeImage = addMenuItem(*mapActions, QStringLiteral("Whole image$W"), QString(), QStringLiteral("W"));
    addMenuItem(*mapActions, QStringLiteral("-"), QString(), QString());
    miFindReference = addMenuItem(
        *mapActions, QStringLiteral("Find Ref.$F"), QStringLiteral("res/questionmark.png"), QStringLiteral("F"));
    miSplitTiles = addMenuItem(*mapActions, QStringLiteral("Tile$T"), QString(), QStringLiteral("T"));
    miSplitTiles->setIcon(ivu::Images::icon(QStringLiteral("res/tiles.png")));
    QAction* kml = addMenuItem(*mapActions, QStringLiteral("Import KML path$K"), QString(), QStringLiteral("K"));
    kml->setIcon(ivu::Images::icon(QStringLiteral("res/iconkmlearth.png"), QColor(Qt::black)));
    addMenuItem(*mapActions, QStringLiteral("-"), QString(), QString());
    addMenuItem(*mapActions, QStringLiteral("Open image$O"), QStringLiteral("ivu/opensmall.bmp"), QStringLiteral("O"));
    addMenuItem(*mapActions, QStringLiteral("Import map$I"), QStringLiteral("ivu/opensmall.bmp"), QStringLiteral("I"));
    miSave = addMenuItem(
        *mapActions, QStringLiteral("Save image$S"), QStringLiteral("ivu/savesmall.bmp"), QStringLiteral("S"));

    setWindowTitle(QStringLiteral("Calibrate - RoamTrace"));
    if (const QIcon icon = myApp.appIcon(); !icon.isNull())
        setWindowIcon(icon);
    stCurDir = myApp.choices().mapDir;

    cmb = new CalibratedMapBrowser(myApp.tracer(), this);
    connect(cmb, &CalibratedMapBrowser::mapChanged, this, [this] {
        myNotice.clear(); // a confirmation holds until the map changes again
        updateFormState();
    });

    mlStatus = new QLabel(this);
    mlStatus->setTextFormat(Qt::PlainText);
    mlStatus->setMinimumWidth(0);
    // Never wider than the screen; a long line wraps instead of being cut off.
    mlStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    mlStatus->setWordWrap(true); // after the policy, whose height-for-width it sets
    rows()->addWidget(mlStatus);

    pdFileActions =
        new PullDownForKey(QStringLiteral("GOTO"), makeGotoMenu(QStringLiteral("Goto panels"), "PNDV-X", this), this);
    pdMapActions = new PullDownForKey(QStringLiteral("Actions"), mapActions, this);
    myDispatcher.setLeftAndRight(pdFileActions, pdMapActions);
    pdFileActions->setActionKeyListener(&myDispatcher);
    pdMapActions->setActionKeyListener(&myDispatcher);
    connect(pdFileActions, &PullDownForKey::itemSelected, this, &CalibrateForm::menuItemSelected);
    connect(pdMapActions, &PullDownForKey::itemSelected, this, &CalibrateForm::menuItemSelected);

    roamTraceAppFormSetup(pdFileActions, pdMapActions, cmb);
    cmb->setActionKeyDispatcher(&myDispatcher);
    updateFormState();
}

CalibrateForm::~CalibrateForm() = default;

void CalibrateForm::showEvent(QShowEvent* event)
{
    RoamTraceAppForm::showEvent(event);
    // The application makes a new tracer when the GPS port changes.
    cmb->getMyDlg()->setMyPositionTracer(myApp.tracer());
    focusView();
}

void CalibrateForm::executeAction(const QString& code)
{
    if (executePanelSwitch(code))
        return;
    if (code == QLatin1String("K"))
        tryOpenKMLFile();
    else if (code == QLatin1String("O"))
        tryOpenFile();
    else if (code == QLatin1String("S"))
        trySaveFile();
    else if (code == QLatin1String("R"))
        rescaleOne();
    else if (code == QLatin1String("W"))
        wholeImage();
    else if (code == QLatin1String("F"))
        findBestReference();
    else if (code == QLatin1String("T"))
        tileMap();
    else if (code == QLatin1String("I"))
        tryImportMap();
}

void CalibrateForm::tryExitForm(int next)
{
    if (cmb->isMapModified() &&
        Responder::current().messageBox(this, QStringLiteral("Exit without save"),
            QStringLiteral("Map modifications are not saved.\nExit anyway?"),
            Responder::Buttons::YesNo) != Responder::YES)
        return;
    RoamTraceAppForm::tryExitForm(next);
}

bool CalibrateForm::mayLoseChanges()
{
    return !cmb->isMapModified() ||
        Responder::current().messageBox(this, QStringLiteral("Save current Map"),
            QStringLiteral("Current map references are not saved.\nLose changes anyway?"),
            Responder::Buttons::YesNo) == Responder::YES;
}

void CalibrateForm::error(const QString& title, const QString& text)
{
    Responder::current().messageBox(this, title, text, Responder::Buttons::Ok);
}

void CalibrateForm::focusView()
{
    cmb->setFocus(Qt::OtherFocusReason);
}

void CalibrateForm::tryOpenFile()
{
    if (!mayLoseChanges())
        return;
    const std::optional<QString> chosen =
        Responder::current().chooseFile(this, Responder::FileMode::Open, stCurDir, true);
    if (!chosen)
        return;
    stCurDir = *chosen;
    // A FIFO or a device would block the reader, and the window with it.
    if (const auto refused = maputils::MapFileGuard::admits(*chosen); !refused) {
        error(QStringLiteral("Error"),
            QStringLiteral("Cannot open image :\n%1: %2")
                .arg(*chosen, QString::fromStdString(refused.problem().reason())));
        return; // the current map stays
    }
    QImageReader reader(*chosen);
    reader.setAutoTransform(false); // pixels as stored: the reference points count them so
    const QSize size = reader.size();
    if (size.isValid() && static_cast<qint64>(size.width()) * size.height() > maputils::MapImage::MAXSCANPIXELS) {
        error(QStringLiteral("Error"),
            QStringLiteral("Cannot open image :\n%1\n%2 x %3 pixels are more than the %4 million pixels a scan may "
                           "have; split it into smaller scans")
                .arg(*chosen)
                .arg(size.width())
                .arg(size.height())
                .arg(maputils::MapImage::MAXSCANPIXELS / (1024 * 1024)));
        return;
    }
    QImage img;
    if (size.isValid() && static_cast<qint64>(size.width()) * size.height() > maputils::MapImage::LARGEIMAGEPIXELS) {
        // Never decoded whole: drawn by region or through its overview pyramid.
        cmb->setCalibratedScanFrom(*chosen, size);
    } else {
        img = reader.read();
        if (img.isNull()) {
            error(QStringLiteral("Error"),
                QStringLiteral("Cannot open image :\n%1\n%2").arg(*chosen, reader.errorString()));
            return; // the current map stays
        }
        cmb->setCalibratedMapFrom(*chosen, img);
    }
    // What was read only in part is said, once, here and on stderr (a big scan's own reader
    // says it when drawn).
    QStringList problems;
    const QString damage = img.isNull() ? QString() : maputils::MapImage::damageOf(*chosen, img);
    if (!damage.isEmpty()) {
        std::fprintf(stderr, "roamtrace: %s\n", qPrintable(damage));
        problems << damage;
    }
    if (!cmb->cmMyMap->referenceText().isEmpty())
        problems << cmb->cmMyMap->referenceText(); // on stderr already
    if (!problems.isEmpty())
        error(QStringLiteral("Map not read whole"), problems.join(QLatin1Char('\n')));
    focusView();
}

void CalibrateForm::tryOpenKMLFile()
{
    if (!cmb->cmMyMap || !mayLoseChanges())
        return;
    const std::optional<QString> chosen =
        Responder::current().chooseFile(this, Responder::FileMode::Open, stCurDir, false);
    if (!chosen)
        return;
    stCurDir = *chosen;
    if (const auto given = cmb->cmMyMap->initReferenceLocationsFromKML(*chosen); !given) {
        error(QStringLiteral("Error"),
            QStringLiteral("Cannot read KML path :\n%1\n%2")
                .arg(*chosen, QString::fromStdString(given.problem().text())));
        return;
    }
    // New positions: the map is recalibrated at once, and the residuals shown.
    cmb->showCalibration();
    updateFormState();
}

void CalibrateForm::trySaveFile()
{
    if (!cmb->cmMyMap || !cmb->isMapModified())
        return;
    const QString F = cmb->cmMyMap->getReferenceFileName();
    if (cmb->cmMyMap->namesOtherImage()) {
        // A copy of another map's reference file: replacing it is asked in those words.
        const QString image = QFileInfo(cmb->cmMyMap->stMapFileName).fileName();
        if (Responder::current().messageBox(this, QStringLiteral("Reference file of another image"),
                QStringLiteral("%1 names the image %2, not %3.\nReplace it with the points of %3 ?")
                    .arg(F, cmb->cmMyMap->namedImage(), image),
                Responder::Buttons::YesNo) != Responder::YES)
            return;
    } else if (QFileInfo::exists(F) &&
        Responder::current().messageBox(this, QStringLiteral("Overwrite Reference File"),
            QStringLiteral("Current map reference file exists.\n%1\nOverwrite ?").arg(F),
            Responder::Buttons::YesNo) != Responder::YES) {
        return;
    }
    if (const auto saved = cmb->cmMyMap->saveReferenceFile(F); saved) {
        myNotice = QStringLiteral("Saved %1").arg(QFileInfo(F).fileName());
    } else {
        // The changes stay pending; the user must know they are not on the disk.
        error(QStringLiteral("Write error"),
            QStringLiteral("Impossible to write reference file :\n%1\n%2")
                .arg(F, QString::fromStdString(saved.problem().text())));
    }
    updateFormState();
    focusView();
}

void CalibrateForm::rescaleOne()
{
    if (!cmb->cmMyMap)
        return;
    cmb->reCenter();
    focusView();
}

void CalibrateForm::wholeImage()
{
    if (!cmb->cmMyMap)
        return;
    cmb->showWholeImage();
    focusView();
}

void CalibrateForm::findBestReference()
{
    if (!cmb->cmMyMap)
        return;
    maputils::CalibratedMap& map = *cmb->cmMyMap;
    map.recalibrate(); // a new pair is a change to save
    cmb->stateReferenceDisplay =
        map.idxRP1 < 0 ? CalibratedMapBrowser::STATE_DISPLAYSIMPLE : CalibratedMapBrowser::STATE_DISPLAYDOUBLE;
    cmb->updateDisplayedImage();
    updateFormState();
    focusView();
}

bool CalibrateForm::ensureCalibrated()
{
    maputils::CalibratedMap& map = *cmb->cmMyMap;
    if (map.vRefPoints.size() >= 2 && !map.isCalibrated())
        findBestReference();
    return map.vRefPoints.size() >= 2 && map.isCalibrated();
}

void CalibrateForm::tileMap()
{
    if (!cmb->cmMyMap)
        return;
    // Tiles placed without a transform would carry meaningless positions.
    if (!ensureCalibrated()) {
        error(QStringLiteral("Missing calibration"), QStringLiteral("This map has not enough reference points (<2)"));
        return;
    }
    maputils::CalibratedMap& map = *cmb->cmMyMap;
    const QSize base = cmb->baseSize();
    // Without a parent: the panel's action keys would take F1 and F2 from it.
    maputils::TileMapDialog dialog(base.width(), base.height());
    ivu::DesktopResponder::fitToScreen(dialog);
    if (dialog.exec() != 1)
        return;
    const int n = dialog.valDivide;

    // The worker splits a copy: painting may decode this map's image meanwhile.
    struct Split {
        std::unique_ptr<maputils::CalibratedMap> map;
        int written = 0;
        std::optional<gpsutils::Problem> problem; // none when every tile was written
    };
    auto split = std::make_shared<Split>();
    split->map = map.calibrationCopy();

    QPointer<CalibrateForm> self(this);
    const bool canceled = runWithProgress(
        QStringLiteral("Tile"), QStringLiteral("Writing tiles..."), n * n, [split, n](ivu::Job::Control& control) {
            const gpsutils::Result<void> outcome = maputils::MapTileSplitter::split(
                *split->map, n, QString(),
                [split, &control](const QString&, int done, int total) {
                    split->written = done;
                    control.setProgress(done, total);
                },
                [&control] { return control.isCanceled(); });
            if (!outcome)
                split->problem = outcome.problem();
            split->map.reset(); // its pixels go on the worker that decoded them
        });
    if (!self)
        return;
    if (canceled) {
        myNotice = QStringLiteral("Tiling canceled; no tile was kept");
        updateFormState();
        return;
    }
    if (split->problem) {
        error(QStringLiteral("Write error"),
            QStringLiteral("Impossible to write tile file :\n%1").arg(QString::fromStdString(split->problem->text())));
        return;
    }
    const int written = split->written;
    myNotice = QStringLiteral("Wrote %1 tiles to %2").arg(written).arg(QFileInfo(map.stMapFileName).absolutePath());
    updateFormState();
    focusView();
}

void CalibrateForm::tryImportMap()
{
    const std::optional<QString> chosen =
        Responder::current().chooseFile(this, Responder::FileMode::Open, stCurDir, false);
    if (!chosen)
        return;
    stCurDir = *chosen;
    // Into the maps folder; without one set, beside the chosen file.
    QString outDir = myApp.choices().mapDir;
    if (outDir.isEmpty())
        outDir = QFileInfo(*chosen).absolutePath();

    // The worker's own importer, read here once the job has ended.
    auto importer = std::make_shared<maputils::MapImporter>(outDir);
    auto status = std::make_shared<maputils::MapImporter::Status>(maputils::MapImporter::Status::Failed);
    QPointer<CalibrateForm> self(this);
    const bool canceled = runWithProgress(QStringLiteral("Import map"),
        QStringLiteral("Importing %1...").arg(QFileInfo(*chosen).fileName()), 100,
        [importer, status, file = *chosen](ivu::Job::Control& control) {
            importer->setProgress([&control](int percent) {
                control.setProgress(percent, 100);
                return !control.isCanceled();
            });
            *status = importer->importFile(file);
            importer->setProgress(nullptr);
        });
    if (!self)
        return;
    if (canceled && *status != maputils::MapImporter::Status::Done) {
        myNotice = QStringLiteral("Import of %1 canceled; nothing was written").arg(QFileInfo(*chosen).fileName());
        updateFormState();
        return;
    }
    QString skipped;
    for (const QString& s : importer->skipped())
        skipped += QStringLiteral("\nSkipped %1").arg(s);
    if (*status != maputils::MapImporter::Status::Done) {
        error(QStringLiteral("Import error"),
            QStringLiteral("Cannot import map :\n%1%2")
                .arg(QString::fromStdString(importer->problem().text()), skipped));
        return;
    }
    int maps = 0;
    for (const QString& f : importer->written())
        maps += f.endsWith(QLatin1String(".mpr")) ? 1 : 0;
    // A scan georeferenced by control points: the worst of them first, where a bad one shows.
    QString points;
    if (const QStringList lines = importer->controlPointLines(); !lines.isEmpty()) {
        std::vector<int> order(static_cast<std::size_t>(lines.size()));
        std::iota(order.begin(), order.end(), 0);
        const auto& cp = importer->controlPoints();
        std::stable_sort(order.begin(), order.end(), [&cp](int a, int b) {
            return cp[static_cast<std::size_t>(a)].pixels > cp[static_cast<std::size_t>(b)].pixels;
        });
        constexpr std::size_t SHOWN = 5; // lines that fit a 240 x 320 screen with the rest
        points = QStringLiteral("\nResiduals, largest first:");
        for (std::size_t k = 0; k < order.size() && k < SHOWN; ++k)
            points += QLatin1Char('\n') + lines[order[k]];
        if (order.size() > SHOWN)
            points += QStringLiteral("\n%1 more, each at most %2 px")
                          .arg(static_cast<int>(order.size() - SHOWN))
                          .arg(cp[static_cast<std::size_t>(order[SHOWN])].pixels, 0, 'f', 1);
    }
    Responder::current().messageBox(this, QStringLiteral("Import map"),
        QStringLiteral("%1 imported into %2 as %3 calibrated map%4.%5")
            .arg(QFileInfo(*chosen).fileName(), outDir)
            .arg(maps)
            .arg(maps == 1 ? "" : "s")
            .arg(points + skipped),
        Responder::Buttons::Ok);
}

bool CalibrateForm::runWithProgress(const QString& title, const QString& label, int maximum, ivu::Job::Work work)
{
    ivu::Job job;
    QProgressDialog progress(label, QStringLiteral("Cancel"), 0, maximum, this);
    progress.setWindowTitle(title);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    connect(&job, &ivu::Job::progress, &progress, [&progress](qint64 done, qint64 total) {
        progress.setMaximum(static_cast<int>(total));
        progress.setValue(static_cast<int>(done));
    });
    connect(&job, &ivu::Job::finished, &progress, [&progress] { progress.done(0); });
    connect(&progress, &QProgressDialog::canceled, &job, &ivu::Job::cancel);
    static_cast<void>(job.start(std::move(work))); // a new job is never busy
    ivu::DesktopResponder::fitToScreen(progress);
    progress.exec(); // modal: one work at a time
    job.wait(); // a canceled work has undone what it wrote before it ends
    return job.wasCanceled();
}

void CalibrateForm::updateFormState()
{
    const maputils::CalibratedMap* map = cmb->cmMyMap.get();
    const bool hasMap = map != nullptr;
    const bool hasPair = hasMap && map->vRefPoints.size() >= 2;
    miScaleOne->setEnabled(hasMap);
    miWholeImage->setEnabled(hasMap);
    miFindReference->setEnabled(hasPair);
    miSplitTiles->setEnabled(hasPair);
    // Save stays enabled once changed; saving without changes writes nothing.
    if (!hasMap)
        miSave->setEnabled(false);
    else if (cmb->isMapModified())
        miSave->setEnabled(true);

    QString status;
    if (!hasMap) {
        status = QStringLiteral("Actions > Open image to start");
    } else if (!myNotice.isEmpty()) {
        status = myNotice;
    } else if (cmb->movingPoint() >= 0) {
        status = QStringLiteral("Tap the new place of point %1").arg(cmb->movingPoint() + 1);
    } else {
        const int count = static_cast<int>(map->vRefPoints.size());
        if (cmb->cmMyMap->isCalibrated()) {
            // Which fit is in use and how well the points agree with it.
            status = cmb->cmMyMap->fitDescription();
            if (cmb->cmMyMap->fit() == maputils::CalibratedMap::Fit::PAIR && count > 2)
                status += QStringLiteral(" (points in a line)");
        } else if (count < 2) {
            status =
                QStringLiteral("%1 reference point%2: tap the map to add one").arg(count).arg(count == 1 ? "" : "s");
        } else {
            status = QStringLiteral("%1 reference points: Find Ref. to calibrate").arg(count);
        }
        if (cmb->isMapModified())
            status += QStringLiteral(" *");
    }
    mlStatus->setText(status);
    mlStatus->setToolTip(status);
}

} // namespace roamtrace
