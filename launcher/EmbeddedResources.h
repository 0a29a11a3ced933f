#pragma once

#include <cstddef>
#include <cstdint>

namespace roamtrace::launcher {

// The resource table that the build generates with roamtrace-pack and links into the launcher.
extern const std::uint8_t EMBEDDED_RESOURCES[];
extern const std::size_t EMBEDDED_RESOURCES_SIZE;

} // namespace roamtrace::launcher
