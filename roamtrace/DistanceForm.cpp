#include "roamtrace/DistanceForm.h"

#include "roamtrace/TrackStatisticsDialog.h"
#include "roamtrace/ui/ActionKeySensitiveButton.h"
#include "roamtrace/ui/ElidingLabel.h"
#include "roamtrace/ui/PullDownForKey.h"
#include "roamtrace/ui/ReadoutFonts.h"
#include "roamtrace/SatelliteView.h"
#include "roamtrace/gpsutils/io/Converters.h"
#include "roamtrace/gpsutils/geo/GeoPoint.h"
#include "roamtrace/gpsutils/recording/PositionTracer.h"
#include "roamtrace/gpsutils/receiver/SerialGPSConnection.h"
#include "runtime/Images.h"
#include "runtime/Responder.h"
#include "runtime/Screen.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace roamtrace {

namespace {

using gpsutils::Converters;
using gpsutils::PositionTracer;
using gpsutils::SerialGPSConnection;

QString text(const std::string& s)
{
    return QString::fromStdString(s);
}

DistanceForm::IconWithText stateIcon(const char* label, const char* image)
{
    return { QString::fromLatin1(label), ivu::Images::icon(QString::fromLatin1(image), QColor(Qt::white)) };
}

QFrame* group(bool framed, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    if (framed) {
        frame->setFrameShape(QFrame::Box);
        frame->setLineWidth(1);
    }
    return frame;
}

void whiteBackground(QLabel* label)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, Qt::white);
    label->setPalette(pal);
    label->setAutoFillBackground(true);
}

} // namespace

DistanceForm::DistanceForm(PanelHost& host)
    : RoamTraceAppForm(host), iconRec(stateIcon("Record", "res/record.png")),
      iconStop(stateIcon("Stop", "res/stop.png")), iconHold(stateIcon("Hold", "res/hold.png")),
      iconPause(stateIcon("Pause", "res/pause.png"))
{
    setTitleAndIcon();
    buildReadouts();
    const std::array<QFrame*, 4> frames{ buildPositionFrame(), buildAltitudeFrame(), buildSpeedFrame(),
        buildTimeDistanceFrame() };
    for (QFrame* g : frames)
        rows()->addWidget(g);
    buildMenus();

    roamTraceAppFormSetup(bGoto, pdRecord, nullptr);
    fitFontsToScreen(frames);
    // Sized for a speed, then "–" until a moving stretch is logged.
    lAvSpeedc->setMinimumWidth(lAvSpeedc->sizeHint().width());
    lAvSpeedc->setText(NO_AVERAGE);
    updateButtons();
    showGpsState();
    // The GPS button opens the satellites; the big status button the Record menu, as the
    // right action key does.
    connect(bGps, &QPushButton::clicked, this, &DistanceForm::openSatelliteView);
    connect(lGpsState, &ElidingLabel::tapped, this, &DistanceForm::openSatelliteView);
    connect(bStatusc, &QPushButton::clicked, pdRecord, &PullDownForKey::openMenu);

    // Any focus gained inside the panel marks it active (eventFilter: the frame filters every
    // control). The panel window itself never takes the focus (it has no focus policy), so
    // showing it cannot end the program.
    pdRecord->setFocus(Qt::OtherFocusReason);
}

void DistanceForm::setTitleAndIcon()
{
    QString title = QStringLiteral("Distance - RoamTrace ");
    if (SerialGPSConnection::isLogging)
        title += QStringLiteral(" Capturing");
    if (SerialGPSConnection::isEmulating)
        title += QStringLiteral(" Replaying");
    setWindowTitle(title);
    if (const QIcon icon = myApp.appIcon(); !icon.isNull())
        setWindowIcon(icon);
}

QLabel* DistanceForm::label(const char* s)
{
    return new QLabel(QString::fromUtf8(s), this);
}

void DistanceForm::buildReadouts()
{
    const QSize screen = ivu::Screen::size();
    bGps = new ActionKeySensitiveButton(QStringLiteral("GPS"), QStringLiteral("res/SatGPS.png"), std::nullopt, this);
    setGpsColor(PanelHost::BADCOLOR);
    bGps->setMinimumSize(screen.width() / 32, screen.height() / 16);
    bGps->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

    lUTCc = label("00:00:00");
    myUtcCheck = new QTimer(this);
    connect(myUtcCheck, &QTimer::timeout, this, &DistanceForm::checkUtcAge);
    myUtcCheck->start(1000);
    lLatc = label("00°00'00.000N");
    lLonc = label("000°00'00.000E");
    lAltc = label(" 0000.0 m");
    lSpeedc = label("000.0 km/h");
    lHeadingc = label("000.0°");
    lTimec = label("000h00'00\"");
    bStatusc = new ActionKeySensitiveButton(
        QStringLiteral("xxxxxxxxxxxx"), QStringLiteral("res/pause.png"), QColor(Qt::white), this);
    lLenc = label(" 00000.000 km");
    lUpc = label(" 0000.0 m");
    lDwc = label(" 0000.0 m");
    lAvSpeedc = label("000.0 km/h");
    lAvHeadingc = label("000.0°");
    // One line whatever the state says, so that every row fits a small screen; the whole
    // text is its tool tip and in the satellites view, which a tap on the line opens.
    lGpsState = new ElidingLabel(1, this);
    lRoute = new StatusLine(this);
    for (QLabel* l : { lUTCc, lAltc, lSpeedc, lHeadingc, lTimec, lLenc, lAvSpeedc, lAvHeadingc })
        whiteBackground(l);

    latTag = label("Lat:");
    lonTag = label("Lon:");
    timeTag = label("Time:");
    distTag = label("Dist:");
    statusTag = label("Status:");
}

QFrame* DistanceForm::buildPositionFrame()
{
    QFrame* position = group(false, this);
    auto* grid = new QGridLayout(position);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->addWidget(latTag, 0, 0);
    grid->addWidget(lLatc, 0, 1);
    grid->addWidget(bGps, 0, 2, 3, 1);
    grid->addWidget(lonTag, 1, 0);
    grid->addWidget(lLonc, 1, 1);
    grid->addWidget(label("UTC:"), 2, 0);
    grid->addWidget(lUTCc, 2, 1);
    grid->addWidget(label("GPS:"), 3, 0);
    grid->addWidget(lGpsState, 3, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    return position;
}

QFrame* DistanceForm::buildAltitudeFrame()
{
    QFrame* altitude = group(true, this);
    auto* grid = new QGridLayout(altitude);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->addWidget(label("Alt:"), 0, 0);
    grid->addWidget(label("U"), 0, 1);
    grid->addWidget(lUpc, 0, 2);
    grid->addWidget(lAltc, 1, 0);
    grid->addWidget(label("D"), 1, 1);
    grid->addWidget(lDwc, 1, 2);
    return altitude;
}

QFrame* DistanceForm::buildSpeedFrame()
{
    QFrame* speed = group(true, this);
    auto* grid = new QGridLayout(speed);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->addWidget(label(""), 0, 0);
    grid->addWidget(label("Spd"), 0, 1);
    grid->addWidget(label(""), 0, 2);
    grid->addWidget(label("Hdg"), 0, 3);
    grid->addWidget(label("Inst:"), 1, 0);
    grid->addWidget(lSpeedc, 1, 1);
    grid->addWidget(label(""), 1, 2);
    grid->addWidget(lHeadingc, 1, 3);
    QLabel* avgTag = label("Avg :");
    const QString avgMeaning = QStringLiteral("Average speed of the recording while moving, as in its statistics");
    avgTag->setToolTip(avgMeaning);
    lAvSpeedc->setToolTip(avgMeaning);
    grid->addWidget(avgTag, 2, 0);
    grid->addWidget(lAvSpeedc, 2, 1);
    grid->addWidget(label(""), 2, 2);
    grid->addWidget(lAvHeadingc, 2, 3);
    return speed;
}

QFrame* DistanceForm::buildTimeDistanceFrame()
{
    QFrame* timeDist = group(true, this);
    auto* grid = new QGridLayout(timeDist);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->addWidget(timeTag, 0, 0);
    grid->addWidget(lTimec, 0, 1);
    grid->addWidget(distTag, 1, 0);
    grid->addWidget(lLenc, 1, 1);
    grid->addWidget(lRoute, 2, 0, 1, 2);
    grid->addWidget(statusTag, 3, 0);
    grid->addWidget(bStatusc, 3, 1);
    grid->setColumnStretch(1, 1);
    return timeDist;
}

void DistanceForm::fitFontsToScreen(const std::array<QFrame*, 4>& frames)
{
    // Every row at once, the route's line among them, above the bottom controls: nothing to
    // scroll to on the trail.
    const QSize screen = ivu::Screen::size();
    const int height = screen.height() - 6 - std::max(bGoto->minimumHeight(), pdRecord->minimumHeight());
    lRoute->say(QStringLiteral("To go"));
    ReadoutFonts::fit(*lUTCc,
        { { latTag, lonTag, lUTCc, lLatc, lLonc, lAltc, lAvSpeedc, lAvHeadingc },
            { lSpeedc, lHeadingc, timeTag, statusTag, distTag }, { lTimec, lLenc } },
        [&] {
            // Measured from the frames' own layouts: the panel's, not shown yet, keeps what it
            // measured first.
            int widest = 0;
            int tall = rows()->spacing() * static_cast<int>(frames.size() - 1);
            for (QFrame* g : frames) {
                g->layout()->invalidate();
                widest = std::max(widest, g->layout()->sizeHint().width());
                tall += g->layout()->totalMinimumSize().height();
            }
            return widest <= screen.width() - 8 && tall <= height;
        });
    lRoute->say({});
}

void DistanceForm::buildMenus()
{
    bGoto = new PullDownForKey(QStringLiteral("GO TO"), makeGotoMenu(QStringLiteral("GO TO"), "NPCV-X", this), this);
    auto* recordMenu = new QMenu(QStringLiteral("RECORD"), this);
    miHold = addMenuItem(*recordMenu, QStringLiteral("Hold$H"), QStringLiteral("res/hold.png"), QStringLiteral("H"));
    miPause = addMenuItem(*recordMenu, QStringLiteral("Pause$P"), QStringLiteral("res/pause.png"), QStringLiteral("A"));
    miRecStop =
        addMenuItem(*recordMenu, QStringLiteral("Record$R"), QStringLiteral("res/record.png"), QStringLiteral("R"));
    recordMenu->addSeparator();
    addMenuItem(*recordMenu, QStringLiteral("Statistics$S"), QString(), QStringLiteral("S"));
    pdRecord = new PullDownForKey(QStringLiteral("Record"), recordMenu, this);
    myDispatcher.setLeftAndRight(bGoto, pdRecord);
    bGoto->setActionKeyListener(&myDispatcher);
    pdRecord->setActionKeyListener(&myDispatcher);
    bGps->setMyActioKeyDispatcher(&myDispatcher);
    bStatusc->setMyActioKeyDispatcher(&myDispatcher);
    connect(bGoto, &PullDownForKey::itemSelected, this, &DistanceForm::menuItemSelected);
    connect(pdRecord, &PullDownForKey::itemSelected, this, &DistanceForm::menuItemSelected);
}

void DistanceForm::executeAction(const QString& code)
{
    if (executePanelSwitch(code))
        return;
    if (code == QLatin1String("R"))
        tryRecordOrStop();
    else if (code == QLatin1String("H"))
        tryHold();
    else if (code == QLatin1String("A"))
        tryPause();
    else if (code == QLatin1String("S") && myApp.tracer() != nullptr)
        TrackStatisticsDialog::openForTrack(
            myApp.tracer()->track(), QStringLiteral("Current recording"), myApp.units(), this);
}

void DistanceForm::tryExitForm(int next)
{
    myIsActive = false;
    RoamTraceAppForm::tryExitForm(next);
}

void DistanceForm::setGpsColor(const QColor& color)
{
    // A flat fill of exactly this colour (a style would shade it), with the text in the
    // colour that reads best on it.
    const QColor ink = color.lightness() < 128 ? Qt::white : Qt::black;
    bGps->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; border: 1px solid black; }")
                            .arg(color.name(), ink.name()));
    bGps->update();
}

void DistanceForm::showPosition(double lat, double lon)
{
    const gpsutils::CoordinateFormat& shown = myApp.coordinateFormat();
    if (!myPositionFormatter || myPositionFormatter->format() != shown) {
        myPositionFormatter.emplace(shown);
        using Kind = gpsutils::CoordinateFormat::Kind;
        const bool degrees =
            shown.kind == Kind::DMS || shown.kind == Kind::Degrees || shown.kind == Kind::DegreesMinutes;
        const bool metres = shown.isNumericGrid();
        latTag->setText(degrees ? QStringLiteral("Lat:") : metres ? QStringLiteral("E:") : QStringLiteral("Grid:"));
        lonTag->setText(degrees ? QStringLiteral("Lon:") : metres ? QStringLiteral("N:") : QString());
    }
    if (const auto lines = myPositionFormatter->write(lat, lon); lines) {
        lLatc->setText(text(lines->first));
        lLonc->setText(text(lines->second));
    } else {
        lLatc->setText(text(lines.problem().reason()));
        lLonc->clear();
    }
}

void DistanceForm::showUtc(double hhmmss)
{
    if (hhmmss != myShownUtc || !myUtcChanged.isValid()) {
        myShownUtc = hhmmss;
        myUtcChanged.start();
        lUTCc->setText(text(Converters::formatUTC(hhmmss)));
    } else {
        checkUtcAge();
    }
}

void DistanceForm::checkUtcAge()
{
    // A receiver's time that stands still is no current time: a wrong baud rate's junk, or a
    // receiver that repeats its last sentence, would show a clock frozen at its first value.
    if (myUtcChanged.isValid() && myUtcChanged.elapsed() >= UTC_STALE_MS && lUTCc->text() != STALE_UTC)
        lUTCc->setText(STALE_UTC);
}

void DistanceForm::showGpsState()
{
    // One line: the brief form, cut to the label's width should a long port name need it; the
    // whole sentence as its tool tip and in the satellites view.
    lGpsState->setText(myApp.gpsStatusLine(myLastGPSStatus));
    lGpsState->setDetail(myApp.gpsStatusText(myLastGPSStatus));
}

void DistanceForm::openSatelliteView()
{
    SatelliteView view(myApp, this);
    view.exec();
}

QString DistanceForm::whyNotRecording() const
{
    if (myLastTracer)
        return {};
    return QStringLiteral("Nothing is recorded before the receiver has a fix.\nGPS: ") +
        myApp.gpsStatusText(myLastGPSStatus);
}

void DistanceForm::updateTracerStatus(PositionTracer& p)
{
    const gpsutils::GpsStatus s = p.getGPSStatus();
    if (s != myLastGPSStatus) {
        if (s == SerialGPSConnection::STATUS_OK) {
            setGpsColor(PanelHost::NORMALCOLOR);
            myLastTracer = &p;
        } else if (s == SerialGPSConnection::STATUS_NOK) {
            setGpsColor(PanelHost::BADCOLOR);
            myLastTracer = nullptr;
        } else if (s == SerialGPSConnection::STATUS_GPSLOST) {
            setGpsColor(PanelHost::LOSTCOLOR);
        }
        myLastGPSStatus = s;
    }
    showGpsState();
    // The receiver's time as the UI thread last received it; it runs on while the fix is lost.
    if (s != SerialGPSConnection::STATUS_NOK && p.getLastReceivedPoint().time >= 0)
        showUtc(p.getLastReceivedPoint().time);

    const gpsutils::TrackPoint& t = p.current();
    if (t.lat != gpsutils::GeoPoint::dummyAng) {
        const gpsutils::UnitSystem& units = myApp.units();
        showPosition(t.lat, t.lon);
        // -1 is what a receiver sending no altitude (RMC alone) leaves.
        lAltc->setText(t.altSeaLevel == -1.0 ? QStringLiteral(" ----.- ") +
                    QString::fromUtf8(units.heightUnit.data(), static_cast<qsizetype>(units.heightUnit.size()))
                                             : text(Converters::formatAltitude(t.altSeaLevel, units)));
        lHeadingc->setText(text(Converters::formatHeading(t.heading)));
        lSpeedc->setText(text(Converters::formatSpeed(t.speed, units)));
        // The tracer measures from its last point in every state; what Time and Dist show is
        // the recording's, which stands still while it is stopped.
        if (p.getStatus() != PositionTracer::STATUS_OFF) {
            lLenc->setText(text(Converters::formatDistance(t.lengthHere, units)));
            lTimec->setText(text(Converters::formatDuration(t.durationHere)));
            lUpc->setText(text(Converters::formatAltitude(t.upwardsHere, units)));
            lDwc->setText(text(Converters::formatAltitude(t.downwardsHere, units)));
        }
        showAverages(p);
    }
    showRouteStatus();
    if (myLastTracerState != p.getStatus()) {
        myLastTracerState = p.getStatus();
        updateButtons();
    }
}

void DistanceForm::showAverages(const PositionTracer& p)
{
    lAvHeadingc->setText(text(Converters::formatHeading(p.current().avgHeading)));
    const gpsutils::TrackRecord& track = p.track();
    if (&track != myStatsTrack || track.size() < myStatsFed) {
        myStats = gpsutils::TrackStatistics();
        myStatsTrack = &track;
        myStatsFed = 0;
    }
    // Tracks within the recording split as the statistics dialog splits them.
    for (; myStatsFed < track.size(); ++myStatsFed) {
        const gpsutils::TrackPoint* t = track.trackPointAt(myStatsFed);
        if (myStatsFed == 0 || (t != nullptr && t->durationHere == 0.0))
            myStats.beginTrack();
        myStats.addPoint(track.pointAt(myStatsFed));
    }
    // No moving stretch logged yet: an average of nothing is no speed, not 0.0 km/h.
    const gpsutils::TrackStatistics::Summary sofar = myStats.sofar();
    lAvSpeedc->setText(sofar.movingTime > 0 ? text(Converters::formatSpeed(sofar.movingAverageSpeed(), myApp.units()))
                                            : QString(NO_AVERAGE));
}

void DistanceForm::showRouteStatus()
{
    const PanelHost::RouteStatus route = myApp.routeStatus();
    lRoute->say(route.text, route.alarm ? StatusLine::Tone::Alarm : StatusLine::Tone::Plain);
}

void DistanceForm::updateTrackData(PositionTracer& p)
{
    if (p.getGPSStatus() == SerialGPSConnection::STATUS_OK && p.current().lat != gpsutils::GeoPoint::dummyAng)
        showAverages(p);
}

void DistanceForm::updateButtons()
{
    if (myLastTracer)
        myLastTracerState = myLastTracer->getStatus();
    const IconWithText* picture = nullptr;
    if (myLastTracerState == PositionTracer::STATUS_RECORDING) {
        miRecStop->setText(mnemonicText(QStringLiteral("Stop$t")));
        miRecStop->setIcon(iconStop.icon);
        miHold->setEnabled(true);
        miPause->setEnabled(true);
        picture = &iconRec;
    } else {
        miRecStop->setText(mnemonicText(QStringLiteral("Record$R")));
        miRecStop->setIcon(iconRec.icon);
        miHold->setEnabled(false);
        miPause->setEnabled(false);
        if (myLastTracerState == PositionTracer::STATUS_OFF)
            picture = &iconStop;
        else if (myLastTracerState == PositionTracer::STATUS_HOLD)
            picture = &iconHold;
        else if (myLastTracerState == PositionTracer::STATUS_PAUSED)
            picture = &iconPause;
    }
    if (picture) {
        bStatusc->setText(picture->text);
        bStatusc->setIcon(picture->icon);
    }
    if (myLogFailing)
        bStatusc->setText(QStringLiteral("Not saved"));
    QPalette pal = bStatusc->palette();
    pal.setColor(QPalette::Button, myLogFailing ? PanelHost::BADCOLOR : QColor(Qt::white));
    bStatusc->setPalette(pal);
    bStatusc->update();
}

void DistanceForm::showMessageLater(const QString& title, const QString& message)
{
    QMetaObject::invokeMethod(
        this,
        [this, title, message] {
            ivu::Responder::current().messageBox(this, title, message, ivu::Responder::Buttons::Ok);
        },
        Qt::QueuedConnection);
}

void DistanceForm::showLogReport(const PositionTracer::LogReport& report)
{
    const QString file = QString::fromStdString(report.file.string());
    const QString reason = QString::fromStdString(report.reason);
    switch (report.kind) {
    case PositionTracer::LogReport::Kind::WriteFailed:
        if (!myLogFailing || myRecordAsked) {
            std::fprintf(stderr, "roamtrace: the track log %s: %s\n", report.file.c_str(), report.reason.c_str());
            showMessageLater(QStringLiteral("Error"),
                QStringLiteral("Track log %1\n%2\nThe track is kept on screen; later points are still tried.")
                    .arg(file, reason));
        }
        myLogFailing = true;
        break;
    case PositionTracer::LogReport::Kind::WriteResumed:
        std::fprintf(stderr, "roamtrace: the track log %s is written again\n", report.file.c_str());
        myLogFailing = false;
        break;
    case PositionTracer::LogReport::Kind::TornLineCut:
    case PositionTracer::LogReport::Kind::LastLineCompleted:
    case PositionTracer::LogReport::Kind::WaitingForReader:
    case PositionTracer::LogReport::Kind::NotLocked:
        std::fprintf(stderr, "roamtrace: the track log %s: %s\n", report.file.c_str(), report.reason.c_str());
        showMessageLater(QStringLiteral("Track log"), QStringLiteral("%1\n%2").arg(file, reason));
        break;
    case PositionTracer::LogReport::Kind::LogBusy:
        // The reason names the log and the process that writes it; nothing was recorded.
        std::fprintf(stderr, "roamtrace: %s\n", report.reason.c_str());
        showMessageLater(QStringLiteral("Not recording"), reason);
        break;
    }
    updateButtons();
}

void DistanceForm::showCaptureProblem(const QString& text)
{
    showMessageLater(QStringLiteral("Capture"), QStringLiteral("Raw GPS capture\n%1").arg(text));
}

void DistanceForm::tryRecordOrStop()
{
    if (!myLastTracer) {
        ivu::Responder::current().messageBox(
            this, QStringLiteral("Not recording"), whyNotRecording(), ivu::Responder::Buttons::Ok);
        return;
    }
    // A log that cannot be opened is said at once by the tracer's report; the state stays.
    myRecordAsked = true;
    static_cast<void>(myLastTracer->setStatus(myLastTracer->getStatus() == PositionTracer::STATUS_RECORDING
            ? PositionTracer::STATUS_OFF
            : PositionTracer::STATUS_RECORDING));
    myRecordAsked = false;
    updateButtons();
}

void DistanceForm::tryHold()
{
    if (!myLastTracer)
        return;
    // Only Record opens the log: Hold and Pause are never refused.
    static_cast<void>(myLastTracer->setStatus(PositionTracer::STATUS_HOLD));
    updateButtons();
}

void DistanceForm::tryPause()
{
    if (!myLastTracer)
        return;
    static_cast<void>(myLastTracer->setStatus(PositionTracer::STATUS_PAUSED)); // never refused, as Hold
    updateButtons();
}

void DistanceForm::listenerUpdated(int bits, PositionTracer& tracer)
{
    if (bits & gpsutils::XPositionDisplayer::OPT_TRACKUPDATED)
        updateTracerStatus(tracer);
    if (bits & gpsutils::XPositionDisplayer::OPT_POSUPDATED)
        updateTrackData(tracer);
}

void DistanceForm::setCurrentTrack(gpsutils::TrackRecord&)
{
    // The application has just replaced its tracer (the old one is gone): a Record menu left
    // on the old tracer would act on one that no longer receives fixes. A panel that had a
    // usable tracer moves to the new one at once; one that had none waits for a fix as before.
    if (myLastTracer)
        myLastTracer = myApp.tracer();
    updateButtons();
}

bool DistanceForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn && isVisible())
        myIsActive = true;
    return RoamTraceAppForm::eventFilter(watched, event);
}

} // namespace roamtrace
