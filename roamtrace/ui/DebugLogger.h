#pragma once

#include <exception>
#include <string>
#include <string_view>

class QWidget;
class QPlainTextEdit;

namespace roamtrace {

// The application's debug log. Both outputs are switched off, so nothing may rely on it to
// tell the user of a failure: every guard that reports here also reports on stderr or on screen.
class DebugLogger {
public:
    static constexpr bool ISCONTROLENABLED = false;
    static constexpr bool ISFILEENABLED = false;
    static constexpr const char* LOGFILE = "logfile.txt";

    // The control that shows the log; none while the on-screen output is off.
    QWidget* getLogControl() const { return logControl; }
    void addExceptionToLog(const std::exception& failure);
    void addToLog(std::string_view text);

private:
    QWidget* logControl = nullptr;
    std::string stLogContent;
};

} // namespace roamtrace
