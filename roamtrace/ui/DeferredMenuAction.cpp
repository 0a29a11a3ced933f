#include "roamtrace/ui/DeferredMenuAction.h"

#include "roamtrace/ui/RoamTraceAppForm.h"
#include "runtime/Responder.h"

#include <cstdio>
#include <memory>

namespace roamtrace {

DeferredMenuAction::DeferredMenuAction(RoamTraceAppForm& panel, QString code) : myPanel(&panel), myCode(std::move(code))
{ }

void DeferredMenuAction::post() const
{
    if (!myPanel)
        return;
    // Counted until the call is done with: run, or dropped with its panel.
    ++ourPending;
    const std::shared_ptr<void> done(nullptr, [](void*) { --ourPending; });
    QMetaObject::invokeMethod(
        myPanel, [action = *this, done] { action.run(); }, Qt::QueuedConnection);
}

void DeferredMenuAction::run() const
{
    if (!myPanel)
        return;
    // An exception must not unwind through Qt's event loop: it ends here, told to the user.
    try {
        myPanel->executeAction(myCode);
    } catch (const std::exception& failure) {
        RoamTraceAppForm::dbgL.addExceptionToLog(failure);
        report(QString::fromLocal8Bit(failure.what()));
    } catch (...) {
        report(QStringLiteral("unknown failure"));
    }
}

void DeferredMenuAction::report(const QString& reason) const
{
    const QString text =
        QStringLiteral("%1: the action \"%2\" failed: %3").arg(myPanel->windowTitle().trimmed(), myCode, reason);
    std::fprintf(stderr, "roamtrace: %s\n", qPrintable(text));
    ivu::Responder::current().messageBox(myPanel, QStringLiteral("Error"), text, ivu::Responder::Buttons::Ok);
}

} // namespace roamtrace
