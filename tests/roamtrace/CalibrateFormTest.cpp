#include "AppTestSupport.h"

#include "roamtrace/CalibrateForm.h"
#include "roamtrace/maputils/CalibratedMap.h"
#include "roamtrace/maputils/TiledMap.h"
#include "roamtrace/maputils/view/CalibratedMapBrowser.h"
#include "roamtrace/maputils/view/MapReferencePointDialog.h"
#include "roamtrace/maputils/view/TileMapDialog.h"
#include "tests/roamtrace/maputils/view/ViewTestSupport.h"
#include "tests/support/SyntheticMap.h"

#include <QDir>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

namespace {

using roamtrace::CalibrateForm;
using roamtrace::MainApplication;
using roamtrace::maputils::CalibratedMapBrowser;
using roamtrace::maputils::MapReferencePointDialog;
using roamtrace::maputils::TileMapDialog;
using roamtrace::testsupport::SyntheticMap;

class CalibrateFormTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        app = std::make_unique<MainApplication>();
        form = app->getMyCalibForm();
        view = form->cmb;
        form->show();
        QCoreApplication::processEvents();
    }

    // A scan of known geometry, 1000 × 1000 at 0.5 pixel per metre, in a directory of its own,
    // with a reference file of the given points when there are any.
    QString writeScan(const std::vector<QPoint>& points, const QString& dirName = QStringLiteral("scan"))
    {
        const QString dir = home.filePath(dirName);
        QDir().mkpath(dir);
        const QString file = dir + QStringLiteral("/town.png");
        EXPECT_TRUE(truth.codedImage().save(file));
        if (!points.empty()) {
            EXPECT_TRUE(truth.writeReference((dir + QStringLiteral("/town.mpr")).toStdString(), "town.png", points));
        }
        return file;
    }
    void action(const QString& code)
    {
        chooseMenuItem(form->pdMapActions, Qt::Key_F2, code);
        QTest::qWait(30);
    }
    void openImage(const QString& file)
    {
        responder.files.push_back(file);
        action(QStringLiteral("O"));
    }
    int pixels(QColor c) const
    {
        const QImage& img = view->displayedImage();
        return countColour(img, img.rect(), c);
    }
    // Taps the view at p and gives the point the true position of the pixel under the pen.
    QPoint tapAndType(QPoint p)
    {
        const QPoint pixel = view->displayToBase(p.x(), p.y());
        const roamtrace::gpsutils::GeoPoint where = truth.positionOf(pixel.x(), pixel.y());
        onModal<MapReferencePointDialog>([&where](MapReferencePointDialog& d) {
            typeInto(d.miLat, MapReferencePointDialog::angleText(where.lat));
            typeInto(d.miLon, MapReferencePointDialog::angleText(where.lon));
            QTest::mouseClick(d.bOK, Qt::LeftButton);
        });
        QTest::mouseClick(view, Qt::LeftButton, {}, p);
        QTest::qWait(50);
        return pixel;
    }

    SyntheticMap truth{48.85, 2.35, 1000, 1000, 0.5};
    std::unique_ptr<MainApplication> app;
    CalibrateForm* form = nullptr;
    CalibratedMapBrowser* view = nullptr;
};

TEST_F(CalibrateFormTest, OpenFindTheReferencePairSaveAndLeave)
{
    EXPECT_FALSE(form->miFindReference->isEnabled());
    EXPECT_FALSE(form->miSave->isEnabled());
    const QString scan = writeScan({{300, 400}, {700, 450}, {500, 700}});
    openImage(scan);
    ASSERT_TRUE(view->cmMyMap);
    EXPECT_EQ(view->cmMyMap->vRefPoints.size(), 3u);
    EXPECT_GT(pixels(CalibratedMapBrowser::NORMALCOLOR), 45) << "three blue symbols";
    EXPECT_EQ(pixels(CalibratedMapBrowser::DUALCOLOR), 0) << "no red one";
    EXPECT_TRUE(form->miFindReference->isEnabled());
    EXPECT_TRUE(form->miSplitTiles->isEnabled());

    const int idx1 = view->cmMyMap->idxRP1;
    const int idx2 = view->cmMyMap->idxRP2;
    action(QStringLiteral("F"));
    EXPECT_EQ(view->stateReferenceDisplay, CalibratedMapBrowser::STATE_DISPLAYDOUBLE);
    EXPECT_GT(pixels(CalibratedMapBrowser::DUALCOLOR), 45) << "red symbols";
    const bool pairChanged = view->cmMyMap->idxRP1 != idx1 || view->cmMyMap->idxRP2 != idx2;
    EXPECT_EQ(view->isMapModified, pairChanged);
    EXPECT_TRUE(form->mlStatus->text().contains(QStringLiteral("largest residual"))) << form->mlStatus->text().toStdString();

    // A deleted point is a pending change: saving asks before overwriting, then writes.
    responder.boxAnswer = ivu::Responder::YES;
    QTest::mouseClick(view, Qt::RightButton, {}, view->baseToDisplay(500, 700) + view->drawingOffset());
    QTest::qWait(30);
    ASSERT_EQ(view->cmMyMap->vRefPoints.size(), 2u);
    EXPECT_TRUE(form->miSave->isEnabled());

    responder.boxAnswer = ivu::Responder::NO;
    form->tryExitForm(MainApplication::ACTIVEOPTIONS);
    ASSERT_FALSE(responder.boxes.empty());
    EXPECT_EQ(responder.boxes.back().title, QStringLiteral("Exit without save"));
    EXPECT_TRUE(form->isVisible()) << "No keeps the panel open";

    responder.boxes.clear();
    responder.boxAnswer = ivu::Responder::YES;
    action(QStringLiteral("S"));
    ASSERT_EQ(responder.boxes.size(), 1u);
    EXPECT_EQ(responder.boxes[0].title, QStringLiteral("Overwrite Reference File"));
    EXPECT_TRUE(responder.boxes[0].text.contains(QStringLiteral("town.mpr")));
    EXPECT_FALSE(view->isMapModified);
    EXPECT_EQ(roamtrace::maputils::CalibratedMap(scan).vRefPoints.size(), 2u);

    responder.boxes.clear();
    action(QStringLiteral("S")); // nothing to save: nothing asked
    EXPECT_TRUE(responder.boxes.empty());
}

TEST_F(CalibrateFormTest, UndecodableImageIsReportedAndTheCurrentMapStays)
{
    openImage(writeScan({{300, 400}, {700, 450}}));
    ASSERT_TRUE(view->cmMyMap);
    const QString bad = home.filePath(QStringLiteral("broken.png"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\x89PNG\r\n\x1a\n not really");
    f.close();
    openImage(bad);
    ASSERT_EQ(responder.boxes.size(), 1u);
    EXPECT_EQ(responder.boxes[0].title, QStringLiteral("Error"));
    EXPECT_TRUE(responder.boxes[0].text.contains(bad));
    EXPECT_TRUE(view->cmMyMap->stMapFileName.endsWith(QStringLiteral("town.png")));
}

TEST_F(CalibrateFormTest, TilingNeedsACalibration)
{
    openImage(writeScan({{300, 400}}));
    form->tileMap(); // the menu item is disabled; the action refuses as well
    ASSERT_EQ(responder.boxes.size(), 1u);
    EXPECT_EQ(responder.boxes[0].title, QStringLiteral("Missing calibration"));
    EXPECT_EQ(responder.boxes[0].text, QStringLiteral("This map has not enough reference points (<2)"));
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("scan/town_0_0.png"))));
}

// The whole job as a newcomer does it, through real input events: open, three points, find the
// pair, save, split into tiles, then use the tiles as a map set.
TEST_F(CalibrateFormTest, FullFlowFromScanToTiledMapSet)
{
    const QString scan = writeScan({}, QStringLiteral("flow"));
    openImage(scan);
    ASSERT_TRUE(view->cmMyMap);
    EXPECT_TRUE(view->cmMyMap->vRefPoints.empty());
    const int w = view->width();
    const int h = view->height();
    for (const QPoint at : {QPoint(30, 30), QPoint(w - 30, 40), QPoint(w / 2, h - 30)})
        tapAndType(at);
    ASSERT_EQ(view->cmMyMap->vRefPoints.size(), 3u);
    EXPECT_TRUE(view->isMapModified);

    // Tiling before Find Ref. finds the pair itself; cancel the divider this time.
    onModal<TileMapDialog>([](TileMapDialog& d) { QTest::keyClick(d.kiNb, Qt::Key_F2); });
    action(QStringLiteral("T"));
    EXPECT_TRUE(view->cmMyMap->isCalibrated());
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("flow/town_0_0.png"))));

    action(QStringLiteral("F"));
    for (double r : view->residuals())
        EXPECT_LE(r, 1.5);
    responder.boxes.clear();
    action(QStringLiteral("S"));
    EXPECT_TRUE(responder.boxes.empty()) << "no file yet: nothing to ask";
    EXPECT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral("flow/town.mpr"))));
    EXPECT_FALSE(view->isMapModified);

    onModal<TileMapDialog>([](TileMapDialog& d) {
        QTest::keyClick(d.kiNb, Qt::Key_Up);
        QTest::keyRelease(d.kiNb, Qt::Key_F1);
    });
    action(QStringLiteral("T"));
    QTest::qWait(50);
    EXPECT_TRUE(responder.boxes.empty());

    const QString tiles = home.filePath(QStringLiteral("tiles"));
    ASSERT_TRUE(QDir().mkpath(tiles));
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) {
            const QString name = QStringLiteral("town_%1_%2").arg(c).arg(r);
            const QSize size = QImageReader(home.filePath(QStringLiteral("flow/%1.png").arg(name))).size();
            EXPECT_EQ(size, QSize(c == 2 ? 332 : 334, r == 2 ? 332 : 334)) << name.toStdString();
            for (const char* ext : {".png", ".mpr"}) {
                ASSERT_TRUE(QFile::rename(home.filePath(QStringLiteral("flow/") + name + QLatin1String(ext)),
                                          tiles + QLatin1Char('/') + name + QLatin1String(ext)))
                    << name.toStdString() << ext;
            }
        }
    }

    // A known place is drawn on its own scan pixel, within one pixel.
    roamtrace::maputils::TiledMap set(tiles);
    ASSERT_EQ(set.mapCount(), 9);
    set.dScPixelOnMeters = set.findCenterMinScale();
    for (const QPoint known : {QPoint(700, 300), QPoint(120, 880), QPoint(334, 334)}) {
        const roamtrace::gpsutils::GeoPoint where = truth.positionOf(known.x(), known.y());
        set.setMapCenter(roamtrace::maputils::MapReferencePoint(where.lat, where.lon, 50, 50));
        QImage shown(100, 100, QImage::Format_RGB32);
        {
            QPainter g(&shown);
            set.drawIn(g, shown.rect(), QColor::fromRgb(SyntheticMap::BACKGROUND));
        }
        QPoint pixel;
        ASSERT_TRUE(SyntheticMap::decode(shown.pixel(50, 50), pixel)) << known.x();
        EXPECT_LE(std::abs(pixel.x() - known.x()), 1) << known.x() << "," << known.y();
        EXPECT_LE(std::abs(pixel.y() - known.y()), 1) << known.x() << "," << known.y();
    }
}

// Pictures of the panel with a calibrated map, for people to look at.
TEST_F(CalibrateFormTest, ScreenshotsWithACalibratedMap)
{
    const QString outDir = QStringLiteral(ROAMTRACE_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(outDir));
    const QString scan = writeScan({{420, 380}, {600, 470}, {480, 620}});
    for (const QSize size : {QSize(480, 640), QSize(240, 320)}) {
        ivu::Screen::setSize(size);
        MainApplication other;
        CalibrateForm* panel = other.getMyCalibForm();
        panel->resize(size);
        panel->show();
        QCoreApplication::processEvents();
        responder.files.push_back(scan);
        chooseMenuItem(panel->pdMapActions, Qt::Key_F2, QStringLiteral("O"));
        QTest::qWait(30);
        chooseMenuItem(panel->pdMapActions, Qt::Key_F2, QStringLiteral("F"));
        QTest::qWait(30);
        ASSERT_EQ(panel->cmb->stateReferenceDisplay, CalibratedMapBrowser::STATE_DISPLAYDOUBLE);
        const QImage shot = panel->grab().toImage();
        EXPECT_EQ(shot.size(), size);
        const QString file = QStringLiteral("%1/calibrate-map-%2x%3.png").arg(outDir).arg(size.width()).arg(size.height());
        EXPECT_TRUE(shot.save(file)) << file.toStdString();
        panel->hide();
    }
}

// "Import map" writes calibrated maps into the maps folder, or says which file failed and why.
TEST_F(CalibrateFormTest, ImportMapWritesIntoTheMapsFolderOrSaysWhy)
{
    const QString src = home.filePath(QStringLiteral("src"));
    ASSERT_TRUE(QDir().mkpath(src));
    const std::string cd = "cd '" + src.toStdString() + "' && ";
    ASSERT_EQ(std::system((cd + "gdal_create -q -of GTiff -outsize 300 200 -bands 3 -burn 80 plain.tif && "
                                "gdal_translate -q -a_srs EPSG:32631 -a_ullr 440000 5420000 443000 5418000 "
                                "plain.tif utm.tif").c_str()),
              0);
    // No maps folder is set in a fresh home: the maps go beside the chosen file.
    ASSERT_TRUE(app->choices().mapDir.isEmpty());
    const QString maps = src;

    responder.files.push_back(src + QStringLiteral("/utm.tif"));
    action(QStringLiteral("I"));
    ASSERT_FALSE(responder.boxes.empty());
    EXPECT_EQ(responder.boxes.back().title, QStringLiteral("Import map"));
    EXPECT_NE(responder.boxes.back().text.indexOf(QStringLiteral("utm.tif imported into %1 as 1 calibrated map.").arg(maps)), -1)
        << responder.boxes.back().text.toStdString();
    roamtrace::maputils::TiledMap set(maps);
    EXPECT_EQ(set.mapCount(), 1);

    responder.files.push_back(src + QStringLiteral("/plain.tif"));
    action(QStringLiteral("I"));
    EXPECT_EQ(responder.boxes.back().title, QStringLiteral("Import error"));
    EXPECT_NE(responder.boxes.back().text.indexOf(src + QStringLiteral("/plain.tif: has no georeferencing")), -1)
        << responder.boxes.back().text.toStdString();
}

} // namespace
