#pragma once

// The project's identity as written into exported files and shown in the version text.

namespace roamtrace::gpsutils {

class ProjectInfo {
public:
    static constexpr const char* NAME = "RoamTrace";
    static constexpr const char* VERSION = "2.0.3"; // the project() version in CMakeLists.txt
    static constexpr const char* HOST = "roamtrace.example.org";
    static constexpr const char* ADDRESS = "http://roamtrace.example.org";
};

} // namespace roamtrace::gpsutils
