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
    // Runs the action now: the panel's executeAction with the code, under the panel guard.
    void run() const;

private:
    QPointer<RoamTraceAppForm> myPanel;
    QString myCode;
};

} // namespace roamtrace
