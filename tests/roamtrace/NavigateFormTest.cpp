#include "AppTestSupport.h"

#include "roamtrace/NavigateForm.h"
#include "roamtrace/maputils/view/TiledMapBrowser.h"

#include <QDir>
#include <QLabel>

using roamtrace::MainApplication;
using roamtrace::NavigateForm;
using roamtrace::RoamTraceAppForm;
using roamtrace::maputils::TiledMapBrowser;

namespace {

const QString kWaypoints = QStringLiteral(ROAMTRACE_BINARY_DIR "/samples/demo-waypoints.txt");

QString label(const char* text) { return RoamTraceAppForm::mnemonicText(QString::fromUtf8(text)); }

class NavigateFormTest : public AppTest {};

TEST_F(NavigateFormTest, WithoutASavedStateTheViewStartsIn23AndTheItemsSaySo)
{
    writeSettings("MinDistance=5\n");
    MainApplication app;
    app.readOptionsFile();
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
    app.readOptionsFile();
    NavigateForm* n = app.getMyNavigateForm();
    n->setMyTMState(23 & ~TiledMapBrowser::STATE_DISPLAYWP);
    EXPECT_EQ(n->miDispWaypoints->text(), label("Waypoints on$W"));
    responder.files = {kWaypoints};
    n->executeAction(QStringLiteral("O"));
    EXPECT_EQ(n->miDispWaypoints->text(), label("Waypoints off$W"));
    EXPECT_TRUE(n->getMyTMState() & TiledMapBrowser::STATE_DISPLAYWP);
    EXPECT_GE(n->tmb->myTrWaypoints.getSize(), 5);
    EXPECT_EQ(app.myLastWaypoints, kWaypoints);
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
        const int loaded = n->tmb->myTrWaypoints.getSize();
        EXPECT_GE(loaded, 5);
        QTest::keyClick(n->tmb, 'w'); // a waypoint in the middle
        EXPECT_EQ(n->tmb->myTrWaypoints.getSize(), loaded + 1);
        responder.boxAnswer = ivu::Responder::NO;
        chooseMenuItem(n->bGoto, Qt::Key_F1, QStringLiteral("X"));
        QCoreApplication::processEvents();
        ASSERT_EQ(responder.boxes.size(), 1u);
        EXPECT_EQ(responder.boxes[0].title, QStringLiteral("Save current Waypoints"));
        EXPECT_EQ(responder.boxes[0].text, QStringLiteral("Current waypoints are not saved.\nYou may Lose changes.\nDo it anyway?"));
        EXPECT_TRUE(n->isVisible());

        responder.boxAnswer = ivu::Responder::YES;
        chooseMenuItem(n->pdMapActions, Qt::Key_F2, QStringLiteral("Z"));
        QCoreApplication::processEvents();
        EXPECT_EQ(n->tmb->myTrWaypoints.getSize(), 0);
        EXPECT_FALSE(app.myLastWaypoints.has_value());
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
        QTRY_COMPARE_WITH_TIMEOUT(n->getMyTMState() & TiledMapBrowser::STATE_FOLLOW, TiledMapBrowser::STATE_FOLLOW, 3000);
        EXPECT_EQ(n->miSwapState->text(), label("Free moves$F"));
        chooseMenuItem(n->bGoto, Qt::Key_F1, QStringLiteral("X"));
    });
    runApp(app);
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
        {missing, QStringLiteral("The maps folder %1 does not exist").arg(missing)},
        {empty, QStringLiteral("No maps in %1: put calibrated maps there, or calibrate one on the Calibrate panel").arg(empty)},
        {demoMaps, QStringLiteral("No GPS position: showing the centre of the maps")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        writeSettings(QStringLiteral("Maps=%1\n").arg(c.folder).toUtf8());
        MainApplication app;
        app.readOptionsFile();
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
