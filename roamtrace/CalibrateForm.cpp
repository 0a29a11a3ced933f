#include "roamtrace/CalibrateForm.h"

#include "roamtrace/maputils/CalibratedMap.h"
#include "roamtrace/maputils/view/CalibratedMapBrowser.h"
#include "roamtrace/maputils/view/MapImportJob.h"
#include "roamtrace/maputils/view/MapReferencePointDialog.h"
#include "roamtrace/maputils/view/MapTilingJob.h"
#include "roamtrace/maputils/view/TileMapDialog.h"
#include "roamtrace/ui/PullDownForKey.h"
#include "runtime/Images.h"
#include "runtime/Responder.h"

#include <QAction>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressDialog>
#include <QVBoxLayout>

#include <algorithm>

namespace roamtrace {

using ivu::Responder;
using maputils::CalibratedMapBrowser;

CalibrateForm::CalibrateForm(PanelHost& host) : RoamTraceAppForm(host)
{
    auto* mapActions = new QMenu(QStringLiteral("Map actions"), this);
    miScaleOne = addMenuItem(*mapActions, QStringLiteral("Rescale 1$R"), QStringLiteral("res/scaleone.png"), QStringLiteral("R"));
    addMenuItem(*mapActions, QStringLiteral("-"), QString(), QString());
    miFindReference = addMenuItem(*mapActions, QStringLiteral("Find Ref.$F"), QStringLiteral("res/questionmark.png"), QStringLiteral("F"));
    miSplitTiles = addMenuItem(*mapActions, QStringLiteral("Tile$T"), QString(), QStringLiteral("T"));
    miSplitTiles->setIcon(ivu::Images::icon(QStringLiteral("res/tiles.png")));
    QAction* kml = addMenuItem(*mapActions, QStringLiteral("Import KML path$K"), QString(), QStringLiteral("K"));
    kml->setIcon(ivu::Images::icon(QStringLiteral("res/iconkmlearth.png"), QColor(Qt::black)));
    addMenuItem(*mapActions, QStringLiteral("-"), QString(), QString());
    addMenuItem(*mapActions, QStringLiteral("Open image$O"), QStringLiteral("ivu/opensmall.bmp"), QStringLiteral("O"));
    addMenuItem(*mapActions, QStringLiteral("Import map$I"), QStringLiteral("ivu/opensmall.bmp"), QStringLiteral("I"));
    miSave = addMenuItem(*mapActions, QStringLiteral("Save image$S"), QStringLiteral("ivu/savesmall.bmp"), QStringLiteral("S"));

    setWindowTitle(QStringLiteral("Calibrate - RoamTrace"));
    if (const QIcon icon = myApp.appIcon(); !icon.isNull())
        setWindowIcon(icon);
    stCurDir = myApp.choices().mapDir;

    cmb = new CalibratedMapBrowser(myApp.tracer(), this);
    connect(cmb, &CalibratedMapBrowser::mapChanged, this, &CalibrateForm::updateFormState);

    mlStatus = new QLabel(this);
    mlStatus->setTextFormat(Qt::PlainText);
    mlStatus->setMinimumWidth(0);
    mlStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    rows()->addWidget(mlStatus);

    pdFileActions = new PullDownForKey(QStringLiteral("GOTO"),
                                       makeGotoMenu(QStringLiteral("Goto panels"), "PNDV-X", this), this);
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
    else if (code == QLatin1String("F"))
        findBestReference();
    else if (code == QLatin1String("T"))
        tileMap();
    else if (code == QLatin1String("I"))
        tryImportMap();
}

void CalibrateForm::tryExitForm(int next)
{
    if (cmb->isMapModified
        && Responder::current().messageBox(this, QStringLiteral("Exit without save"),
                                           QStringLiteral("Map modifications are not saved.\nExit anyway?"),
                                           Responder::Buttons::YesNo) != Responder::YES)
        return;
    RoamTraceAppForm::tryExitForm(next);
}

bool CalibrateForm::mayLoseChanges()
{
    return !cmb->isMapModified
        || Responder::current().messageBox(this, QStringLiteral("Save current Map"),
                                           QStringLiteral("Current map references are not saved.\nLose changes anyway?"),
                                           Responder::Buttons::YesNo) == Responder::YES;
}

void CalibrateForm::error(const QString& title, const QString& text)
{
    Responder::current().messageBox(this, title, text, Responder::Buttons::Ok);
}

void CalibrateForm::focusView() { cmb->setFocus(Qt::OtherFocusReason); }

void CalibrateForm::tryOpenFile()
{
    if (!mayLoseChanges())
        return;
    const std::optional<QString> chosen = Responder::current().chooseFile(this, Responder::FileMode::Open, stCurDir, true);
    if (!chosen)
        return;
    stCurDir = *chosen;
    QImageReader reader(*chosen);
    reader.setAutoTransform(false); // pixels as stored: the reference points count them so
    const QImage img = reader.read();
    if (img.isNull()) {
        error(QStringLiteral("Error"), QStringLiteral("Cannot open image :\n%1\n%2").arg(*chosen, reader.errorString()));
        return; // the current map stays
    }
    cmb->setCalibratedMapFrom(*chosen, img);
    focusView();
}

void CalibrateForm::tryOpenKMLFile()
{
    if (!cmb->cmMyMap || !mayLoseChanges())
        return;
    const std::optional<QString> chosen = Responder::current().chooseFile(this, Responder::FileMode::Open, stCurDir, false);
    if (!chosen)
        return;
    stCurDir = *chosen;
    std::string reason;
    if (cmb->cmMyMap->initReferenceLocationsFromKML(*chosen, &reason) < 0) {
        error(QStringLiteral("Error"), QStringLiteral("Cannot read KML path :\n%1\n%2").arg(*chosen, QString::fromStdString(reason)));
        return;
    }
    cmb->isMapModified = true;
    updateFormState();
}

void CalibrateForm::trySaveFile()
{
    if (!cmb->cmMyMap || !cmb->isMapModified)
        return;
    const QString F = cmb->cmMyMap->getReferenceFileName();
    if (QFileInfo::exists(F)
        && Responder::current().messageBox(this, QStringLiteral("Overwrite Reference File"),
                                           QStringLiteral("Current map reference file exists.\n%1\nOverwrite ?").arg(F),
                                           Responder::Buttons::YesNo) != Responder::YES)
        return;
    std::string reason;
    if (cmb->cmMyMap->saveReferenceFile(F, &reason)) {
        cmb->isMapModified = false;
    } else {
        // The changes stay pending; the user must know they are not on the disk.
        error(QStringLiteral("Write error"),
              QStringLiteral("Impossible to write reference file :\n%1\n%2").arg(F, QString::fromStdString(reason)));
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

void CalibrateForm::findBestReference()
{
    if (!cmb->cmMyMap)
        return;
    maputils::CalibratedMap& map = *cmb->cmMyMap;
    const int idx1 = map.idxRP1;
    const int idx2 = map.idxRP2;
    map.findOptimalRefPoint();
    if (map.idxRP1 != idx1 || map.idxRP2 != idx2)
        cmb->isMapModified = true;
    cmb->stateReferenceDisplay = map.idxRP1 < 0 ? CalibratedMapBrowser::STATE_DISPLAYSIMPLE
                                                : CalibratedMapBrowser::STATE_DISPLAYDOUBLE;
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
    const QImage& base = cmb->baseImage();
    maputils::TileMapDialog dialog(base.width(), base.height());
    if (dialog.exec() != 1)
        return;
    const int n = dialog.valDivide;

    QPointer<CalibrateForm> self(this);
    maputils::MapTilingJob job;
    QProgressDialog progress(QStringLiteral("Writing tiles..."), QString(), 0, n * n, this);
    progress.setWindowTitle(QStringLiteral("Tile"));
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    connect(&job, &maputils::MapTilingJob::progress, &progress, [&progress](int done, int total) {
        progress.setMaximum(total);
        progress.setValue(done);
    });
    bool ok = false;
    connect(&job, &maputils::MapTilingJob::finished, &progress, [&progress, &ok](bool success) {
        ok = success;
        progress.done(0);
    });
    job.start(map, n);
    progress.exec(); // modal: the map stays as it is until the job is done
    if (!self)
        return;
    if (!ok) {
        error(QStringLiteral("Write error"),
              QStringLiteral("Impossible to write tile file :\n%1\n%2").arg(job.failedTile(), job.failureReason()));
    }
}

void CalibrateForm::tryImportMap()
{
    const std::optional<QString> chosen = Responder::current().chooseFile(this, Responder::FileMode::Open, stCurDir, false);
    if (!chosen)
        return;
    stCurDir = *chosen;
    // Into the maps folder; without one set, beside the chosen file.
    QString outDir = myApp.choices().mapDir;
    if (outDir.isEmpty())
        outDir = QFileInfo(*chosen).absolutePath();

    QPointer<CalibrateForm> self(this);
    maputils::MapImportJob job;
    QProgressDialog progress(QStringLiteral("Importing %1...").arg(QFileInfo(*chosen).fileName()), QString(), 0, 100, this);
    progress.setWindowTitle(QStringLiteral("Import map"));
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    connect(&job, &maputils::MapImportJob::progress, &progress, &QProgressDialog::setValue);
    connect(&job, &maputils::MapImportJob::finished, &progress, [&progress] { progress.done(0); });
    job.start(*chosen, outDir);
    progress.exec(); // modal: one import at a time
    if (!self)
        return;
    QString skipped;
    for (const QString& s : job.skipped())
        skipped += QStringLiteral("\nSkipped %1").arg(s);
    if (job.status() != maputils::MapImporter::Status::Done) {
        error(QStringLiteral("Import error"), QStringLiteral("Cannot import map :\n%1%2").arg(job.errorText(), skipped));
        return;
    }
    int maps = 0;
    for (const QString& f : job.written())
        maps += f.endsWith(QLatin1String(".mpr")) ? 1 : 0;
    Responder::current().messageBox(this, QStringLiteral("Import map"),
                                    QStringLiteral("%1 imported into %2 as %3 calibrated map%4.%5")
                                        .arg(QFileInfo(*chosen).fileName(), outDir)
                                        .arg(maps)
                                        .arg(maps == 1 ? "" : "s")
                                        .arg(skipped),
                                    Responder::Buttons::Ok);
}

void CalibrateForm::updateFormState()
{
    const maputils::CalibratedMap* map = cmb->cmMyMap.get();
    const bool hasMap = map != nullptr;
    const bool hasPair = hasMap && map->vRefPoints.size() >= 2;
    miScaleOne->setEnabled(hasMap);
    miFindReference->setEnabled(hasPair);
    miSplitTiles->setEnabled(hasPair);
    // Save stays enabled once changed; saving without changes writes nothing.
    if (!hasMap)
        miSave->setEnabled(false);
    else if (cmb->isMapModified)
        miSave->setEnabled(true);

    QString status;
    if (!hasMap) {
        status = QStringLiteral("Actions > Open image to start");
    } else {
        const int count = static_cast<int>(map->vRefPoints.size());
        status = QStringLiteral("%1 reference point%2").arg(count).arg(count == 1 ? "" : "s");
        const std::vector<double> r = cmb->stateReferenceDisplay == CalibratedMapBrowser::STATE_DISPLAYDOUBLE
                                          ? cmb->residuals() : std::vector<double>();
        if (!r.empty()) {
            const auto worst = std::max_element(r.begin(), r.end());
            status += QStringLiteral(", largest residual %1 px (point %2)")
                          .arg(QString::number(*worst, 'f', 1))
                          .arg(worst - r.begin() + 1);
        } else if (count < 2) {
            status += QStringLiteral(": tap the map to add one");
        } else {
            status += QStringLiteral(": Find Ref. to calibrate");
        }
        if (cmb->isMapModified)
            status += QStringLiteral(" *");
    }
    mlStatus->setText(status);
    mlStatus->setToolTip(status);
}

} // namespace roamtrace
