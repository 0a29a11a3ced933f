#include "roamtrace/NavigateForm.h"

#include "roamtrace/ui/PullDownForKey.h"

#include <QFileInfo>
#include <QMenu>

namespace roamtrace {

NavigateForm::NavigateForm(PanelHost& host) : RoamTraceAppForm(host)
{
    setWindowTitle(QStringLiteral("Navigation - Roamtrace"));
    if (const QIcon icon = myApp.appIcon(); !icon.isNull())
        setWindowIcon(icon);

    pdMapActions = new PullDownForKey(QStringLiteral("Actions"), new QMenu(QStringLiteral("Map actions"), this), this);
    bGoto = new PullDownForKey(QStringLiteral("GO TO"), makeGotoMenu(QStringLiteral("GO TO"), "DPCV-X", this), this);
    myDispatcher.setLeftAndRight(bGoto, pdMapActions);
    bGoto->setActionKeyListener(&myDispatcher);
    pdMapActions->setActionKeyListener(&myDispatcher);
    connect(bGoto, &PullDownForKey::itemSelected, this, &NavigateForm::menuItemSelected);
    connect(pdMapActions, &PullDownForKey::itemSelected, this, &NavigateForm::menuItemSelected);

    tmb = new QWidget(this);
    tmb->setFocusPolicy(Qt::StrongFocus);
    roamTraceAppFormSetup(bGoto, pdMapActions, tmb);
}

void NavigateForm::executeAction(const QString& code) { executePanelSwitch(code); }

bool NavigateForm::loadWaypoints(const QString& path)
{
    return QFileInfo(path).isReadable();
}

} // namespace roamtrace
