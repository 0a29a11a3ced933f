#pragma once

#include <string_view>

namespace roamtrace::packaging {

// The fixed contents of RoamTrace's executable resources and archive.
class ApplicationPackage {
public:
    // The runtime command line resource: 52 bytes, its own trailing blank included, no NUL.
    static constexpr std::string_view COMMAND_LINE = "/x true roamtrace.MainApplication \"RoamTraceV2.ivu\" ";
    static constexpr std::string_view COMMAND_LINE_TYPE = "TEXT";
    static constexpr std::string_view COMMAND_LINE_NAME = "COMMANDLINE";

    static constexpr std::string_view ARCHIVE_TYPE = "IVUFILE";
    static constexpr std::string_view ARCHIVE_NAME = "ROAMTRACEV2";
    // The program icon: the PNG bytes of the application image.
    static constexpr std::string_view ICON_TYPE = "ICON";
    static constexpr std::string_view ICON_NAME = "1";
    static constexpr std::string_view ICON_IMAGE = "res/roamTrace.png";

    static constexpr std::string_view RUN_ENTRY = "RoamTraceV2.run";
    static constexpr std::string_view RUN_DATA = "roamtrace.MainApplication  ";
    static constexpr std::string_view INFO_ENTRY = "_Tarpo.info_";
    static constexpr std::string_view INFO_DATA = "Version:\tv1.25\n";
    static constexpr std::string_view IMAGE_PREFIX = "res/";
};

} // namespace roamtrace::packaging
