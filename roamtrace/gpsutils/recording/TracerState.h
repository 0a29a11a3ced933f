#pragma once

namespace roamtrace::gpsutils {

// The states of a recording (PositionTracer::STATUS_OFF...). The settings keep them as words
// ("TracerStatus="), never as these numbers.
enum class TracerState { Off, Recording, Hold, Paused };

} // namespace roamtrace::gpsutils
