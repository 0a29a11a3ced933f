/*
 * Carries a menu code to its panel through Qt's event queue and drops it if the panel is destroyed
 * first.
 */
#include "roamtrace/DeferredMenuAction.h"

#include "roamtrace/RoamTraceAppForm.h"

namespace roamtrace {

DeferredMenuAction::DeferredMenuAction(RoamTraceAppForm& panel, QString code)
    : myPanel(&panel), myCode(std::move(code))
{
}

void DeferredMenuAction::post() const
{
    if (!myPanel)
        return;
    // The lambda holds its own copy, so this object may be gone when the call runs.
    QMetaObject::invokeMethod(myPanel, [action = *this] { action.run(); }, Qt::QueuedConnection);
}

void DeferredMenuAction::run() const
{
    if (!myPanel)
        return;
    try {
        myPanel->executeAction(myCode);
    } catch (const std::exception& failure) {
        // An exception must not unwind through Qt's event loop.
        RoamTraceAppForm::dbgL.addExceptionToLog(failure);
    }
}

} // namespace roamtrace
