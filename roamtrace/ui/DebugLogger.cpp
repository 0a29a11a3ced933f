#include "roamtrace/ui/DebugLogger.h"

namespace roamtrace {

void DebugLogger::addExceptionToLog(const std::exception& failure)
{
    if constexpr (ISCONTROLENABLED || ISFILEENABLED)
        addToLog(failure.what());
}

void DebugLogger::addToLog(std::string_view text)
{
    if constexpr (ISCONTROLENABLED || ISFILEENABLED)
        stLogContent.append(text).push_back('\n');
    else
        (void)text;
}

} // namespace roamtrace
