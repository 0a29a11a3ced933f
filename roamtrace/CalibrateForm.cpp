#include "roamtrace/CalibrateForm.h"

#include "roamtrace/ui/PullDownForKey.h"

#include <QMenu>

namespace roamtrace {

CalibrateForm::CalibrateForm(PanelHost& host) : RoamTraceAppForm(host)
{
    setWindowTitle(QStringLiteral("Calibrate - RoamTrace"));
    if (const QIcon icon = myApp.appIcon(); !icon.isNull())
        setWindowIcon(icon);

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
