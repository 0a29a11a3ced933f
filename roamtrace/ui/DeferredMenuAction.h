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
    // Actions posted and not yet finished, of every panel: tests wait for none rather than for
    // a time.
    static int pending() { return ourPending; }

private:
    void report(const QString& reason) const;

    QPointer<RoamTraceAppForm> myPanel;
    QString myCode;
    static inline int ourPending = 0; // the user-interface thread's only
};

} // namespace roamtrace
