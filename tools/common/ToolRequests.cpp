#include "tools/common/ToolRequests.h"

#include "roamtrace/gpsutils/io/ProjectInfo.h"

namespace roamtrace::tools {

std::optional<int> ToolRequests::answer(const gpsutils::Result<OptionParser::Outcome>& outcome,
    std::string_view program, std::string_view usage, std::string_view help, std::ostream& out, std::ostream& err)
{
    using roamtrace::gpsutils::ProjectInfo;
    if (!outcome) {
        err << program << ": " << outcome.problem().text() << "\n" << usage << std::flush;
        return EXIT_USAGE;
    }
    switch (*outcome) {
    case OptionParser::Outcome::Help:
        out << usage << "\n" << help << std::flush;
        return EXIT_DONE;
    case OptionParser::Outcome::Version:
        out << program << " (" << ProjectInfo::NAME << ") " << ProjectInfo::VERSION << "\n"
            << ProjectInfo::ADDRESS << "\n"
            << std::flush;
        return EXIT_DONE;
    case OptionParser::Outcome::Parsed:
        break;
    }
    return std::nullopt;
}

} // namespace roamtrace::tools
