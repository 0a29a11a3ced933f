#include "roamtrace/CalibrateForm.h"

#include "roamtrace/MainApplication.h"
#include "roamtrace/PullDownForKey.h"

#include <QMenu>

namespace roamtrace {

CalibrateForm::CalibrateForm(MainApplication& app) : RoamTraceAppForm(app)
{
    setWindowTitle(QStringLiteral("Calibrate - RoamTrace"));
    if (!myApp.myAppGlobalIcon.isNull())
        setWindowIcon(myApp.myAppGlobalIcon);

    pdFileActions = new PullDownForKey(QStringLiteral("GOTO"),
                                       makeGotoMenu(QStringLiteral("Goto panels"), "PNDV-X", this), this);
    pdMapActions = new PullDownForKey(QStringLiteral("Actions"), new QMenu(QStringLiteral("Map actions"), this), this);
    myDispatcher.setLeftAndRight(pdFileActions, pdMapActions);
    pdFileActions->setActionKeyListener(&myDispatcher);
    pdMapActions->setActionKeyListener(&myDispatcher);
    connect(pdFileActions, &PullDownForKey::itemSelected, this, &CalibrateForm::menuItemSelected);
    connect(pdMapActions, &PullDownForKey::itemSelected, this, &CalibrateForm::menuItemSelected);

    myMapView = new QWidget(this);
    myMapView->setFocusPolicy(Qt::StrongFocus);
    roamTraceAppFormSetup(pdFileActions, pdMapActions, myMapView);
}

void CalibrateForm::executeAction(const QString& code) { executePanelSwitch(code); }

} // namespace roamtrace
