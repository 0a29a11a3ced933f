#include "tools/common/ToolRequests.h"

#include "roamtrace/gpsutils/io/ProjectInfo.h"

namespace roamtrace::tools {

std::optional<int> ToolRequests::answer(const OptionParser& parser, OptionParser::Outcome outcome,
    std::string_view program, std::string_view usage, std::string_view help, std::ostream& out, std::ostream& err)
{
    using roamtrace::gpsutils::ProjectInfo;
    switch (outcome) {
    case OptionParser::Outcome::Help:
        out << usage << "\n" << help << std::flush;
        return EXIT_DONE;
    case OptionParser::Outcome::Version:
        out << program << " (" << ProjectInfo::NAME << ") " << ProjectInfo::VERSION << "\n"
            << ProjectInfo::ADDRESS << "\n"
            << std::flush;
        return EXIT_DONE;
    case OptionParser::Outcome::Failed:
        err << program << ": " << parser.error() << "\n" << usage << std::flush;
        return EXIT_USAGE;
    case OptionParser::Outcome::Parsed:
        break;
    }
    return std::nullopt;
}

} // namespace roamtrace::tools
