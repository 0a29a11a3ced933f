#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

namespace roamtrace {

// The program's options: --home DIR, --screen WxH, --replay FILE, --capture, --demo, --help,
// --version.
class CommandLine {
public:
    enum class Outcome { Run, Help, Version, Error };

    // Reads the arguments after the program name; error names the fault when Outcome::Error.
    [[nodiscard]] Outcome parse(const QStringList& arguments);

    static QString usage();

    QString home;
    QSize screen; // invalid when not given
    QString replayFile; // empty when not given
    bool capture = false;
    bool demo = false; // bundled recording replayed, scratch program directory, Distance panel
    QString error;
};

} // namespace roamtrace
