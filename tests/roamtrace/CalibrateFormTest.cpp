#include "AppTestSupport.h"

#include "roamtrace/CalibrateForm.h"
#include "roamtrace/maputils/model/CalibratedMap.h"
#include "roamtrace/maputils/model/TiledMap.h"
#include "roamtrace/maputils/view/CalibratedMapBrowser.h"
#include "roamtrace/maputils/view/MapReferencePointDialog.h"
#include "roamtrace/maputils/view/TileMapDialog.h"
#include "tests/roamtrace/maputils/view/ViewTestSupport.h"
#include "tests/support/SyntheticMap.h"

#include <GeographicLib/UTMUPS.hpp>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include <cmath>
#include <iostream>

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
        ASSERT_TRUE(menuActionsDone()) << "the action " << code.toStdString() << " did not end";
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
        EXPECT_TRUE(viewActionsDone(*view)) << "the tap at " << p.x() << "," << p.y() << " was not handled";
        return pixel;
    }

    SyntheticMap truth{ 48.85, 2.35, 1000, 1000, 0.5 };
    std::unique_ptr<MainApplication> app;
    CalibrateForm* form = nullptr;
    CalibratedMapBrowser* view = nullptr;
};

TEST_F(CalibrateFormTest, OpenFindTheReferencePairSaveAndLeave)
{
    EXPECT_FALSE(form->miFindReference->isEnabled());
    EXPECT_FALSE(form->miSave->isEnabled());
    const QString scan = writeScan({ { 300, 400 }, { 700, 450 }, { 500, 700 } });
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
    EXPECT_EQ(view->isMapModified(), pairChanged);
    EXPECT_TRUE(form->mlStatus->text().contains(QStringLiteral("largest residual")))
        << form->mlStatus->text().toStdString();

    // Zoomed in, the menu's Whole image shows all of it again.
    const double whole = std::min(double(view->width()) / 1000, double(view->height()) / 1000);
    QTest::keyClick(view, Qt::Key_Return);
    // One press zooms once no second press can follow it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->scale() > whole; }, 5000)) << view->scale();
    action(QStringLiteral("W"));
    EXPECT_DOUBLE_EQ(view->scale(), whole);

    // A deleted point is a pending change: saving asks before overwriting, then writes.
    responder.boxAnswer = ivu::Responder::YES;
    QTest::mouseClick(view, Qt::RightButton, {}, view->baseToDisplay(500, 700) + view->drawingOffset());
    ASSERT_TRUE(viewActionsDone(*view));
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
    EXPECT_FALSE(view->isMapModified());
    EXPECT_EQ(roamtrace::maputils::CalibratedMap(scan).vRefPoints.size(), 2u);

    responder.boxes.clear();
    action(QStringLiteral("S")); // nothing to save: nothing asked
    EXPECT_TRUE(responder.boxes.empty());
}

// A reference file with point lines past line 3's count is read only in part: saving refuses
// in words that name those lines, and the file stays as it was.
TEST_F(CalibrateFormTest, AReferenceFileReadInPartIsNeverRewritten)
{
    const QString scan = writeScan({ { 300, 400 }, { 700, 450 }, { 500, 700 } });
    const QString mpr = QFileInfo(scan).dir().filePath(QStringLiteral("town.mpr"));
    QFile f(mpr);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray text = f.readAll();
    text.replace("\n3,", "\n2,");
    f.resize(0);
    f.write(text);
    f.close();
    openImage(scan);
    ASSERT_TRUE(view->cmMyMap);
    ASSERT_EQ(view->cmMyMap->vRefPoints.size(), 2u);
    ASSERT_TRUE(
        view->cmMyMap->moveReferencePoint(0, QPoint(view->cmMyMap->vRefPoints[0].iX, view->cmMyMap->vRefPoints[0].iY)));
    form->updateFormState();
    responder.boxes.clear();
    responder.boxAnswer = ivu::Responder::YES;
    action(QStringLiteral("S"));
    ASSERT_FALSE(responder.boxes.empty());
    const QString said = responder.boxes.back().text;
    EXPECT_TRUE(said.contains(QStringLiteral("read only in part")) &&
        said.contains(QStringLiteral("line 6 not read: past the 2 points that line 3 announces")))
        << said.toStdString();
    EXPECT_TRUE(view->isMapModified());
    QFile back(mpr);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), text);
}

// An image whose reference file names another image (a copied map): saving says so and

// A scan far over Qt's image limit (80 Mpx) opens without being decoded whole: drawn by region,
// smoothly reduced to show it whole, and calibrated with the pen like any map.
TEST_F(CalibrateFormTest, ABigScanOpensByRegionAndCalibratesWithThePen)
{
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toLocal8Bit());
    SyntheticMap big(46.2, 6.1, 10000, 8000, 2.0);
    const QString dir = home.filePath(QStringLiteral("big"));
    QDir().mkpath(dir);
    const QString file = dir + QStringLiteral("/sheet.jpg");
    {
        // Columns alternately black and white: reduced smoothly they are grey, picked they are not.
        QImage img(big.width(), big.height(), QImage::Format_Grayscale8);
        for (int y = 0; y < img.height(); ++y) {
            uchar* line = img.scanLine(y);
            for (int x = 0; x < img.width(); ++x)
                line[x] = (x & 1) ? 255 : 0;
        }
        ASSERT_TRUE(img.save(file, "JPEG", 95));
    }
    ASSERT_EQ(view->size(), form->cmb->size());
    openImage(file);
    ASSERT_TRUE(view->cmMyMap);
    EXPECT_TRUE(responder.boxes.empty()) << responder.boxes.front().text.toStdString();
    EXPECT_EQ(view->baseSize(), QSize(10000, 8000));
    EXPECT_TRUE(view->baseImage().isNull()) << "never held whole";
    const double whole = std::min(view->width() / 10000.0, view->height() / 8000.0);
    EXPECT_DOUBLE_EQ(view->scale(), whole);

    auto greyShare = [&] {
        const QImage& shown = view->displayedImage();
        int grey = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                grey += std::abs(qGray(shown.pixel(x, y)) - 128) < 40 ? 1 : 0;
        return grey / double(shown.width() * shown.height());
    };
    EXPECT_GT(greyShare(), 0.95) << "the overview smoothly scaled";

    // Three points by pen, each given the true position of the pixel under the pen.
    for (const QPoint p : { QPoint(60, 50), QPoint(400, 80), QPoint(200, 300) }) {
        const QPoint at = p + view->drawingOffset();
        const QPoint pixel = view->displayToBase(at.x(), at.y());
        const roamtrace::gpsutils::GeoPoint where = big.positionOf(pixel.x(), pixel.y());
        onModal<MapReferencePointDialog>([&where](MapReferencePointDialog& d) {
            typeInto(d.miLat, MapReferencePointDialog::angleText(where.lat));
            typeInto(d.miLon, MapReferencePointDialog::angleText(where.lon));
            QTest::mouseClick(d.bOK, Qt::LeftButton);
        });
        QTest::mouseClick(view, Qt::LeftButton, {}, at);
        ASSERT_TRUE(viewActionsDone(*view)) << "the tap at " << p.x() << "," << p.y();
    }
    ASSERT_EQ(view->cmMyMap->vRefPoints.size(), 3u);
    ASSERT_TRUE(view->cmMyMap->isCalibrated());
    EXPECT_LT(view->cmMyMap->maxResidual(), 1.0);

    // Saved with the scan's own size; the overview pyramid is built meanwhile and then drawn.
    action(QStringLiteral("S"));
    EXPECT_FALSE(view->isMapModified());
    roamtrace::maputils::CalibratedMap saved(file);
    EXPECT_EQ(saved.imgW, 10000);
    EXPECT_EQ(saved.imgH, 8000);
    EXPECT_TRUE(saved.isCalibrated());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->overviewBuildText().isEmpty(); }, 120000));
    action(QStringLiteral("W"));
    EXPECT_GT(greyShare(), 0.95) << "the overview from the pyramid";
    qunsetenv("XDG_CACHE_HOME");
}

// asks; No writes nothing, Yes writes this map's own file with its own image name.
TEST_F(CalibrateFormTest, SavingOverAReferenceFileOfAnotherImageAsksInThoseWords)
{
    const QString scan = writeScan({ { 300, 400 }, { 700, 450 }, { 500, 700 } });
    const QString mpr = QFileInfo(scan).dir().filePath(QStringLiteral("town.mpr"));
    QFile f(mpr);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray text = f.readAll();
    text.replace("town.png\n", "village.png\n");
    f.resize(0);
    f.write(text);
    f.close();
    openImage(scan);
    ASSERT_TRUE(view->cmMyMap);
    EXPECT_EQ(view->cmMyMap->vRefPoints.size(), 3u);
    // A point moved onto its own pixel: a change to save.
    ASSERT_TRUE(
        view->cmMyMap->moveReferencePoint(0, QPoint(view->cmMyMap->vRefPoints[0].iX, view->cmMyMap->vRefPoints[0].iY)));
    form->updateFormState();
    for (int answer : { ivu::Responder::NO, ivu::Responder::YES }) {
        responder.boxes.clear();
        responder.boxAnswer = answer;
        action(QStringLiteral("S"));
        ASSERT_EQ(responder.boxes.size(), 1u);
        EXPECT_EQ(responder.boxes[0].title, QStringLiteral("Reference file of another image"));
        EXPECT_TRUE(responder.boxes[0].text.contains(QStringLiteral("names the image village.png, not town.png")))
            << responder.boxes[0].text.toStdString();
    }
    QFile back(mpr);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_TRUE(back.readAll().startsWith("town.png\n"));
    EXPECT_FALSE(view->isMapModified());
}

// A reference file that is no reference file is said when its image is opened, not shown
// as a plain uncalibrated map.
TEST_F(CalibrateFormTest, AnUnreadableReferenceFileIsSaidOnOpening)
{
    const QString scan = writeScan({});
    QFile f(QFileInfo(scan).dir().filePath(QStringLiteral("town.mpr")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("town.png\n1000,1000\n2,0,1\n 48.000000, 002.000000, 0000.00, 00010\n");
    f.close();
    openImage(scan);
    ASSERT_EQ(responder.boxes.size(), 1u);
    EXPECT_EQ(responder.boxes[0].title, QStringLiteral("Map not read whole"));
    EXPECT_TRUE(responder.boxes[0].text.contains(QStringLiteral("town.mpr: ")) &&
        responder.boxes[0].text.contains(QStringLiteral("line 4 skipped: not a reference point")))
        << responder.boxes[0].text.toStdString();
}

TEST_F(CalibrateFormTest, UndecodableImageIsReportedAndTheCurrentMapStays)
{
    openImage(writeScan({ { 300, 400 }, { 700, 450 } }));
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
    openImage(writeScan({ { 300, 400 } }));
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
    // Three places well inside the scan, wherever the view shows it.
    for (const QPoint pixel : { QPoint(60, 60), QPoint(940, 80), QPoint(500, 940) })
        tapAndType(view->baseToDisplay(pixel.x(), pixel.y()) + view->drawingOffset());
    ASSERT_EQ(view->cmMyMap->vRefPoints.size(), 3u);
    EXPECT_TRUE(view->isMapModified());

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
    EXPECT_FALSE(view->isMapModified());

    onModal<TileMapDialog>([](TileMapDialog& d) {
        QTest::keyClick(d.kiNb, Qt::Key_Up);
        QTest::keyRelease(d.kiNb, Qt::Key_F1);
    });
    action(QStringLiteral("T"));
    EXPECT_TRUE(responder.boxes.empty());
    EXPECT_EQ(form->mlStatus->text(), QStringLiteral("Wrote 9 tiles to %1").arg(home.filePath(QStringLiteral("flow"))));

    const QString tiles = home.filePath(QStringLiteral("tiles"));
    ASSERT_TRUE(QDir().mkpath(tiles));
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) {
            const QString name = QStringLiteral("town_%1_%2").arg(c).arg(r);
            const QSize size = QImageReader(home.filePath(QStringLiteral("flow/%1.png").arg(name))).size();
            EXPECT_EQ(size, QSize(c == 2 ? 332 : 334, r == 2 ? 332 : 334)) << name.toStdString();
            for (const char* ext : { ".png", ".mpr" }) {
                ASSERT_TRUE(QFile::rename(home.filePath(QStringLiteral("flow/") + name + QLatin1String(ext)),
                    tiles + QLatin1Char('/') + name + QLatin1String(ext)))
                    << name.toStdString() << ext;
            }
        }
    }

    // A known place is drawn on its own scan pixel, within one pixel.
    roamtrace::maputils::TiledMap set(tiles);
    ASSERT_EQ(set.mapCount(), 9);
    set.setScale(set.findCenterMinScale());
    for (const QPoint known : { QPoint(700, 300), QPoint(120, 880), QPoint(334, 334) }) {
        const roamtrace::gpsutils::GeoPoint where = truth.positionOf(known.x(), known.y());
        set.setMapCenter(roamtrace::gpsutils::MapReferencePoint(where.lat, where.lon, 50, 50));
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
    const QString scan = writeScan({ { 420, 380 }, { 600, 470 }, { 480, 620 } });
    for (const QSize size : { QSize(480, 640), QSize(240, 320) }) {
        ivu::Screen::setSize(size);
        MainApplication other;
        CalibrateForm* panel = other.getMyCalibForm();
        panel->resize(size);
        panel->show();
        QCoreApplication::processEvents();
        responder.files.push_back(scan);
        chooseMenuItem(panel->pdMapActions, Qt::Key_F2, QStringLiteral("O"));
        ASSERT_TRUE(menuActionsDone());
        // The opened scan, before the best pair is chosen (the user guide's first step). The
        // header line wraps and keeps the height its lines need once the panel is laid out.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return panel->mlStatus->height() >= panel->mlStatus->heightForWidth(panel->mlStatus->width()); },
            10000))
            << panel->mlStatus->height() << " < " << panel->mlStatus->heightForWidth(panel->mlStatus->width()) << ": "
            << panel->mlStatus->text().toStdString();
        const QString opened =
            QStringLiteral("%1/calibrate-open-%2x%3.png").arg(outDir).arg(size.width()).arg(size.height());
        EXPECT_TRUE(panel->grab().toImage().save(opened)) << opened.toStdString();
        chooseMenuItem(panel->pdMapActions, Qt::Key_F2, QStringLiteral("F"));
        ASSERT_TRUE(menuActionsDone());
        ASSERT_EQ(panel->cmb->stateReferenceDisplay, CalibratedMapBrowser::STATE_DISPLAYDOUBLE);
        const QImage shot = panel->grab().toImage();
        EXPECT_EQ(shot.size(), size);
        const QString file =
            QStringLiteral("%1/calibrate-map-%2x%3.png").arg(outDir).arg(size.width()).arg(size.height());
        EXPECT_TRUE(shot.save(file)) << file.toStdString();
        panel->hide();
    }
}

// A user at 240 x 320 calibrates a slightly rotated scan with the keypad and the pen alone,
// and every action is counted: open, zoom in once, then per point a drag to bring it into view,
// a tap on it, the latitude, a tap on the longitude field, the longitude and Enter; then save.
TEST_F(CalibrateFormTest, FourPointsAt240x320WithKeypadAndPenInFewActions)
{
    const QString outDir = QStringLiteral(ROAMTRACE_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(outDir));
    const QSize screen(240, 320);
    ivu::Screen::setSize(screen);
    MainApplication other;
    CalibrateForm* panel = other.getMyCalibForm();
    CalibratedMapBrowser* cmb = panel->cmb;
    panel->resize(screen);
    panel->show();
    QCoreApplication::processEvents();

    SyntheticMap turned(46.5, 7.9, 1000, 1000, 0.5, 1.0);
    const QString dir = home.filePath(QStringLiteral("turned"));
    QDir().mkpath(dir);
    const QString file = dir + QStringLiteral("/sheet.png");
    ASSERT_TRUE(turned.codedImage().save(file));

    int actions = 0;
    int typed = 0;
    int shot = 0;
    auto screenshot = [&](QWidget* w, const char* what) {
        const QString name =
            QStringLiteral("%1/calibrate-240x320-%2-%3.png").arg(outDir).arg(++shot).arg(QLatin1String(what));
        EXPECT_TRUE(w->grab().save(name)) << name.toStdString();
    };
    auto menu = [&](const QString& code) {
        chooseMenuItem(panel->pdMapActions, Qt::Key_F2, code); // the action key, then a tap on the item
        actions += 2;
        ASSERT_TRUE(menuActionsDone()) << "the action " << code.toStdString() << " did not end";
    };
    auto key = [&](QWidget* w, Qt::Key k) {
        QTest::keyClick(w, k);
        ++actions;
    };
    auto drag = [&](QPoint from, QPoint to) {
        QTest::mousePress(cmb, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(cmb, from + (to - from) * step / 4);
        QTest::mouseRelease(cmb, Qt::LeftButton, {}, to); // the map is redrawn at its new place here
        ++actions;
    };

    // Open: the menu, then the file chooser (a file and its Open button).
    responder.files.push_back(file);
    menu(QStringLiteral("O"));
    actions += 2;
    ASSERT_TRUE(cmb->cmMyMap);
    screenshot(panel, "opened");

    cmb->setFocus();
    const double opened = std::min(cmb->width() / 1000.0, cmb->height() / 1000.0);
    key(cmb, Qt::Key_Return); // zoom in once: a display pixel is two scan pixels
    ASSERT_TRUE(QTest::qWaitFor([&] { return cmb->scale() != opened; }, 5000)) << "opened whole";
    ASSERT_EQ(cmb->scale(), 2 * opened);

    const QPoint targets[] = { { 150, 160 }, { 850, 140 }, { 860, 850 }, { 130, 870 } };
    for (int k = 0; k < 4; ++k) {
        const QPoint target = targets[k];
        // Drag the target to the middle of the view.
        const QPoint shown = cmb->baseToDisplay(target.x(), target.y()) + cmb->drawingOffset();
        const QPoint middle(cmb->width() / 2, cmb->height() / 2);
        if ((shown - middle).manhattanLength() > 40)
            drag(middle, middle + (middle - shown));
        const QPoint at = cmb->baseToDisplay(target.x(), target.y()) + cmb->drawingOffset();
        ASSERT_TRUE(cmb->rect().contains(at)) << k;
        const QPoint pixel = cmb->displayToBase(at.x(), at.y());
        EXPECT_LE((pixel - target).manhattanLength(), 2) << k;
        const roamtrace::gpsutils::GeoPoint where = turned.positionOf(target.x(), target.y());
        const QString lat = QString::number(where.lat, 'f', 6);
        const QString lon = QString::number(where.lon, 'f', 6);
        onModal<MapReferencePointDialog>([&](MapReferencePointDialog& d) {
            if (k < 2) {
                EXPECT_TRUE(d.miLat->text().isEmpty()) << "starts empty before a calibration";
            } else {
                EXPECT_FALSE(d.miLat->text().isEmpty()) << "starts where the calibration puts the tap";
            }
            if (k == 0)
                screenshot(&d, "dialog");
            EXPECT_EQ(d.focusWidget(), d.miLat);
            QTest::keyClicks(d.miLat, lat); // over the offered text, which starts selected
            typed += static_cast<int>(lat.size());
            QTest::mouseClick(d.miLon, Qt::LeftButton); // a tap on the longitude selects it whole
            ++actions;
            QCoreApplication::processEvents();
            EXPECT_EQ(d.focusWidget(), d.miLon);
            QTest::keyClicks(d.miLon, lon);
            typed += static_cast<int>(lon.size());
            key(d.miLon, Qt::Key_Return);
        });
        QTest::mouseClick(cmb, Qt::LeftButton, {}, at);
        ++actions;
        ASSERT_TRUE(viewActionsDone(*cmb)) << k;
        ASSERT_EQ(cmb->cmMyMap->vRefPoints.size(), static_cast<size_t>(k + 1));
        if (k == 1)
            screenshot(panel, "two-points");
    }
    screenshot(panel, "four-points");
    const roamtrace::maputils::CalibratedMap& map = *cmb->cmMyMap;
    EXPECT_EQ(map.fit(), roamtrace::maputils::CalibratedMap::Fit::AFFINE);
    EXPECT_TRUE(panel->mlStatus->text().startsWith(QStringLiteral("4 points, rotated 1.0\u00b0, largest residual ")))
        << panel->mlStatus->text().toStdString();
    EXPECT_LE(cmb->cmMyMap->maxResidual(), 2.0);

    // The whole image again, by its key; the points stay on show.
    key(cmb, Qt::Key_W);
    EXPECT_LE(cmb->displayedImage().width(), cmb->width());
    EXPECT_LE(cmb->displayedImage().height(), cmb->height());
    actions -= 1; // only to look: not part of the calibration
    screenshot(panel, "whole");

    menu(QStringLiteral("S"));
    EXPECT_EQ(panel->mlStatus->text(), QStringLiteral("Saved sheet.mpr"));
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/sheet.mpr")));
    screenshot(panel, "saved");

    std::cout << "[ count    ] four points at 240x320: " << actions << " actions, " << typed << " typed characters\n";
    RecordProperty("actions", actions);
    RecordProperty("typed", typed);
    EXPECT_LE(actions, 25);
}

// A scan drawn on its UTM grid (zone 32 north, 1 km lines 200 pixels apart, turned 0.8
// degrees) is calibrated at 240 x 320 by four kilometre crossings, and every action is
// counted: zoom in twice; for the first crossing a tap on it, a tap on the grid choice, its
// reference typed and Enter; for each further one a tap and Enter on the values counted up.
TEST_F(CalibrateFormTest, FourGridCrossingsAt240x320InFewActions)
{
    const QSize screen(240, 320);
    ivu::Screen::setSize(screen);
    MainApplication other;
    CalibrateForm* panel = other.getMyCalibForm();
    CalibratedMapBrowser* cmb = panel->cmb;
    panel->resize(screen);
    panel->show();
    QCoreApplication::processEvents();

    // The true pixel of grid values.
    constexpr double TURN = 0.8 * 3.14159265358979323846 / 180.0;
    const auto pixelOf = [&](double e, double n) {
        const double u = (e - 413000.0) * 0.2, v = (5124000.0 - n) * 0.2;
        return QPointF(400 + std::cos(TURN) * u - std::sin(TURN) * v, 400 + std::sin(TURN) * u + std::cos(TURN) * v);
    };
    QImage scan(1000, 1000, QImage::Format_RGB32);
    scan.fill(Qt::white);
    {
        QPainter g(&scan);
        g.setPen(QPen(QColor(40, 40, 160), 1));
        for (int k = -3; k <= 4; ++k) {
            g.drawLine(pixelOf(413000 + 1000.0 * k, 5128000), pixelOf(413000 + 1000.0 * k, 5119000));
            g.drawLine(pixelOf(409000, 5124000 - 1000.0 * k), pixelOf(418000, 5124000 - 1000.0 * k));
        }
    }
    const QString dir = home.filePath(QStringLiteral("grid"));
    QDir().mkpath(dir);
    const QString file = dir + QStringLiteral("/sheet.png");
    ASSERT_TRUE(scan.save(file));
    responder.files.push_back(file);
    chooseMenuItem(panel->pdMapActions, Qt::Key_F2, QStringLiteral("O"));
    ASSERT_TRUE(menuActionsDone());
    ASSERT_TRUE(cmb->cmMyMap);

    int actions = 0;
    int typed = 0;
    cmb->setFocus();
    const double opened = cmb->scale();
    // Zoom in twice, to about one scan pixel per display pixel: the four crossings around the
    // middle stay in view.
    for (const double before : { opened, 2 * opened }) {
        QTest::keyClick(cmb, Qt::Key_Return);
        ++actions;
        ASSERT_TRUE(QTest::qWaitFor([&] { return cmb->scale() != before; }, 5000));
    }

    // The crossings around the first, in kilometres east and north of it.
    const QPoint steps[] = { { 0, 0 }, { 1, 0 }, { 1, -1 }, { 0, -1 } };
    const char* const offers[] = { "", "32 north 414000 5124000", "32 north 414000 5123000",
        "32 north 413000 5123000" };
    for (int k = 0; k < 4; ++k) {
        const QPointF drawn = pixelOf(413000 + 1000.0 * steps[k].x(), 5124000 + 1000.0 * steps[k].y());
        const QPoint at = cmb->baseToDisplay(qRound(drawn.x()), qRound(drawn.y())) + cmb->drawingOffset();
        ASSERT_TRUE(cmb->rect().contains(at)) << k << ": " << at.x() << "," << at.y();
        onModal<MapReferencePointDialog>([&](MapReferencePointDialog& d) {
            if (k == 0) {
                QTest::mouseClick(d.mchkGrid, Qt::LeftButton);
                ++actions;
                QCoreApplication::processEvents();
                EXPECT_EQ(d.focusWidget(), d.miGrid) << "the grid choice goes on to its field";
                const QString reference = QStringLiteral("32T 413000 5124000");
                QTest::keyClicks(d.miGrid, reference);
                ++actions;
                typed += static_cast<int>(reference.size());
            } else {
                EXPECT_EQ(d.choice(), MapReferencePointDialog::CHOICE_GRID);
                EXPECT_EQ(d.miGrid->text(), QString::fromLatin1(offers[k])) << k;
                EXPECT_EQ(d.focusWidget(), d.miGrid);
            }
            QTest::keyClick(d.focusWidget(), Qt::Key_Return);
            ++actions;
        });
        QTest::mouseClick(cmb, Qt::LeftButton, {}, at);
        ++actions;
        ASSERT_TRUE(viewActionsDone(*cmb)) << k;
        ASSERT_EQ(cmb->cmMyMap->vRefPoints.size(), static_cast<std::size_t>(k + 1));
    }
    const QString outDir = QStringLiteral(ROAMTRACE_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(outDir));
    EXPECT_TRUE(panel->grab().save(outDir + QStringLiteral("/calibrate-240x320-grid-crossings.png")));

    roamtrace::maputils::CalibratedMap& map = *cmb->cmMyMap;
    ASSERT_EQ(map.fit(), roamtrace::maputils::CalibratedMap::Fit::GRID) << map.fitDescription().toStdString();
    EXPECT_TRUE(panel->mlStatus->text().startsWith(QStringLiteral("4 points in UTM zone 32N, rotated ")))
        << panel->mlStatus->text().toStdString();
    EXPECT_NEAR(map.rotationDegrees(), 0.8, 0.3); // a pixel's tap over 200 pixels is 0.3 degrees
    EXPECT_TRUE(cmb->residualText(0).endsWith(QStringLiteral(" m"))) << cmb->residualText(0).toStdString();
    // The taps fall on whole display pixels: the crossings a kilometre beyond those picked
    // within two pixels.
    for (const QPoint km : { QPoint(-1, 1), QPoint(2, 1), QPoint(2, -2), QPoint(-1, -2) }) {
        const double e = 413000 + 1000.0 * km.x(), n = 5124000 + 1000.0 * km.y();
        double lat = 0, lon = 0;
        GeographicLib::UTMUPS::Reverse(32, true, e, n, lat, lon);
        roamtrace::gpsutils::GeoPoint p(lat, lon, 0.0);
        roamtrace::gpsutils::GeoDirection scratch;
        const QPointF got = map.pixelOf(p, scratch);
        const QPointF want = pixelOf(e, n);
        EXPECT_LT(std::hypot(got.x() - want.x(), got.y() - want.y()), 2.0) << km.x() << "," << km.y();
    }

    std::cout << "[ count    ] four grid crossings at 240x320: " << actions << " actions, " << typed
              << " typed characters\n";
    RecordProperty("actions", actions);
    RecordProperty("typed", typed);
    EXPECT_LE(actions, 12);
}

// "Import map" writes calibrated maps into the maps folder, or says which file failed and why.
TEST_F(CalibrateFormTest, ImportMapWritesIntoTheMapsFolderOrSaysWhy)
{
    const QString src = home.filePath(QStringLiteral("src"));
    ASSERT_TRUE(QDir().mkpath(src));
    const std::string cd = "cd '" + src.toStdString() + "' && ";
    ASSERT_EQ(std::system((cd +
                  "gdal_create -q -of GTiff -outsize 300 200 -bands 3 -burn 80 plain.tif && "
                  "gdal_translate -q -a_srs EPSG:32631 -a_ullr 440000 5420000 443000 5418000 "
                  "plain.tif utm.tif")
                              .c_str()),
        0);
    // No maps folder is set in a fresh home: the maps go beside the chosen file.
    ASSERT_TRUE(app->choices().mapDir.isEmpty());
    const QString maps = src;

    responder.files.push_back(src + QStringLiteral("/utm.tif"));
    action(QStringLiteral("I"));
    ASSERT_FALSE(responder.boxes.empty());
    EXPECT_EQ(responder.boxes.back().title, QStringLiteral("Import map"));
    EXPECT_NE(
        responder.boxes.back().text.indexOf(QStringLiteral("utm.tif imported into %1 as 1 calibrated map.").arg(maps)),
        -1)
        << responder.boxes.back().text.toStdString();
    roamtrace::maputils::TiledMap set(maps);
    EXPECT_EQ(set.mapCount(), 1);

    responder.files.push_back(src + QStringLiteral("/plain.tif"));
    action(QStringLiteral("I"));
    EXPECT_EQ(responder.boxes.back().title, QStringLiteral("Import error"));
    EXPECT_NE(responder.boxes.back().text.indexOf(src + QStringLiteral("/plain.tif: has no georeferencing")), -1)
        << responder.boxes.back().text.toStdString();
}

// A scan georeferenced by ground control points: the import's message lists their residuals,
// largest first, so that a mistyped point is found; past five the rest are counted.
TEST_F(CalibrateFormTest, ImportMapShowsTheResidualOfEachControlPoint)
{
    const QString src = home.filePath(QStringLiteral("src"));
    ASSERT_TRUE(QDir().mkpath(src));
    // A 3 x 3 grid of points on 10 m pixels and a tenth 50 m east of its place.
    std::string gcps;
    for (const int y : { 0, 100, 200 }) {
        for (const int x : { 0, 150, 300 }) {
            gcps += " -gcp " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(440000 + 10 * x) +
                " " + std::to_string(5420000 - 10 * y);
        }
    }
    gcps += " -gcp 75 50 440800 5419500";
    ASSERT_EQ(std::system(("cd '" + src.toStdString() +
                  "' && gdal_create -q -of GTiff -outsize 300 200 -bands 3 -burn 80 plain.tif && "
                  "gdal_translate -q -a_srs EPSG:32631" +
                  gcps + " plain.tif gcp.tif")
                              .c_str()),
        0);
    responder.files.push_back(src + QStringLiteral("/gcp.tif"));
    action(QStringLiteral("I"));
    ASSERT_FALSE(responder.boxes.empty());
    EXPECT_EQ(responder.boxes.back().title, QStringLiteral("Import map"));
    const QString text = responder.boxes.back().text;
    EXPECT_NE(
        text.indexOf(QStringLiteral("\nResiduals, largest first:\nground control point 10 (pixel 75, line 50): ")), -1)
        << text.toStdString();
    EXPECT_NE(text.indexOf(QStringLiteral(" (largest)\nground control point ")), -1) << text.toStdString();
    EXPECT_NE(text.indexOf(QStringLiteral("\n5 more, each at most ")), -1) << text.toStdString();
}

} // namespace
