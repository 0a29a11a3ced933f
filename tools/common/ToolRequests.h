#pragma once

#include "tools/common/OptionParser.h"

#include <iostream>
#include <optional>
#include <string_view>

namespace roamtrace::tools {

// What every tool answers alike once its command line is parsed: the help (the usage, a blank
// line, the help text) and the version ("PROGRAM (RoamTrace) 2.0.3" and the project's address)
// on the standard output, exit status 0; a line the parser refused, "PROGRAM: problem" and the
// usage on the error output, exit status 2.
class ToolRequests {
public:
    static constexpr int EXIT_DONE = 0;
    static constexpr int EXIT_USAGE = 2;

    // The exit status when the outcome ends the program; absent when the line was parsed and
    // the tool goes on.
    [[nodiscard]] static std::optional<int> answer(const gpsutils::Result<OptionParser::Outcome>& outcome,
        std::string_view program, std::string_view usage, std::string_view help, std::ostream& out = std::cout,
        std::ostream& err = std::cerr);
};

} // namespace roamtrace::tools
