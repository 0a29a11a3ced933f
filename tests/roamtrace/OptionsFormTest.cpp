#include "AppTestSupport.h"

#include "runtime/SystemPorts.h"

#include "roamtrace/ui/ActionKeySensitiveButton.h"
#include "roamtrace/ConvertForm.h"
#include "roamtrace/DistanceForm.h"
#include "roamtrace/NavigateForm.h"
#include "roamtrace/OptionsForm.h"
#include "roamtrace/maputils/view/TiledMapBrowser.h"
#include "roamtrace/gpsutils/io/Converters.h"
#include "roamtrace/gpsutils/recording/PositionTracer.h"
#include "roamtrace/gpsutils/receiver/SerialGPSConnection.h"

#include <QComboBox>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalSpy>

using roamtrace::MainApplication;
using roamtrace::OptionsForm;

namespace {

class OptionsFormTest : public AppTest { };

TEST_F(OptionsFormTest, ActionKeysWorkTheBottomControlsOnRelease)
{
    MainApplication app;
    static_cast<void>(app.readOptionsFile()); // no settings file: the defaults
    OptionsForm* options = app.getMyOptionsForm();
    options->show();
    options->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(options));
    QMenu* left = options->bGoto->menu();
    QMenu* right = options->bReset->menu();

    QTest::keyPress(options->bGPSPort, Qt::Key_F1);
    EXPECT_FALSE(left->isVisible()) << "a press does nothing";
    QTest::keyRelease(options->bGPSPort, Qt::Key_F1);
    EXPECT_TRUE(left->isVisible());
    EXPECT_TRUE(options->bGoto->hasFocus());
    QTest::keyRelease(left, Qt::Key_F1); // the open menu has the keys now
    EXPECT_FALSE(left->isVisible());

    QTest::keyRelease(options->bGoto, Qt::Key_F2);
    EXPECT_TRUE(right->isVisible());
    QTest::keyRelease(right, Qt::Key_F1); // the other key closes this menu, opens its own
    EXPECT_FALSE(right->isVisible());
    EXPECT_TRUE(left->isVisible());
    QTest::keyRelease(left, Qt::Key_F1);

    // Typed letters are text, never action keys; the action keys also work from an input.
    QTest::keyClicks(options->inpMapDir, QStringLiteral("pq"));
    EXPECT_FALSE(left->isVisible());
    EXPECT_FALSE(right->isVisible());
    QTest::keyRelease(options->inpMapDir, Qt::Key_F1);
    EXPECT_TRUE(left->isVisible());
    left->hide();
    options->hide();

    // On the Convert panel the right action key presses its button.
    roamtrace::ConvertForm* convert = app.getMyConvertForm();
    convert->show();
    QSignalSpy pressed(convert->bConvert, &QPushButton::clicked);
    QTest::keyPress(convert->bGoto, Qt::Key_F2);
    EXPECT_EQ(pressed.count(), 0);
    QTest::keyRelease(convert->bGoto, Qt::Key_F2);
    EXPECT_EQ(pressed.count(), 1);
    convert->hide();
}

TEST_F(OptionsFormTest, DistanceChoiceKeepsAnInBetweenValueUntilPressed)
{
    struct Row {
        double saved;
        QCheckBox* OptionsForm::*box;
    };
    const Row rows[] = { { 75, &OptionsForm::cD050 }, { 3, &OptionsForm::cD005 }, { 5000, &OptionsForm::cD500 },
        { 10, &OptionsForm::cD010 }, { 99.9, &OptionsForm::cD050 } };
    for (const Row& row : rows) {
        writeSettings("MinDistance=" + QByteArray::number(row.saved) + "\n");
        MainApplication app;
        ASSERT_TRUE(app.readOptionsFile());
        OptionsForm* options = app.getMyOptionsForm();
        EXPECT_TRUE((options->*row.box)->isChecked()) << row.saved;
        EXPECT_EQ(options->chosenMinDistance(), row.saved);
    }

    writeSettings("MinDistance=75\nUnitsIndex=7\n");
    MainApplication app;
    // Leave through the Distance panel and come back, then press a choice.
    ivu::Form::setShowHook([&](ivu::Form& form) {
        auto* panel = qobject_cast<roamtrace::RoamTraceAppForm*>(&form);
        ASSERT_NE(panel, nullptr);
        auto* left = qobject_cast<roamtrace::PullDownForKey*>(panel->leftControl());
        if (auto* options = qobject_cast<OptionsForm*>(&form)) {
            if (app.minDistance() == 75 && options->chosenMinDistance() == 75) {
                EXPECT_TRUE(options->cD050->isChecked());
                if (form.property("visited").toBool()) {
                    QTest::mouseClick(options->cD020, Qt::LeftButton);
                    EXPECT_EQ(options->chosenMinDistance(), 20);
                    chooseMenuItem(left, Qt::Key_F1, QStringLiteral("X"));
                } else {
                    form.setProperty("visited", true);
                    chooseMenuItem(left, Qt::Key_F1, QStringLiteral("D"));
                }
            }
        } else {
            EXPECT_EQ(app.minDistance(), 75) << "leaving without a press keeps 75 m";
            EXPECT_EQ(app.choices().units, 7);
            chooseMenuItem(left, Qt::Key_F1, QStringLiteral("P"));
        }
    });
    runApp(app);
    EXPECT_EQ(app.minDistance(), 20);
    EXPECT_TRUE(readSettings().contains("MinDistance=20.0\n"));
}

TEST_F(OptionsFormTest, ResetThenLeavingMakesANewConnectionAndTracerWithTheDefaults)
{
    const QString log = home.filePath(QStringLiteral("other.txt"));
    writeSettings("Log=" + log.toUtf8() +
        "\nMinDistance=20\nUnitsIndex=1\n"
        "GPS={name=/dev/null-gps,rate=9600,bits=8,parity=0,stop=1}\nLast=1\nTracerStatus=HOLD\n");
    MainApplication app;
    const roamtrace::gpsutils::SerialGPSConnection* oldConnection = nullptr;
    const roamtrace::gpsutils::PositionTracer* oldTracer = nullptr;
    std::shared_ptr<roamtrace::gpsutils::SerialPortOptions> oldOptions;
    int visits = 0;
    ivu::Form::setShowHook([&](ivu::Form& form) {
        ++visits;
        if (auto* options = qobject_cast<OptionsForm*>(&form)) {
            oldConnection = app.connection();
            oldTracer = app.tracer();
            oldOptions = app.getMySPO();
            EXPECT_EQ(options->lGPSPortc->text(), QStringLiteral("/dev/null-gps"));
            chooseMenuItem(options->bReset, Qt::Key_F2, QStringLiteral("R"));
            // The reset runs once the menu has closed; then leave for the Distance panel.
            QTimer::singleShot(0, options, [options] {
                EXPECT_EQ(options->lGPSPortc->text(), ivu::SystemPorts::firstPort());
                EXPECT_EQ(options->inpTrackFile->text(), MainApplication::getDefaulLogFilePath());
                EXPECT_TRUE(options->cD050->isChecked());
                EXPECT_TRUE(options->cKMHM->isChecked());
                chooseMenuItem(options->bGoto, Qt::Key_F1, QStringLiteral("D"));
            });
            return;
        }
        // Distance panel, after updateOptions.
        EXPECT_NE(app.connection(), oldConnection);
        EXPECT_NE(app.tracer(), oldTracer);
        EXPECT_NE(app.getMySPO(), oldOptions);
        EXPECT_EQ(*app.getMySPO(), app.defaultPortOptions());
        EXPECT_EQ(app.connection()->currentSPO, app.defaultPortOptions());
        EXPECT_EQ(app.tracer()->connection(), app.connection());
        EXPECT_EQ(app.tracer()->getStatus(), roamtrace::gpsutils::PositionTracer::STATUS_HOLD);
        EXPECT_EQ(app.tracer()->getMinDistance(), 50);
        EXPECT_EQ(app.logFileName(), MainApplication::getDefaulLogFilePath());
        EXPECT_EQ(app.choices().units, 0);
        // The Distance panel, the map view and the feed of the navigation guidance.
        ASSERT_EQ(app.tracer()->displayers().size(), 3u);
        EXPECT_EQ(app.tracer()->displayers()[0], app.getMyDistanceForm());
        // Already in the file, not only when the program ends.
        EXPECT_TRUE(readSettings().contains(
            "GPS={name=" + ivu::SystemPorts::firstPort().toUtf8() + ",rate=auto,bits=8,parity=0,stop=1}\n"));
        EXPECT_TRUE(readSettings().contains("MinDistance=50.0\nUnitsIndex=0\n")) << readSettings().toStdString();
        form.close();
    });
    runApp(app);
    EXPECT_EQ(visits, 2);
    EXPECT_TRUE(readSettings().contains(
        "GPS={name=" + ivu::SystemPorts::firstPort().toUtf8() + ",rate=auto,bits=8,parity=0,stop=1}\n"));
}

// The coordinate format: chosen from the list or typed as an EPSG code; a text that names no
// format, or no projected grid, is said and the format before stays.
TEST_F(OptionsFormTest, CoordinateFormatFromTheListOrAnEpsgCode)
{
    MainApplication app;
    OptionsForm* options = app.getMyOptionsForm();
    EXPECT_EQ(options->cbCoordinates->currentText(), QStringLiteral("Degrees, minutes, seconds"));
    options->cbCoordinates->setCurrentIndex(options->cbCoordinates->findText(QStringLiteral("MGRS 1 m")));
    options->updateValues();
    EXPECT_EQ(options->chosenCoordinateFormat().name(), "mgrs");
    EXPECT_TRUE(responder.boxes.empty());
    options->cbCoordinates->setEditText(QStringLiteral("epsg:3035"));
    options->updateValues();
    EXPECT_EQ(options->chosenCoordinateFormat().name(), "EPSG:3035");
    for (const char* bad : { "EPSG:4326", "furlongs" }) {
        SCOPED_TRACE(bad);
        responder.boxes.clear();
        options->cbCoordinates->setEditText(QString::fromLatin1(bad));
        options->updateValues();
        ASSERT_EQ(responder.boxes.size(), 1u);
        EXPECT_EQ(responder.boxes[0].title, QStringLiteral("Positions"));
        EXPECT_TRUE(responder.boxes[0].text.endsWith(QStringLiteral("Positions stay in Degrees, minutes, seconds.")))
            << responder.boxes[0].text.toStdString();
        EXPECT_EQ(options->chosenCoordinateFormat(), roamtrace::gpsutils::CoordinateFormat());
    }
    EXPECT_NE(responder.boxes[0].text.indexOf(QStringLiteral("\"furlongs\" is no coordinate format")), -1);
}

TEST_F(OptionsFormTest, CancelBringsBackTheApplicationsValuesAndOptionsObject)
{
    writeSettings("MinDistance=100\nUnitsIndex=1\nMaps=/my/maps\n");
    MainApplication app;
    ASSERT_TRUE(app.readOptionsFile());
    OptionsForm* options = app.getMyOptionsForm();
    options->executeAction(QStringLiteral("R"));
    EXPECT_NE(options->chosenPortOptions(), app.getMySPO());
    EXPECT_EQ(options->inpMapDir->text(), MainApplication::getDefaultMapDirPath());
    EXPECT_EQ(options->chosenMinDistance(), 50);

    options->executeAction(QStringLiteral("A"));
    EXPECT_EQ(options->chosenPortOptions(), app.getMySPO());
    EXPECT_EQ(options->chosenMinDistance(), 100);
    EXPECT_TRUE(options->cD100->isChecked());
    EXPECT_EQ(options->chosenUnits(), 1);
    EXPECT_TRUE(options->cKTNM->isChecked());
    EXPECT_EQ(options->inpMapDir->text(), QStringLiteral("/my/maps"));

    // The port editor edits the application's own options; Cancel in the menu keeps that.
    responder.portEdit = [](roamtrace::gpsutils::SerialPortOptions& o) { o.name = "/dev/ttyACM0"; };
    QTest::mouseClick(options->bGPSPort, Qt::LeftButton);
    EXPECT_EQ(app.getMySPO()->name, "/dev/ttyACM0");
    EXPECT_EQ(options->lGPSPortc->text(), QStringLiteral("/dev/ttyACM0"));
    options->executeAction(QStringLiteral("A"));
    EXPECT_EQ(options->lGPSPortc->text(), QStringLiteral("/dev/ttyACM0"));

    // The choosers: save mode for the log, directory mode for the maps; cancel changes nothing.
    responder.files = { QStringLiteral("/logs/new.txt"), QString() };
    QTest::mouseClick(options->bLog, Qt::LeftButton);
    QTest::mouseClick(options->bMap, Qt::LeftButton);
    EXPECT_EQ(options->chosenLogFile(), QStringLiteral("/logs/new.txt"));
    EXPECT_EQ(options->inpTrackFile->text(), QStringLiteral("/logs/new.txt"));
    EXPECT_EQ(options->inpMapDir->text(), QStringLiteral("/my/maps"));
    ASSERT_EQ(responder.chooserModes.size(), 2u);
    EXPECT_EQ(responder.chooserModes[0], ivu::Responder::FileMode::Save);
    EXPECT_EQ(responder.chooserModes[1], ivu::Responder::FileMode::Directory);
    EXPECT_EQ(responder.chooserStarts[1], QStringLiteral("/my/maps"));
}

TEST_F(OptionsFormTest, ReadOnlySettingsShowTheErrorBoxAndThePanelStillCloses)
{
    writeSettings("Last=1\nMinDistance=20\n");
    const QByteArray before = readSettings();
    ASSERT_TRUE(QFile::setPermissions(settingsPath(), QFileDevice::ReadOwner | QFileDevice::ReadUser));
    MainApplication app;
    int shown = 0;
    ivu::Form::setShowHook([&](ivu::Form& form) {
        ++shown;
        auto* options = qobject_cast<OptionsForm*>(&form);
        ASSERT_NE(options, nullptr);
        chooseMenuItem(options->bGoto, Qt::Key_F1, QStringLiteral("X"));
    });
    runApp(app);
    EXPECT_EQ(shown, 1);
    ASSERT_EQ(responder.boxes.size(), 1u);
    EXPECT_EQ(responder.boxes[0].title, QStringLiteral("Error"));
    EXPECT_EQ(responder.boxes[0].text, QStringLiteral("Error writing options file :roamtrace.ini"));
    EXPECT_EQ(readSettings(), before);
    QFile::setPermissions(settingsPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace

namespace {

// A maps folder that does not exist is said when the panel is left, with an offer to create it;
// No is asked only once for that folder.
TEST_F(OptionsFormTest, MissingMapsFolderIsSaidAndCanBeCreated)
{
    MainApplication app;
    static_cast<void>(app.readOptionsFile()); // no settings file: the defaults
    OptionsForm* options = app.getMyOptionsForm();
    const QString missing = home.filePath(QStringLiteral("new/maps"));
    const QString question = QStringLiteral("The maps folder %1 does not exist.\nCreate it?").arg(missing);

    options->inpMapDir->setText(missing);
    responder.boxAnswer = ivu::Responder::NO;
    options->updateValues();
    options->updateValues();
    ASSERT_EQ(responder.boxes.size(), 1u);
    EXPECT_EQ(responder.boxes[0].title, QStringLiteral("Maps folder"));
    EXPECT_EQ(responder.boxes[0].text, question);
    EXPECT_FALSE(QFileInfo(missing).exists());

    responder.boxes.clear();
    options->inpMapDir->setText(missing + QStringLiteral("2"));
    responder.boxAnswer = ivu::Responder::YES;
    options->updateValues();
    ASSERT_EQ(responder.boxes.size(), 1u);
    EXPECT_TRUE(QFileInfo(missing + QStringLiteral("2")).isDir());
    EXPECT_EQ(options->chosenMapDir(), missing + QStringLiteral("2"));
}

} // namespace

// The off-route alarm's values typed on the panel, at the smallest screen: an older settings
// file is written back byte for byte until one differs from its default; a value out of range
// or no number is said, and the one before stays; what is taken reaches the followed route's
// alarm at once and the file.
TEST_F(OptionsFormTest, OffRouteAlarmValuesAreCheckedTakenAndSavedOnlyOnceChosen)
{
    ivu::Screen::setSize({ 240, 320 });
    // A first start writes the file of a version without the alarm keys.
    std::function<void(OptionsForm&)> onShow;
    ivu::Form::setShowHook([&](ivu::Form& form) {
        auto* options = qobject_cast<OptionsForm*>(&form);
        ASSERT_NE(options, nullptr);
        if (onShow)
            onShow(*options);
        chooseMenuItem(options->bGoto, Qt::Key_F1, QStringLiteral("X"));
    });
    {
        MainApplication app;
        runApp(app);
    }
    const QByteArray older = readSettings();
    ASSERT_FALSE(older.contains("\nOffRoute")) << older.toStdString();
    onShow = [](OptionsForm& options) {
        EXPECT_EQ(options.inpAlarmDistance->text(), QStringLiteral("50"));
        EXPECT_EQ(options.inpAlarmInterval->text(), QStringLiteral("30"));
        EXPECT_EQ(options.inpAlarmHdop->text(), QStringLiteral("5"));
    };
    {
        MainApplication app;
        runApp(app);
    }
    EXPECT_EQ(readSettings(), older) << "an untouched panel leaves the file as it was";

    onShow = [](OptionsForm& options) {
        options.inpAlarmDistance->selectAll();
        QTest::keyClicks(options.inpAlarmDistance, QStringLiteral("80"));
        options.inpAlarmInterval->selectAll();
        QTest::keyClicks(options.inpAlarmInterval, QStringLiteral("1 minute"));
        options.inpAlarmHdop->selectAll();
        QTest::keyClicks(options.inpAlarmHdop, QStringLiteral("0.5"));
        // The frame as typed into, for people to look at.
        QWidget* frame = options.inpAlarmHdop->parentWidget();
        EXPECT_LE(frame->mapTo(&options, QPoint(frame->width(), 0)).x(), 240);
        ASSERT_TRUE(QDir().mkpath(QStringLiteral(ROAMTRACE_BINARY_DIR "/screenshots")));
        EXPECT_TRUE(frame->grab().save(QStringLiteral(ROAMTRACE_BINARY_DIR "/screenshots/options-alarm-240x320.png")));
    };
    MainApplication app;
    runApp(app);
    ASSERT_EQ(responder.boxes.size(), 1u);
    EXPECT_EQ(responder.boxes[0].title, QStringLiteral("Off-route alarm"));
    EXPECT_EQ(responder.boxes[0].text,
        QStringLiteral("The alarm's interval takes a number from 0 to 3600 s, not \"1 minute\": it stays 30 s.\n"
                       "The HDOP limit takes a number from 1 to 50, not \"0.5\": it stays 5."));
    const roamtrace::gpsutils::OffRouteAlarm& alarm = app.getMyNavigateForm()->tmb->guidance().route().alarm();
    EXPECT_EQ(alarm.settings(), (roamtrace::gpsutils::OffRouteAlarm::Settings{ 80, 30, 5 }));
    EXPECT_EQ(readSettings(), older + "OffRouteDistance=80.0\n");
    EXPECT_EQ(app.getMyOptionsForm()->inpAlarmInterval->text(), QStringLiteral("30"));
}

// A handheld's keypad has Up, Down and Enter but no Tab: on the smallest screen the keys alone
// reach the log file and the maps folder, the rows scroll to show them, and Enter opens their
// choosers.
TEST_F(OptionsFormTest, KeypadReachesLogAndMapsOnTheSmallestScreen)
{
    ivu::Screen::setSize({ 240, 320 });
    MainApplication app;
    static_cast<void>(app.readOptionsFile()); // no settings file: the defaults
    OptionsForm* options = app.getMyOptionsForm();
    options->show();
    options->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(options));
    options->bGPSPort->setFocus(Qt::OtherFocusReason);
    auto* scroll = options->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    const auto shown = [scroll](QWidget* w) {
        const QRect r(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
        return scroll->viewport()->rect().contains(r);
    };
    ASSERT_FALSE(shown(options->bMap)) << "the rows fit: nothing to scroll to";
    const auto downTo = [&](QWidget* target) {
        for (int presses = 0; presses < 30 && QApplication::focusWidget() != target; ++presses)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        return QApplication::focusWidget() == target;
    };
    ASSERT_TRUE(downTo(options->inpTrackFile));
    EXPECT_TRUE(shown(options->inpTrackFile));
    ASSERT_TRUE(downTo(options->bLog));
    EXPECT_TRUE(shown(options->bLog));
    QTest::keyClick(options->bLog, Qt::Key_Return);
    ASSERT_EQ(responder.chooserModes.size(), 1u);
    EXPECT_EQ(responder.chooserModes.back(), ivu::Responder::FileMode::Save);
    ASSERT_TRUE(downTo(options->bMap));
    EXPECT_TRUE(shown(options->bMap));
    QTest::keyClick(options->bMap, Qt::Key_Return);
    ASSERT_EQ(responder.chooserModes.size(), 2u);
    EXPECT_EQ(responder.chooserModes.back(), ivu::Responder::FileMode::Directory);
    // And Up goes back to the port button at the top, shown again.
    for (int presses = 0; presses < 30 && QApplication::focusWidget() != options->bGPSPort; ++presses)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), options->bGPSPort);
    EXPECT_TRUE(shown(options->bGPSPort));
    options->hide();
}
