#pragma once

#include <QPointer>
#include <QString>

namespace roamtrace {

class RoamTraceAppForm;

// A chosen menu item's action, run by a queued call once the menu has closed and the event
// that chose it has been handled, so that the action may show modal dialogs or close the panel.
class DeferredMenuAction {
public:
    DeferredMenuAction(RoamTraceAppForm& panel, QString code);

    void post() const;
    // Runs the action now: the panel's executeAction with the code. A failure is reported on
    // stderr and in a message box, naming the panel, the action and the reason.
    void run() const;

private:
    void report(const QString& reason) const;

    QPointer<RoamTraceAppForm> myPanel;
    QString myCode;
};

} // namespace roamtrace
