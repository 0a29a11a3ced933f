#pragma once

#include "roamtrace/RoamTraceAppForm.h"

namespace roamtrace {

class ActionKeySensitiveButton;
class PullDownForKey;

// The Convert panel: for now its frame, its menu of panels and its Convert button.
class ConvertForm : public RoamTraceAppForm {
    Q_OBJECT
public:
    explicit ConvertForm(MainApplication& app);

    void executeAction(const QString& code) override;

    PullDownForKey* bGoto;
    ActionKeySensitiveButton* bConvert;
};

} // namespace roamtrace
