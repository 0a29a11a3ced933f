/*
 * Keeps the log text in one in-memory string; while both of the header's switches are off, the
 * calls that add or replace text do nothing.
 */
#include "roamtrace/DebugLogger.h"

#include <algorithm>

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

void DebugLogger::setLog(std::string_view text)
{
    if constexpr (ISCONTROLENABLED || ISFILEENABLED)
        stLogContent.assign(text);
    else
        (void)text;
}

int DebugLogger::countLines(std::string_view text)
{
    // A last line without its line feed isn't counted: "a\nb" gives 1.
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

} // namespace roamtrace
