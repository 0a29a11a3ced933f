#include "roamtrace/CommandLine.h"

#include "runtime/Screen.h"

namespace roamtrace {

CommandLine::Outcome CommandLine::parse(const QStringList& arguments)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString option = arguments[i];
        QString value;
        bool hasValue = false;
        if (const qsizetype eq = option.indexOf(QLatin1Char('=')); option.startsWith(QLatin1String("--")) && eq > 0) {
            value = option.mid(eq + 1);
            option = option.left(eq);
            hasValue = true;
        }
        const bool takesValue = option == QLatin1String("--home") || option == QLatin1String("--screen") ||
            option == QLatin1String("--replay");
        if (takesValue && !hasValue) {
            if (i + 1 >= arguments.size()) {
                error = QStringLiteral("%1 needs a value").arg(option);
                return Outcome::Error;
            }
            value = arguments[++i];
        } else if (!takesValue && hasValue) {
            error = QStringLiteral("%1 takes no value").arg(option);
            return Outcome::Error;
        }

        if (option == QLatin1String("--help") || option == QLatin1String("-h")) {
            return Outcome::Help;
        } else if (option == QLatin1String("--version")) {
            return Outcome::Version;
        } else if (option == QLatin1String("--capture")) {
            capture = true;
        } else if (option == QLatin1String("--demo")) {
            demo = true;
        } else if (option == QLatin1String("--home")) {
            if (value.isEmpty()) {
                error = QStringLiteral("--home needs a directory");
                return Outcome::Error;
            }
            home = value;
        } else if (option == QLatin1String("--replay")) {
            if (value.isEmpty()) {
                error = QStringLiteral("--replay needs a file");
                return Outcome::Error;
            }
            replayFile = value;
        } else if (option == QLatin1String("--screen")) {
            const auto size = ivu::Screen::parse(value);
            if (!size) {
                error = QStringLiteral("--screen wants WIDTHxHEIGHT, not \"%1\"").arg(value);
                return Outcome::Error;
            }
            screen = *size;
        } else {
            error = QStringLiteral("unknown option \"%1\"").arg(arguments[i]);
            return Outcome::Error;
        }
    }
    return Outcome::Run;
}

QString CommandLine::usage()
{
    return QStringLiteral("Usage: roamtrace [--home DIR] [--screen WxH] [--replay FILE] [--capture] [--demo]\n"
                          "       roamtrace --help | --version\n"
                          "  --home DIR     program directory (settings, track log, maps); default\n"
                          "                 $ROAMTRACE_HOME, else $XDG_DATA_HOME/RoamTrace\n"
                          "  --screen WxH   window size in pixels; default 480x640\n"
                          "  --replay FILE  read the GPS data from a raw capture file instead of the port\n"
                          "  --capture      append the raw GPS data to tmpGPSLog.txt in the program directory\n"
                          "  --demo         replay the bundled outing ($ROAMTRACE_SAMPLES, else found near\n"
                          "                 the program) in a scratch program directory, or in --home DIR\n"
                          "  -h, --help     show this text\n"
                          "  --version      show the version\n"
                          "Exit status: 0 done, 1 the program could not start, 2 bad command line.\n");
}

} // namespace roamtrace
