#include "roamtrace/ConvertForm.h"

#include "roamtrace/ActionKeySensitiveButton.h"
#include "roamtrace/MainApplication.h"
#include "roamtrace/PullDownForKey.h"

namespace roamtrace {

ConvertForm::ConvertForm(MainApplication& app) : RoamTraceAppForm(app)
{
    setWindowTitle(QStringLiteral("RoamTrace - Convert log files "));
    if (!myApp.myAppGlobalIcon.isNull())
        setWindowIcon(myApp.myAppGlobalIcon);

    bGoto = new PullDownForKey(QStringLiteral("GO TO"), makeGotoMenu(QStringLiteral("GO TO"), "PNDCX", this), this);
    bConvert = new ActionKeySensitiveButton(QStringLiteral("   Convert   "), this);
    myDispatcher.setLeftAndRight(bGoto, bConvert);
    bGoto->setActionKeyListener(&myDispatcher);
    bConvert->setMyActioKeyDispatcher(&myDispatcher);
    connect(bGoto, &PullDownForKey::itemSelected, this, &ConvertForm::menuItemSelected);

    roamTraceAppFormSetup(bGoto, bConvert, nullptr);
}

void ConvertForm::executeAction(const QString& code) { executePanelSwitch(code); }

} // namespace roamtrace
