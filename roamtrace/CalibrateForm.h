#pragma once

#include "roamtrace/ui/RoamTraceAppForm.h"

namespace roamtrace {

class PullDownForKey;

// The Calibrate panel: for now its frame, menus of panels and the place of its map view.
class CalibrateForm : public RoamTraceAppForm {
    Q_OBJECT
public:
    explicit CalibrateForm(PanelHost& host);

    void executeAction(const QString& code) override;

    PullDownForKey* pdFileActions;
    PullDownForKey* pdMapActions;
    QWidget* myMapView; // placeholder until the calibration view takes its place
};

} // namespace roamtrace
