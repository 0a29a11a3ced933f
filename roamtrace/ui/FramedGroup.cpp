#include "roamtrace/ui/FramedGroup.h"

namespace roamtrace {

FramedGroup::FramedGroup(const QString& title, QWidget* parent) : QGroupBox(title, parent)
{
    setFlat(false);
}

} // namespace roamtrace
