#pragma once

#include <exception>
#include <string>
#include <string_view>

class QWidget;
class QPlainTextEdit;

namespace roamtrace {

// The application's debug log. Both outputs are switched off: every guard reports here and
// nothing is shown or written, so a failure caught by a guard leaves no trace.
class DebugLogger {
public:
    static constexpr bool ISCONTROLENABLED = false;
    static constexpr bool ISFILEENABLED = false;
    static constexpr const char* LOGFILE = "logfile.txt";

    // The control that shows the log; none while the on-screen output is off.
    QWidget* getLogControl() const { return logControl; }
    void addExceptionToLog(const std::exception& failure);
    void addToLog(std::string_view text);
    void setLog(std::string_view text);
    void freezeLog() {}
    void unFreezeLog() {}
    bool isLogFreezed() const { return isFreezed; }
    // Number of line feeds in text.
    static int countLines(std::string_view text);

private:
    QPlainTextEdit* logPad = nullptr;
    QWidget* logControl = nullptr;
    std::string stLogContent;
    bool isFreezed = false;
};

} // namespace roamtrace
