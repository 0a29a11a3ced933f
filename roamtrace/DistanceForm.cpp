#include "roamtrace/DistanceForm.h"

#include "roamtrace/MainApplication.h"
#include "roamtrace/PullDownForKey.h"
#include "roamtrace/gpsutils/SerialGPSConnection.h"

#include <QEvent>
#include <QMenu>

namespace roamtrace {

DistanceForm::DistanceForm(MainApplication& app) : RoamTraceAppForm(app)
{
    QString title = QStringLiteral("Distance - RoamTrace ");
    if (gpsutils::SerialGPSConnection::isLogging)
        title += QStringLiteral(" Logging");
    if (gpsutils::SerialGPSConnection::isEmulating)
        title += QStringLiteral(" Emulating");
    setWindowTitle(title);
    if (!myApp.myAppGlobalIcon.isNull())
        setWindowIcon(myApp.myAppGlobalIcon);

    bGoto = new PullDownForKey(QStringLiteral("GO TO"), makeGotoMenu(QStringLiteral("GO TO"), "NPCV-X", this), this);
    auto* recordMenu = new QMenu(QStringLiteral("RECORD"), this);
    miHold = addMenuItem(*recordMenu, QStringLiteral("Hold$H"), QStringLiteral("res/hold.png"), QStringLiteral("H"));
    miPause = addMenuItem(*recordMenu, QStringLiteral("Pause$P"), QStringLiteral("res/pause.png"), QStringLiteral("A"));
    miRecStop = addMenuItem(*recordMenu, QStringLiteral("Record$R"), QStringLiteral("res/record.png"), QStringLiteral("R"));
    pdRecord = new PullDownForKey(QStringLiteral("Record"), recordMenu, this);
    myDispatcher.setLeftAndRight(bGoto, pdRecord);
    bGoto->setActionKeyListener(&myDispatcher);
    pdRecord->setActionKeyListener(&myDispatcher);
    connect(bGoto, &PullDownForKey::itemSelected, this, &DistanceForm::menuItemSelected);
    connect(pdRecord, &PullDownForKey::itemSelected, this, &DistanceForm::menuItemSelected);

    roamTraceAppFormSetup(bGoto, pdRecord, nullptr);

    // Any focus gained inside the panel marks it active. The panel window itself never takes
    // the focus (it has no focus policy), so showing it cannot end the program.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    pdRecord->setFocus(Qt::OtherFocusReason);
}

void DistanceForm::executeAction(const QString& code) { executePanelSwitch(code); }

void DistanceForm::tryExitForm(int next)
{
    myIsActive = false;
    RoamTraceAppForm::tryExitForm(next);
}

void DistanceForm::updateTracerStatus(gpsutils::PositionTracer&) {}

void DistanceForm::updateTrackData(gpsutils::PositionTracer&) {}

void DistanceForm::listenerUpdated(int bits, gpsutils::PositionTracer& tracer)
{
    if (bits & gpsutils::XPositionDisplayer::OPT_TRACKUPDATED)
        updateTracerStatus(tracer);
    if (bits & gpsutils::XPositionDisplayer::OPT_POSUPDATED)
        updateTrackData(tracer);
}

void DistanceForm::setCurrentTrack(gpsutils::TrackRecord&) {}

bool DistanceForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn && isVisible())
        myIsActive = true;
    return RoamTraceAppForm::eventFilter(watched, event);
}

} // namespace roamtrace
