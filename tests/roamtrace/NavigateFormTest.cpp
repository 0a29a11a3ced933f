#include "AppTestSupport.h"

#include "roamtrace/NavigateForm.h"
#include "roamtrace/maputils/model/MapFolderWatcher.h"
#include "roamtrace/maputils/view/TiledMapBrowser.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QSignalSpy>

using roamtrace::MainApplication;
using roamtrace::NavigateForm;
using roamtrace::RoamTraceAppForm;
using roamtrace::maputils::TiledMapBrowser;

namespace {

const QString kWaypoints = QStringLiteral(ROAMTRACE_BINARY_DIR "/samples/demo-waypoints.txt");

QString label(const char* text)
{
    return RoamTraceAppForm::mnemonicText(QString::fromUtf8(text));
}

class NavigateFormTest : public AppTest { };

TEST_F(NavigateFormTest, WithoutASavedStateTheViewStartsIn23AndTheItemsSaySo)
{
    writeSettings("MinDistance=5\n");
    MainApplication app;
    ASSERT_TRUE(app.readOptionsFile());
    NavigateForm* n = app.getMyNavigateForm();
    EXPECT_EQ(n->getMyTMState(), 23);
    EXPECT_EQ(n->miSwapState->text(), label("Free moves$F"));
    EXPECT_EQ(n->miSwapLock->text(), label("Lock waypoints$K"));
    EXPECT_EQ(n->miDispWaypoints->text(), label("Waypoints off$W"));
    EXPECT_EQ(n->miDispTrack->text(), label("Track off$T"));
    EXPECT_TRUE(n->miDelete->isEnabled());
    EXPECT_TRUE(n->miInvert->isEnabled());

    n->executeAction(QStringLiteral("K"));
    EXPECT_EQ(n->miSwapLock->text(), label("Unlock waypoints$K"));
    EXPECT_FALSE(n->miDelete->isEnabled());
    EXPECT_FALSE(n->miInvert->isEnabled());
    EXPECT_TRUE(n->menuWaypointActions->actions().front()->isEnabled()); // Set Next

    // Nothing changed since the last load: saving asks for no file.
    n->executeAction(QStringLiteral("S"));
    EXPECT_TRUE(responder.chooserModes.empty());
}

TEST_F(NavigateFormTest, OpeningHiddenWaypointsShowsThem)
{
    MainApplication app;
    static_cast<void>(app.readOptionsFile()); // no settings file: the defaults
    NavigateForm* n = app.getMyNavigateForm();
    n->setMyTMState(23 & ~TiledMapBrowser::STATE_DISPLAYWP);
    EXPECT_EQ(n->miDispWaypoints->text(), label("Waypoints on$W"));
    responder.files = { kWaypoints };
    n->executeAction(QStringLiteral("O"));
    EXPECT_EQ(n->miDispWaypoints->text(), label("Waypoints off$W"));
    EXPECT_TRUE(n->getMyTMState() & TiledMapBrowser::STATE_DISPLAYWP);
    EXPECT_GE(n->tmb->waypoints().getSize(), 5);
    EXPECT_EQ(app.lastWaypoints(), kWaypoints);
    ASSERT_EQ(responder.chooserModes.size(), 1u);
    EXPECT_EQ(responder.chooserModes[0], ivu::Responder::FileMode::Open);
}

// Leaving with changed waypoints asks; No stays; New clears the list and the file named in
// the settings, so nothing is asked any more and no waypoint file is loaded after a restart.
TEST_F(NavigateFormTest, UnsavedWaypointsAreGuardedAndNewForgetsTheFile)
{
    writeSettings(QStringLiteral("Last=4\nLastWaypoints=%1\n").arg(kWaypoints).toUtf8());
    MainApplication app;
    int shown = 0;
    ivu::Form::setShowHook([&](ivu::Form& form) {
        auto* n = qobject_cast<NavigateForm*>(&form);
        ASSERT_NE(n, nullptr);
        ++shown;
        const int loaded = n->tmb->waypoints().getSize();
        EXPECT_GE(loaded, 5);
        QTest::keyClick(n->tmb, 'w'); // a waypoint in the middle
        EXPECT_EQ(n->tmb->waypoints().getSize(), loaded + 1);
        responder.boxAnswer = ivu::Responder::NO;
        chooseMenuItem(n->bGoto, Qt::Key_F1, QStringLiteral("X"));
        QCoreApplication::processEvents();
        ASSERT_EQ(responder.boxes.size(), 1u);
        EXPECT_EQ(responder.boxes[0].title, QStringLiteral("Save current Waypoints"));
        EXPECT_EQ(responder.boxes[0].text,
            QStringLiteral("Current waypoints are not saved.\nYou may Lose changes.\nDo it anyway?"));
        EXPECT_TRUE(n->isVisible());

        responder.boxAnswer = ivu::Responder::YES;
        chooseMenuItem(n->pdMapActions, Qt::Key_F2, QStringLiteral("Z"));
        QCoreApplication::processEvents();
        EXPECT_EQ(n->tmb->waypoints().getSize(), 0);
        EXPECT_FALSE(app.lastWaypoints().has_value());
        chooseMenuItem(n->bGoto, Qt::Key_F1, QStringLiteral("X"));
        QCoreApplication::processEvents();
        EXPECT_EQ(responder.boxes.size(), 2u); // New asked; leaving an empty list does not
    });
    runApp(app);
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(readSettings().contains("LastWaypoints="));
    EXPECT_TRUE(readSettings().contains("NavigationLastStatus=23"));
}

TEST_F(NavigateFormTest, DoubleEnterOnTheMapWorksAsTheFollowItem)
{
    writeSettings("Last=4\n");
    MainApplication app;
    ivu::Form::setShowHook([&](ivu::Form& form) {
        auto* n = qobject_cast<NavigateForm*>(&form);
        ASSERT_NE(n, nullptr);
        n->tmb->setFocus();
        for (int i = 0; i < 2; ++i) {
            QTest::keyPress(n->tmb, Qt::Key_Return);
            QTest::keyRelease(n->tmb, Qt::Key_Return);
        }
        QTRY_COMPARE_WITH_TIMEOUT(n->getMyTMState() & TiledMapBrowser::STATE_FOLLOW, 0, 3000);
        EXPECT_EQ(n->miSwapState->text(), label("Follow position$F"));
        chooseMenuItem(n->pdMapActions, Qt::Key_F2, QStringLiteral("F"));
        QTRY_COMPARE_WITH_TIMEOUT(
            n->getMyTMState() & TiledMapBrowser::STATE_FOLLOW, TiledMapBrowser::STATE_FOLLOW, 3000);
        EXPECT_EQ(n->miSwapState->text(), label("Free moves$F"));
        chooseMenuItem(n->bGoto, Qt::Key_F1, QStringLiteral("X"));
    });
    runApp(app);
}

// Two waypoints, "Save waypoints", Enter in the chooser: the waypoints go to a new file in
// the log's folder, never over the track log; the log and the settings file are refused by
// name, and replacing another file is asked first.
TEST_F(NavigateFormTest, SavingWaypointsNeverReplacesTheTrackLog)
{
    writeSettings("Last=4\n");
    MainApplication app;
    ASSERT_TRUE(app.readOptionsFile());
    const QString log = app.choices().logFile;
    QByteArray recording;
    for (int k = 0; k < 61; ++k)
        recording += QStringLiteral("46.%1,7.5,500\n").arg(100 + k).toUtf8();
    {
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(recording);
    }
    const QString other = QFileInfo(log).dir().filePath(QStringLiteral("route.txt"));
    {
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me\n");
    }
    auto bytes = [](const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    ivu::Form::setShowHook([&](ivu::Form& form) {
        auto* n = qobject_cast<NavigateForm*>(&form);
        ASSERT_NE(n, nullptr);
        const QPoint middle(n->tmb->width() / 2, n->tmb->height() / 2);
        QTest::mouseClick(n->tmb, Qt::LeftButton, {}, middle - QPoint(40, 30));
        QTest::mouseClick(n->tmb, Qt::LeftButton, {}, middle + QPoint(40, 30));
        ASSERT_EQ(n->tmb->waypoints().getSize(), 2);

        responder.files = { ScriptedResponder::ENTER };
        chooseMenuItem(n->pdMapActions, Qt::Key_F2, QStringLiteral("S"));
        QCoreApplication::processEvents();
        ASSERT_EQ(responder.chooserStarts.size(), 1u);
        const QString saved = QFileInfo(log).dir().filePath(QStringLiteral("waypoints.txt"));
        EXPECT_EQ(responder.chooserStarts[0], saved);
        EXPECT_EQ(bytes(log), recording);
        EXPECT_EQ(bytes(saved).count('\n'), 2);
        EXPECT_FALSE(n->tmb->waypointsChanged());
        EXPECT_TRUE(responder.boxes.empty());

        // The log and the settings file by name: refused with the reason, nothing written.
        struct Row {
            QString target;
            const char* says;
        };
        for (const Row& r : { Row{ log, "is the track log being written" },
                 Row{ ivu::ProgramDirectory::join(QStringLiteral("roamtrace.ini")), "is the settings file" } }) {
            const QByteArray before = bytes(r.target);
            n->tmb->setWaypointsChanged(true);
            responder.boxes.clear();
            responder.files = { r.target };
            chooseMenuItem(n->pdMapActions, Qt::Key_F2, QStringLiteral("S"));
            QCoreApplication::processEvents();
            ASSERT_EQ(responder.boxes.size(), 1u) << r.says;
            EXPECT_TRUE(responder.boxes[0].text.contains(QString::fromLatin1(r.says)))
                << responder.boxes[0].text.toStdString();
            EXPECT_EQ(bytes(r.target), before);
            EXPECT_TRUE(n->tmb->waypointsChanged());
        }

        // Another existing file: asked by name first; No keeps it, Yes replaces it.
        for (int answer : { ivu::Responder::NO, ivu::Responder::YES }) {
            responder.boxes.clear();
            responder.boxAnswers = { answer };
            responder.files = { other };
            chooseMenuItem(n->pdMapActions, Qt::Key_F2, QStringLiteral("S"));
            QCoreApplication::processEvents();
            ASSERT_EQ(responder.boxes.size(), 1u);
            EXPECT_EQ(responder.boxes[0].title, QStringLiteral("Replace file"));
            EXPECT_TRUE(responder.boxes[0].text.contains(other));
            EXPECT_EQ(bytes(other) == "keep me\n", answer == ivu::Responder::NO);
        }
        EXPECT_EQ(bytes(log), recording);
        chooseMenuItem(n->bGoto, Qt::Key_F1, QStringLiteral("X"));
    });
    runApp(app);
    EXPECT_EQ(bytes(log), recording);
}

// An item that the "Actions" menu and the map's hold menu share runs once, from either.
TEST_F(NavigateFormTest, EachMenuChoiceRunsItsActionOnce)
{
    writeSettings("Last=4\n");
    MainApplication app;
    ivu::Form::setShowHook([&](ivu::Form& form) {
        auto* n = qobject_cast<NavigateForm*>(&form);
        ASSERT_NE(n, nullptr);
        auto chooseInHoldMenu = [&](QAction* item) {
            QMenu* menu = n->menuNoWaypointActions;
            menu->popup(n->tmb->mapToGlobal(QPoint(20, 20)));
            const QPoint at = menu->actionGeometry(item).center();
            QTest::mouseMove(menu, at);
            QTest::mouseClick(menu, Qt::LeftButton, {}, at);
            QCoreApplication::processEvents();
        };
        struct Row {
            QAction* item;
            int bit;
        };
        for (const Row& r : { Row{ n->miDispWaypoints, TiledMapBrowser::STATE_DISPLAYWP },
                 Row{ n->miDispTrack, TiledMapBrowser::STATE_DISPLAYTR } }) {
            const int before = n->getMyTMState() & r.bit;
            chooseInHoldMenu(r.item);
            EXPECT_NE(n->getMyTMState() & r.bit, before) << r.item->text().toStdString();
            r.item->trigger(); // as the "Show" submenu of "Actions" does
            QCoreApplication::processEvents();
            EXPECT_EQ(n->getMyTMState() & r.bit, before) << r.item->text().toStdString();
        }
        QAction* rescale = nullptr;
        for (QAction* a : n->menuNoWaypointActions->actions())
            if (RoamTraceAppForm::actionCode(a) == QLatin1String("1"))
                rescale = a;
        ASSERT_NE(rescale, nullptr);
        int rebuilds = n->tmb->rebuildCount();
        chooseInHoldMenu(rescale);
        EXPECT_EQ(n->tmb->rebuildCount() - rebuilds, 1);
        rebuilds = n->tmb->rebuildCount();
        chooseMenuItem(n->pdMapActions, Qt::Key_F2, QStringLiteral("1"));
        QCoreApplication::processEvents();
        EXPECT_EQ(n->tmb->rebuildCount() - rebuilds, 1);
        chooseMenuItem(n->bGoto, Qt::Key_F1, QStringLiteral("X"));
    });
    runApp(app);
}

// Waypoints that cannot be loaded at start-up and maps left out of the set are said when the
// panel shows, naming the files.
TEST_F(NavigateFormTest, StartUpProblemsAreSaidInThePanel)
{
    QDir(home.path()).mkpath(QStringLiteral("maps"));
    {
        QFile junk(home.filePath(QStringLiteral("maps/junk.mpr")));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray("\x01\x02\x03\n\x04", 5));
        QFile photo(home.filePath(QStringLiteral("photo.jpg")));
        ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
        static const char jpegStart[] = "\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01";
        photo.write(QByteArray(jpegStart, sizeof jpegStart - 1));
    }
    writeSettings(QStringLiteral("Last=4\nMaps=%1\nLastWaypoints=%2\n")
                      .arg(home.filePath(QStringLiteral("maps")), home.filePath(QStringLiteral("photo.jpg")))
                      .toUtf8());
    MainApplication app;
    ivu::Form::setShowHook([&](ivu::Form& form) {
        auto* n = qobject_cast<NavigateForm*>(&form);
        ASSERT_NE(n, nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(responder.boxes.size(), std::size_t(1), 3000);
        const QString text = responder.boxes[0].text;
        EXPECT_TRUE(text.contains(QStringLiteral("junk.mpr: line 1"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("photo.jpg: line 1: binary data"))) << text.toStdString();
        chooseMenuItem(n->bGoto, Qt::Key_F1, QStringLiteral("X"));
    });
    runApp(app);
    EXPECT_EQ(responder.boxes.size(), 1u);
}

} // namespace

namespace {

// An empty Navigate view says why, in the guidance line and over the view when it has no map.
TEST_F(NavigateFormTest, EachBlankCaseSaysWhyInWords)
{
    const QString missing = home.filePath(QStringLiteral("no-such-folder"));
    const QString empty = home.filePath(QStringLiteral("empty-maps"));
    ASSERT_TRUE(QDir().mkpath(empty));
    const QString demoMaps = QStringLiteral(ROAMTRACE_BINARY_DIR "/samples/demo-maps");
    struct Case {
        QString folder;
        QString sentence;
    };
    const Case cases[] = {
        { missing, QStringLiteral("The maps folder %1 does not exist").arg(missing) },
        { empty,
            QStringLiteral("No maps in %1: put calibrated maps there, or calibrate one on the Calibrate panel")
                .arg(empty) },
        { demoMaps, QStringLiteral("No GPS position: showing the centre of the maps") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        writeSettings(QStringLiteral("Maps=%1\n").arg(c.folder).toUtf8());
        MainApplication app;
        ASSERT_TRUE(app.readOptionsFile());
        NavigateForm* n = app.getMyNavigateForm();
        n->resize(ivu::Screen::size());
        n->show();
        QCoreApplication::processEvents();
        n->tmb->repaint();
        EXPECT_EQ(n->tmb->statusSentence(), c.sentence);
        EXPECT_EQ(n->lGuide->text(), c.sentence);
        EXPECT_TRUE(n->lGuide->isVisible());
        n->hide();
    }
}

} // namespace

namespace {

// A map put into the maps folder while Navigate is open is shown without ReLoad, and one
// taken away goes, as after an import on the Calibrate panel.
TEST_F(NavigateFormTest, MapsArrivingAndLeavingTheFolderAreTakenWithoutReload)
{
    const QString maps = home.filePath(QStringLiteral("maps"));
    ASSERT_TRUE(QDir().mkpath(maps));
    writeSettings(QStringLiteral("Maps=%1\n").arg(maps).toUtf8());
    MainApplication app;
    ASSERT_TRUE(app.readOptionsFile());
    NavigateForm* n = app.getMyNavigateForm();
    n->resize(ivu::Screen::size());
    n->show();
    n->myMapFolder->wait(); // the folder as it was at the start
    QCoreApplication::processEvents();
    ASSERT_EQ(n->tmb->getMap()->mapCount(), 0);
    QSignalSpy changed(n->myMapFolder, &roamtrace::maputils::MapFolderWatcher::mapSetChanged);

    const QString demo = QStringLiteral(ROAMTRACE_BINARY_DIR "/samples/demo-maps/");
    // The image first and its reference file last, as an import writes them.
    ASSERT_TRUE(QFile::copy(demo + QStringLiteral("detail_0_0.png"), maps + QStringLiteral("/detail_0_0.png")));
    ASSERT_TRUE(QFile::copy(demo + QStringLiteral("detail_0_0.mpr"), maps + QStringLiteral("/detail_0_0.mpr")));
    while (n->tmb->getMap()->mapCount() == 0 && changed.wait(10000)) { }
    ASSERT_EQ(n->tmb->getMap()->mapCount(), 1);
    n->tmb->repaint();
    EXPECT_FALSE(n->tmb->statusSentence().startsWith(QStringLiteral("No maps in")))
        << n->tmb->statusSentence().toStdString();

    ASSERT_TRUE(QFile::remove(maps + QStringLiteral("/detail_0_0.mpr")));
    while (n->tmb->getMap()->mapCount() == 1 && changed.wait(10000)) { }
    EXPECT_EQ(n->tmb->getMap()->mapCount(), 0);
    n->hide();
}

} // namespace

namespace {

// A drag while following ends follow mode in the panel too: the Actions item turns to "Follow
// position", which brings it back, and the guidance line says so until then.
TEST_F(NavigateFormTest, ADragWhileFollowingSaysHowToFollowAgain)
{
    writeSettings(QStringLiteral("Maps=%1\n").arg(QStringLiteral(ROAMTRACE_BINARY_DIR "/samples/demo-maps")).toUtf8());
    MainApplication app;
    ASSERT_TRUE(app.readOptionsFile());
    NavigateForm* n = app.getMyNavigateForm();
    n->resize(ivu::Screen::size());
    n->show();
    QCoreApplication::processEvents();
    n->setMyTMState(n->getMyTMState() | TiledMapBrowser::STATE_FOLLOW);
    ASSERT_NE(n->getMyTMState() & TiledMapBrowser::STATE_FOLLOW, 0);
    const QPoint from(n->tmb->width() / 3, n->tmb->height() / 3);
    QTest::mousePress(n->tmb, Qt::LeftButton, {}, from);
    QTest::mouseMove(n->tmb, from + QPoint(20, 20));
    QTest::mouseMove(n->tmb, from + QPoint(40, 40));
    QTest::mouseRelease(n->tmb, Qt::LeftButton, {}, from + QPoint(40, 40));
    EXPECT_EQ(n->getMyTMState() & TiledMapBrowser::STATE_FOLLOW, 0);
    EXPECT_EQ(n->miSwapState->text().remove(QLatin1Char('&')), QStringLiteral("Follow position"));
    n->tmb->repaint();
    EXPECT_EQ(n->lGuide->text(), NavigateForm::FOLLOW_OFF);
    n->swapState(); // the item chosen: following again, the notice gone
    n->tmb->repaint();
    EXPECT_NE(n->getMyTMState() & TiledMapBrowser::STATE_FOLLOW, 0);
    EXPECT_NE(n->lGuide->text(), NavigateForm::FOLLOW_OFF);
    n->hide();
}

// At 240 x 320 the waypoint file's items sit in a submenu of "Actions": the keypad reaches
// them (Down to its row, Right into it, Down, Enter) as the pen does (a tap on each row).
TEST_F(NavigateFormTest, TheWaypointFileItemsAreReachedByKeysAndPenAt240x320)
{
    ivu::Screen::setSize({ 240, 320 });
    MainApplication app;
    static_cast<void>(app.readOptionsFile()); // no settings file: the defaults
    NavigateForm* n = app.getMyNavigateForm();
    n->resize(ivu::Screen::size());
    n->show();
    QCoreApplication::processEvents();
    QTest::mouseClick(n->tmb, Qt::LeftButton, {}, QPoint(n->tmb->width() / 2, n->tmb->height() / 2));
    ASSERT_EQ(n->tmb->waypoints().getSize(), 1); // something to save
    const auto stepTo = [](QMenu& menu, const std::function<bool(QAction*)>& wanted) {
        for (qsizetype k = 0; k <= menu.actions().size() && !(menu.activeAction() && wanted(menu.activeAction())); ++k)
            QTest::keyClick(&menu, Qt::Key_Down);
        return menu.activeAction() != nullptr && wanted(menu.activeAction());
    };
    QTest::keyRelease(n->pdMapActions, Qt::Key_F2);
    QMenu* actions = n->pdMapActions->menu();
    ASSERT_TRUE(actions->isVisible());
    ASSERT_TRUE(stepTo(*actions, [n](QAction* a) { return a->menu() == n->menuWaypoints; }));
    QTest::keyClick(actions, Qt::Key_Right);
    QMenu* file = n->menuWaypoints;
    ASSERT_TRUE(QTest::qWaitFor([file] { return file->isVisible(); }));
    ASSERT_TRUE(stepTo(*file, [](QAction* a) { return RoamTraceAppForm::actionCode(a) == QStringLiteral("S"); }));
    QTest::keyClick(file, Qt::Key_Return);
    ASSERT_TRUE(menuActionsDone());
    ASSERT_EQ(responder.chooserModes.size(), 1u); // the save chooser, cancelled by the script
    EXPECT_EQ(responder.chooserModes[0], ivu::Responder::FileMode::Save);

    chooseMenuItem(n->pdMapActions, Qt::Key_F2, QStringLiteral("S")); // by pen
    ASSERT_TRUE(menuActionsDone());
    EXPECT_EQ(responder.chooserModes.size(), 2u);
    EXPECT_FALSE(actions->isVisible());
    n->hide();
}

} // namespace

namespace {

// Navigate on the demo maps at 240 x 320, shown, following the position.
class NavigateTypedPositionTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        ivu::Screen::setSize({ 240, 320 });
        writeSettings(QStringLiteral("Maps=%1\n%2")
                          .arg(QStringLiteral(ROAMTRACE_BINARY_DIR "/samples/demo-maps"), extra)
                          .toUtf8());
        app = std::make_unique<MainApplication>();
        ASSERT_TRUE(app->readOptionsFile());
        n = app->getMyNavigateForm();
        n->resize(ivu::Screen::size());
        n->show();
        QCoreApplication::processEvents();
        n->setMyTMState(n->getMyTMState() | TiledMapBrowser::STATE_FOLLOW);
    }
    void TearDown() override
    {
        n->hide();
        app.reset();
        AppTest::TearDown();
    }
    void action(const QString& code)
    {
        chooseMenuItem(n->pdMapActions, Qt::Key_F2, code);
        ASSERT_TRUE(menuActionsDone()) << "the action " << code.toStdString() << " did not end";
    }
    // The position shown at the middle of the view.
    roamtrace::gpsutils::GeoPoint centre()
    {
        roamtrace::gpsutils::GeoPoint p;
        n->tmb->getMap()->getPointFromMap(n->tmb->width() / 2, n->tmb->height() / 2, p);
        return p;
    }

    QString extra; // more settings lines, set before SetUp
    std::unique_ptr<MainApplication> app;
    NavigateForm* n = nullptr;
};

// The demo maps lie in UTM zone 32 about 46.62 N 8.04 E; London lies on none of them.
TEST_F(NavigateTypedPositionTest, GoToPositionSaysWhatItReadRefusesTyposAndCentresThere)
{
    for (QMenu* menu : { n->myMenuMapActions, n->menuWaypoints, n->menuShow }) {
        EXPECT_LE(menu->sizeHint().height(), 320) << menu->title().toStdString() << " is taller than the screen";
        EXPECT_LE(menu->sizeHint().width(), 240) << menu->title().toStdString() << " is wider than the screen";
    }
    roamtrace::gpsutils::GeoPoint before = centre();

    // A typo is refused with the reason and stays to be corrected; the correction is taken.
    responder.typing = { QStringLiteral("32TMS 26579 6355"), QStringLiteral("32tms2657963551") };
    action(QStringLiteral("G"));
    ASSERT_EQ(responder.textQuestions.size(), 1u);
    const ScriptedResponder::TextQuestion& q = responder.textQuestions[0];
    EXPECT_EQ(q.title, QStringLiteral("Go to position"));
    EXPECT_LE(q.size.width(), 240);
    EXPECT_LE(q.size.height(), 320);
    ASSERT_EQ(q.taken, (std::vector<bool>{ false, true }));
    EXPECT_TRUE(q.words[0].contains(QStringLiteral("digits"))) << q.words[0].toStdString();
    EXPECT_EQ(q.fieldAfterOk[0], q.typed[0]) << "a refused text stays to be corrected";
    EXPECT_TRUE(
        q.words[1].startsWith(QStringLiteral("32TMS 26579 63551, MGRS 1 m square in UTM zone 32 north: 46.6215")))
        << q.words[1].toStdString();
    EXPECT_TRUE(q.words[1].contains(QStringLiteral("8.0410"))) << q.words[1].toStdString();
    EXPECT_TRUE(responder.boxes.empty());
    roamtrace::gpsutils::GeoPoint there(46.6215145, 8.0410135, 0.0); // the 1 m square's centre
    roamtrace::gpsutils::GeoPoint shown = centre();
    EXPECT_LT(shown.distance(there), 1.5 / n->tmb->getMap()->dScPixelOnMeters + 1.0);
    EXPECT_GT(shown.distance(before), 100.0);
    // Following would take the map back at the next fix: going there ends it, as a drag does.
    EXPECT_EQ(n->getMyTMState() & TiledMapBrowser::STATE_FOLLOW, 0);
    EXPECT_EQ(n->miSwapState->text().remove(QLatin1Char('&')), QStringLiteral("Follow position"));

    // Outside the maps: said, and the map stays.
    before = centre();
    responder.typing = { QStringLiteral("30UXC9988909362") };
    action(QStringLiteral("G"));
    ASSERT_EQ(responder.boxes.size(), 1u);
    EXPECT_EQ(responder.boxes[0].title, QStringLiteral("Go to position"));
    EXPECT_TRUE(responder.boxes[0].text.contains(QStringLiteral("lies outside the maps")))
        << responder.boxes[0].text.toStdString();
    EXPECT_TRUE(responder.boxes[0].text.contains(QStringLiteral("51.")));
    EXPECT_LT(centre().distance(before), 1.0);

    // Cancelled, and an empty field refused with examples: nothing moves, nothing is said.
    responder.typing = { QString(), ScriptedResponder::TEXT_CANCEL };
    action(QStringLiteral("G"));
    ASSERT_EQ(responder.textQuestions.size(), 3u);
    EXPECT_EQ(responder.textQuestions[2].taken, std::vector<bool>{ false });
    EXPECT_TRUE(responder.textQuestions[2].words[0].startsWith(QStringLiteral("Type a position, for example")));
    EXPECT_EQ(responder.boxes.size(), 1u);
    EXPECT_LT(centre().distance(before), 1.0);
}

} // namespace

namespace {

// A waypoint by its typed position joins the end of the route, selected, and the map goes
// there; locked waypoints offer no such item. Bare numbers are read in the format positions
// are shown in.
TEST_F(NavigateTypedPositionTest, AWaypointAtATypedPositionJoinsTheRoute)
{
    const int before = n->tmb->waypoints().getSize();
    responder.typing = { QStringLiteral("32T 426741 5163823X"), QStringLiteral("32t 426741 5163823") };
    action(QStringLiteral("AP"));
    ASSERT_EQ(responder.textQuestions.size(), 1u);
    const ScriptedResponder::TextQuestion& q = responder.textQuestions[0];
    EXPECT_EQ(q.title, QStringLiteral("Add waypoint"));
    ASSERT_EQ(q.taken, (std::vector<bool>{ false, true }));
    EXPECT_EQ(q.fieldAfterOk[0], q.typed[0]);
    EXPECT_TRUE(q.words[1].startsWith(QStringLiteral("32T 426741 5163823, UTM zone 32 north")))
        << q.words[1].toStdString();
    ASSERT_EQ(n->tmb->waypoints().getSize(), before + 1);
    EXPECT_EQ(n->tmb->getSelectedWaypoint(), before);
    EXPECT_TRUE(n->tmb->waypointsChanged());
    roamtrace::gpsutils::TrackPoint* added = n->tmb->waypoints().getPointAt(before);
    ASSERT_NE(added, nullptr);
    EXPECT_NEAR(added->getLat(), 46.623968, 1e-5);
    EXPECT_NEAR(added->getLon(), 8.043085, 1e-5);
    EXPECT_LT(centre().distance(*added), 1.0) << "the map goes to the new waypoint";
    EXPECT_TRUE(responder.boxes.empty());

    // A waypoint outside the maps is added all the same, and said; the route's length counts it.
    const double length = n->tmb->waypoints().getTotalLength();
    responder.typing = { QStringLiteral("30UXC9988909362") };
    action(QStringLiteral("AP"));
    EXPECT_EQ(n->tmb->waypoints().getSize(), before + 2);
    EXPECT_GT(n->tmb->waypoints().getTotalLength(), length + 500000.0); // London is 700 km away
    ASSERT_EQ(responder.boxes.size(), 1u);
    EXPECT_TRUE(responder.boxes[0].text.contains(QStringLiteral("lies outside the maps")));

    n->executeAction(QStringLiteral("K"));
    EXPECT_FALSE(n->miAddWaypointAt->isEnabled());
    n->executeAction(QStringLiteral("K"));
    EXPECT_TRUE(n->miAddWaypointAt->isEnabled());
}

// With positions shown in the British grid's metres, two bare numbers are that grid's.
class NavigateTypedGridNumbersTest : public NavigateTypedPositionTest {
protected:
    NavigateTypedGridNumbersTest() { extra = QStringLiteral("Coordinates=osgbnum\n"); }
};

TEST_F(NavigateTypedGridNumbersTest, BareNumbersAreTheShownGrid)
{
    responder.typing = { QStringLiteral("530000 180000") };
    action(QStringLiteral("AP"));
    ASSERT_EQ(responder.textQuestions.size(), 1u);
    ASSERT_EQ(responder.textQuestions[0].taken, std::vector<bool>{ true });
    roamtrace::gpsutils::TrackPoint* added = n->tmb->waypoints().getPointAt(n->tmb->waypoints().getSize() - 1);
    ASSERT_NE(added, nullptr);
    EXPECT_NEAR(added->getLat(), 51.50, 0.01); // London
    EXPECT_NEAR(added->getLon(), -0.13, 0.01);
}

} // namespace

namespace {

class NavigateMgrsLinesTest : public NavigateTypedPositionTest {
protected:
    NavigateMgrsLinesTest() { extra = QStringLiteral("Coordinates=mgrs\n"); }
};

// The line naming the target waypoint writes its position in the format of Options, and
// follows a new choice at once.
TEST_F(NavigateMgrsLinesTest, TheTargetsPositionIsWrittenInTheChosenFormat)
{
    ASSERT_TRUE(n->loadWaypoints(kWaypoints));
    n->setNextWaypoint(0); // 46.621510 N 8.041008 E
    n->tmb->repaint();
    EXPECT_EQ(n->lPoint->text(), QStringLiteral("32TMS 26579 63551"));
    app->setCoordinateFormat(*roamtrace::gpsutils::CoordinateFormat::fromName("utm"));
    n->tmb->repaint();
    EXPECT_EQ(n->lPoint->text(), QStringLiteral("32T 0426579 5163551"));
    app->setCoordinateFormat(*roamtrace::gpsutils::CoordinateFormat::fromName("dms"));
    n->tmb->repaint();
    EXPECT_TRUE(n->lPoint->text().startsWith(QStringLiteral("Lat: 46"))) << n->lPoint->text().toStdString();
}

} // namespace
