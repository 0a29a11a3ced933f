#include "roamtrace/MainApplication.h"

#include "roamtrace/CalibrateForm.h"
#include "roamtrace/ConvertForm.h"
#include "roamtrace/DemoRecording.h"
#include "roamtrace/DistanceForm.h"
#include "roamtrace/NavigateForm.h"
#include "roamtrace/maputils/model/GuidanceFeed.h"
#include "roamtrace/maputils/view/TiledMapBrowser.h"
#include "roamtrace/OptionsForm.h"
#include "roamtrace/ui/RoamTraceAppForm.h"
#include "roamtrace/gpsutils/settings/OptionsFileReader.h"
#include "roamtrace/gpsutils/settings/OptionsFileWriter.h"
#include "roamtrace/gpsutils/recording/PositionTracer.h"
#include "roamtrace/gpsutils/receiver/ReplayFilePort.h"
#include "roamtrace/gpsutils/receiver/SerialGPSConnection.h"
#include "runtime/Images.h"
#include "runtime/ProgramDirectory.h"
#include "runtime/Responder.h"
#include "runtime/SystemPorts.h"
#include "runtime/Vm.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <stdexcept>

namespace roamtrace {

namespace {

using gpsutils::PositionTracer;
using gpsutils::SerialGPSConnection;

} // namespace

MainApplication::MainApplication()
    : myAppGlobalIcon(ivu::Images::icon(QStringLiteral("res/roamTrace.png"))),
      myForwarder([this](const gpsutils::ReceiverEvent& event) { postToTracer(event); })
{ }

MainApplication::~MainApplication()
{
    closeConnectionAndTracer();
    mySleepInhibitor.release();
}

void MainApplication::keepAwakeFor(gpsutils::TracerState status)
{
    if (status == gpsutils::TracerState::Off) {
        mySleepInhibitor.release();
        if (myDistanceForm)
            myDistanceForm->lRoute->setNotice({});
        return;
    }
    if (mySleepInhibitor.acquire() || !mySleepInhibitor.isNewProblem())
        return;
    // Said once, where the walker looks: stderr is nothing a handheld's user sees.
    std::fprintf(stderr, "roamtrace: %s\n", mySleepInhibitor.problem().toLocal8Bit().constData());
    getMyDistanceForm()->lRoute->setNotice(
        QStringLiteral("Device may sleep while recording"), mySleepInhibitor.problem());
    getMyNavigateForm()->showNotice(mySleepInhibitor.problem());
}

void MainApplication::postToTracer(const gpsutils::ReceiverEvent& event)
{
    // Runs on the reading thread: the tracer and its displayers live on the UI thread.
    QMetaObject::invokeMethod(
        this,
        [this, event] {
            if (myTr)
                myTr->onEvent(event);
        },
        Qt::QueuedConnection);
}

QString MainApplication::getDefaultMapDirPath()
{
    return ivu::ProgramDirectory::join(QString::fromLatin1(DEFAULTMAPDIR));
}

QString MainApplication::getDefaulLogFilePath()
{
    return ivu::ProgramDirectory::join(QString::fromLatin1(DEFAULTLOGFILE));
}

QString MainApplication::optionsFilePath()
{
    return ivu::ProgramDirectory::join(QString::fromLatin1(OPTIONSFILENAME));
}

SerialGPSConnection* MainApplication::getMySGC()
{
    if (!mySGC) {
        if (!myReplayFile.isEmpty()) {
            mySGC = std::make_unique<SerialGPSConnection>(*getMySPO(), &myForwarder,
                // The demo outing ends where it ends: looping would run it into its own recording.
                std::make_unique<gpsutils::ReplayFilePort>(
                    std::filesystem::path(myReplayFile.toStdString()), false, myReplayChunkMs, !isDemo),
                myGpsEnvironment);
            mySGC->startReading();
        } else {
            mySGC = SerialGPSConnection::getAnActiveSerialGPSConnection(*getMySPO(), &myForwarder, myGpsEnvironment);
        }
    }
    return mySGC.get();
}

std::shared_ptr<gpsutils::SerialPortOptions> MainApplication::getMySPO()
{
    if (!mySPO)
        mySPO = std::make_shared<gpsutils::SerialPortOptions>(defaultPortOptions());
    return mySPO;
}

gpsutils::SerialPortOptions MainApplication::defaultPortOptions() const
{
    gpsutils::SerialPortOptions options = gpsutils::SerialPortOptions::defaults();
    options.name = ivu::SystemPorts::firstPort().toStdString();
    return options;
}

void MainApplication::gpsProblemReported(const QString& message, const QString& error)
{
    // The capture is the connection's side line: the port works, and the recording goes on.
    // Data that are not NMEA are told by the connection's state, while they last.
    if (message == QLatin1String("GPS data")) {
        if (myDistanceForm)
            myDistanceForm->showGpsState();
        return;
    }
    if (message == QLatin1String("GPS capture")) {
        if (myDistanceForm)
            myDistanceForm->showCaptureProblem(error);
        return;
    }
    myGpsProblem = message == QLatin1String("GPS port") ? error : message + QStringLiteral(": ") + error;
    if (myDistanceForm)
        myDistanceForm->showGpsState();
}

GpsStateWords::Source MainApplication::gpsSource() const
{
    GpsStateWords::Source source;
    source.port = myReplayFile.isEmpty() ? QString::fromStdString(mySPO ? mySPO->name : std::string()) : myReplayFile;
    source.isReplay = !myReplayFile.isEmpty();
    source.demoEnded = isDemo && mySGC && mySGC->hasReachedEnd();
    source.portProblem = myGpsProblem;
    if (mySGC) {
        source.setting = QString::fromStdString(mySGC->settingInWords());
        source.briefSetting = QString::fromStdString(mySGC->settingInWords(true));
        source.dataProblem = QString::fromStdString(mySGC->dataProblem());
        mySGC->decoder().copySatellites(source.satellites);
    }
    return source;
}

QString MainApplication::gpsStatusLine(gpsutils::GpsStatus status) const
{
    return GpsStateWords::describe(status, gpsSource(), true);
}

QString MainApplication::gpsStatusText(gpsutils::GpsStatus status) const
{
    return GpsStateWords::describe(status, gpsSource(), false);
}

template <class Panel>
static Panel* makeOnce(std::unique_ptr<Panel>& panel, MainApplication& app)
{
    if (!panel)
        panel = std::make_unique<Panel>(app);
    return panel.get();
}

CalibrateForm* MainApplication::getMyCalibForm()
{
    return makeOnce(myCalibForm, *this);
}
OptionsForm* MainApplication::getMyOptionsForm()
{
    return makeOnce(myOptionsForm, *this);
}
ConvertForm* MainApplication::getMyConvertForm()
{
    return makeOnce(myConvertForm, *this);
}
DistanceForm* MainApplication::getMyDistanceForm()
{
    return makeOnce(myDistanceForm, *this);
}
NavigateForm* MainApplication::getMyNavigateForm()
{
    return makeOnce(myNavigateForm, *this);
}

PanelHost::Choices MainApplication::choices() const
{
    return { myMinDistance, myUnits, myLogFileName, myMapDir, myAlarm };
}

void MainApplication::setCoordinateFormat(const gpsutils::CoordinateFormat& format)
{
    myCoordinateFormat = format;
    if (myNavigateForm)
        myNavigateForm->setCoordinateFormat(myCoordinateFormat);
}

void MainApplication::setUnits(int units)
{
    myUnits = units;
    if (myNavigateForm)
        myNavigateForm->setUnits(gpsutils::UnitSystem::of(myUnits));
}

void MainApplication::setAlarm(const gpsutils::OffRouteAlarm::Settings& alarm)
{
    myAlarm = alarm;
    if (myNavigateForm)
        myNavigateForm->tmb->guidance().route().alarm().apply(myAlarm);
}

PanelHost::RouteStatus MainApplication::routeStatus() const
{
    if (!myNavigateForm)
        return {};
    const auto status = myNavigateForm->tmb->guidance().routeStatus();
    return status ? RouteStatus{ status->text, status->alarm } : RouteStatus{};
}

PanelHost::Choices MainApplication::defaultChoices() const
{
    return { getDefaulMinDistance(), getDefaulUnits(), getDefaulLogFilePath(), getDefaultMapDirPath(),
        gpsutils::OffRouteAlarm::Settings() };
}

void MainApplication::initToDefaultOptions()
{
    using Id = gpsutils::OptionsKey::Id;
    const gpsutils::OptionsValues defaults(ivu::ProgramDirectory::path().toStdString());
    myMapDir = QString::fromStdString(defaults.path(Id::MAPS));
    myLogFileName = QString::fromStdString(defaults.path(Id::LOG));
    myMinDistance = defaults.number(Id::MINDISTANCE);
    myNextActivePanel = defaults.integer(Id::LAST);
    getMySPO();
    myLastActivePanel = defaults.integer(Id::LAST);
    myInitialStatus = defaults.tracerStatus();
    setUnits(defaults.integer(Id::UNITSINDEX));
    setCoordinateFormat(gpsutils::CoordinateFormat());
    isCoordinateFormatFromSettings = false;
    myUnreadCoordinates.clear();
    myAlarmKeys = gpsutils::OffRouteAlarmKeys();
    setAlarm(gpsutils::OffRouteAlarm::Settings());
}

bool MainApplication::readOptionsFile()
{
    using Id = gpsutils::OptionsKey::Id;
    initToDefaultOptions();
    gpsutils::OptionsFileReader reader(ivu::ProgramDirectory::path().toStdString());
    const bool complete = reader.readFile(optionsFilePath().toStdString());
    mySettingsNotice.clear();
    for (const gpsutils::Problem& warning : reader.warnings) {
        const std::string text = warning.text();
        std::fprintf(stderr, "roamtrace: %s\n", text.c_str());
        mySettingsNotice << QString::fromStdString(text);
    }
    myKeptOptionLines = reader.keptLines;
    myOptionsFileMayBeReplaced = reader.mayOverwrite;

    const gpsutils::OptionsValues& options = reader.values;
    const auto text = [&options](Id key) { return QString::fromStdString(options.path(key)); };
    if (options.isSet(Id::GPS)) {
        mySPO = std::make_shared<gpsutils::SerialPortOptions>(options.portOptions());
        // The handheld's port name means nothing here: the system's first port instead.
        if (mySPO->name == gpsutils::SerialPortOptions::defaults().name)
            mySPO->name = defaultPortOptions().name;
    }
    isMapDirFromSettings = options.isSet(Id::MAPS);
    if (isMapDirFromSettings)
        myMapDir = text(Id::MAPS);
    if (options.isSet(Id::LOG))
        myLogFileName = text(Id::LOG);
    if (options.isSet(Id::LASTWAYPOINTS))
        myLastWaypoints =
            options.path(Id::LASTWAYPOINTS).empty() ? std::nullopt : std::optional<QString>(text(Id::LASTWAYPOINTS));
    myLastWaypointsItem = options.integer(Id::LASTWAYPOINTSITEM);
    if (options.isSet(Id::LASTNEXT))
        myLastNext = options.integer(Id::LASTNEXT);
    if (options.isSet(Id::LASTSELECTED))
        myLastSelected = options.integer(Id::LASTSELECTED);
    if (options.isSet(Id::MINDISTANCE))
        myMinDistance = options.number(Id::MINDISTANCE);
    if (options.isSet(Id::UNITSINDEX))
        setUnits(options.integer(Id::UNITSINDEX));
    if (options.isSet(Id::COORDINATES)) {
        if (const auto format = gpsutils::CoordinateFormat::fromName(options.path(Id::COORDINATES))) {
            setCoordinateFormat(*format);
            isCoordinateFormatFromSettings = true;
        } else {
            const std::string warning = "Coordinates=" + options.path(Id::COORDINATES) +
                " is no coordinate format: positions are shown in degrees, minutes and seconds";
            std::fprintf(stderr, "roamtrace: %s\n", warning.c_str());
            mySettingsNotice << QString::fromStdString(warning);
            myUnreadCoordinates = options.path(Id::COORDINATES);
        }
    }
    myOnlineMap = options.isSet(Id::ONLINEMAP) ? std::optional<QString>(text(Id::ONLINEMAP)) : std::nullopt;
    setAlarm(myAlarmKeys.read(options));
    // A panel code out of range was refused by the reader, with a warning: Options comes first.
    if (options.isSet(Id::LAST))
        myLastActivePanel = options.integer(Id::LAST);
    if (options.isSet(Id::TRACERSTATUS))
        myInitialStatus = options.tracerStatus();
    // After the maps directory, which the Navigate panel takes when it is made.
    if (const auto state = options.optionalInteger(Id::NAVIGATIONLASTSTATUS);
        state && options.isSet(Id::NAVIGATIONLASTSTATUS))
        getMyNavigateForm()->setMyTMState(*state);
    return complete;
}

bool MainApplication::writeOptionsFile()
{
    using Id = gpsutils::OptionsKey::Id;
    // A settings path that is not a settings file (a device, a FIFO, a directory, too large)
    // was reported when read and is left alone.
    if (!myOptionsFileMayBeReplaced)
        return false;
    gpsutils::OptionsValues options(ivu::ProgramDirectory::path().toStdString());
    // A value the settings file cannot hold (a path with a line break, a number out of the
    // key's range) leaves the key as it was read: said, since the user set it.
    // What a failed write before this one left: a panel has told it already (Options does).
    myToldWriteProblems = myLastWriteFailed ? mySettingsWriteProblems : QStringList();
    myLastWriteFailed = false;
    mySettingsWriteProblems.clear();
    const auto said = [this](bool kept, Id key) {
        if (!kept) {
            const std::string_view tag = gpsutils::OptionsKey::TABLE[key].tag;
            const QString text = QString::fromUtf8(tag.data(), static_cast<qsizetype>(tag.size() - 1)) +
                QStringLiteral(" not saved: the settings file cannot hold its value");
            std::fprintf(stderr, "roamtrace: %s\n", qPrintable(text));
            mySettingsWriteProblems << text;
        }
    };
    said(options.setPath(Id::MAPS, myMapDir.toStdString()), Id::MAPS);
    said(options.setPath(Id::LOG, myLogFileName.toStdString()), Id::LOG);
    if (myLastWaypoints)
        said(options.setPath(Id::LASTWAYPOINTS, myLastWaypoints->toStdString()), Id::LASTWAYPOINTS);
    if (myLastWaypoints)
        said(options.setInteger(Id::LASTWAYPOINTSITEM, myLastWaypointsItem), Id::LASTWAYPOINTSITEM);
    if (myNavigateForm) {
        said(options.setInteger(Id::NAVIGATIONLASTSTATUS, myNavigateForm->getMyTMState()), Id::NAVIGATIONLASTSTATUS);
        said(options.setInteger(Id::LASTNEXT, myNavigateForm->getNextWaypoint()), Id::LASTNEXT);
        said(options.setInteger(Id::LASTSELECTED, myNavigateForm->getSelectedWaypoint()), Id::LASTSELECTED);
    }
    said(options.setNumber(Id::MINDISTANCE, myMinDistance), Id::MINDISTANCE);
    said(options.setInteger(Id::UNITSINDEX, myUnits), Id::UNITSINDEX);
    // An older file gains the line only once a format other than the first one is chosen.
    if (isCoordinateFormatFromSettings || myCoordinateFormat != gpsutils::CoordinateFormat())
        said(options.setPath(Id::COORDINATES, myCoordinateFormat.name()), Id::COORDINATES);
    else if (!myUnreadCoordinates.empty())
        said(options.setPath(Id::COORDINATES, myUnreadCoordinates), Id::COORDINATES);
    // Only once a source was chosen; "No online map" chosen leaves the line out, which means it.
    if (myOnlineMap)
        said(options.setPath(Id::ONLINEMAP, myOnlineMap->toStdString()), Id::ONLINEMAP);
    if (const auto refused = myAlarmKeys.write(myAlarm, options))
        said(false, *refused);
    options.setPortOptions(*getMySPO());
    said(options.setInteger(Id::LAST, myLastActivePanel), Id::LAST);
    options.setTracerStatus(myTr ? myTr->getStatus() : myInitialStatus);

    if (const gpsutils::Result<void> written = gpsutils::OptionsFileWriter::writeFile(
            optionsFilePath().toStdString(), gpsutils::OptionsFileWriter::text(options, myKeptOptionLines));
        !written) {
        const std::string why = written.problem().text();
        std::fprintf(stderr, "roamtrace: the settings were not saved: %s\n", why.c_str());
        mySettingsWriteProblems << QStringLiteral("The settings were not saved: ") + QString::fromStdString(why);
        myLastWriteFailed = true;
        return false;
    }
    return true;
}

void MainApplication::closeConnectionAndTracer()
{
    if (mySGC)
        mySGC->close();
    if (myTr)
        static_cast<void>(myTr->close()); // a failure reached the log listener as it happened
}

void MainApplication::makeTracer(gpsutils::TracerState status)
{
    // The previous connection object stays alive until the new one exists: its events may still
    // wait in the queue, and the new tracer tells them apart by the connection's address.
    std::unique_ptr<SerialGPSConnection> previous = std::move(mySGC);
    auto tracer =
        std::make_unique<PositionTracer>(getMySGC(), status, std::filesystem::path(myLogFileName.toStdString()));
    tracer->setMinDistance(myMinDistance);
    tracer->setGapSeconds(PositionTracer::DEFAULTGAP);
    tracer->setLogListener([this](const PositionTracer::LogReport& r) { getMyDistanceForm()->showLogReport(r); });
    tracer->setStatusListener([this](gpsutils::TracerState s) { keepAwakeFor(s); });
    keepAwakeFor(tracer->getStatus());
    myTr = std::move(tracer);
    previous.reset();
    DistanceForm* distance = getMyDistanceForm();
    gpsutils::XPositionDisplayer& mapView = getMyNavigateForm()->mapView();
    distance->setCurrentTrack(myTr->track());
    mapView.setCurrentTrack(myTr->track());
    myTr->addDisplayer(distance);
    myTr->addDisplayer(&mapView);
    // Registered last, told first: the view then shows what the guidance knows of this fix.
    if (!myGuidanceFeed) {
        myGuidanceFeed = std::make_unique<maputils::GuidanceFeed>(getMyNavigateForm()->tmb->guidance());
        myGuidanceFeed->setAlarmHandler([] { QApplication::beep(); });
        setAlarm(myAlarm);
    }
    myTr->addDisplayer(myGuidanceFeed.get());
}

void MainApplication::updateOptions()
{
    OptionsForm* options = getMyOptionsForm();
    myMinDistance = options->chosenMinDistance();
    setUnits(options->chosenUnits());
    setCoordinateFormat(options->chosenCoordinateFormat());
    setAlarm(options->chosenAlarm());
    myMapDir = options->chosenMapDir();
    // A port edited in place counts as new options too: the connection holds its own copy.
    const bool newPort = options->chosenPortOptions() != mySPO ||
        (mySGC && options->chosenPortOptions() && mySGC->currentSPO != *options->chosenPortOptions());
    if (newPort && options->chosenPortOptions()) {
        const gpsutils::TracerState status = myTr ? myTr->getStatus() : myInitialStatus;
        if (myTr)
            static_cast<void>(myTr->setStatus(PositionTracer::STATUS_OFF)); // stopping is never refused
        mySPO = options->chosenPortOptions();
        myLogFileName = options->chosenLogFile();
        // The port is exclusive: the old connection lets it go before the new one opens it.
        closeConnectionAndTracer();
        makeTracer(status);
    }
    if (myTr)
        myTr->setMinDistance(myMinDistance);
    if (myLogFileName != options->chosenLogFile()) {
        myLogFileName = options->chosenLogFile();
        if (myTr) {
            // Stopping is never refused; a log that fails to close or to open again is
            // reported to the log listener (the Distance panel) by the tracer.
            const gpsutils::TracerState status = myTr->getStatus();
            static_cast<void>(myTr->setStatus(PositionTracer::STATUS_OFF));
            static_cast<void>(myTr->setLogFileName(std::filesystem::path(myLogFileName.toStdString())));
            static_cast<void>(myTr->setStatus(status));
        }
    }
}

void MainApplication::showSettingsNotice(ivu::Form& panel)
{
    // Lines of the settings file that could not be taken are told over the first panel: the user
    // set them, and stderr is nothing a handheld's user sees.
    if (mySettingsNotice.isEmpty())
        return;
    const QString text = QStringLiteral("The settings file %1 was read in part:\n").arg(optionsFilePath()) +
        mySettingsNotice.join(QLatin1Char('\n'));
    mySettingsNotice.clear();
    panel.whenShown([&panel, text] {
        ivu::Responder::current().messageBox(&panel, QStringLiteral("Settings"), text, ivu::Responder::Buttons::Ok);
    });
}

void MainApplication::tellSettingsWriteProblems()
{
    // Said before the program ends, so that the user knows the choices will not be there next
    // time. A termination (signal, session end) cannot wait for an answer: stderr only.
    if (mySettingsWriteProblems.isEmpty() || mySettingsWriteProblems == myToldWriteProblems || isTerminating)
        return;
    ivu::Responder::current().messageBox(nullptr, QStringLiteral("Settings not saved"),
        mySettingsWriteProblems.join(QLatin1Char('\n')), ivu::Responder::Buttons::Ok);
}

void MainApplication::runPanelLoop()
{
    while (myNextActivePanel >= 0 && !isTerminating) {
        myLastActivePanel = myNextActivePanel;
        switch (myNextActivePanel) {
        case ACTIVECALIBRATION:
            showSettingsNotice(*getMyCalibForm());
            getMyCalibForm()->showModal();
            break;
        case ACTIVEOPTIONS:
            showSettingsNotice(*getMyOptionsForm());
            getMyOptionsForm()->showModal();
            updateOptions();
            // Saved as soon as taken, not only at the end: a handheld whose battery dies, or a
            // killed program, keeps the user's choices.
            getMyOptionsForm()->saveSettings();
            break;
        case ACTIVECONVERT:
            showSettingsNotice(*getMyConvertForm());
            getMyConvertForm()->showModal();
            break;
        case ACTIVEDISTANCE:
            if (myTr) {
                getMyDistanceForm()->updateTracerStatus(*myTr);
                getMyDistanceForm()->updateTrackData(*myTr);
            }
            showSettingsNotice(*getMyDistanceForm());
            getMyDistanceForm()->showModal();
            break;
        case ACTIVENAVIGATE:
            showSettingsNotice(*getMyNavigateForm());
            getMyNavigateForm()->showModal();
            break;
        default:
            break;
        }
        if (myLastActivePanel == myNextActivePanel)
            myNextActivePanel = -1;
    }
}

bool MainApplication::run()
{
    bool ok = true;
    try {
        // The default maps folder is the program's own: there from the start, so that the user
        // finds where maps go (a failure shows on the Navigate panel as a missing folder).
        QDir().mkpath(getDefaultMapDirPath());
        // Unread lines were said on stderr; the defaults stand in for them.
        static_cast<void>(readOptionsFile());
        if (!myDemoMapsFolder.isEmpty())
            applyDemoMaps();
        NavigateForm* navigate = getMyNavigateForm();
        // A waypoint file that cannot be read is said when the Navigate panel shows.
        if (myLastWaypoints)
            static_cast<void>(navigate->loadWaypoints(*myLastWaypoints, &myLastWaypointsItem));
        navigate->setNextWaypoint(myLastNext);
        navigate->setSelectedWaypoint(myLastSelected);
        makeTracer(myInitialStatus);
        if (myStartPanel >= 0)
            myLastActivePanel = myStartPanel;
        myNextActivePanel = myLastActivePanel;
        runPanelLoop();
        static_cast<void>(writeOptionsFile()); // a failure is told below
        tellSettingsWriteProblems();
    } catch (const std::exception& failure) {
        // A failure that escapes a panel ends the program without writing the settings.
        RoamTraceAppForm::dbgL.addExceptionToLog(failure);
        std::fprintf(stderr, "roamtrace: stopped by a failure: %s (settings not written to %s)\n", failure.what(),
            qPrintable(optionsFilePath()));
        ok = false;
    } catch (...) {
        std::fprintf(stderr, "roamtrace: stopped by an unknown failure (settings not written to %s)\n",
            qPrintable(optionsFilePath()));
        ok = false;
    }
    closeConnectionAndTracer();
    return ok;
}

void MainApplication::terminate()
{
    isTerminating = true;
    myNextActivePanel = -1;
    ivu::Vm::closeAllModals();
}

void MainApplication::startDemo(const QString& recording, const QString& mapsFolder)
{
    SerialGPSConnection::isEmulating = true;
    setReplayFile(recording);
    isDemo = true;
    myStartPanel = ACTIVEDISTANCE;
    myDemoMapsFolder = mapsFolder;
}

void MainApplication::applyDemoMaps()
{
    const QDir folder(myDemoMapsFolder);
    if (!isMapDirFromSettings) {
        myMapDir = folder.filePath(QString::fromLatin1(DemoRecording::MAPSDIR));
        // A Navigate panel made while the settings were read took the default directory.
        if (myNavigateForm)
            myNavigateForm->reLoad();
    }
    if (myLastWaypoints)
        return;
    const QString copy = DemoRecording::copyWaypoints(myDemoMapsFolder, ivu::ProgramDirectory::path());
    if (copy.isEmpty())
        return;
    myLastWaypoints = copy;
    myLastNext = 0;
}

} // namespace roamtrace
