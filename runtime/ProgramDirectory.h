#pragma once

#include <QString>

namespace ivu {

// The program directory: settings, the default track log, maps and capture files live here.
class ProgramDirectory {
public:
    // Chooses the directory: homeOption when not empty (--home), else $ROAMTRACE_HOME, else
    // $XDG_DATA_HOME/RoamTrace. Creates it when missing; false when that fails.
    [[nodiscard]] static bool init(const QString& homeOption);

    // The absolute path, without a trailing separator.
    static QString path();
    // name joined to the program directory.
    static QString join(const QString& name);

    static void setPath(const QString& dir);

private:
    static QString current;
};

} // namespace ivu
